// Frames, menus, accelerators, message boxes and fonts.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives frames, menus, accelerators, message boxes and fonts through PM calls and made-up Qt
// events. ClientProc serves both client windows and logs chosen messages in g_got, which the tests
// read by message and window through Got. The fixture puts a child frame inside the client of a
// main frame; both share one menu, but only the child has an accelerator table. Sent messages are
// logged at once, posted ones only after PmProcessPending. Placement tests compare PM positions,
// measured up from the parent's lower edge, with Qt geometry, measured down from its top.
struct Received {
    HWND hwnd;
    ULONG msg;
    ULONG mp1;
};
// Global because a window procedure has no way to the fixture. SetUp empties it, so nothing is
// carried from one test to the next.
std::vector<Received> g_got;

// The logged messages end here with 0 and do not reach the default procedure. A WM_CLOSE is
// therefore only recorded and the window stays, which lets a test send a second one.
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
        // The low half of mp1 is the id of the submenu about to open. Only View (20) changes its
        // items, so opening File leaves the menu as the template made it.
        if (SHORT1FROMMP(mp1) == 20) {
            // The menu is the client's sibling, not its child, so the way to it leads through the
            // parent frame.
            HWND menu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
            // TRUE has the item looked for in the submenus too, as 21 is not on the bar itself. In
            // the second parameter the first half is the mask of attributes to change and the
            // second their new values.
            WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(21, TRUE),
                       MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
            WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(22), MPFROMP("Hide ~Things "));
        }
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The menu and the accelerator table share the id 100 because WinCreateStdWindow takes a single
// resource id for both. The table maps Shift+Insert to command 12 and Ctrl+A to 11, the ids of
// Open and New in the File menu.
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
        // Only the address is handed over, so the resources are a member of the fixture and stay
        // alive until TearDown puts the former ones back.
        PmSetResources(&resources);
        ASSERT_TRUE(WinRegisterClass(hab, "TestClient", ClientProc, 0, 4));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                    FCF_MAXBUTTON | FCF_NOBYTEALIGN;
        mainFrame =
            WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "TestClient", "Main", 0, 0, 100, &mainClient);
        ASSERT_TRUE(mainFrame && mainClient);
        WinSetWindowPos(mainFrame, HWND_TOP, 50, 50, 800, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        // Added only after the main frame exists, so that the child alone has the table. The
        // accelerator tests count on a main frame without one.
        fcf |= FCF_ACCELTABLE;
        child =
            WinCreateStdWindow(mainClient, 0, &fcf, "TestClient", "Child", 0, 0, 100, &childClient);
        ASSERT_TRUE(child && childClient);
        // Creating and sizing the frames can log messages such as WM_SIZE; dropping them lets each
        // test count its own from zero.
        g_got.clear();
    }
    void TearDown() override {
        PmSetResources(saved);
        PmTest::TearDown();
    }
    // Gives copies in the order of arrival and leaves the log as it is. A second call for the same
    // message counts the earlier ones again unless the test clears g_got.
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
    // The menu bar sits above the client, and both stay there when the parent is resized;
    // the frame keeps its distance from the parent's top edge, 40 pixels higher up now.
    WinSetWindowPos(mainFrame, HWND_TOP, 50, 50, 820, 640, SWP_SIZE | SWP_MOVE);
    QWidget* bar = pmi::Find(WinWindowFromID(child, FID_MENU))->peer;
    QWidget* clientPeer = pmi::Find(childClient)->peer;
    EXPECT_GT(bar->height(), 0);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so the next widget
    // begins one further down.
    EXPECT_EQ(clientPeer->geometry().top(), bar->geometry().bottom() + 1);
    WinQueryWindowPos(mainClient, &client);
    WinQueryWindowPos(child, &swp);
    // The parent grew from 600 to 640, so y goes from 40 to 80 while the distance from the top
    // edge stays; x does not depend on the 20 pixels of added width.
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{30, 80, 300, 200}));

    // Without SWP_SIZE and SWP_MOVE the zeros are not a placement. The rectangle the frame had
    // until now becomes its restore rectangle.
    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE);
    WinQueryWindowPos(child, &swp);
    EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
    EXPECT_EQ(swp.cx, client.cx);
    EXPECT_EQ(swp.cy, client.cy);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_XRESTORE), 30);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_YRESTORE), 80);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_CXRESTORE), 300);
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_CYRESTORE), 200);

    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    WinQueryWindowPos(child, &swp);
    EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
    EXPECT_FALSE(swp.fl & SWP_MAXIMIZE);
    EXPECT_LT(swp.cy, 100);
    // Going straight from maximized to minimized must not store the maximized size: the restore
    // width is still 300.
    EXPECT_EQ(WinQueryWindowUShort(child, QWS_CXRESTORE), 300);

    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), 0u);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{30, 80, 300, 200}));
}

TEST_F(FrameTest, PlacementGivenWithAStateComesBackInThatState) {
    // What a placement record hands back: the normal rectangle and the minimized bit.
    WinSetWindowPos(child, HWND_TOP, 10, 20, 200, 100,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_MINIMIZE);
    SWP swp;
    WinQueryWindowPos(child, &swp);
    EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
    // The rectangle given together with SWP_MINIMIZE is not the one shown; it goes into the
    // restore words.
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

// Seen from the parent's top edge, as the user sees it, a frame inside stays where it is when
// the parent's size changes, and moves only as far as it must to keep its title bar inside.
// Its PM position (measured from the lower edge) changes with the parent's height.
TEST_F(FrameTest, ChildFramesKeepTheirTopDistanceAndTheirTitleBarInside) {
    SWP main0, client0;
    WinQueryWindowPos(mainFrame, &main0);
    WinQueryWindowPos(mainClient, &client0);
    // The top of the menu bar within the frame is the height of border and title bar together, the
    // part that has to stay inside the parent.
    const int band = pmi::Find(WinWindowFromID(child, FID_MENU))->peer->geometry().top();
    ASSERT_GT(band, 10) << "border and title bar above the menu bar";
    const LONG top0 = 100, x0 = 60, cx = 300, cy = 200;
    // Puts both windows back to the start of a case. The parent goes first, since the child's y is
    // worked out from the parent's first height: in a client 500 high, a top distance of 100 and a
    // height of 200 give y = 500 - 100 - 200 = 200.
    auto place = [&] {
        WinSetWindowPos(mainFrame, HWND_TOP, 0, 0, main0.cx, main0.cy, SWP_SIZE);
        WinSetWindowPos(child, HWND_TOP, x0, client0.cy - top0 - cy, cx, cy,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW);
    };
    struct Place {
        LONG top, x; // from the parent's top and left edges
    };
    // Turns the PM position into a distance from the parent's top edge, and checks on the way that
    // the Qt widget lies where the PM record says.
    auto where = [&](HWND frame) {
        SWP swp, parent;
        WinQueryWindowPos(frame, &swp);
        WinQueryWindowPos(mainClient, &parent);
        const QRect qt = pmi::Find(frame)->peer->geometry();
        EXPECT_EQ(qt.top(), parent.cy - (swp.y + swp.cy)) << "the peer follows the record";
        EXPECT_EQ(qt.left(), swp.x);
        return Place{parent.cy - (swp.y + swp.cy), swp.x};
    };
    // The change counts from the main frame's first size, not from its present one, so resizeBy(0,
    // 0) brings that size back after whatever came before. The client is queried again because the
    // caller needs its new size.
    auto resizeBy = [&](LONG dcx, LONG dcy) {
        WinSetWindowPos(mainFrame, HWND_TOP, 0, 0, main0.cx + dcx, main0.cy + dcy, SWP_SIZE);
        SWP client;
        WinQueryWindowPos(mainClient, &client);
        return client;
    };

    enum Top { Kept, AtLowerEdge };
    enum Left { Same, RightEdgeAtClients, AtZero };
    struct Case {
        const char* what;
        LONG dcx, dcy;
        Top top;
        Left left;
    };
    // Shrinking the client by exactly this much puts the lower end of the title bar on the
    // client's lower edge.
    const LONG roomBelow = client0.cy - top0 - band; // how much lower the title bar can go
    // The changes are worked out from the client's size, so the cases hold on any desktop. The
    // fourth leaves a client 350 wide, where the frame's right edge at 360 is moved to 350 and x
    // becomes 50. The last leaves 240, less than the frame's 300, so x stops at 0. Downwards only
    // the title bar has to fit.
    const Case cases[] = {
        {"taller and wider", 100, 80, Kept, Same},
        {"lower, cutting into the frame but not its title bar", 0, -(roomBelow - 5), Kept, Same},
        {"lower than the title bar", 0, -(roomBelow + 40), AtLowerEdge, Same},
        {"narrower than the frame's right edge", -(client0.cx - (x0 + cx - 10)), 0, Kept,
         RightEdgeAtClients},
        {"narrower than the frame", -(client0.cx - cx + 60), 0, Kept, AtZero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place();
        const SWP client = resizeBy(c.dcx, c.dcy);
        const Place got = where(child);
        EXPECT_EQ(got.top, c.top == Kept ? top0 : client.cy - band);
        EXPECT_EQ(got.x, c.left == Same ? x0 : c.left == AtZero ? 0 : client.cx - cx);
    }

    // A frame pushed up and left by a smaller parent comes back to the place it was given
    // when the parent grows again, however often it was pushed meanwhile.
    place();
    // The client is now band + 60 high, which pushes the frame from top 100 to 60; the next step
    // pushes it to 50. Going back must give 100, so the place remembered is the one the program
    // gave, not the last one it was pushed to.
    const SWP low = resizeBy(-(client0.cx - cx + 60), -(roomBelow + 40));
    EXPECT_EQ(where(child).top, low.cy - band);
    resizeBy(-(client0.cx - cx + 70), -(roomBelow + 50));
    resizeBy(0, 0);
    EXPECT_EQ(where(child).top, top0);
    EXPECT_EQ(where(child).x, x0);

    // Minimized, it stays in the row along the lower edge, and its restore rectangle keeps
    // its distance from the top as the frame itself would.
    place();
    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    resizeBy(40, 60);
    SWP swp;
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ(swp.y, 0);
    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    // The parent is still 60 taller than at the start, so an unchanged y in the restore rectangle
    // would have given a top of 160.
    EXPECT_EQ(where(child).top, top0);

    // Maximized, it fills the parent whatever its size.
    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE);
    const SWP bigger = resizeBy(70, 50);
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{0, 0, bigger.cx, bigger.cy}));
    WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    EXPECT_EQ(where(child).top, top0);
}

// Dragged by its title bar or its top or left edge, a frame stops where its title bar would
// leave the client.
TEST_F(FrameTest, ADraggedFrameKeepsItsTitleBarInside) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QWidget* peer = pmi::Find(child)->peer;
    const int band = pmi::Find(WinWindowFromID(child, FID_MENU))->peer->geometry().top();
    SWP client;
    WinQueryWindowPos(mainClient, &client);
    // The global point is taken once, before the press, because the frame moves under the pointer
    // during the drag. The edges pressed decide what happens: the title bar moves the frame, the
    // outermost pixels resize it.
    auto drag = [&](QPoint at, QPoint by) {
        const QPoint global = peer->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(peer, &press);
        // Qt describes a move with the button held this way: no button caused the event, but the
        // left one is among those down.
        QMouseEvent move(QEvent::MouseMove, at + by, global + by, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(peer, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, at + by, global + by, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(peer, &release);
        return peer->geometry(); // in the client, from its top left
    };
    const QPoint title(150, band / 2);
    EXPECT_EQ(drag(title, {-1000, -1000}).topLeft(), QPoint(0, 0));
    // To the right the whole width of 300 stays inside; downwards only the title bar does, and the
    // rest may hang below the client.
    EXPECT_EQ(drag(title, {5000, 5000}).topLeft(), QPoint(client.cx - 300, client.cy - band));
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE);
    const QRect before = peer->geometry();
    const QRect topEdge = drag({150, 1}, {0, -5000});
    EXPECT_EQ(topEdge.top(), 0);
    // With the opposite edge unchanged the frame was resized, not moved; the same holds for the
    // right edge below.
    EXPECT_EQ(topEdge.bottom(), before.bottom());
    const QRect leftEdge = drag({1, 100}, {-5000, 0});
    EXPECT_EQ(leftEdge.left(), 0);
    EXPECT_EQ(leftEdge.right(), before.right());
}

// The main window minimized leaves its client no height: the frames inside come back to
// where they were, not pushed up to its top edge.
TEST_F(FrameTest, AMinimizedMainWindowGivesItsFramesBackWhereTheyWere) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    WinSetWindowPos(mainFrame, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
    SWP client;
    WinQueryWindowPos(mainClient, &client);
    // This is the case that matters: with no height, keeping the title bar inside would ask for a
    // top of 0 - band, above the client.
    EXPECT_EQ(client.cy, 0);
    WinSetWindowPos(mainFrame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    SWP swp;
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{30, 40, 300, 200}));
}

// The buttons shown at the right of a frame's title bar, left to right: minimize, maximize
// (or restore), close. The system menu button at the left is not one of them.
std::vector<QAbstractButton*> TitleButtons(HWND frame) {
    QWidget* peer = pmi::Find(frame)->peer;
    std::vector<QAbstractButton*> out;
    // Direct children only, so that buttons further down, inside the client, are not counted.
    // Visibility is asked relative to the frame, so the result does not depend on the windows
    // around it being shown.
    for (QAbstractButton* b : peer->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisibleTo(peer) && b->x() > peer->width() / 2) out.push_back(b);
    // Qt gives children in its own order, not by position, while the tests pick buttons by index
    // from the left.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return out;
}

// The colour of a button's glyph: the one farthest from its background (its corner).
QRgb InkOf(QAbstractButton* b) {
    const QImage img = b->grab().toImage();
    const QColor bg = img.pixelColor(0, 0);
    QColor ink = bg;
    // Starting below zero makes the first pixel count, so a button of a single colour gives that
    // colour. Distances are the sums of the three channel differences, and the first of equally
    // distant pixels wins.
    int best = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) +
                          std::abs(c.blue() - bg.blue());
            if (d > best) best = d, ink = c;
        }
    return ink.rgb();
}

TEST_F(FrameTest, TitleButtonsLookAlikeWhileEnabled) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    std::vector<QAbstractButton*> buttons = TitleButtons(child);
    ASSERT_EQ(buttons.size(), 3u) << "minimize, maximize, close";
    EXPECT_EQ(InkOf(buttons[0]), InkOf(buttons[1]));
    EXPECT_EQ(InkOf(buttons[1]), InkOf(buttons[2]));
    // Close disabled (as the tree window's is) looks it, beside the other two.
    WinSendMsg(WinWindowFromID(child, FID_SYSMENU), MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    EXPECT_FALSE(buttons[2]->isEnabled());
    EXPECT_NE(InkOf(buttons[2]), InkOf(buttons[1]));
}

// Minimized inside a client, a frame is its title bar alone, whole and without its menu
// bar, in the row along the client's lower edge; its restore button or a double click on
// its title brings it back.
TEST_F(FrameTest, AMinimizedFrameIsItsWholeTitleBarAndComesBack) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QWidget* peer = pmi::Find(child)->peer;
    QWidget* bar = pmi::Find(WinWindowFromID(child, FID_MENU))->peer;
    const int band = bar->geometry().top(); // border and title bar
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how == 0 ? "restore button" : "double click");
        WinSetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
        PmProcessPending();
        SWP swp;
        WinQueryWindowPos(child, &swp);
        EXPECT_EQ(swp.y, 0);
        EXPECT_GE(swp.cy, band) << "the title bar whole";
        EXPECT_EQ(peer->height(), swp.cy);
        EXPECT_FALSE(bar->isVisibleTo(peer)) << "no menu bar over the title";
        EXPECT_FALSE(pmi::Find(childClient)->peer->isVisibleTo(peer));
        std::vector<QAbstractButton*> buttons = TitleButtons(child);
        ASSERT_EQ(buttons.size(), 2u) << "restore and close; no minimize";
        if (how == 0) {
            // While minimized there is no minimize button, so the leftmost is the one that
            // restores.
            buttons[0]->click();
        } else {
            // A third of the way across lies clear of the system menu button at the left and of
            // the buttons in the right half, so the double click meets the title itself.
            const QPointF at(peer->width() / 3, band / 2);
            QMouseEvent dbl(QEvent::MouseButtonDblClick, at, peer->mapToGlobal(at), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(peer, &dbl);
        }
        PmProcessPending();
        WinQueryWindowPos(child, &swp);
        EXPECT_EQ(swp.fl & SWP_MINIMIZE, 0u);
        EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
                  (std::vector<LONG>{30, 40, 300, 200}));
        EXPECT_TRUE(bar->isVisibleTo(peer));
        EXPECT_EQ(TitleButtons(child).size(), 3u);
    }
}

TEST_F(FrameTest, InitMenuCarriesTheSubmenuIdAndStatesSetThereShow) {
    HWND menu = WinWindowFromID(mainFrame, FID_MENU);
    pmi::Window* m = pmi::Find(menu);
    ASSERT_TRUE(m && m->peer);
    auto* bar = qobject_cast<QMenuBar*>(m->peer.data());
    ASSERT_TRUE(bar);
    QMenu* view = bar->actions().at(1)->menu();
    ASSERT_TRUE(view);
    // Stands for the user opening the menu, without a popup that would have to be closed again.
    // ClientProc answers the resulting WM_INITMENU at once, so the item states can be checked
    // right after it.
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
    // A text that names something of the user's keeps its tildes and ampersands.
    WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(21), MPFROMP("~Undo \"A~~B & C~~\"\tCtrl+Z"));
    // A single ~ marks the mnemonic and becomes &, a doubled ~~ is one real tilde, and a real & is
    // doubled because Qt would take it for a mnemonic.
    EXPECT_EQ(view->actions().at(0)->text(), QString("&Undo \"A~B && C~\"\tCtrl+Z"));
    // Choosing an item posts its command to the frame's client.
    view->actions().at(1)->trigger();
    PmProcessPending();
    auto cmds = Got(WM_COMMAND, mainClient);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(cmds[0].mp1)), 22);
}

TEST_F(FrameTest, ItemsInsertedAndDeletedAtRunTimeShowWhereTheyWereAskedFor) {
    HWND menu = WinWindowFromID(mainFrame, FID_MENU);
    auto* bar = qobject_cast<QMenuBar*>(pmi::Find(menu)->peer.data());
    ASSERT_TRUE(bar);
    QMenu* file = bar->actions().at(0)->menu();
    auto texts = [file] {
        QStringList t;
        for (QAction* a : file->actions())
            t << (a->isSeparator() ? QString("-") : a->text());
        return t;
    };
    // The last member names the submenu by its id, 10 for File. The result is cast to SHORT
    // because MIT_ERROR is negative while SHORT1FROMMR gives an unsigned value.
    auto insert = [menu](SHORT pos, USHORT style, USHORT id, const char* text) {
        MENUITEM item = {pos, style, 0, id, 10};
        return SHORT(SHORT1FROMMR(WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text))));
    };
    // The results are the number of items after each insertion, not the position: File starts with
    // 3, and the item put in at position 1 still answers 6.
    EXPECT_EQ(insert(MIT_END, MIS_SEPARATOR, 30, ""), 4);
    EXPECT_EQ(insert(MIT_END, MIS_TEXT, 31, "~1 a~~b"), 5);
    EXPECT_EQ(insert(1, MIS_TEXT, 32, "~Early"), 6);
    EXPECT_EQ(texts(), (QStringList{"&New", "&Early", "-", "&Open", "-", "&1 a~b"}));
    MENUITEM bad = {MIT_END, MIS_TEXT, 0, 33, 99}; // no such submenu
    EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&bad), MPFROMP("x")))),
              MIT_ERROR);
    // An inserted item chooses as a template's does.
    file->actions().at(5)->trigger();
    PmProcessPending();
    auto cmds = Got(WM_COMMAND, mainClient);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(cmds[0].mp1)), 31);

    // Deleting answers with the number of items left, 5 and then 4. The second try for 30 fails
    // because that separator is gone already.
    EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(32, TRUE), 0))), 5);
    EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(30, TRUE), 0))), 4);
    EXPECT_EQ(SHORT(SHORT1FROMMR(WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(30, TRUE), 0))),
              MIT_ERROR);
    EXPECT_EQ(texts(), (QStringList{"&New", "-", "&Open", "&1 a~b"}));
}

TEST_F(FrameTest, AcceleratorKeyGivesItsCommandToTheClient) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QWidget* target = pmi::Find(childClient)->peer;
    QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QApplication::sendEvent(target, &shiftInsert);
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
    QApplication::sendEvent(target, &ctrlA);
    // The same key without Ctrl matches no entry of the table, so only two commands are expected
    // from the three presses.
    QKeyEvent plainA(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(target, &plainA);
    PmProcessPending();
    auto cmds = Got(WM_COMMAND, childClient);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(cmds[0].mp1)), 12);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(cmds[1].mp1)), 11);
    EXPECT_TRUE(Got(WM_COMMAND, mainClient).empty()); // the main frame has no table
}

TEST_F(FrameTest, AFrameSetWithoutItsAcceleratorTableTakesNoKeysUntilItIsSetBack) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QWidget* target = pmi::Find(childClient)->peer;
    auto press = [target] {
        QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
        QApplication::sendEvent(target, &ctrlA);
        PmProcessPending();
    };
    const HACCEL table = WinQueryAccelTable(hab, child);
    // Loading the same id again gives an equal handle, so a program can compare what a frame has
    // with what it loads.
    EXPECT_EQ(table, WinLoadAccelTable(hab, NULLHANDLE, 100));
    EXPECT_EQ(WinQueryAccelTable(hab, mainFrame), NULLHANDLE);
    EXPECT_EQ(WinLoadAccelTable(hab, NULLHANDLE, 4242), NULLHANDLE) << "no such table";

    ASSERT_TRUE(WinSetAccelTable(hab, NULLHANDLE, child));
    EXPECT_EQ(WinQueryAccelTable(hab, child), NULLHANDLE);
    press();
    EXPECT_TRUE(Got(WM_COMMAND, childClient).empty());

    // Both refused calls come while the frame has no table; the right one after them must still
    // work.
    EXPECT_FALSE(WinSetAccelTable(hab, 4242, child)) << "a table that does not exist";
    EXPECT_FALSE(WinSetAccelTable(hab, table, childClient)) << "a client is no frame";
    ASSERT_TRUE(WinSetAccelTable(hab, table, child));
    press();
    auto cmds = Got(WM_COMMAND, childClient);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(cmds[0].mp1)), 11);
}

// An in-place editor keeps the keys it edits with; the frame's accelerators take the others,
// and a plain editor none of its keys.
TEST_F(FrameTest, AnInPlaceEditorKeepsItsEditingKeysFromTheAccelerators) {
    WinSetWindowPos(child, HWND_TOP, 30, 40, 300, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QWidget* client = pmi::Find(childClient)->peer;
    for (bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        auto* editor = new QLineEdit("text", client);
        if (marked) pmi::MarkInPlaceEditor(editor);
        // Both keys are in the child's table, so each would turn into a command if the editor did
        // not keep it: none from the marked editor, two from the plain one.
        QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
        QApplication::sendEvent(editor, &shiftInsert);
        QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
        QApplication::sendEvent(editor, &ctrlA);
        PmProcessPending();
        EXPECT_EQ(Got(WM_COMMAND, childClient).size(), marked ? 0u : 2u);
        if (marked) {
            EXPECT_EQ(editor->selectedText(), editor->text()) << "Ctrl+A was its own";
        }
        // The client is the editor's parent and outlives the round, so the editor is deleted here.
        // The log is emptied for the same reason, as the next count has to start from zero.
        delete editor;
        g_got.clear();
    }
}

TEST_F(FrameTest, CloseReachesTheClientUnlessDisabled) {
    WinSendMsg(child, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), 0);
    EXPECT_EQ(Got(WM_CLOSE, childClient).size(), 1u);
    HWND sys = WinWindowFromID(child, FID_SYSMENU);
    ASSERT_TRUE(sys);
    WinSendMsg(sys, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    WinSendMsg(child, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), 0);
    // The log was not cleared, so a count that is still 1 means the second close did not get
    // through.
    EXPECT_EQ(Got(WM_CLOSE, childClient).size(), 1u);
}

TEST_F(FrameTest, TheProgramsOwnMessagesToAFrameReachItsClient) {
    WinSendMsg(child, WM_USER + 1, MPFROMLONG(7), 0);
    WinPostMsg(child, WM_USER + 1, MPFROMLONG(8), 0);
    PmProcessPending();
    auto got = Got(WM_USER + 1, childClient);
    ASSERT_EQ(got.size(), 2u);
    // The sent message arrives during the call and the posted one only when the queue is run,
    // hence 7 before 8.
    EXPECT_EQ(got[0].mp1, 7u);
    EXPECT_EQ(got[1].mp1, 8u);
}

TEST_F(FrameTest, ActivationIsReportedToClients) {
    pmi::ActivateFrame(child);
    pmi::ActivateFrame(mainFrame);
    auto c = Got(WM_ACTIVATE, childClient);
    // The child's client hears twice: 1 when its frame becomes active and 0 when the main frame
    // takes over.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(c[0].mp1)), 1);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(c[1].mp1)), 0);
    // Only the last message counts, since the main client may have been told of an earlier change
    // as well.
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(Got(WM_ACTIVATE, mainClient).back().mp1)), 1);
}

TEST_F(FrameTest, ScriptedMessageBoxIsAnsweredAndRecorded) {
    // The answer has to be lined up before the box comes, as the call returns without a user. The
    // second argument is a part of the text to expect, not the whole of it.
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
    // The handler above refers to a local string, so it must not stay installed past the end of
    // this test. The one put in its place reports an unexpected box as a test failure.
    PmScriptSetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    // Even a box nobody expected returns an answer, here Cancel, so the program under test goes on
    // instead of waiting.
    EXPECT_EQ(answer, static_cast<ULONG>(MBID_CANCEL));
    EXPECT_NE(failure.find("Surprise"), std::string::npos);
}

TEST_F(FrameTest, FontNamesMapToInstalledFamilies) {
    // QFontInfo tells which family is really used after font matching, whereas QFont::family()
    // gives the one asked for. The names have the form size, dot, face.
    const QString sans = QFontInfo(pmi::FontFromNameSize("10.Helv")).family();
    const QString mono = QFontInfo(pmi::FontFromNameSize("12.Courier")).family();
    EXPECT_EQ(pmi::FontFromNameSize("12.Courier").pointSize(), 12);
    EXPECT_NE(sans, mono);
    // An unknown face and a string without size and dot both end at the default family instead of
    // failing.
    EXPECT_EQ(pmi::FontFromNameSize("9.No Such Face Anywhere").family(),
              pmi::DefaultFont().family());
    EXPECT_EQ(pmi::FontFromNameSize("garbage").family(), pmi::DefaultFont().family());
    EXPECT_TRUE(pmi::FontFromNameSize("10.Helv Bold").bold());
    // The presentation parameter reaches the window's metrics.
    const char pp[] = "14.Courier";
    // sizeof counts the terminating zero, so the parameter is handed over as a complete string.
    WinSetPresParam(mainClient, PP_FONTNAMESIZE, sizeof pp, (PVOID)pp);
    HPS hps = WinGetPS(mainClient);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    WinReleasePS(hps);
    // The nominal size is in tenths of a point: 14 points are 140.
    EXPECT_EQ(fm.sNominalPointSize, 140);
    EXPECT_EQ(std::string(fm.szFacename), mono.toStdString());
}

} // namespace

// A title of megabytes (a document's root name) reaches the window system as a few hundred
// characters and "..."; a short one stays whole, and the frame keeps
// the whole text for its owner.
TEST_F(FrameTest, ALongTitleIsShownShortenedAndKeptWhole) {
    // 16,777,216 characters, far more than a title bar could show; the limit of 300 below includes
    // the three dots.
    const std::string huge = std::string(16 * 1024 * 1024, 'n');
    ASSERT_TRUE(WinSetWindowText(mainFrame, huge.c_str()));
    const QString shown = pmi::Find(mainFrame)->peer->windowTitle();
    EXPECT_LE(shown.size(), 300);
    EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
    // The length comes from the window's own text, so shortening what is shown must not touch what
    // is stored.
    EXPECT_EQ(WinQueryWindowTextLength(mainFrame), LONG(huge.size()));

    WinSetWindowText(mainFrame, "PM Tavelin - Notes");
    EXPECT_EQ(pmi::Find(mainFrame)->peer->windowTitle(), "PM Tavelin - Notes");
}
