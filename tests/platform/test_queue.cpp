// The queue: sending, posting, WM_QUIT, nested modal loops.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QMessageBox>
#include <QWindow>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

MRESULT LogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg >= WM_USER)
        g_log.push_back(std::to_string(msg - WM_USER) + ":" + std::to_string(LONGFROMMP(mp1)));
    if (msg == WM_USER + 1) WinPostMsg(hwnd, WM_USER + 2, MPFROMLONG(LONGFROMMP(mp1)), 0);
    if (msg == WM_USER + 3) {
        // Sent from inside a handler: runs before the sender goes on.
        WinSendMsg(hwnd, WM_USER + 4, mp1, 0);
        g_log.push_back("after-send");
    }
    if (msg == WM_USER + 2) { // closes whatever modal box is up
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) b->done(0);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class QueueTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_log.clear();
        ASSERT_TRUE(WinRegisterClass(hab, "QueueTest", LogProc, 0, 4));
        hwnd = WinCreateWindow(HWND_DESKTOP, "QueueTest", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, NULLHANDLE);
    }
    HWND hwnd = 0;
};

TEST_F(QueueTest, SentRunsAtOncePostedLaterInOrder) {
    WinPostMsg(hwnd, WM_USER + 7, MPFROMLONG(1), 0);
    WinPostMsg(hwnd, WM_USER + 7, MPFROMLONG(2), 0);
    WinSendMsg(hwnd, WM_USER + 3, MPFROMLONG(9), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"3:9", "4:9", "after-send"}));
    WinPostMsg(hwnd, WM_QUIT, 0, 0);
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    EXPECT_EQ(g_log, (std::vector<std::string>{"3:9", "4:9", "after-send", "7:1", "7:2"}));
}

TEST_F(QueueTest, QuitEndsTheLoopAndLaterMessagesStayQueued) {
    WinPostMsg(hwnd, WM_USER + 1, MPFROMLONG(5), 0); // posts 2:5 when handled, after the quit
    WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0);
    QMSG qmsg;
    int dispatched = 0;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0)) {
        WinDispatchMsg(hab, &qmsg);
        ++dispatched;
    }
    EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_QUIT));
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"1:5"}));
    PmProcessPending();
    EXPECT_EQ(g_log, (std::vector<std::string>{"1:5", "2:5"}));
}

TEST_F(QueueTest, PostToDestroyedWindowIsRefused) {
    WinDestroyWindow(hwnd);
    EXPECT_FALSE(WinPostMsg(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(WinSendMsg(hwnd, WM_USER, 0, 0), nullptr);
}

// A real message box on the offscreen desktop: posted messages keep flowing while it is up.
TEST_F(QueueTest, PostedMessagesRunWhileAModalMessageBoxIsUp) {
    PmSetDesktopMode(PmDesktopMode::Interactive);
    WinPostMsg(hwnd, WM_USER + 1, MPFROMLONG(1), 0); // its handler posts 2:1, which closes the box
    ULONG answer = WinMessageBox(HWND_DESKTOP, hwnd, "text", "title", 0, MB_OK);
    g_log.push_back("box returned");
    PmSetDesktopMode(PmDesktopMode::Scripted);
    EXPECT_EQ(answer, static_cast<ULONG>(MBID_OK));
    EXPECT_EQ(g_log, (std::vector<std::string>{"1:1", "2:1", "box returned"}));
}

TEST_F(QueueTest, SpyRecordsSentAndPostedInOrder) {
    PmSpyStart();
    WinPostMsg(hwnd, WM_USER + 7, MPFROMLONG(1), 0);
    WinSendMsg(hwnd, WM_USER + 8, MPFROMLONG(2), 0);
    PmProcessPending();
    PmSpyStop();
    auto msgs = PmSpyMessages(hwnd);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].msg, static_cast<ULONG>(WM_USER + 8));
    EXPECT_FALSE(msgs[0].posted);
    EXPECT_EQ(msgs[1].msg, static_cast<ULONG>(WM_USER + 7));
    EXPECT_TRUE(msgs[1].posted);
}

// A program that takes a picture of its own screen waits until the display shows its frames:
// the one asked for is then active, and every visible one exposed. A frame that cannot
// become active (a hidden one) ends the wait with FALSE once the time is up.
TEST_F(QueueTest, WaitShownEndsOnceTheDisplayShowsTheFrames) {
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "QueueTest", "One", 0, 0, 1, &client);
    HWND other = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "QueueTest", "Two", 0, 0, 1, &client);
    ASSERT_TRUE(frame && other);
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    WinSetWindowPos(other, HWND_TOP, 400, 10, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);

    ASSERT_TRUE(PmWaitShown(frame, 10000));
    QWindow* shown = pmi::Find(frame)->peer->windowHandle();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isExposed());
    EXPECT_EQ(QGuiApplication::focusWindow(), shown);
    EXPECT_TRUE(pmi::Find(other)->peer->windowHandle()->isExposed());

    WinShowWindow(other, FALSE);
    EXPECT_FALSE(PmWaitShown(other, 200));
    EXPECT_NE(QGuiApplication::focusWindow(), pmi::Find(other)->peer->windowHandle());
    EXPECT_FALSE(PmWaitShown(hwnd + 1000, 0)); // no such window
    WinDestroyWindow(other);
    WinDestroyWindow(frame);
}

} // namespace
