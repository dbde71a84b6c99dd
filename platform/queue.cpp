// The message queue: sent messages run at once, posted ones later and in order. While the
// queue is empty the thread sleeps in Qt's event loop; a post wakes it with one event.
#include "platform/container_access.h"
#include "platform/pmi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <deque>

namespace {

// QEvent::User plus an offset lies in the range Qt leaves to applications, so Pump can tell a wake
// from Qt's own events.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x504d);

class Pump : public QObject {
  public:
    bool event(QEvent* e) override;
};

// One instance serves the whole layer, through queue(). Nothing here takes a lock, so it is to be
// touched from the window thread only.
struct Queue {
    std::deque<QMSG> posted;
    // Set while a wake event is in Qt's queue: fifty posts before Qt delivers it still cost one
    // event.
    bool wakePending = false;
    QEventLoop* waiting = nullptr; // the loop the thread sleeps in, if any
    Pump* pump = nullptr;
    QElapsedTimer sinceEvents;
    // QApplication keeps a reference to argc and uses argv for its whole life, so both live here
    // and not on a stack.
    int argc = 1;
    char* argv[2] = {const_cast<char*>("pmtavelin"), nullptr};
    QApplication* app = nullptr;
    bool ownApp = false;
    int initCount = 0;
    int modalDepth = 0;
};

Queue& queue() {
    static Queue q;
    return q;
}

bool Pump::event(QEvent* e) {
    if (e->type() != kWakeEvent) return QObject::event(e);
    queue().wakePending = false;
    if (queue().waiting) queue().waiting->quit();
    return true;
}

// Quitting the sleeping loop is not enough: QEventLoop forgets a quit() made before its exec().
// The event stays queued and ends the sleep once the loop runs.
void Wake() {
    Queue& q = queue();
    if (q.waiting) q.waiting->quit();
    if (q.wakePending || !q.pump) return;
    q.wakePending = true;
    QCoreApplication::postEvent(q.pump, new QEvent(kWakeEvent));
}

// Keeps painting and input alive while posted messages keep the thread busy.
void KeepEventsAlive() {
    Queue& q = queue();
    // The first call only starts the clock. Later calls return until 10 ms have gone by: at 4 ms
    // nothing happens, at 12 ms Qt's events run and the count starts again.
    if (!q.sinceEvents.isValid()) q.sinceEvents.start();
    if (q.sinceEvents.elapsed() < 10) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    q.sinceEvents.restart();
}

} // namespace

void pmi::WakeQueue() {
    Wake();
}

bool pmi::QuitPending() {
    for (const QMSG& m : queue().posted)
        if (m.msg == WM_QUIT) return true;
    return false;
}

HAB WinInitialize(ULONG) {
    Queue& q = queue();
    // Calls are counted: after three of them, only the third WinTerminate takes the layer down.
    if (q.initCount++ > 0) return 1;
    if (!QCoreApplication::instance()) {
        // QApplication reads this variable as it is built, so it is set before. The last argument
        // 0 keeps a value the environment already has.
        if (PmQueryDesktopMode() == PmDesktopMode::Headless)
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        q.app = new QApplication(q.argc, q.argv);
        q.ownApp = true;
    }
    // The program ends itself with WM_QUIT; Qt quitting on its own would leave every later
    // wait returning at once.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    q.pump = new Pump;
    pmi::RegisterBuiltinClasses();
    pmi::StartDesktopWatch();
    pmcnr::InstallContainerAccessibility();
    pmi::InstallFrameAccessibility();
    return 1;
}

BOOL WinTerminate(HAB hab) {
    Queue& q = queue();
    if (hab != 1 || q.initCount == 0) return FALSE;
    if (--q.initCount > 0) return TRUE;
    pmi::StopWorker();
    pmi::StopAllTimers();
    pmi::StopDesktopWatch();
    pmi::DestroyAllWindows();
    // Cleared after the windows are gone, so that messages posted during their destruction go too.
    q.posted.clear();
    delete q.pump;
    q.pump = nullptr;
    // Deleting the pump drops its undelivered event. Left true, the flag would keep Wake() from
    // posting after a later WinInitialize.
    q.wakePending = false;
    pmi::ReleasePointers();
    if (q.ownApp) {
        // Destroying the application hands what we put on the clipboard to the desktop's
        // clipboard manager, where one runs.
        delete q.app;
        q.app = nullptr;
        q.ownApp = false;
    }
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
    return hab == 1 ? 1 : 0;
}
BOOL WinDestroyMsgQueue(HMQ hmq) {
    return hmq == 1;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // NULLHANDLE is accepted, so a message such as WM_QUIT can be posted without a window.
    if (hwnd != NULLHANDLE && !pmi::Find(hwnd)) return FALSE;
    queue().posted.push_back(QMSG{hwnd, msg, mp1, mp2, 0, {0, 0}, 0});
    Wake();
    return TRUE;
}

BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND, ULONG, ULONG) {
    Queue& q = queue();
    for (;;) {
        if (!q.posted.empty()) {
            KeepEventsAlive();
            // The events just run may have opened a modal loop that took the waiting messages, so
            // front() is read only after this second look.
            if (q.posted.empty()) continue;
            *pqmsg = q.posted.front();
            q.posted.pop_front();
            return pqmsg->msg != WM_QUIT;
        }
        // The previous loop is remembered because waits nest: a window procedure called from Qt's
        // events may wait again. Wake() must reach the innermost one, then the outer one again.
        QEventLoop loop;
        QEventLoop* outer = q.waiting;
        q.waiting = &loop;
        if (q.posted.empty()) loop.exec();
        q.waiting = outer;
        q.sinceEvents.restart();
    }
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg) {
    pmi::Window* w = pmi::Find(pqmsg->hwnd);
    // The window may have been destroyed since the message was posted; the message is then dropped
    // and answers 0.
    if (!w || !w->proc) return 0;
    pmi::SpyRecord(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2, true);
    return w->proc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

int pmi::ModalDepth() {
    return queue().modalDepth;
}

// May return with done() still false, when WM_QUIT comes to the front.
void pmi::RunModalLoop(const std::function<bool()>& done) {
    Queue& q = queue();
    q.modalDepth++;
    while (!done()) {
        if (!q.posted.empty()) {
            if (q.posted.front().msg == WM_QUIT) break; // left for the outer loop
            QMSG m = q.posted.front();
            q.posted.pop_front();
            KeepEventsAlive();
            WinDispatchMsg(1, &m);
            continue;
        }
        QEventLoop loop;
        QEventLoop* outer = q.waiting;
        q.waiting = &loop;
        if (q.posted.empty() && !done()) loop.exec();
        q.waiting = outer;
        q.sinceEvents.restart();
    }
    // Messages posted after the modal thing ended belong to the loop outside it.
    if (!q.posted.empty()) Wake();
    if (--q.modalDepth == 0) pmi::ModalLoopsEnded();
}

void PmProcessPending() {
    Queue& q = queue();
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents leaves out objects waiting in deleteLater(), so their deletion is forced
        // here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (q.posted.empty()) {
            // The deletions may have caused new events or posts; only when this pass leaves the
            // queue empty too is the work finished.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (q.posted.empty()) return;
        }
        while (!q.posted.empty()) {
            if (q.posted.front().msg == WM_QUIT) return;
            QMSG m = q.posted.front();
            q.posted.pop_front();
            WinDispatchMsg(1, &m);
        }
    }
}

BOOL PmWaitShown(HWND hwndActive, ULONG msTimeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    QWindow* active = nullptr;
    if (hwndActive) {
        pmi::Window* w = pmi::Find(hwndActive);
        if (!w || !w->peer) return FALSE;
        w->peer->window()->activateWindow();
        active = w->peer->window()->windowHandle();
    }
    for (;;) {
        PmProcessPending();
        // Without a window to activate, only the exposure of the visible windows counts.
        bool shown = !active || QGuiApplication::focusWindow() == active;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || top->windowType() == Qt::Popup ||
                top->windowType() == Qt::ToolTip)
                continue;
            if (!top->windowHandle() || !top->windowHandle()->isExposed()) shown = false;
        }
        if (shown) break;
        // Tested after a full pass, so a timeout of 0 still gets one try.
        if (elapsed.elapsed() > static_cast<qint64>(msTimeout)) return FALSE;
        QThread::msleep(10);
    }
    // The expose paints the window; what the paint posted runs now.
    PmProcessPending();
    return TRUE;
}
