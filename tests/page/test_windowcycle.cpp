// Ctrl+F6 and Ctrl+Shift+F6 move between the tree window and the node windows.
#include "tests/common/page_fixture.h"

namespace {

// Sends Ctrl+F6, with or without Shift, as Qt key events to the widget that has the focus, and
// finds the frame that has the keyboard afterwards. The test opens two node windows beside the
// tree window, goes once round forwards and then two steps back. At each press the helper also
// checks that the frame reached is the top one among its siblings.
class WindowCycle : public PageWindow {
  protected:
    // The key pressed where the keyboard is; the frame that has it afterwards.
    static HWND Press(Qt::KeyboardModifiers mods) {
        QWidget* target = QApplication::focusWidget();
        EXPECT_NE(target, nullptr);
        if (!target) return NULLHANDLE;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F6, mods);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F6, mods);
        QApplication::sendEvent(target, &release);
        PmProcessPending();
        // The focus sits on a control inside a frame, so the loop climbs the parents to the first
        // window with an FID_CLIENT child; it ends with null if there is none.
        HWND focus = WinQueryFocus(HWND_DESKTOP);
        while (focus && !WinWindowFromID(focus, FID_CLIENT))
            focus = WinQueryWindow(focus, QW_PARENT);
        EXPECT_EQ(focus, WinQueryWindow(appState.hwndClient, QW_TOP))
            << "the window with the keyboard is in front";
        return focus;
    }
};

TEST_F(WindowCycle, CtrlF6GoesRoundTheTreeAndTheNodeWindowsBothWays) {
    Start();
    NodeRecord* a = AddPage("a");
    NodeRecord* b = AddPage("b");
    Open(a);
    Open(b);
    const HWND tree = TreeFrame();
    const HWND fa = a->pNodeData->hwndFrame, fb = b->pNodeData->hwndFrame;
    // Opening the pages may move the focus, so the round is started from the tree's container.
    WinSetFocus(HWND_DESKTOP, appState.hwndCnr);
    PmProcessPending();
    EXPECT_EQ(Press(Qt::ControlModifier), fa);
    EXPECT_EQ(Press(Qt::ControlModifier), fb);
    EXPECT_EQ(Press(Qt::ControlModifier), tree) << "round to the tree window";
    EXPECT_EQ(Press(Qt::ControlModifier | Qt::ShiftModifier), fb);
    EXPECT_EQ(Press(Qt::ControlModifier | Qt::ShiftModifier), fa);
    EXPECT_EQ(QApplication::focusWidget(), View(a)) << "the page's editor takes the keys";
    EXPECT_FALSE(WinIsWindowVisible(appState.hwndStats)) << "the hidden dialog is left out";
}

} // namespace
