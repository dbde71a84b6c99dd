// What the desktop tells the program beyond its windows' own messages: how much input the
// user has given (PmQueryInputCount), and that the program became the active one
// (WM_APPACTIVATE to the clients of the top-level frames). An activation while a modal
// window is up waits until the last modal loop has ended, so that the program never answers
// it from inside a dialog.
#include "platform/pmi.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>

namespace {

class Watch : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::InputMethod:
        case QEvent::Drop:
            inputs++;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, e);
    }
    ULONG inputs = 0;
    bool activationPending = false;
    bool fActive = false;
};

Watch* g_watch = nullptr;

void PostActivation() {
    for (HWND frame : pmi::TopLevelFrames())
        if (HWND client = WinWindowFromID(frame, FID_CLIENT))
            WinPostMsg(client, WM_APPACTIVATE, MPFROMSHORT(TRUE), MPVOID);
}

void StateChanged(Qt::ApplicationState state) {
    pmi::ApplicationActiveChanged(state == Qt::ApplicationActive);
}

} // namespace

void pmi::ApplicationActiveChanged(bool fActive) {
    if (!g_watch) return;
    const bool fBecameActive = fActive && !g_watch->fActive;
    g_watch->fActive = fActive;
    if (!fBecameActive) return;
    if (pmi::ModalDepth() > 0)
        g_watch->activationPending = true;
    else
        PostActivation();
}

ULONG PmQueryInputCount() {
    return g_watch ? g_watch->inputs : 0;
}

void pmi::StartDesktopWatch() {
    if (g_watch) return;
    g_watch = new Watch;
    QCoreApplication::instance()->installEventFilter(g_watch);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        g_watch->fActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, g_watch, StateChanged);
    }
}

void pmi::StopDesktopWatch() {
    delete g_watch; // leaves the application's filter list and its signal with it
    g_watch = nullptr;
}

void pmi::ModalLoopsEnded() {
    if (!g_watch || !g_watch->activationPending) return;
    g_watch->activationPending = false;
    if (g_watch->fActive) PostActivation();
}

void pmi::PostFromAnyThread(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread()) {
        WinPostMsg(hwnd, msg, mp1, mp2);
        return;
    }
    QMetaObject::invokeMethod(
        app, [hwnd, msg, mp1, mp2] { WinPostMsg(hwnd, msg, mp1, mp2); }, Qt::QueuedConnection);
}
