// The numeric spin button: its limits and value by message, and what the user does to it
// (arrows, keys, typing) as its owner is told.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <string>
#include <vector>

namespace {

struct Change {
    USHORT id;
    HWND hwnd;
};
std::vector<Change> g_changes;    // SPBN_CHANGE as the owner received them
std::vector<USHORT> g_otherCodes; // any other WM_CONTROL

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) {
        if (SHORT2FROMMP(mp1) == SPBN_CHANGE)
            g_changes.push_back({SHORT1FROMMP(mp1), HWNDFROMMP(mp2)});
        else
            g_otherCodes.push_back(SHORT2FROMMP(mp1));
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

constexpr ULONG kStyle = WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_JUSTCENTER | SPBS_MASTER;

class SpinButtonTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_changes.clear();
        g_otherCodes.clear();
        ASSERT_TRUE(WinRegisterClass(hab, "SpinOwner", OwnerProc, 0, 0));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "SpinOwner", "Spin", 0, 0, 1, &client);
        ASSERT_TRUE(frame && client);
        WinSetWindowPos(frame, HWND_TOP, 20, 20, 400, 200, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        spin = WinCreateWindow(client, WC_SPINBUTTON, "", kStyle, 10, 10, 80, 24, client, HWND_TOP,
                               3002, nullptr, nullptr);
        ASSERT_TRUE(spin);
        peer = qobject_cast<QSpinBox*>(pmi::Find(spin)->peer.data());
        ASSERT_TRUE(peer);
        edit = peer->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
    }

    BOOL SetLimits(LONG upper, LONG lower) {
        return LONGFROMMR(WinSendMsg(spin, SPBM_SETLIMITS, MPFROMLONG(upper), MPFROMLONG(lower)));
    }
    BOOL SetValue(LONG v) {
        return LONGFROMMR(WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(v), MPVOID));
    }
    LONG Value(USHORT fsQuery = SPBQ_DONOTUPDATE, BOOL* pfExact = nullptr) {
        LONG v = -12345;
        const BOOL ok =
            LONGFROMMR(WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, fsQuery)));
        if (pfExact) *pfExact = ok;
        return v;
    }
    std::string Shown() const { return edit->text().toStdString(); }

    void Key(int key, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(text.isEmpty() ? static_cast<QWidget*>(peer) : edit, &down);
    }
    // The user selects the field's text and types over it.
    void Type(const std::string& digits) {
        edit->selectAll();
        for (char c : digits)
            Key(Qt::Key_0 + (c - '0'), QString(QChar(c)));
    }
    void LeaveField() {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(peer, &out);
    }

    HWND frame = 0, client = 0, spin = 0;
    QSpinBox* peer = nullptr;
    QLineEdit* edit = nullptr;
};

TEST_F(SpinButtonTest, LimitsAndValueByMessage) {
    EXPECT_TRUE(SetLimits(31, 1));
    EXPECT_TRUE(SetValue(31));
    EXPECT_EQ(Value(), 31);
    EXPECT_EQ(Shown(), "31");
    EXPECT_TRUE(peer->alignment() & Qt::AlignHCenter) << "SPBS_JUSTCENTER";

    // A new upper limit below the value drops the value to it; one above leaves it.
    struct Step {
        LONG upper, lower;
        BOOL answer;
        LONG value;
    };
    const Step steps[] = {
        {30, 1, TRUE, 30},     {28, 1, TRUE, 28},
        {31, 1, TRUE, 28},     {3000, 1900, TRUE, 1900}, // a lower limit above it raises it
        {10, 20, FALSE, 1900}, // upper below lower: refused, nothing changes
        {-5, -10, TRUE, -5},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(SetLimits(s.upper, s.lower), s.answer) << s.upper << ".." << s.lower;
        EXPECT_EQ(Value(), s.value) << s.upper << ".." << s.lower;
        EXPECT_EQ(Shown(), std::to_string(s.value));
        if (s.answer) {
            EXPECT_EQ(peer->maximum(), s.upper);
            EXPECT_EQ(peer->minimum(), s.lower);
        }
    }

    // A value outside the limits goes to the nearer one, and the answer says so.
    ASSERT_TRUE(SetLimits(12, 1));
    EXPECT_TRUE(SetValue(7));
    EXPECT_EQ(Value(), 7);
    EXPECT_FALSE(SetValue(13));
    EXPECT_EQ(Value(), 12);
    EXPECT_FALSE(SetValue(0));
    EXPECT_EQ(Value(), 1);
    EXPECT_FALSE(
        LONGFROMMR(WinSendMsg(spin, SPBM_QUERYVALUE, MPVOID, MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE))))
        << "no place for the value";

    EXPECT_TRUE(g_changes.empty()) << "the program's own changes are not told to it";
    EXPECT_TRUE(g_otherCodes.empty());
}

TEST_F(SpinButtonTest, ArrowsAndKeysTellTheOwner) {
    ASSERT_TRUE(SetLimits(12, 1));
    ASSERT_TRUE(SetValue(11));
    Key(Qt::Key_Up);
    EXPECT_EQ(Value(), 12);
    Key(Qt::Key_Up); // wraps around to the lower limit
    EXPECT_EQ(Value(), 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(Value(), 12);
    Key(Qt::Key_Down);
    EXPECT_EQ(Value(), 11);
    EXPECT_EQ(Shown(), "11");
    ASSERT_EQ(g_changes.size(), 4u);
    for (const Change& c : g_changes) {
        EXPECT_EQ(c.id, 3002);
        EXPECT_EQ(c.hwnd, spin);
    }
    // The arrow buttons step the same way.
    g_changes.clear();
    peer->stepUp();
    EXPECT_EQ(Value(), 12);
    EXPECT_EQ(g_changes.size(), 1u);
}

TEST_F(SpinButtonTest, TypingTakesNumbersWithinTheLimits) {
    ASSERT_TRUE(SetLimits(28, 1));
    ASSERT_TRUE(SetValue(15));
    // "2" is a day; "29" is not, but stays as typed until the typing ends.
    Type("29");
    EXPECT_EQ(Shown(), "29");
    EXPECT_EQ(Value(), 2);
    ASSERT_EQ(g_changes.size(), 1u);
    // Letters are refused.
    Key(Qt::Key_A, "a");
    EXPECT_EQ(Shown(), "29");
    LeaveField();
    EXPECT_EQ(Value(), 28) << "a number past the limits ends at the nearer one";
    EXPECT_EQ(Shown(), "28");

    // A year on its way: "19" is not yet within 1900 to 3000; "3500" is typed whole and
    // then is 3000, never the lower limit a refused last digit made of it.
    ASSERT_TRUE(SetLimits(3000, 1900));
    ASSERT_TRUE(SetValue(2000));
    Type("3500");
    EXPECT_EQ(Shown(), "3500");
    LeaveField();
    EXPECT_EQ(Value(), 3000);
    ASSERT_TRUE(SetValue(2000));
    g_changes.clear();
    Type("1999");
    EXPECT_EQ(Value(), 1999) << "each keystroke that makes a number within the limits counts";
    EXPECT_EQ(g_changes.size(), 1u);
    Type("19");
    EXPECT_EQ(Shown(), "19");
    BOOL exact = TRUE;
    EXPECT_EQ(Value(SPBQ_DONOTUPDATE, &exact), 1999);
    EXPECT_TRUE(exact);
    EXPECT_EQ(Shown(), "19") << "left as typed";
    EXPECT_EQ(Value(SPBQ_UPDATEIFVALID, &exact), 1999);
    EXPECT_FALSE(exact);
    EXPECT_EQ(Shown(), "1999") << "the number being typed was dropped";
    Type("19");
    EXPECT_EQ(Value(SPBQ_ALWAYSUPDATE, &exact), 1900);
    EXPECT_FALSE(exact);
    EXPECT_EQ(Shown(), "1900") << "the number being typed was brought into the limits";
    EXPECT_EQ(g_changes.size(), 2u) << "taking it is the user's change";

    // Coming to the field, as the dialog's first field or by Tab, selects its number; a
    // click leaves the cursor where it went.
    for (Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::TabFocusReason}) {
        edit->deselect();
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(peer, &in);
        EXPECT_EQ(edit->selectedText().toStdString(), "1900") << reason;
    }
    edit->deselect();
    QFocusEvent click(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(peer, &click);
    EXPECT_FALSE(edit->hasSelectedText());

    // Leaving the field takes what was typed, as the nearest value within the limits.
    Type("25");
    LeaveField();
    EXPECT_EQ(Value(), 1900);
    EXPECT_EQ(Shown(), "1900");
    Type("2");
    EXPECT_EQ(Value(), 1900);
    edit->setText("");
    LeaveField();
    EXPECT_EQ(Value(), 1900) << "an empty field keeps the value";
    EXPECT_EQ(Shown(), "1900");
}

} // namespace
