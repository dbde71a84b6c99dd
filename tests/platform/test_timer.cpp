// Timers, the worker thread, the input count and the activation of the program.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// One recorded message. mp1 is kept because the tests read the timer id or the worker job's
// argument back from it.
struct Got {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
};
// Shared by every window whose procedure ends in RecordProc, so tests tell windows apart by hwnd.
// SetUp empties it; a test that starts a second phase clears it again itself.
std::vector<Got> g_got;

MRESULT RecordProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Only these messages are recorded, so the traffic of creating or showing a window does not
    // upset the counts. Recorded ones still go on to the default procedure.
    if (msg == WM_TIMER || msg == WM_APPACTIVATE || msg >= WM_USER)
        g_got.push_back({hwnd, msg, mp1});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class TimerTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_got.clear();
        ASSERT_TRUE(WinRegisterClass(hab, "TimerTest", RecordProc, 0, 4));
        hwnd = WinCreateWindow(HWND_DESKTOP, "TimerTest", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, NULLHANDLE);
    }
    // Runs the queue for about ms milliseconds.
    static void RunFor(int ms) {
        QElapsedTimer t;
        t.start();
        // Draining and short sleeps alternate: the sleep lets timers fall due, the next drain
        // delivers them.
        while (t.elapsed() < ms) {
            PmProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // An hwnd of 0 counts the message for all windows. The parameter hides the fixture's member of
    // the same name.
    static size_t Count(ULONG msg, HWND hwnd = 0) {
        size_t n = 0;
        for (const Got& g : g_got)
            if (g.msg == msg && (!hwnd || g.hwnd == hwnd)) n++;
        return n;
    }
    HWND hwnd = 0;
};

TEST_F(TimerTest, ATimerPostsItsIdUntilStoppedOrUntilItsWindowGoes) {
    EXPECT_EQ(WinStartTimer(hab, hwnd, 0, 10), 0u) << "a timer needs an id";
    EXPECT_EQ(WinStartTimer(hab, 0x12345, 7, 10), 0u) << "and a window";
    ASSERT_EQ(WinStartTimer(hab, hwnd, 7, 10), 7u);
    // 120 ms hold about 12 periods of 10 ms; asking for only 3 ticks leaves slack for a slow
    // machine.
    RunFor(120);
    const size_t cTicks = Count(WM_TIMER);
    EXPECT_GE(cTicks, 3u);
    // Looks at every record, not just WM_TIMER, so nothing else that RecordProc records may reach
    // the window in this test.
    for (const Got& g : g_got)
        EXPECT_EQ(LONGFROMMP(g.mp1), 7);
    EXPECT_TRUE(WinStopTimer(hab, hwnd, 7));
    EXPECT_FALSE(WinStopTimer(hab, hwnd, 7)) << "stopped once";
    RunFor(60);
    EXPECT_EQ(Count(WM_TIMER), cTicks);

    ASSERT_EQ(WinStartTimer(hab, hwnd, 8, 10), 8u);
    WinDestroyWindow(hwnd);
    // Cleared after the window is destroyed, so a tick recorded earlier cannot be mistaken for a
    // late one.
    g_got.clear();
    RunFor(60);
    EXPECT_EQ(Count(WM_TIMER), 0u);
    EXPECT_FALSE(WinStopTimer(hab, hwnd, 8)) << "the timer went with its window";
}

TEST_F(TimerTest, AWindowThreadThatWasBusyGetsOneTickNotOneForEveryPeriodItMissed) {
    ASSERT_EQ(WinStartTimer(hab, hwnd, 1, 5), 1u);
    // Sleeps without running the queue, unlike RunFor, so the missed periods pile up. The upper
    // bound of 2 leaves room for one more tick falling due during the drain.
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // 20 periods
    PmProcessPending();
    EXPECT_GE(Count(WM_TIMER), 1u);
    EXPECT_LE(Count(WM_TIMER), 2u);
}

std::atomic<int> g_running{0};
std::vector<int> g_order; // written by the worker only while the test waits
// Not atomic, so like g_order it may be read only after waiting for the jobs.
std::thread::id g_jobThread;

// The sleep makes each job last long enough for an overlap or a missing wait to show. g_running
// drops last, after the entry in g_order is written.
void Job(PVOID pArg) {
    g_running++;
    g_jobThread = std::this_thread::get_id();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(pArg)));
    g_running--;
}

TEST_F(TimerTest, WorkerJobsRunOneAfterAnotherOffTheWindowThreadAndSayWhenDone) {
    g_order.clear();
    for (intptr_t i = 1; i <= 3; i++)
        ASSERT_TRUE(PmStartWorkerJob(Job, reinterpret_cast<PVOID>(i), hwnd, WM_USER + 9));
    // Holds even if a job has already ended: its done message needs the queue, which has not run
    // since the jobs were started.
    EXPECT_TRUE(g_got.empty()) << "nothing is done at once";
    PmWaitForWorkerJobs();
    EXPECT_EQ(g_order, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(g_jobThread, std::this_thread::get_id());
    // The done messages come through the queue, in order, with the job's argument.
    RunFor(50);
    // Must stop the test on failure, since the loop below indexes the first three records.
    ASSERT_EQ(Count(WM_USER + 9), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(reinterpret_cast<intptr_t>(g_got[i].mp1), i + 1);
}

TEST_F(TimerTest, EndingTheLayerWaitsForTheJobsItHolds) {
    g_order.clear();
    for (intptr_t i = 1; i <= 2; i++)
        ASSERT_TRUE(PmStartWorkerJob(Job, reinterpret_cast<PVOID>(i), hwnd, WM_USER + 9));
    // No PmWaitForWorkerJobs before this: both entries can be in g_order only if ending the layer
    // waited for about 40 ms of jobs.
    WinTerminate(hab);
    EXPECT_EQ(g_order, (std::vector<int>{1, 2}));
    EXPECT_EQ(g_running, 0);
    hab = WinInitialize(0); // for the fixture's own end
    // The window was created under the layer just ended, so this job gets 0 in place of hwnd.
    ASSERT_TRUE(PmStartWorkerJob(Job, reinterpret_cast<PVOID>(3), 0, WM_USER + 9))
        << "a new layer has a worker again";
    PmWaitForWorkerJobs();
    EXPECT_EQ(g_order.back(), 3);
}

TEST_F(TimerTest, KeyPressesAndClicksCountAsInputMovesDoNot) {
    QWidget* peer = pmi::Find(hwnd)->peer;
    ASSERT_NE(peer, nullptr);
    const ULONG before = PmQueryInputCount();
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(peer, &move);
    EXPECT_EQ(PmQueryInputCount(), before);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(peer, &key);
    EXPECT_GT(PmQueryInputCount(), before);
    // A fresh baseline, so the click has to raise the count by itself.
    const ULONG afterKey = PmQueryInputCount();
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &click);
    EXPECT_GT(PmQueryInputCount(), afterKey);
}

// Closing the box is what lets the WinMessageBox call in the test below return; without it the
// test would hang.
MRESULT CloseBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_USER + 2)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) b->done(0);
    return RecordProc(hwnd, msg, mp1, mp2);
}

TEST_F(TimerTest, TheProgramBecomingActiveIsToldToTopLevelClientsOnceNoModalIsUp) {
    ASSERT_TRUE(WinRegisterClass(hab, "TimerClient", CloseBoxProc, 0, 4));
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "TimerClient", "Top", 0, 0, 0, &client);
    ASSERT_TRUE(frame && client);
    HWND innerClient = 0;
    // The parent is the first client, not the desktop, so this frame is not a top-level one.
    ASSERT_TRUE(WinCreateStdWindow(client, 0, &fcf, "TimerClient", "Inner", 0, 0, 0, &innerClient));

    // Going inactive first makes the next call a real change.
    pmi::ApplicationActiveChanged(false);
    pmi::ApplicationActiveChanged(true);
    pmi::ApplicationActiveChanged(true); // still active: no second notice
    PmProcessPending();
    EXPECT_EQ(Count(WM_APPACTIVATE, client), 1u);
    EXPECT_EQ(Count(WM_APPACTIVATE, innerClient), 0u) << "only the clients of top-level frames";

    // Activated while a message box is up (on the interactive desktop: a real one, closed by a
    // posted message): told only after it has gone.
    g_got.clear();
    PmSetDesktopMode(PmDesktopMode::Interactive);
    pmi::ApplicationActiveChanged(false);
    // Queued because WinMessageBox blocks: the lambda runs from the box's own event loop, while
    // the box is up. Draining the queue inside it would bring out a notice posted too early, and
    // only then is the closing message posted.
    QMetaObject::invokeMethod(
        qApp,
        [client] {
            pmi::ApplicationActiveChanged(true);
            PmProcessPending();
            EXPECT_EQ(Count(WM_APPACTIVATE), 0u) << "told while the box was up";
            WinPostMsg(client, WM_USER + 2, 0, 0);
        },
        Qt::QueuedConnection);
    WinMessageBox(HWND_DESKTOP, client, "text", "title", 0, MB_OK);
    PmSetDesktopMode(PmDesktopMode::Scripted);
    PmProcessPending();
    EXPECT_EQ(Count(WM_APPACTIVATE, client), 1u);
    WinDestroyWindow(frame);
}

} // namespace
