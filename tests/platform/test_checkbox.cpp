// Automatic check boxes and group boxes.
#include "platform/dlgctl.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>

namespace {

// Checks automatic check boxes and group boxes both as window messages and as the Qt widgets
// behind them. The fixture registers an owner class whose procedure leaves all messages to the
// default one, then creates an owner and a check box in it. Checked() asks for the state by
// message, View() reaches the Qt peer of the same handle, and the tests change the state from one
// side and compare both. Both helpers need the handle that SetUp stores.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class CheckBoxTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        ASSERT_TRUE(WinRegisterClass(hab, "CheckOwner", OwnerProc, 0, 0));
        owner = WinCreateWindow(HWND_DESKTOP, "CheckOwner", "owner", WS_VISIBLE, 0, 0, 300, 200,
                                HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
        // The tilde marks the mnemonic in the window text; the Qt text is expected to carry an
        // ampersand in its place.
        box = WinCreateWindow(owner, WC_BUTTON, "~Case sensitive",
                              WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 10, 150, 20, owner,
                              HWND_TOP, 2006, nullptr, nullptr);
        ASSERT_TRUE(owner && box);
    }
    void TearDown() override {
        // The box is a child window, so destroying the owner takes it down too.
        WinDestroyWindow(owner);
        PmTest::TearDown();
    }
    ULONG Checked() { return LONGFROMMR(WinSendMsg(box, BM_QUERYCHECK, 0, 0)); }
    // The cast gives null when the peer is another kind of widget. The box must be a live window,
    // since the result of Find is used directly.
    QCheckBox* View() { return qobject_cast<QCheckBox*>(pmi::Find(box)->peer.data()); }
    HWND owner = 0, box = 0;
};

TEST_F(CheckBoxTest, SetAndQueryCheck) {
    ASSERT_TRUE(View());
    EXPECT_EQ(View()->text(), "&Case sensitive");
    EXPECT_EQ(Checked(), 0u) << "starts unchecked";
    // BM_SETCHECK answers with the state before the call, so the three sets of 1, 1 and 0 return
    // 0, 1 and 1.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(box, BM_SETCHECK, MPFROMSHORT(1), 0)), 0u) << "was unchecked";
    EXPECT_EQ(Checked(), 1u);
    EXPECT_TRUE(View()->isChecked());
    EXPECT_EQ(LONGFROMMR(WinSendMsg(box, BM_SETCHECK, MPFROMSHORT(1), 0)), 1u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(box, BM_SETCHECK, MPFROMSHORT(0), 0)), 1u);
    EXPECT_EQ(Checked(), 0u);
    EXPECT_FALSE(View()->isChecked());
}

TEST_F(CheckBoxTest, ClickSpaceAndBmClickToggle) {
    View()->click();
    EXPECT_EQ(Checked(), 1u) << "the user's click";
    // A Qt button toggles when Space is released, not when it is pressed, so both events are
    // needed.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(View(), &down);
    QApplication::sendEvent(View(), &up);
    EXPECT_EQ(Checked(), 0u) << "Space";
    WinSendMsg(box, BM_CLICK, 0, 0);
    EXPECT_EQ(Checked(), 1u);
    EXPECT_TRUE(View()->isChecked());
    WinEnableWindow(box, FALSE);
    WinSendMsg(box, BM_CLICK, 0, 0);
    EXPECT_EQ(Checked(), 1u) << "a disabled check box is not toggled";
    // A push button is no check box: the check messages answer nothing there.
    HWND push = WinCreateWindow(owner, WC_BUTTON, "OK", WS_VISIBLE | BS_PUSHBUTTON, 0, 40, 50, 20,
                                owner, HWND_TOP, 1, nullptr, nullptr);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(push, BM_SETCHECK, MPFROMSHORT(1), 0)), 0u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(push, BM_QUERYCHECK, 0, 0)), 0u);
}

TEST_F(CheckBoxTest, GroupBoxFramesWhatComesAfterIt) {
    // The box is made again after the group box to get the creation order under test; storing it
    // in the same field lets View() find the new one.
    WinDestroyWindow(box);
    HWND group = WinCreateWindow(owner, WC_STATIC, "Options", WS_VISIBLE | SS_GROUPBOX, 5, 5, 200,
                                 80, owner, HWND_TOP, 999, nullptr, nullptr);
    box = WinCreateWindow(owner, WC_BUTTON, "Case", WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 150, 20,
                          owner, HWND_TOP, 2006, nullptr, nullptr);
    auto* frame = qobject_cast<QGroupBox*>(pmi::Find(group)->peer.data());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->title(), "Options");
    EXPECT_TRUE(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(frame->focusPolicy(), Qt::NoFocus);
    // The check box inside lies above the frame and takes the click.
    QWidget* area = frame->parentWidget();
    // The geometry is in the parent's coordinates, which is what childAt on the shared parent
    // expects.
    const QPoint inside = View()->geometry().center();
    EXPECT_EQ(area->childAt(inside), static_cast<QWidget*>(View()));
    WinSetWindowText(group, "Other");
    EXPECT_EQ(frame->title(), "Other");
}

} // namespace
