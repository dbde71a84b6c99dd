// Frames, menus, accelerators, message boxes and fonts.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QAction>
#include <QFontInfo>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <vector>

namespace {

struct Received {
    HWND hwnd;
    ULONG msg;
    ULONG mp1;
};
std::vector<Received> g_got;

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
    case WM_CLOSE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_USER + 1:
        g_got.push_back({hwnd, msg, LONGFROMMP(mp1)});
        return 0;
    case WM_INITMENU:
        g_got.push_back({hwnd, msg, LONGFROMMP(mp1)});
        if (SHORT1FROMMP(mp1) == 20) {
            HWND menu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
            WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(21, TRUE),
                       MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
            WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(22), MPFROMP("Hide ~Things "));
        }
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

PMRESOURCES TestResources() {
    PMRESOURCES r;
    r.menus.push_back(MENUDEF{100,
                              {MENUITEMDEF{10,
                                           "~File",
                                           MIS_TEXT | MIS_SUBMENU,
                                           0,
                                           {MENUITEMDEF{11, "~New", MIS_TEXT, 0, {}},
                                            MENUITEMDEF{0, "", MIS_SEPARATOR, 0, {}},
                                            MENUITEMDEF{12, "~Open", MIS_TEXT, 0, {}}}},
                               MENUITEMDEF{20,
                                           "~View",
                                           MIS_TEXT | MIS_SUBMENU,
                                           0,
                                           {MENUITEMDEF{21, "~Cut\tShift+Delete", MIS_TEXT, 0, {}},
                                            MENUITEMDEF{22, "~Things", MIS_TEXT, 0, {}}}}}});
    r.accelTables.push_back(ACCELTABLEDEF{100,
                                          {ACCELDEF{AF_VIRTUALKEY | AF_SHIFT, VK_INSERT, 12},
                                           ACCELDEF{AF_CHAR | AF_CONTROL, 'a', 11}}});
    return r;
}

class FrameTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_got.clear();
        saved = PmQueryResources();
        resources = TestResources();
        PmSetResources(&resources);
        ASSERT_TRUE(WinRegisterClass(hab, "TestClient", ClientProc, 0, 4));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                    FCF_MAXBUTTON | FCF_NOBYTEALIGN;
        mainFrame =
            WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "TestClient", "Main", 0, 0, 100, &mainClient);
        ASSERT_TRUE(mainFrame && mainClient);
        WinSetWindowPos(mainFrame, HWND_TOP, 50, 50, 800, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        fcf |= FCF_ACCELTABLE;
        child =
            WinCreateStdWindow(mainClient, 0, &fcf, "TestClient", "Child", 0, 0, 100, &childClient);
        ASSERT_TRUE(child && childClient);
        g_got.clear();
    }
    void TearDown() override {
        PmSetResources(saved);
        PmTest::TearDown();
    }
    std::vector<Received> Got(ULONG msg, HWND hwnd) {
        std::vector<Received> out;
        for (const auto& r : g_got)
            if (r.msg == msg && r.hwnd == hwnd) out.push_back(r);
        return out;
    }
    const PMRESOURCES* saved = nullptr;
    PMRESOURCES resources;
    HWND mainFrame = 0, mainClient = 0, child = 0, childClient = 0;
};

TEST_F(FrameTest, ChildFramePlacementWithMinimizeMaximizeAndRestoreRectangle) {
    SWP client;
    WinQueryWindowPos(mainClient, &client);
    ASSERT_GT(client.cx, 0);
    ASSERT_GT(client.cy, 300);
    ASSERT_TRUE(WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW));
    SWP swp;
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), 0u);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{30, 40, 300, 200}));
    // The client of the child frame got a size of its own, and WM_SIZE for it.
    SWP inner;
    WinQueryWindowPos(childClient, &inner);
    EXPECT_GT(inner.cx, 250);
    EXPECT_GT(inner.cy, 100);
    EXPECT_FALSE(Got(WM_SIZE, childClient).empty());
    // The menu bar sits above the client, and both stay there when the parent is resized.
    WinSetWindowPos(mainFrame, HWND_TOP, 50, 50, 820, 640, SWP_SIZE | SWP_MOVE);
    QWidget* bar = pmi::Find(WinWindowFromID(child, FID_MENU))->peer;
    QWidget* clientPeer = pmi::Find(childClient)->peer;
    EXPECT_GT(bar->height(), 0);
    EXPECT_EQ(clientPeer->geometry().top(), bar->geometry().bottom() + 1);
    WinQueryWindowPos(mainClient, &client);

    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE);
    WinQueryWindowPos(child, &swp);
    EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
    EXPECT_EQ(swp.cx, client.cx);
    EXPECT_EQ(swp.cy, client.cy);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_XRESTORE), 30);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_YRESTORE), 40);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_CXRESTORE), 300);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_CYRESTORE), 200);

    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    WinQueryWindowPos(child, &swp);
    EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
    EXPECT_FALSE(swp.fl & SWP_MAXIMIZE);
    EXPECT_LT(swp.cy, 100);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_CXRESTORE), 300);

    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), 0u);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{30, 40, 300, 200}));
}

TEST_F(FrameTest, PlacementGivenWithAStateComesBackInThatState) {
    // What a placement record hands back: the normal rectangle and the minimized bit.
    WinSetWindowPos(child, HWND_TOP, 10, 20, 200, 100,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MINIMIZE);
    SWP swp;
    WinQueryWindowPos(child, &swp);
    EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_XRESTORE), 10);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_CYRESTORE), 100);
    // A restore rectangle set by the program is the one restoring brings back.
    WinSetWindowUShort(child, QWS_XRESTORE, 5);
    WinSetWindowUShort(child, QWS_YRESTORE, 6);
    WinSetWindowUShort(child, QWS_CXRESTORE, 150);
    WinSetWindowUShort(child, QWS_CYRESTORE, 90);
    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{5, 6, 150, 90}));
}

TEST_F(FrameTest, ChildFrameMovesWithItsParentsLowerEdge) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    WinSetWindowPos(mainFrame, HWND_TOP, 50, 50, 900, 700, SWP_SIZE | SWP_MOVE);
    SWP swp, client;
    WinQueryWindowPos(child, &swp);
    WinQueryWindowPos(mainClient, &client);
    EXPECT_EQ(swp.y, 40); // PM positions are kept
    pmi::Window* w = pmi::Find(child);
    EXPECT_EQ(w->peer->geometry().bottom(), client.cy - 40 - 1);
}

TEST_F(FrameTest, InitMenuCarriesTheSubmenuIdAndStatesSetThereShow) {
    HWND menu = WinWindowFromID(mainFrame, FID_MENU);
    pmi::Window* m = pmi::Find(menu);
    ASSERT_TRUE(m && m->peer);
    auto* bar = qobject_cast<QMenuBar*>(m->peer.data());
    ASSERT_TRUE(bar);
    QMenu* view = bar->actions().at(1)->menu();
    ASSERT_TRUE(view);
    emit view->aboutToShow();
    auto init = Got(WM_INITMENU, mainClient);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(init[0].mp1)), 20);
    EXPECT_FALSE(view->actions().at(0)->isEnabled());
    EXPECT_EQ(view->actions().at(0)->text(), QString("&Cut\tShift+Delete"));
    EXPECT_EQ(view->actions().at(1)->text(), QString("Hide &Things "));
    char text[32] = {};
    WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(22, sizeof text), MPFROMP(text));
    EXPECT_STREQ(text, "Hide ~Things ");
    // Choosing an item posts its command to the frame's client.
    view->actions().at(1)->trigger();
    PmProcessPending();
    auto cmds = Got(WM_COMMAND, mainClient);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(cmds[0].mp1)), 22);
}

TEST_F(FrameTest, AcceleratorKeyGivesItsCommandToTheClient) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QWidget* target = pmi::Find(childClient)->peer;
    QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QApplication::sendEvent(target, &shiftInsert);
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
    QApplication::sendEvent(target, &ctrlA);
    QKeyEvent plainA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(target, &plainA);
    PmProcessPending();
    auto cmds = Got(WM_COMMAND, childClient);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(cmds[0].mp1)), 12);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(cmds[1].mp1)), 11);
    EXPECT_TRUE(Got(WM_COMMAND, mainClient).empty()); // the main frame has no table
}

TEST_F(FrameTest, CloseReachesTheClientUnlessDisabled) {
    WinSendMsg(child, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), 0);
    EXPECT_EQ(Got(WM_CLOSE, childClient).size(), 1u);
    HWND sys = WinWindowFromID(child, FID_SYSMENU);
    ASSERT_TRUE(sys);
    WinSendMsg(sys, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    WinSendMsg(child, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), 0);
    EXPECT_EQ(Got(WM_CLOSE, childClient).size(), 1u);
}

TEST_F(FrameTest, TheProgramsOwnMessagesToAFrameReachItsClient) {
    WinSendMsg(child, WM_USER + 1, MPFROMLONG(7), 0);
    WinPostMsg(child, WM_USER + 1, MPFROMLONG(8), 0);
    PmProcessPending();
    auto got = Got(WM_USER + 1, childClient);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].mp1, 7u);
    EXPECT_EQ(got[1].mp1, 8u);
}

TEST_F(FrameTest, ActivationIsReportedToClients) {
    pmi::ActivateFrame(child);
    pmi::ActivateFrame(mainFrame);
    auto c = Got(WM_ACTIVATE, childClient);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(c[0].mp1)), 1);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(c[1].mp1)), 0);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(Got(WM_ACTIVATE, mainClient).back().mp1)), 1);
}

TEST_F(FrameTest, ScriptedMessageBoxIsAnsweredAndRecorded) {
    PmScriptExpectMessageBox(MBID_NO, "modified");
    ULONG answer = WinMessageBox(HWND_DESKTOP, mainClient, "This was modified. Save ?", "Title", 0,
                                 MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(answer, static_cast<ULONG>(MBID_NO));
    auto shown = PmScriptShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Title");
    EXPECT_EQ(shown[0].text, "This was modified. Save ?");
    EXPECT_EQ(shown[0].style, static_cast<ULONG>(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(shown[0].owner, mainClient);
}

TEST_F(FrameTest, UnexpectedMessageBoxFailsLoudly) {
    std::string failure;
    PmScriptSetFailureHandler([&failure](const std::string& what) { failure = what; });
    ULONG answer = WinMessageBox(HWND_DESKTOP, mainClient, "Surprise", "T", 0, MB_YESNOCANCEL);
    PmScriptSetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    EXPECT_EQ(answer, static_cast<ULONG>(MBID_CANCEL));
    EXPECT_NE(failure.find("Surprise"), std::string::npos);
}

TEST_F(FrameTest, FontNamesMapToInstalledFamilies) {
    const QString sans = QFontInfo(pmi::FontFromNameSize("10.Helv")).family();
    const QString mono = QFontInfo(pmi::FontFromNameSize("12.Courier")).family();
    EXPECT_EQ(pmi::FontFromNameSize("12.Courier").pointSize(), 12);
    EXPECT_NE(sans, mono);
    EXPECT_EQ(pmi::FontFromNameSize("9.No Such Face Anywhere").family(),
              pmi::DefaultFont().family());
    EXPECT_EQ(pmi::FontFromNameSize("garbage").family(), pmi::DefaultFont().family());
    EXPECT_TRUE(pmi::FontFromNameSize("10.Helv Bold").bold());
    // The presentation parameter reaches the window's metrics.
    const char pp[] = "14.Courier";
    WinSetPresParam(mainClient, PP_FONTNAMESIZE, sizeof pp, (PVOID)pp);
    HPS hps = WinGetPS(mainClient);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    WinReleasePS(hps);
    EXPECT_EQ(fm.sNominalPointSize, 140);
    EXPECT_EQ(std::string(fm.szFacename), mono.toStdString());
}

} // namespace
