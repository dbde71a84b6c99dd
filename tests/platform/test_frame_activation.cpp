// Activation and keyboard focus among the frames inside a client: the focus entering a frame
// activates it, the frame that closes hands activation and focus on, and a menu bar mnemonic
// that two frames share goes to the active one.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcutEvent>

#include <string>
#include <vector>

namespace {

struct Activation {
    HWND client;
    bool active;
};
std::vector<Activation> g_activations;
std::vector<HWND> g_closed;

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_ACTIVATE) {
        g_activations.push_back({hwnd, SHORT1FROMMP(mp1) != 0});
        return 0;
    }
    if (msg == WM_CLOSE) {
        g_closed.push_back(hwnd);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MENUITEMDEF Submenu(SHORT id, const char* text, SHORT item) {
    return MENUITEMDEF{
        id, text, MIS_TEXT | MIS_SUBMENU, 0, {MENUITEMDEF{item, "~Item", MIS_TEXT, 0, {}}}};
}

PMRESOURCES Resources() {
    PMRESOURCES r;
    // The main window and the frames inside it both have a "~View" submenu.
    r.menus.push_back(MENUDEF{100, {Submenu(10, "~File", 11), Submenu(20, "~View", 21)}});
    r.menus.push_back(MENUDEF{200, {Submenu(30, "~Add", 31), Submenu(40, "~View", 41)}});
    return r;
}

class FrameActivationTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_activations.clear();
        g_closed.clear();
        saved = PmQueryResources();
        resources = Resources();
        PmSetResources(&resources);
        ASSERT_TRUE(WinRegisterClass(hab, "ActClient", ClientProc, 0, 4));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                    FCF_MAXBUTTON | FCF_NOBYTEALIGN;
        mainFrame =
            WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "ActClient", "Main", 0, 0, 100, &mainClient);
        ASSERT_TRUE(mainFrame && mainClient);
        WinSetWindowPos(mainFrame, HWND_TOP, 50, 50, 800, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        for (int i = 0; i < 2; ++i) {
            inner[i] = WinCreateStdWindow(mainClient, 0, &fcf, "ActClient", "Inner", 0, 0, 200,
                                          &innerClient[i]);
            ASSERT_TRUE(inner[i] && innerClient[i]);
            WinSetWindowPos(inner[i], HWND_TOP, 20 + 100 * i, 20, 300, 200,
                            SWP_SIZE | SWP_MOVE | SWP_SHOW);
        }
        g_activations.clear();
    }
    void TearDown() override {
        WinDestroyWindow(mainFrame);
        PmSetResources(saved);
        PmTest::TearDown();
    }
    static QWidget* Peer(HWND hwnd) { return pmi::Find(hwnd)->peer; }
    static QMenuBar* Bar(HWND frame) {
        return qobject_cast<QMenuBar*>(Peer(WinWindowFromID(frame, FID_MENU)));
    }
    static void FocusIn(HWND hwnd) {
        QFocusEvent e(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(Peer(hwnd), &e);
    }
    // The last activation change reported to a client: 1 activated, 0 deactivated, -1 none.
    static int LastActivation(HWND client) {
        for (auto it = g_activations.rbegin(); it != g_activations.rend(); ++it)
            if (it->client == client) return it->active ? 1 : 0;
        return -1;
    }
    const PMRESOURCES* saved = nullptr;
    PMRESOURCES resources;
    HWND mainFrame = 0, mainClient = 0;
    HWND inner[2] = {}, innerClient[2] = {};
};

TEST_F(FrameActivationTest, FocusEnteringAWindowActivatesItsFrame) {
    FocusIn(innerClient[0]);
    EXPECT_EQ(LastActivation(innerClient[0]), 1);
    FocusIn(innerClient[1]);
    EXPECT_EQ(LastActivation(innerClient[0]), 0);
    EXPECT_EQ(LastActivation(innerClient[1]), 1);
    // Going through the main window's menus by keyboard focuses its menu bar for a while:
    // the frame inside stays the active one.
    QFocusEvent toBar(QEvent::FocusIn, Qt::MenuBarFocusReason);
    QApplication::sendEvent(Bar(mainFrame), &toBar);
    EXPECT_EQ(LastActivation(innerClient[1]), 1);
    // The main window's own client: no frame inside stays active.
    FocusIn(mainClient);
    EXPECT_EQ(LastActivation(innerClient[1]), 0);
    EXPECT_EQ(LastActivation(mainClient), 1);
}

TEST_F(FrameActivationTest, ClosingTheActiveFrameActivatesTheOneBelowAndFocusesIt) {
    pmi::ActivateFrame(inner[0]);
    pmi::ActivateFrame(inner[1]);
    g_activations.clear();
    WinDestroyWindow(inner[1]);
    EXPECT_EQ(LastActivation(innerClient[0]), 1);
    QWidget* focus = Peer(inner[0])->focusWidget();
    ASSERT_NE(focus, nullptr) << "the keyboard focus went nowhere";
    EXPECT_TRUE(Peer(inner[0])->isAncestorOf(focus));
    // The last frame inside goes: the main window is the active one again.
    WinDestroyWindow(inner[0]);
    EXPECT_EQ(LastActivation(mainClient), 1);
}

// A click gives the keyboard to the nearest window, from the one clicked outwards, that
// takes the focus by click (Qt's rule for a press from the desktop).
QWidget* ClickFocusOf(QWidget* clicked) {
    for (QWidget* w = clicked; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) return w;
    return nullptr;
}

TEST_F(FrameActivationTest, AClickOnAFramesTitleBarKeepsTheKeyboardInsideIt) {
    // A focusable window in the first frame's client, as the tree's container is.
    QWidget* field = new QWidget(Peer(innerClient[0]));
    field->setFocusPolicy(Qt::StrongFocus);
    field->setGeometry(0, 0, 50, 20);
    field->show();
    QWidget* top = Peer(mainFrame);
    top->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(top->isActiveWindow()) << "the offscreen desktop did not activate the window";
    for (HWND frame : {inner[0], inner[1]}) {
        QWidget* peer = Peer(frame);
        QWidget* clicked = peer->childAt(peer->width() / 2, 8); // the title bar
        QWidget* taker = ClickFocusOf(clicked ? clicked : peer);
        ASSERT_NE(taker, nullptr);
        taker->setFocus(Qt::MouseFocusReason);
        QWidget* focus = peer->window()->focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(peer->isAncestorOf(focus))
            << "the keyboard went to " << focus->metaObject()->className() << " outside the frame";
        if (frame == inner[0]) {
            EXPECT_EQ(focus, field);
        }
    }
}

TEST_F(FrameActivationTest, BackFromAnotherWindowTheFrameInsideIsActiveWithTheKeyboard) {
    QWidget* field = new QWidget(Peer(innerClient[0]));
    field->setFocusPolicy(Qt::StrongFocus);
    field->setGeometry(0, 0, 50, 20);
    field->show();
    pmi::ActivateFrame(inner[0]);
    // Help asked for from the inner frame's menu: its menu bar had the keyboard when the
    // help window (another top-level frame) became the active one.
    Bar(inner[0])->setFocus(Qt::MenuBarFocusReason);
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU;
    HWND otherClient = 0;
    HWND other =
        WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "ActClient", "Other", 0, 0, 0, &otherClient);
    ASSERT_TRUE(other);
    pmi::ActivateFrame(other);
    EXPECT_EQ(LastActivation(innerClient[0]), 0);
    QEvent back(QEvent::WindowActivate);
    QApplication::sendEvent(Peer(mainFrame), &back);
    EXPECT_EQ(LastActivation(innerClient[0]), 1);
    EXPECT_EQ(LastActivation(mainClient), -1) << "the main window took the activation";
    EXPECT_EQ(Peer(mainFrame)->focusWidget(), field);
    WinDestroyWindow(other);
}

TEST_F(FrameActivationTest, ASharedMnemonicOpensTheActiveFramesMenu) {
    pmi::ActivateFrame(inner[0]);
    QMenuBar* mainBar = Bar(mainFrame);
    QMenuBar* innerBar = Bar(inner[0]);
    ASSERT_TRUE(mainBar && innerBar);
    // Qt hands an ambiguous Alt+V to either bar; the inner frame's View opens either way.
    QShortcutEvent toMain(QKeySequence(Qt::ALT | Qt::Key_V), 0, true);
    QApplication::sendEvent(mainBar, &toMain);
    ASSERT_NE(innerBar->activeAction(), nullptr);
    EXPECT_EQ(innerBar->activeAction()->text(), "&View");
    EXPECT_EQ(mainBar->activeAction(), nullptr);
    innerBar->setActiveAction(nullptr);
    // A letter only the main menu bar has falls through to it.
    QShortcutEvent file(QKeySequence(Qt::ALT | Qt::Key_F), 0, false);
    QApplication::sendEvent(mainBar, &file);
    EXPECT_EQ(innerBar->activeAction(), nullptr);
}

// F10, and Alt pressed and released alone, open the first menu of the active frame's menu
// bar; a frame without a visible menu bar (minimized) leaves it to the main window's. Esc
// closes the menu and leaves the menu bar: the keyboard is back where it was.
TEST_F(FrameActivationTest, F10AndAltAloneOpenTheActiveFramesMenuBar) {
    QWidget* field = new QWidget(Peer(innerClient[0]));
    field->setFocusPolicy(Qt::StrongFocus);
    field->setGeometry(0, 0, 50, 20);
    field->show();
    QWidget* top = Peer(mainFrame);
    top->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(top->isActiveWindow()) << "the offscreen desktop did not activate the window";
    auto send = [](QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, key, mods);
        QApplication::sendEvent(to, &e);
    };
    auto press = [&](const char* how) {
        QWidget* focus = QApplication::focusWidget();
        if (std::string(how) == "F10") {
            send(focus, QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
        } else { // as the desktop reports Alt: Qt flips the key's own modifier in the event
            send(focus, QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
            send(focus, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
            send(focus, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        }
        QApplication::processEvents();
    };
    auto openMenu = [](QMenuBar* bar) {
        QAction* a = bar->activeAction();
        return a ? a->text().toStdString() : std::string();
    };
    auto closeMenus = [] {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QApplication::processEvents();
    };
    for (const char* how : {"F10", "Alt"}) {
        SCOPED_TRACE(how);
        field->setFocus(Qt::OtherFocusReason);
        pmi::ActivateFrame(inner[0]);
        press(how);
        EXPECT_EQ(openMenu(Bar(inner[0])), "&Add");
        EXPECT_EQ(openMenu(Bar(mainFrame)), "") << "the main window's bar stays as it was";
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the menu is open";
        ASSERT_NE(menu->activeAction(), nullptr) << "its first item is lit for Enter";
        EXPECT_EQ(menu->activeAction()->text(), "&Item");
        send(menu, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), field) << "Esc gave the keyboard back";
        EXPECT_EQ(openMenu(Bar(inner[0])), "");

        // Minimized, the frame has no menu bar to show: the main window's opens.
        WinSetWindowPos(inner[0], HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE);
        Peer(inner[0])->setFocus(Qt::OtherFocusReason);
        press(how);
        EXPECT_EQ(openMenu(Bar(mainFrame)), "&File");
        closeMenus();
        WinSetWindowPos(inner[0], HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
    }
    // Alt held while another key is pressed is not Alt alone.
    field->setFocus(Qt::OtherFocusReason);
    pmi::ActivateFrame(inner[0]);
    send(field, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    send(field, QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier);
    send(field, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    closeMenus();
}

TEST_F(FrameActivationTest, CtrlF4ClosesTheFrameInsideUnlessItsCloseIsDisabled) {
    QKeyEvent ctrlF4(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
    QApplication::sendEvent(Peer(innerClient[0]), &ctrlF4);
    PmProcessPending();
    ASSERT_EQ(g_closed.size(), 1u);
    EXPECT_EQ(g_closed[0], innerClient[0]);
    WinSendMsg(WinWindowFromID(inner[1], FID_SYSMENU), MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    QApplication::sendEvent(Peer(innerClient[1]), &ctrlF4);
    PmProcessPending();
    EXPECT_EQ(g_closed.size(), 1u);
}

TEST_F(FrameActivationTest, TheSystemMenuOffersWhatTheFramesStateAllows) {
    const HWND sys = WinWindowFromID(inner[0], FID_SYSMENU);
    auto enabled = [sys](USHORT id) {
        return !(SHORT1FROMMR(WinSendMsg(sys, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                         MPFROMSHORT(MIA_DISABLED))) &
                 MIA_DISABLED);
    };
    struct Case {
        ULONG fl;
        bool restore, minimize, maximize;
    };
    const Case cases[] = {{SWP_MAXIMIZE, true, true, false},
                          {SWP_MINIMIZE, true, false, true},
                          {SWP_RESTORE, false, true, true}};
    EXPECT_FALSE(enabled(SC_RESTORE)) << "a new frame in its normal state";
    for (const Case& c : cases) {
        WinSetWindowPos(inner[0], HWND_TOP, 0, 0, 0, 0, c.fl);
        EXPECT_EQ(enabled(SC_RESTORE), c.restore) << c.fl;
        EXPECT_EQ(enabled(SC_MINIMIZE), c.minimize) << c.fl;
        EXPECT_EQ(enabled(SC_MAXIMIZE), c.maximize) << c.fl;
        EXPECT_TRUE(enabled(SC_CLOSE)) << c.fl;
    }
}

} // namespace
