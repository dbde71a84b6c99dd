// Dialogs from templates, their controls, the default dialog keys, modal and modeless
// dialogs, and the standard file and font dialogs.
#include "platform/dlgctl.h"
#include "tests/common/pmtest.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr ULONG kChildDlg = 50;     // inside a client: title bar, dialog border, hidden
constexpr ULONG kDesktopDlg = 51;   // on the desktop: title bar, no system menu, visible
constexpr ULONG kFramelessDlg = 52; // on the desktop: thin border only
constexpr ULONG kMouseDlg = 53;     // on the desktop, placed at the mouse pointer
constexpr ULONG kLabelDlg = 54;     // inside a client: fields after texts, a group, a button

// One WM_COMMAND as a dialog procedure received it: the id is the low half of mp1 and the source
// the low half of mp2. Tests compare these to learn which button a key or click pressed.
struct Command {
    HWND hwnd;
    USHORT id;
    USHORT source;
};
std::vector<Command> g_commands;
// The create parameter, taken from mp2 of WM_INITDLG. Tests compare it by address with what they
// handed to WinLoadDlg or WinDlgBox.
PVOID g_initParam = nullptr;
// The window named by mp1 of WM_INITDLG, the one that is to get the focus first.
HWND g_initFocus = 0;

// Records commands; dismisses with the command id only for 900 and up.
MRESULT TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        g_initParam = mp2;
        g_initFocus = HWNDFROMMP(mp1);
        // FALSE tells the dialog code that this procedure did not move the focus itself.
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        g_commands.push_back({hwnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2)});
        // Commands are not passed on to WinDefDlgProc, whose PM default is to dismiss the dialog.
        // So 901 ends the dialog with result 901, while 100 or DID_CANCEL is just recorded and the
        // dialog stays up for the next input.
        if (SHORT1FROMMP(mp1) >= 900) WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

PMRESOURCES TestResources() {
    PMRESOURCES r;
    const ULONG text = WS_VISIBLE | SS_TEXT;
    // Keep this template first, with its buttons as items 2 and 3: KeysFromQtReachTheDialog
    // renumbers them by position. After the styles come x, y, width and height in dialog units,
    // then the code page; an item ends with its id.
    r.dialogs.push_back(DLGTEMPLATEDEF{
        kChildDlg,
        "Child",
        FCF_TITLEBAR,
        WS_CLIPSIBLINGS | FS_DLGBORDER,
        12,
        6,
        120,
        60,
        437,
        {
            {WC_STATIC, "Left", text | DT_LEFT, 0, 40, 40, 8, 10},
            {WC_STATIC, "Right", text | DT_RIGHT, 60, 40, 60, 8, 11},
            {WC_BUTTON, "~Go", WS_VISIBLE | WS_TABSTOP, 4, 4, 40, 14, 900},
            {WC_BUTTON, "Default", WS_VISIBLE | WS_TABSTOP | BS_DEFAULT, 50, 4, 40, 14, 901},
        },
    });
    // The OK button's id is 902, above the limit in TestDlgProc, so pressing it ends the dialog
    // and becomes the result of WinDlgBox.
    r.dialogs.push_back(DLGTEMPLATEDEF{
        kDesktopDlg,
        "On the desktop",
        FCF_TITLEBAR,
        WS_VISIBLE | FS_DLGBORDER,
        10,
        10,
        100,
        40,
        437,
        {{WC_BUTTON, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFAULT, 30, 4, 40, 14, 902}}});
    r.dialogs.push_back(
        DLGTEMPLATEDEF{kFramelessDlg, "", 0, WS_VISIBLE | FS_BORDER, 10, 10, 100, 40, 437, {}});
    // With FS_MOUSEALIGN the position 4, 8 is an offset from the mouse pointer instead of from the
    // owner's corner.
    r.dialogs.push_back(
        DLGTEMPLATEDEF{kMouseDlg, "", 0, FS_BORDER | FS_MOUSEALIGN, 4, 8, 100, 40, 437, {}});
    const ULONG field = WS_VISIBLE | WS_TABSTOP;
    // The positions make the cases. Field 21 has text 20 on its line; field 23 lies inside group
    // box 22; button 25 has "Day" to its left but a text of its own; field 26 has just the button
    // above it, as "Day" ends at x 54, before the field starts at 60; spin button 28 has "Year"
    // right above it at the same x.
    r.dialogs.push_back(DLGTEMPLATEDEF{
        kLabelDlg,
        "Fields",
        FCF_TITLEBAR,
        FS_DLGBORDER,
        10,
        10,
        200,
        100,
        437,
        {
            {WC_STATIC, "~Name & title:", text, 4, 80, 50, 8, 20},
            {WC_ENTRYFIELD, "", field, 60, 80, 80, 8, 21},
            {WC_STATIC, "Group", WS_VISIBLE | SS_GROUPBOX, 4, 40, 150, 30, 22},
            {WC_ENTRYFIELD, "", field, 60, 50, 80, 8, 23},
            {WC_STATIC, "Day", text, 4, 30, 50, 8, 24},
            {WC_BUTTON, "~Go", field, 60, 30, 40, 14, 25},
            {WC_ENTRYFIELD, "", field, 60, 10, 80, 8, 26},
            {WC_STATIC, "Year", text, 150, 30, 30, 8, 27},
            {WC_SPINBUTTON, "", field, 150, 16, 40, 12, 28},
        },
    });
    return r;
}

// Gives each test the templates above and a shown main window whose client serves as parent or
// owner of the dialogs.
class DialogTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_commands.clear();
        g_initParam = nullptr;
        g_initFocus = 0;
        // Taken before the test's own set is installed, so that TearDown can put the former one
        // back.
        saved = PmQueryResources();
        resources = TestResources();
        // Hands over the address of a member, so later edits to `resources` show in dialogs loaded
        // afterwards, and the set must be taken out again before the fixture goes away.
        PmSetResources(&resources);
        ASSERT_TRUE(WinRegisterClass(hab, "DlgTestClient", ClientProc, 0, 4));
        // The frame gets no visible style at creation; SWP_SHOW below brings it up once it has its
        // size.
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
        frame =
            WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "DlgTestClient", "Main", 0, 0, 1, &client);
        ASSERT_TRUE(frame && client);
        WinSetWindowPos(frame, HWND_TOP, 20, 20, 800, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    }
    void TearDown() override {
        // Several tests switch to Interactive or Headless. Resetting here also covers a test that
        // a failed ASSERT left early, since TearDown still runs then.
        PmSetDesktopMode(PmDesktopMode::Scripted);
        PmSetResources(saved);
        PmTest::TearDown();
    }
    // As PM counts y upward, x and y are the lower left corner and y + cy is the top edge.
    SWP Pos(HWND hwnd) {
        SWP swp{};
        WinQueryWindowPos(hwnd, &swp);
        return swp;
    }
    // The ids in order of arrival, so one comparison checks which commands came, how many and in
    // what order.
    std::vector<USHORT> CommandIds() {
        std::vector<USHORT> ids;
        for (const auto& c : g_commands)
            ids.push_back(c.id);
        return ids;
    }
    // Belongs to whoever installed it; it is kept here just to be handed back.
    const PMRESOURCES* saved = nullptr;
    PMRESOURCES resources;
    HWND frame = 0, client = 0;
};

TEST_F(DialogTest, TemplateInDialogUnitsInsideTheClient) {
    int param = 7;
    HWND dlg = WinLoadDlg(client, client, TestDlgProc, NULLHANDLE, kChildDlg, &param);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(g_initParam, &param);
    // Button 901 is the default one, but 900 comes earlier in the template and the two texts
    // before it have no WS_TABSTOP.
    EXPECT_EQ(g_initFocus, WinWindowFromID(dlg, 900)); // the first tab stop
    EXPECT_EQ(WinQueryWindow(dlg, QW_PARENT), client);
    EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), client);
    EXPECT_FALSE(WinIsWindowVisible(dlg)) << "the template is not visible";

    pmi::Window* d = pmi::Find(dlg);
    ASSERT_TRUE(d && d->frame && d->frame->dialog && d->peer);
    EXPECT_EQ(d->peer->parentWidget(), pmi::ChildArea(client));
    const pmi::DialogUnits du = pmi::DialogUnitsOf(pmi::WindowFont(dlg));
    // Expected width of the FS_DLGBORDER border on each side, in pixels.
    const int border = 3;
    // The title bar is the font height plus 6, but at least 20: a height of 13 gives 19 and so 20,
    // a height of 18 gives 24.
    const int title = std::max(QFontMetrics(d->peer->font()).height() + 6, 20);
    const SWP swp = Pos(dlg);
    // The template size is the area inside the frame. The border is added twice in each direction
    // and the title bar once to the height; the position is converted without any addition.
    EXPECT_EQ((std::vector<LONG>{swp.x, swp.y, swp.cx, swp.cy}),
              (std::vector<LONG>{du.X(12), du.Y(6), du.X(120) + 2 * border,
                                 du.Y(60) + 2 * border + title}));
    // Controls: template units from the lower left inside the border.
    const SWP right = Pos(WinWindowFromID(dlg, 11));
    // The title bar does not enter into y, because y starts at the bottom edge: just the lower
    // border is added.
    EXPECT_EQ((std::vector<LONG>{right.x, right.y, right.cx, right.cy}),
              (std::vector<LONG>{border + du.X(60), border + du.Y(40), du.X(60), du.Y(8)}));
    // Nothing of a control lies under the title bar or outside the frame.
    for (HWND c : d->children) {
        const SWP cs = Pos(c);
        // The top edge of the control must stay below the title bar and the upper border, both of
        // which lie at the high end of y.
        EXPECT_LE(cs.y + cs.cy, swp.cy - border - title) << "control " << cs.hwnd;
        EXPECT_LE(cs.x + cs.cx, swp.cx - border);
    }
    // Text controls show their texts with their alignment.
    auto* left = qobject_cast<QLabel*>(pmi::Find(WinWindowFromID(dlg, 10))->peer.data());
    auto* rlabel = qobject_cast<QLabel*>(pmi::Find(WinWindowFromID(dlg, 11))->peer.data());
    ASSERT_TRUE(left && rlabel);
    EXPECT_EQ(left->text(), "Left");
    EXPECT_TRUE(left->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(rlabel->alignment() & Qt::AlignRight);
    // The byte 0x81 is u with diaeresis in code page 437. The literal is split because b and e are
    // hex digits and would otherwise be read as part of the escape.
    ASSERT_TRUE(WinSetDlgItemText(dlg, 11,
                                  "\x81"
                                  "ber")); // code page 437 bytes
    EXPECT_EQ(rlabel->text(), QString::fromUtf8("\xC3\xBC"
                                                "ber"));
    char buf[16];
    // The text goes back to code page bytes: the length is 4, not the 5 bytes that the same word
    // takes in UTF-8.
    EXPECT_EQ(WinQueryDlgItemText(dlg, 11, sizeof buf, buf), 4u);
    EXPECT_STREQ(buf, "\x81"
                      "ber");
    EXPECT_EQ(WinQueryDlgItemTextLength(dlg, 11), 4);
    // An id that no control has gives length 0 and an empty string, not the text left in the
    // buffer by the query before.
    EXPECT_EQ(WinQueryDlgItemText(dlg, 12345, sizeof buf, buf), 0u);
    EXPECT_STREQ(buf, "");
    // A dialog without a system menu has no close button in its title bar.
    for (QToolButton* b : d->peer->findChildren<QToolButton*>())
        EXPECT_FALSE(b->isVisible()) << "a title bar button";
    WinShowWindow(dlg, TRUE);
    EXPECT_TRUE(d->peer->isVisible());
}

// Screen readers call a field after the text on its line to its left or right above it; a
// field with neither (a group box or a button beside it) has no name; the dialog reads as a
// dialog with its title.
TEST_F(DialogTest, FieldsAreNamedByTheTextBeforeThem) {
    HWND dlg = WinLoadDlg(client, client, TestDlgProc, NULLHANDLE, kLabelDlg, nullptr);
    ASSERT_TRUE(dlg);
    // "(none)" keeps a control without any accessible object apart from one whose name is empty,
    // which is what two of the fields below should have.
    auto name = [&](ULONG id) {
        QAccessibleInterface* i =
            QAccessible::queryAccessibleInterface(pmi::Find(WinWindowFromID(dlg, id))->peer.data());
        return i ? i->text(QAccessible::Name) : QString("(none)");
    };
    // The tilde that marks the mnemonic is dropped, while the ampersand is part of the text and
    // must not be taken for Qt's own mnemonic mark.
    EXPECT_EQ(name(21), "Name & title:");
    EXPECT_EQ(name(23), "");
    // A button keeps its own text as its name, although "Day" stands to its left on the same line.
    EXPECT_EQ(name(25), "Go");
    EXPECT_EQ(name(26), "");
    EXPECT_EQ(name(28), "Year");
    QAccessibleInterface* d = QAccessible::queryAccessibleInterface(pmi::Find(dlg)->peer.data());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->role(), QAccessible::Dialog);
    EXPECT_EQ(d->text(QAccessible::Name), "Fields");
    WinDestroyWindow(dlg);
}

TEST_F(DialogTest, EnterPressesTheFocusedOrDefaultButtonAndEscCancels) {
    HWND dlg = WinLoadDlg(client, client, TestDlgProc, NULLHANDLE, kChildDlg, nullptr);
    ASSERT_TRUE(dlg);
    WinShowWindow(dlg, TRUE);
    // Sends WM_CHAR straight to the dialog and returns its answer, TRUE if the key was used. The
    // low half of mp1 holds the flags and the next byte a repeat count of 1; the high half of mp2
    // is the virtual key.
    auto key = [&](USHORT vk, USHORT fs = KC_VIRTUALKEY) {
        return LONGFROMMR(
            WinSendMsg(dlg, WM_CHAR, MPFROMLONG(fs | (1u << 16)), MPFROM2SHORT(0, vk)));
    };
    // Nothing focused in the dialog: Enter presses the default button.
    WinSetFocus(HWND_DESKTOP, client);
    g_commands.clear();
    // The commands are posted: nothing arrives before the queue runs.
    EXPECT_EQ(key(VK_NEWLINE), TRUE);
    EXPECT_TRUE(g_commands.empty());
    // The key going up does nothing.
    EXPECT_EQ(key(VK_ENTER, KC_VIRTUALKEY | KC_KEYUP), FALSE);
    // Delivers the posted WM_COMMAND to TestDlgProc, which dismisses the dialog because 901 is not
    // below 900.
    PmProcessPending();
    ASSERT_EQ(CommandIds(), (std::vector<USHORT>{901}));
    EXPECT_EQ(g_commands[0].source, CMDSRC_PUSHBUTTON);
    EXPECT_FALSE(pmi::Find(dlg)) << "command 901 dismissed the modeless dialog: it is destroyed";
}

TEST_F(DialogTest, KeysFromQtReachTheDialog) {
    // Commands under 900 do not dismiss: use a template whose buttons we renumber.
    resources.dialogs[0].items[2].id = 100;
    // Both ids must be changed before WinLoadDlg reads the template. From here on 100 is "Go" and
    // 101 the default button.
    resources.dialogs[0].items[3].id = 101;
    HWND dlg = WinLoadDlg(client, client, TestDlgProc, NULLHANDLE, kChildDlg, nullptr);
    ASSERT_TRUE(dlg);
    WinShowWindow(dlg, TRUE);
    HWND go = WinWindowFromID(dlg, 100);
    QWidget* goPeer = pmi::Find(go)->peer;
    // Sends the key to the button's Qt widget, so the way from a Qt key event to the dialog is
    // tested too, then runs the queue so that the posted command is recorded before the next key.
    auto press = [&](int qtKey) {
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(goPeer, &down);
        PmProcessPending();
    };
    WinSetFocus(HWND_DESKTOP, go);
    press(Qt::Key_Return); // the focused push button, not the default one
    press(Qt::Key_Enter);
    press(Qt::Key_Escape);
    // Return and Enter both press the focused button 100. Escape gives DID_CANCEL although no
    // button in the template has that id.
    EXPECT_EQ(CommandIds(), (std::vector<USHORT>{100, 100, DID_CANCEL}));
    // A click on the Qt button and BM_CLICK press it too; a disabled button is not pressed.
    g_commands.clear();
    static_cast<QPushButton*>(goPeer)->click();
    WinSendDlgItemMsg(dlg, 101, BM_CLICK, 0, 0);
    WinEnableWindow(WinWindowFromID(dlg, 101), FALSE);
    WinSendDlgItemMsg(dlg, 101, BM_CLICK, 0, 0);
    // With the focus outside the dialog, Enter would press the default button 101; that one is
    // disabled now, so no command may come of it.
    WinSetFocus(HWND_DESKTOP, client);
    WinSendMsg(dlg, WM_CHAR, MPFROMLONG(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_ENTER));
    // WM_CLOSE cancels.
    WinSendMsg(dlg, WM_CLOSE, 0, 0);
    PmProcessPending();
    // 100 is from the Qt click, 101 from the first BM_CLICK and DID_CANCEL from WM_CLOSE. The
    // second BM_CLICK and the Enter key add nothing.
    EXPECT_EQ(CommandIds(), (std::vector<USHORT>{100, 101, DID_CANCEL}));
    // TestDlgProc answers the cancel command without dismissing, so even WM_CLOSE leaves the
    // dialog in place.
    EXPECT_TRUE(pmi::Find(dlg));
    EXPECT_EQ(g_commands[0].source, CMDSRC_PUSHBUTTON);
}

TEST_F(DialogTest, ModalDialogOnTheDesktopInTheScript) {
    int param = 3;
    HWND seen = 0;
    PmScriptStep step;
    step.kind = PmModalKind::Dialog;
    step.dialogId = kDesktopDlg;
    step.answer = 77; // used when the action does not dismiss it
    step.action = [&](void* p) {
        // The script passes the dialog's window handle in the pointer itself; it does not point to
        // anything.
        seen = static_cast<HWND>(reinterpret_cast<uintptr_t>(p));
        EXPECT_TRUE(WinIsWindowVisible(seen));
        pmi::Window* d = pmi::Find(seen);
        // A failed ASSERT leaves just this lambda. The Enter key is then not sent, and WinDlgBox
        // returns the step's 77 instead of 902.
        ASSERT_TRUE(d && d->peer);
        EXPECT_FALSE(d->peer->parentWidget()) << "a window of its own";
        EXPECT_FALSE(d->peer->windowFlags() & Qt::WindowCloseButtonHint)
            << "no system menu, no close button";
        // Enter presses OK (902), which dismisses with its id.
        WinSendMsg(seen, WM_CHAR, MPFROMLONG(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_NEWLINE));
    };
    // The step has to be queued before WinDlgBox, which does not return until the dialog is over.
    PmScriptExpect(step);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kDesktopDlg, &param), 902u);
    EXPECT_EQ(g_initParam, &param);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(pmi::Find(seen)) << "WinDlgBox destroys its dialog";
    ASSERT_EQ(PmScriptShown().size(), 1u);
    EXPECT_EQ(PmScriptShown()[0].title, "On the desktop");
    // For a dialog, the record's style holds the template id.
    EXPECT_EQ(PmScriptShown()[0].style, kDesktopDlg);
    EXPECT_EQ(PmScriptShown()[0].owner, client);

    // Not dismissed by the action: the step's answer.
    step.action = nullptr;
    PmScriptExpect(step);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kDesktopDlg, nullptr), 77u);
    // No template has the id 4711, so the call fails before a dialog comes up and needs no step in
    // the script.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, 4711, nullptr), DID_ERROR);
}

// The real modal loop: posted messages keep flowing while the dialog is up, and one of
// them ends it.
HWND g_dismissTarget = 0;
MRESULT PosterProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The message carries no parameters; the dialog to act on is found through g_dismissTarget,
    // which PostingDlgProc sets before it posts.
    if (msg == WM_USER + 5) {
        // Act as the user: click the dialog's OK button.
        pmi::Window* ok = pmi::Find(WinWindowFromID(g_dismissTarget, 902));
        if (ok && ok->peer) static_cast<QPushButton*>(ok->peer.data())->click();
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
MRESULT PostingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        g_dismissTarget = hwnd;
        // Posted, not sent: a sent message would click OK while the dialog is still being set up,
        // and the modal loop would not be tested. Here mp2 is the poster's window handle, not a
        // pointer to data.
        WinPostMsg(HWNDFROMMP(mp2), WM_USER + 5, 0, 0);
        return MRFROMLONG(FALSE);
    }
    return TestDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(DialogTest, ModalLoopDispatchesPostedMessages) {
    // Makes WinDlgBox run its own message loop instead of asking the script for an answer.
    PmSetDesktopMode(PmDesktopMode::Interactive);
    WinRegisterClass(hab, "DlgPoster", PosterProc, 0, 0);
    HWND poster = WinCreateWindow(client, "DlgPoster", "", 0, 0, 0, 1, 1, client, HWND_TOP, 5,
                                  nullptr, nullptr);
    ASSERT_TRUE(poster);
    // Nothing but the posted message ends this dialog, so a loop that held posted messages back
    // would show as a test that hangs.
    const ULONG result = WinDlgBox(HWND_DESKTOP, client, PostingDlgProc, NULLHANDLE, kDesktopDlg,
                                   reinterpret_cast<PVOID>(static_cast<uintptr_t>(poster)));
    EXPECT_EQ(result, 902u);
    EXPECT_FALSE(pmi::Find(g_dismissTarget));
}

TEST_F(DialogTest, FramelessDesktopDialogDrawsItsOwnBorder) {
    HWND dlg = WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kFramelessDlg, nullptr);
    ASSERT_TRUE(dlg);
    pmi::Window* d = pmi::Find(dlg);
    EXPECT_TRUE(d->peer->windowFlags() & Qt::FramelessWindowHint);
    const pmi::DialogUnits du = pmi::DialogUnitsOf(pmi::WindowFont(dlg));
    // The thin border takes one pixel on each side, hence 2 in each direction, and there is no
    // title bar to add to the height.
    EXPECT_EQ(Pos(dlg).cx, du.X(100) + 2);
    EXPECT_EQ(Pos(dlg).cy, du.Y(40) + 2);
    // Placed from the template position measured from the owner's lower left.
    POINTL owner{0, 0};
    // Turns the client's own lower left corner into desktop coordinates, in which the position of
    // a desktop dialog is given.
    WinMapWindowPoints(client, HWND_DESKTOP, &owner, 1);
    EXPECT_EQ(Pos(dlg).x, owner.x + du.X(10));
    EXPECT_EQ(Pos(dlg).y, owner.y + du.Y(10));
    // WinDismissDlg hides a modeless dialog and destroys it after the current message.
    EXPECT_TRUE(WinDismissDlg(dlg, 1));
    EXPECT_FALSE(WinIsWindowVisible(dlg));
    // The handle stays valid until the queue has run, so code still handling a message for the
    // dialog can go on using it.
    EXPECT_TRUE(pmi::Find(dlg));
    PmProcessPending();
    EXPECT_FALSE(pmi::Find(dlg));
    EXPECT_FALSE(WinDismissDlg(dlg, 1)) << "a stale handle";
    EXPECT_FALSE(WinDismissDlg(client, 1)) << "not a dialog";
}

TEST_F(DialogTest, DesktopDialogGoesWithItsOwner) {
    // An extra window inside the client, so that it can be destroyed while the main window lives
    // on.
    HWND owner = WinCreateWindow(client, "DlgTestClient", "", WS_VISIBLE, 0, 0, 50, 50, client,
                                 HWND_TOP, 7, nullptr, nullptr);
    HWND dlg = WinLoadDlg(HWND_DESKTOP, owner, TestDlgProc, NULLHANDLE, kFramelessDlg, nullptr);
    HWND other = WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kFramelessDlg, nullptr);
    ASSERT_TRUE(owner && dlg && other);
    // Both dialogs have the desktop as parent, so ownership alone decides: the one owned by this
    // window goes, the one owned by the client stays.
    WinDestroyWindow(owner);
    PmProcessPending();
    EXPECT_FALSE(pmi::Find(dlg));
    EXPECT_TRUE(pmi::Find(other));
}

TEST_F(DialogTest, MouseAlignedDialogStartsAtThePointer) {
    QCursor::setPos(300, 200);
    POINTL ptr{};
    WinQueryPointerPos(HWND_DESKTOP, &ptr);
    // Checks that the pointer really went where it was put. The y is not compared with 200,
    // because Qt counts it from the top of the screen and PM from the bottom.
    ASSERT_EQ(ptr.x, 300) << "the pointer moved";
    HWND dlg = WinLoadDlg(HWND_DESKTOP, client, TestDlgProc, NULLHANDLE, kMouseDlg, nullptr);
    ASSERT_TRUE(dlg);
    const pmi::DialogUnits du = pmi::DialogUnitsOf(pmi::WindowFont(dlg));
    EXPECT_EQ(Pos(dlg).x, ptr.x + du.X(4));
    EXPECT_EQ(Pos(dlg).y, ptr.y + du.Y(8));
    WinDestroyWindow(dlg);
}

// ---- File and font dialogs ------------------------------------------------------------

CHAR g_title[] = "Save as";
CHAR g_ok[] = "OK";

FILEDLG OpenStyle(const char* pattern) {
    FILEDLG fd{};
    fd.cbSize = 328;
    // These two flags add up to 257, the style that the scripted test expects in its record.
    fd.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    fd.pszTitle = g_title;
    fd.pszOKButton = g_ok;
    std::strcpy(fd.szFullFile, pattern);
    return fd;
}

TEST_F(DialogTest, FileDialogInTheScript) {
    FILEDLG fd = OpenStyle("*.TVL");
    PmScriptExpectFileDialog("/tmp/new.TVL");
    // TRUE means that the dialog ran, even when the user cancels; lReturn tells how it ended.
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_STREQ(fd.szFullFile, "/tmp/new.TVL");
    ASSERT_EQ(PmScriptShown().size(), 1u);
    EXPECT_EQ(PmScriptShown()[0].kind, PmModalKind::FileDialog);
    EXPECT_EQ(PmScriptShown()[0].title, "Save as");
    EXPECT_EQ(PmScriptShown()[0].text, "*.TVL");
    EXPECT_EQ(PmScriptShown()[0].style, 257u);
    EXPECT_EQ(PmScriptShown()[0].owner, client);

    fd = OpenStyle("*.TVL");
    PmScriptExpectFileDialog(""); // the user cancels
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(fd.lReturn, DID_CANCEL);
    // Cancelling leaves the pattern that was passed in, not an empty name.
    EXPECT_STREQ(fd.szFullFile, "*.TVL");

    PmSetDesktopMode(PmDesktopMode::Headless);
    // Set to the opposite of what is expected, so that DID_CANCEL below must have been written by
    // the call.
    fd.lReturn = DID_OK;
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(fd.lReturn, DID_CANCEL);
}

// Runs the real dialog and lets `act` play the user once it is up.
template <typename Dialog> void WhileUp(std::function<void(Dialog*)> act) {
    // The file and font calls block until their dialog closes, so this must be called first: the
    // timer then fires inside the dialog's own event loop. It tries every 10 ms until a visible
    // dialog of the wanted type is found. `act` is captured by value because the handler runs
    // after this function has returned.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) {
                // Stopped before `act` runs, since `act` may process events itself and the timer
                // would then start it a second time.
                timer->stop();
                timer->deleteLater();
                act(d);
                return;
            }
    });
    timer->start();
}

// The names the dialog's list shows for a folder, once it has read it.
QStringList Listed(QFileDialog* d, const QString& folder) {
    auto* model = d->findChild<QFileSystemModel*>();
    // A text that no folder contains, so the caller's comparison fails and shows the reason.
    if (!model) return {"<no model>"};
    QElapsedTimer t;
    t.start();
    QModelIndex root = model->index(folder);
    // The model reads folders in a thread of its own, so events must run for the rows to appear.
    // An empty folder costs the full 3 seconds and gives an empty list.
    while (model->rowCount(root) == 0 && t.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Asked for again because a plain QModelIndex must not be kept across changes to the
        // model.
        root = model->index(folder);
    }
    QStringList names;
    for (int r = 0; r < model->rowCount(root); ++r)
        names << model->index(r, 0, root).data().toString();
    return names;
}

TEST_F(DialogTest, RealFileDialogTakesANewNameInTheOpenStyle) {
    // The process id keeps test runs at the same time out of each other's folders.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pmdlg-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "old.tvl") << "x";
    std::ofstream(dir / "other.txt") << "x";
    PmSetDesktopMode(PmDesktopMode::Interactive);
    FILEDLG fd = OpenStyle((dir.string() + "/*.TVL").c_str());
    QString title;
    QStringList filters, listed;
    // The captured references stay valid because the lambda runs during the WinFileDlg call below,
    // while these locals still exist.
    WhileUp<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        listed = Listed(d, QString::fromStdString(dir.string()));
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText("brand new.TVL");
        // QFileDialog makes accept() protected. Through the base class it can be called, and being
        // virtual it still runs the file dialog's own checks.
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(title, "Save as");
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_EQ(filters[0], "*.TVL");
    EXPECT_EQ(listed, QStringList{"old.tvl"}) << "the pattern lists names in any case";
    EXPECT_EQ(fd.lReturn, DID_OK);
    // The file does not exist, and yet the open style accepts it, with the space in its name kept.
    EXPECT_EQ(std::string(fd.szFullFile), (dir / "brand new.TVL").string());

    // An existing file; "*.*" lists every file.
    fd = OpenStyle("*.*");
    WhileUp<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        d->findChild<QLineEdit*>("fileNameEdit")->setText((dir / "old.tvl").c_str());
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    // As a Qt wildcard "*.*" would need a dot in the name, so it has to become "*" to list every
    // file.
    EXPECT_EQ(filters, QStringList{"*"});
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_EQ(std::string(fd.szFullFile), (dir / "old.tvl").string());

    fd = OpenStyle("*.TVL");
    WhileUp<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(fd.lReturn, DID_CANCEL);
    std::filesystem::remove_all(dir);
}

// A list of types: the dialog offers them (and every file), starts with the one asked for,
// and tells which one was shown at the end; the scripted dialog tells none.
TEST_F(DialogTest, RealFileDialogOffersTypesAndTellsTheOneChosen) {
    CHAR szVcard[] = "vCard (*.vcf *.vcard)";
    CHAR szCsv[] = "CSV (*.csv)";
    // The list ends with a null pointer. sEAType counts from 0 in it: vCard is 0 and CSV is 1.
    PSZ apszTypes[] = {szVcard, szCsv, nullptr};
    PmSetDesktopMode(PmDesktopMode::Interactive);
    FILEDLG fd = OpenStyle("/tmp/people");
    fd.papszITypeList = apszTypes;
    fd.pszIType = szCsv;
    QStringList filters;
    QString shownFirst;
    WhileUp<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        shownFirst = d->selectedNameFilter();
        d->selectNameFilter(szVcard);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(filters, (QStringList{szVcard, szCsv, "All files (*)"}));
    EXPECT_EQ(shownFirst, szCsv);
    EXPECT_EQ(fd.lReturn, DID_OK);
    // The user went from CSV, index 1, to vCard, index 0, and the type shown at the end counts,
    // not the one asked for.
    EXPECT_EQ(fd.sEAType, 0);
    // Choosing a type does not add its extension to the name.
    EXPECT_STREQ(fd.szFullFile, "/tmp/people");

    fd = OpenStyle("/tmp/people");
    fd.papszITypeList = apszTypes;
    WhileUp<QFileDialog>([&](QFileDialog* d) {
        d->selectNameFilter("All files (*)");
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(fd.sEAType, -1) << "every file is no type of the list";

    PmSetDesktopMode(PmDesktopMode::Scripted);
    // A valid index left in the record, so that the -1 below shows the scripted call writing the
    // field.
    fd.sEAType = 1;
    PmScriptExpectFileDialog("/tmp/people.vcf");
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(fd.sEAType, -1);
}

// Listing a folder opens no file in it, for icons or type names: a file whose reading blocks
// (as /proc/kmsg does) would hold the dialog for good. Files of names that say nothing of
// their contents are where Qt's own icons look inside; inotify tells whether one was opened.
TEST_F(DialogTest, RealFileDialogListsAFolderWithoutOpeningItsFiles) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pmdlg-open-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "notes") << "%PDF-1.4\n";
    std::ofstream(dir / "picture") << "\x89PNG\r\n\x1a\n";
    std::ofstream(dir / "kmsg") << "";
    std::ofstream(dir / "household.TVL") << "VOVUD";
    // The watch starts after the files are written, so opening them for that is not counted.
    // IN_NONBLOCK makes read() fail when no events are left, which ends the loop below instead of
    // blocking it.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);
    // Opened files, not counting the folder itself (read for its names).
    auto openedFiles = [watch] {
        std::vector<std::string> names;
        // The buffer is read as inotify_event records and so needs their alignment.
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (!(e->mask & IN_ISDIR) && e->len) names.push_back(e->name);
                // Records differ in length: a fixed header is followed by `len` bytes of padded
                // name.
                p += sizeof(inotify_event) + e->len;
            }
        return names;
    };

    PmSetDesktopMode(PmDesktopMode::Interactive);
    FILEDLG fd = OpenStyle((dir.string() + "/*.*").c_str());
    QStringList listed, types;
    bool drawn = false;
    WhileUp<QFileDialog>([&](QFileDialog* d) {
        listed = Listed(d, QString::fromStdString(dir.string()));
        auto* model = d->findChild<QFileSystemModel*>();
        const QModelIndex root = model->index(QString::fromStdString(dir.string()));
        // The list has its icons and types once the model's thread has been through it.
        QElapsedTimer t;
        t.start();
        while (!drawn && t.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // Done when the four files are listed and each has an icon and a type text, column 2
            // of the model. Without this wait the dialog could close before any icon was looked
            // up, and the test would prove nothing.
            drawn = model->rowCount(root) == 4;
            for (int r = 0; r < model->rowCount(root); ++r)
                drawn = drawn && !model->index(r, 0, root).data(Qt::DecorationRole).isNull() &&
                        !model->index(r, 2, root).data().toString().isEmpty();
        }
        for (int r = 0; r < model->rowCount(root); ++r)
            types << model->index(r, 2, root).data().toString();
        d->reject();
    });
    EXPECT_TRUE(WinFileDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(listed.size(), 4) << listed.join(", ").toStdString();
    EXPECT_TRUE(drawn) << "icons and types: " << types.join(", ").toStdString();
    // The kernel has kept the events since the watch began, so this one read after the dialog
    // covers its whole life.
    EXPECT_EQ(openedFiles(), std::vector<std::string>{});
    close(watch);
    std::filesystem::remove_all(dir);
}

CHAR g_fontTitle[] = "Select Font";

TEST_F(DialogTest, FontDialogAnswersWithFattrsAndTenthsOfAPoint) {
    CHAR family[32] = "Helv";
    FONTDLG fd{};
    fd.cbSize = 168;
    fd.pszTitle = g_fontTitle;
    fd.pszFamilyname = family;
    // The dialog writes the chosen family name back into the caller's buffer, so it has to know
    // the size.
    fd.usFamilyBufLen = sizeof family;
    fd.fl = FNTS_CENTER | FNTS_INITFROMFATTRS | FNTS_BITMAPONLY;
    pmi::FattrsFromFont(pmi::FontFromNameSize("10.Courier"), &fd.fAttrs);
    // Tenths of a point: 100 stands for the 10 points of the font above.
    fd.sNominalPointSize = 100;

    PmScriptExpectFontDialog("14.Tms Rmn", FATTR_SEL_BOLD);
    EXPECT_TRUE(WinFontDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_EQ(fd.sNominalPointSize, 140);
    // The same size as a fixed-point number with 16 fraction bits, so 14 points are 14 * 65536 =
    // 917504.
    EXPECT_EQ(fd.fxPointSize, 14 * 65536);
    EXPECT_TRUE(fd.fAttrs.fsSelection & FATTR_SEL_BOLD);
    EXPECT_EQ(std::string(family), std::string(fd.fAttrs.szFacename));
    ASSERT_EQ(PmScriptShown().size(), 1u);
    EXPECT_EQ(PmScriptShown()[0].kind, PmModalKind::FontDialog);
    EXPECT_EQ(PmScriptShown()[0].title, "Select Font");

    PmScriptExpectFontDialog("");
    EXPECT_TRUE(WinFontDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(fd.lReturn, DID_CANCEL);
    EXPECT_EQ(fd.sNominalPointSize, 140) << "a cancelled dialog leaves the record";

    // The real dialog starts from fAttrs and the nominal size.
    PmSetDesktopMode(PmDesktopMode::Interactive);
    pmi::FattrsFromFont(pmi::FontFromNameSize("9.Courier"), &fd.fAttrs);
    fd.sNominalPointSize = 90;
    QFont initial, chosen;
    WhileUp<QFontDialog>([&](QFontDialog* d) {
        initial = d->currentFont();
        QFont f = initial;
        f.setPointSize(16);
        d->setCurrentFont(f);
        // Read back from the dialog, which may settle on another font than the one it was given.
        chosen = d->currentFont();
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(WinFontDlg(HWND_DESKTOP, client, &fd));
    EXPECT_EQ(initial.pointSize(), 9);
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_EQ(fd.sNominalPointSize, 160);
    // The expected face is made from the font the dialog really held, so the test does not depend
    // on which fonts are installed.
    FATTRS expected;
    pmi::FattrsFromFont(chosen, &expected);
    EXPECT_STREQ(fd.fAttrs.szFacename, expected.szFacename);
    EXPECT_STREQ(family, expected.szFacename);
}

} // namespace
