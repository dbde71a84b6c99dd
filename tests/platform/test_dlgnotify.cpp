// What entry fields and check boxes tell their owner: EN_CHANGE for every change of a field's
// text, BN_CLICKED for every toggle of the user's or of BM_CLICK, never for BM_SETCHECK.
#include "platform/dlgctl.h"
#include "tests/common/pmtest.h"

#include <QCheckBox>
#include <QLineEdit>

#include <vector>

namespace {

// One WM_CONTROL as the owner got it: id and code are the low and high halves of mp1, from is the
// window named in mp2.
struct Notice {
    USHORT id, code;
    HWND from;
};
// Kept outside the fixture because a window procedure is a plain function and can't reach its
// members. It outlives each test, so SetUp has to empty it.
std::vector<Notice> notices;

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL)
        notices.push_back({SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), HWNDFROMMP(mp2)});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class DialogNotifyTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        // Emptied before the windows are made, not after, so that a notice sent during creation
        // stays in the list and fails the first test.
        notices.clear();
        ASSERT_TRUE(WinRegisterClass(hab, "NotifyOwner", OwnerProc, 0, 0));
        owner = WinCreateWindow(HWND_DESKTOP, "NotifyOwner", "owner", WS_VISIBLE, 0, 0, 300, 200,
                                HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
        field = WinCreateWindow(owner, WC_ENTRYFIELD, "start", WS_VISIBLE | WS_TABSTOP, 10, 50, 150,
                                20, owner, HWND_TOP, 7, nullptr, nullptr);
        box = WinCreateWindow(owner, WC_BUTTON, "Case", WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 150,
                              20, owner, HWND_TOP, 8, nullptr, nullptr);
        ASSERT_TRUE(owner && field && box);
    }
    void TearDown() override {
        WinDestroyWindow(owner);
        PmTest::TearDown();
    }
    // Counts the notices that match in id, code and sender. One that carries the right id but
    // another window's handle is left out.
    size_t Count(USHORT id, USHORT code) {
        size_t n = 0;
        for (const Notice& x : notices)
            n += x.id == id && x.code == code && x.from == WinWindowFromID(owner, id);
        return n;
    }
    HWND owner = 0, field = 0, box = 0;
};

TEST_F(DialogNotifyTest, EveryChangeOfAFieldsTextIsTold) {
    EXPECT_TRUE(notices.empty()) << "the text it was made with is no change";
    auto* edit = qobject_cast<QLineEdit*>(pmi::Find(field)->peer.data());
    ASSERT_TRUE(edit);
    // Goes in through the Qt view, past the window calls. The result is "x" and not "startx"
    // because the initial text is selected and the insertion replaces it.
    edit->insert("x");
    EXPECT_EQ(Count(7, EN_CHANGE), 1u);
    char sz[16] = {};
    WinQueryWindowText(field, sizeof sz, sz);
    EXPECT_STREQ(sz, "x") << "the owner reads the new text when it is told";
    WinSetWindowText(field, "new");
    EXPECT_EQ(Count(7, EN_CHANGE), 2u);
    WinSetWindowText(field, "new");
    EXPECT_EQ(Count(7, EN_CHANGE), 2u) << "the same text is no change";
}

TEST_F(DialogNotifyTest, ACheckBoxTellsOfClicksButNotOfTheProgramsChecks) {
    qobject_cast<QCheckBox*>(pmi::Find(box)->peer.data())->click();
    EXPECT_EQ(Count(8, BN_CLICKED), 1u);
    WinSendMsg(box, BM_CLICK, 0, 0);
    EXPECT_EQ(Count(8, BN_CLICKED), 2u);
    // Two clicks bring the box from unchecked to checked and back, so the state is 0 again.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(box, BM_QUERYCHECK, 0, 0)), 0u);
    WinSendMsg(box, BM_SETCHECK, MPFROMSHORT(1), 0);
    EXPECT_EQ(Count(8, BN_CLICKED), 2u);
    // The total catches what Count can't: a WM_CONTROL with some other id, code or sender.
    EXPECT_EQ(notices.size(), 2u);
}

} // namespace
