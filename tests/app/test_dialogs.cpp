// The Statistics and About dialogs, the shared dialog records and the clipboard check.
#include "state/appstate.h"
#include "app/dialogs.h"
#include "document/node.h"
#include "platform/pmi.h"
#include "resources/ids.h"
#include "tests/common/pmtest.h"

#include <QLabel>
#include <QPushButton>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads the Statistics and About dialogs against a bare main window and checks what they show and
// which input ends them, then checks the shared dialog records and the clipboard query. The
// fixture creates the frame and client before each test, and the dialogs take that client as
// parent or owner. Statistics is loaded modeless, so a test sends or posts messages to it and
// reads its fields back as text; a posted message counts only after PmProcessPending. About is
// modal, so its input is queued as a script step before WinDlgBox blocks. The last two tests work
// on the global appState instead of a dialog window.
MRESULT MainClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class AppDialogTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use client without checking it again.
        ASSERT_TRUE(WinRegisterClass(hab, "TestMainClient", MainClientProc, 0, 4));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
        // The style is 0, so the frame starts hidden; SWP_SHOW in the call below makes it visible.
        // Visibility matters because a child dialog counts as visible only when its parents are.
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "TestMainClient", "PM Tavelin", 0, 0,
                                   ID_MAINWND, &client);
        ASSERT_TRUE(frame && client);
        WinSetWindowPos(frame, HWND_TOP, 10, 10, 900, 700, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    }
    // The buffer holds the longest figure expected here, the 21 characters of "65535/01/01
    // 00:00:01", with room to spare; a longer text would come back cut.
    std::string Text(HWND dlg, ULONG id) {
        char buf[64];
        WinQueryDlgItemText(dlg, id, sizeof buf, buf);
        return buf;
    }
    // The order is fixed as size, entries, created, written, accessed. The expected vectors in the
    // tests rely on it.
    std::vector<std::string> Figures(HWND dlg) {
        std::vector<std::string> out;
        for (ULONG id : {IDC_STATS_SIZE, IDC_STATS_ENTRIES, IDC_STATS_CREATE, IDC_STATS_WRITE,
                         IDC_STATS_ACCESS})
            out.push_back(Text(dlg, id));
        return out;
    }
    HWND frame = 0, client = 0;
};

// The dates are initialised day first: {5, 3, 1992} is shown as 1992/03/05. The fourth time value
// is the spare byte, which must not affect the text.
struct StampCase {
    DateStamp date;
    TimeStamp time;
    const char* shown;
};

TEST_F(AppDialogTest, StatisticsShowsTheFiguresOfTheNodeItIsHanded) {
    HWND dlg = WinLoadDlg(client, client, StatsDlgProc, NULLHANDLE, IDD_STATS, nullptr);
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(WinIsWindowVisible(dlg)) << "loaded hidden";
    // Twenty hyphens stand in each field until a node is loaded, as many characters as a full
    // stamp such as "1992/03/05  09:07:03".
    const std::string hyphens(20, '-');
    EXPECT_EQ(Figures(dlg), std::vector<std::string>(5, hyphens));

    // No node, or a node without its data: nothing changes.
    WinPostMsg(dlg, WMU_LOADNODE, 0, 0);
    // Value initialisation leaves pNodeData null. The posted message carries only the address, so
    // the record has to stay alive until PmProcessPending has run.
    NodeRecord bare{};
    WinPostMsg(dlg, WMU_LOADNODE, MPFROMP(&bare), 0);
    PmProcessPending();
    EXPECT_EQ(Figures(dlg), std::vector<std::string>(5, hyphens));

    // The year in full; a stamp never set (all zero; the spare byte is not shown) is empty.
    const StampCase cases[] = {
        {{5, 3, 1992}, {9, 7, 3, 0}, "1992/03/05  09:07:03"},
        {{20, 12, 2026}, {9, 4, 42, 0}, "2026/12/20  09:04:42"},
        {{31, 12, 2000}, {23, 59, 59, 0}, "2000/12/31  23:59:59"},
        {{1, 1, 2010}, {0, 0, 0, 7}, "2010/01/01  00:00:00"},
        {{2, 2, 1899}, {1, 2, 3, 0}, "1899/02/02  01:02:03"},
        {{0, 0, 0}, {0, 0, 0, 0}, ""},
        {{0, 0, 0}, {0, 0, 0, 9}, ""},
        {{0, 0, 0}, {12, 0, 5, 0}, "0000/00/00  12:00:05"}, // a time without a date
        {{1, 1, 65535}, {0, 0, 1, 0}, "65535/01/01  00:00:01"},
    };
    NodeData data{};
    NodeRecord node{};
    node.pNodeData = &data;
    // The same node is refilled for each case, so every pass also proves that the previous figures
    // are replaced, including a stamp that turns empty. The write stamp stays different from the
    // other two, which exposes a mix-up between it and its neighbours.
    for (const StampCase& c : cases) {
        data.cbContent = 1234;
        data.cEntries = 1;
        node.dateCreate = c.date;
        node.timeCreate = c.time;
        node.dateWrite = DateStamp{6, 3, 1992};
        node.timeWrite = TimeStamp{10, 0, 0, 0};
        node.dateAccess = c.date;
        node.timeAccess = c.time;
        WinPostMsg(dlg, WMU_LOADNODE, MPFROMP(&node), 0);
        PmProcessPending();
        EXPECT_EQ(Figures(dlg),
                  (std::vector<std::string>{"1234", "1", c.shown, "1992/03/06  10:00:00", c.shown}))
            << c.shown;
    }
    // This is the largest 32-bit unsigned value; formatted as signed it would appear as -1.
    data.cbContent = 4294967295u;
    data.cEntries = 0;
    // A sent message is handled before the call returns, so no PmProcessPending is needed here.
    WinSendMsg(dlg, WMU_LOADNODE, MPFROMP(&node), 0);
    EXPECT_EQ(Text(dlg, IDC_STATS_SIZE), "4294967295");
    EXPECT_EQ(Text(dlg, IDC_STATS_ENTRIES), "0");

    // The figures stand until the next node, whatever happens to the node meanwhile.
    data.cbContent = 1;
    // A load without a node must not read the earlier one again: data.cbContent is 1 by now, and
    // the old figure still has to stand.
    WinPostMsg(dlg, WMU_LOADNODE, 0, 0);
    PmProcessPending();
    EXPECT_EQ(Text(dlg, IDC_STATS_SIZE), "4294967295");
}

// The labels keep as much room from the dialog's left edge as the figures from its right.
TEST_F(AppDialogTest, StatisticsLabelsAndFiguresKeepTheSameMargin) {
    HWND dlg = WinLoadDlg(client, client, StatsDlgProc, NULLHANDLE, IDD_STATS, nullptr);
    ASSERT_TRUE(dlg);
    SWP box;
    WinQueryWindowPos(dlg, &box);
    // The internal window record gives access to the child list and to the positions inside the
    // dialog.
    const pmi::Window* d = pmi::Find(dlg);
    std::vector<LONG> left, right; // labels' left margins, figures' right margins
    for (HWND c : d->children) {
        const pmi::Window* w = pmi::Find(c);
        if (!w || w->cls->name != WC_STATIC) continue;
        // The labels share the id IDC_STATIC while each figure has its own, which is how the two
        // groups are told apart. A right margin is what remains after the field: in a dialog 200
        // wide, a field at 120 with width 70 leaves 10.
        if (w->id == IDC_STATIC)
            left.push_back(w->x);
        else
            right.push_back(box.cx - (w->x + w->cx));
    }
    // These must be fatal checks, as left[0] is read below as the reference margin.
    ASSERT_EQ(left.size(), 5u);
    ASSERT_EQ(right.size(), 5u);
    const LONG border = 3; // the dialog border inside a client
    for (LONG m : left)
        EXPECT_GT(m, border + 2) << "a label touches the border";
    for (LONG m : right)
        EXPECT_NEAR(m, left[0], 1) << "the figures' margin matches the labels'";
}

TEST_F(AppDialogTest, StatisticsIgnoresEnterAndEsc) {
    HWND dlg = WinLoadDlg(client, client, StatsDlgProc, NULLHANDLE, IDD_STATS, nullptr);
    ASSERT_TRUE(dlg);
    WinShowWindow(dlg, TRUE);
    // Bit 16 of the first parameter sets a repeat count of 1. The second parameter has character
    // code 0 and the virtual key in its high word.
    for (USHORT vk : {VK_ESC, VK_ENTER, VK_NEWLINE})
        WinSendMsg(dlg, WM_CHAR, MPFROMLONG(KC_VIRTUALKEY | (1u << 16)), MPFROM2SHORT(0, vk));
    WinSendMsg(dlg, WM_CLOSE, 0, 0);
    PmProcessPending();
    // Fatal, because the window record is looked up again and dereferenced below.
    ASSERT_TRUE(pmi::Find(dlg)) << "never dismissed";
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    EXPECT_EQ(Text(dlg, IDC_STATS_SIZE), std::string(20, '-'));
    // A frame with a title bar and no system menu: no close button; inside the main client.
    pmi::Window* d = pmi::Find(dlg);
    // The peer is the Qt widget behind the window; its parent shows that the dialog is embedded in
    // the client and not a top-level window.
    EXPECT_EQ(d->peer->parentWidget(), pmi::ChildArea(client));
    char title[32];
    WinQueryWindowText(dlg, sizeof title, title);
    EXPECT_STREQ(title, "Statistics");
    EXPECT_EQ(WinWindowFromID(dlg, FID_SYSMENU), NULLHANDLE);
}

// Runs the About dialog through the script; `act` plays the user with the dialog's handle.
ULONG RunAbout(HWND client, std::function<void(HWND)> act) {
    PmScriptStep step;
    step.kind = PmModalKind::Dialog;
    step.dialogId = IDD_ABOUT;
    // Zero differs from the TRUE the tests expect, so a pass cannot come from the scripted answer.
    step.answer = 0;
    // The callback is copied into the step. The script passes the dialog's handle as a pointer
    // value, so it goes through uintptr_t before it is narrowed to HWND.
    step.action = [act](void* p) { act(static_cast<HWND>(reinterpret_cast<uintptr_t>(p))); };
    // The step has to be queued first: WinDlgBox returns only once the dialog has ended, leaving
    // no later point to act on it.
    PmScriptExpect(step);
    return WinDlgBox(HWND_DESKTOP, client, AboutDlgProc, NULLHANDLE, IDD_ABOUT, nullptr);
}

// Draining the queue after the key lets anything it posted, such as a dismissal, take effect
// before the caller's next check.
void Key(HWND dlg, USHORT vk) {
    WinSendMsg(dlg, WM_CHAR, MPFROMLONG(KC_VIRTUALKEY | (1u << 16)), MPFROM2SHORT(0, vk));
    PmProcessPending();
}

TEST_F(AppDialogTest, AboutEndsWithOkOrEnterButNotEsc) {
    // Starts false so that the test fails if the scripted action never runs.
    bool stillUpAfterEsc = false;
    std::string name, version;
    bool iconShown = false;
    EXPECT_EQ(RunAbout(client,
                       [&](HWND dlg) {
                           char buf[32];
                           WinQueryDlgItemText(dlg, IDC_STATIC, sizeof buf, buf);
                           name = buf;
                           WinQueryDlgItemText(dlg, IDC_ABOUT_VERSION, sizeof buf, buf);
                           version = buf;
                           // The cast gives null when the peer is not a label, and iconShown then
                           // stays false.
                           auto* icon = qobject_cast<QLabel*>(
                               pmi::Find(WinWindowFromID(dlg, IDC_ABOUT_ICON))->peer.data());
                           iconShown = icon && !icon->pixmap().isNull();
                           // Esc and WM_CLOSE have to come before Enter, since Enter ends the
                           // dialog and nothing could be observed afterwards.
                           Key(dlg, VK_ESC);
                           WinSendMsg(dlg, WM_CLOSE, 0, 0);
                           PmProcessPending();
                           stillUpAfterEsc = WinIsWindowVisible(dlg);
                           Key(dlg, VK_NEWLINE);
                       }),
              TRUE);
    EXPECT_TRUE(stillUpAfterEsc);
    EXPECT_EQ(name, "PM Tavelin");
    EXPECT_EQ(version, "Version 1.0");
    EXPECT_TRUE(iconShown) << "the program's icon, resource 256";
    // Checked before the next RunAbout, which would show another dialog. The size check also
    // guards the index below.
    ASSERT_EQ(PmScriptShown().size(), 1u);
    EXPECT_EQ(PmScriptShown()[0].owner, client);

    // A click on OK.
    EXPECT_EQ(RunAbout(client,
                       [](HWND dlg) {
                           pmi::Window* ok = pmi::Find(WinWindowFromID(dlg, IDC_ABOUT_OK));
                           ASSERT_TRUE(ok);
                           // Clicks the Qt button itself, so the path from the widget to the
                           // dialog procedure is covered as well.
                           static_cast<QPushButton*>(ok->peer.data())->click();
                       }),
              TRUE);
    // The numeric keypad's Enter too.
    EXPECT_EQ(RunAbout(client, [](HWND dlg) { Key(dlg, VK_ENTER); }), TRUE);
}

TEST_F(AppDialogTest, DialogRecordsStartAsTheProgramSetsThem) {
    SetUpDialogRecords();
    const FILEDLG& fd = appState.fileDlg;
    // The sizes and flags are written as numbers, so a change in the record's layout or in the
    // flags set shows up here.
    EXPECT_EQ(fd.cbSize, 328u);
    EXPECT_EQ(fd.fl, 257u);
    EXPECT_STREQ(fd.pszTitle, "Open");
    EXPECT_STREQ(fd.pszOKButton, "OK");
    EXPECT_STREQ(fd.szFullFile, "");
    EXPECT_EQ(fd.usDlgId, 9000);
    EXPECT_EQ(fd.lReturn, 0);
    EXPECT_EQ(fd.pszIType, nullptr);
    EXPECT_EQ(fd.ulFQFCount, 0u);

    // The screen's current font supplies the expected values. They are copied into fm, so the
    // presentation space can be released before the comparison.
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    FONTMETRICS fm;
    GpiQueryFontMetrics(hps, sizeof fm, &fm);
    WinReleasePS(hps);
    const FONTDLG& f = appState.fontDlg;
    EXPECT_EQ(f.cbSize, 168u);
    EXPECT_STREQ(f.pszTitle, "Select Font");
    // Compares addresses, not text: the record must point at the buffer in appState, whose content
    // is checked next.
    EXPECT_EQ(f.pszFamilyname, appState.szFontFamily);
    EXPECT_STREQ(appState.szFontFamily, fm.szFamilyname);
    EXPECT_GT(std::strlen(appState.szFontFamily), 0u);
    EXPECT_EQ(f.fl, 0x181u);
    EXPECT_EQ(f.clrFore, CLR_BLACK);
    EXPECT_EQ(f.clrBack, CLR_WHITE);
    EXPECT_EQ(f.sNominalPointSize, fm.sNominalPointSize);
    EXPECT_EQ(f.usWeight, fm.usWeightClass);
    EXPECT_EQ(f.usWidth, fm.usWidthClass);
    EXPECT_EQ(f.flType, fm.fsType);
    EXPECT_EQ(f.usFamilyBufLen, 32);
    EXPECT_EQ(f.usDlgId, 9000);
    EXPECT_NE(f.hpsScreen, NULLHANDLE) << "keeps the released handle";
    EXPECT_EQ(f.fxPointSize, 0);
    FATTRS zero{};
    // A bytewise comparison covers the whole structure, so a single nonzero field fails it.
    EXPECT_EQ(std::memcmp(&f.fAttrs, &zero, sizeof zero), 0);
}

TEST_F(AppDialogTest, HasClipboardFormatOnEmptyAndFilledClipboard) {
    HATOMTBL table = WinQuerySystemAtomTable();
    // Private clipboard formats are identified by atoms from the system atom table, so both names
    // are registered before they are used as formats.
    appState.cfTree = WinAddAtom(table, "Wendrake ! Tree");
    appState.cfAddr = WinAddAtom(table, "Wendrake ! Addr");
    // The clipboard outlives a single test, so it is emptied first to give a known start.
    WinOpenClipbrd(hab);
    WinEmptyClipbrd(hab);
    WinCloseClipbrd(hab);
    EXPECT_FALSE(HasClipboardFormat(client, appState.cfTree));
    EXPECT_FALSE(HasClipboardFormat(client, CF_TEXT));

    PVOID p = nullptr;
    // Data set with CFI_POINTER must lie in giveable shared memory. After a successful
    // WinSetClipbrdData the block belongs to the system, which is why it is not freed here.
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 3, PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE), NO_ERROR);
    std::memcpy(p, "abc", 3);
    WinOpenClipbrd(hab);
    ASSERT_TRUE(WinSetClipbrdData(hab, p, appState.cfTree, CFI_POINTER));
    WinCloseClipbrd(hab);
    EXPECT_TRUE(HasClipboardFormat(client, appState.cfTree));
    EXPECT_FALSE(HasClipboardFormat(client, appState.cfAddr));
    EXPECT_FALSE(HasClipboardFormat(client, CF_TEXT));
    // Closing fails when the clipboard is not open, so FALSE proves that HasClipboardFormat closed
    // it again.
    EXPECT_FALSE(WinCloseClipbrd(hab)) << "the check leaves the clipboard closed";
    WinDeleteAtom(table, appState.cfTree);
    WinDeleteAtom(table, appState.cfAddr);
}

} // namespace
