// Start-up's help instance, the Help menu, keys help and F1, and the help library itself.
#include "tests/common/program_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// The tests share a pattern: anything that steers the search for a library, meaning the folder
// variable and the files in it, is put in place before Start(), because the help instance is made
// during start-up.
class StartUp : public ProgramTest {
  protected:
    // The last argument makes setenv replace a value that is already set, so the folder given here
    // wins over an earlier one.
    void UseHelpFolder(const std::filesystem::path& folder) {
        setenv("PMTAVELIN_HELP_PATH", folder.c_str(), 1);
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next step looks for it.
    void WriteLibrary(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    }
    ULONG Shown() { return PmHelpShownPanel(appState.hwndHelp); }
};

TEST_F(StartUp, WithoutAHelpLibraryOneAlarmSoundsAndHelpDoesNothing) {
    UseHelpFolder(dir); // empty
    Start();
    // One alarm stands for the whole failed search, not one for each library name; the next test
    // shows that missing only the first name sounds none.
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(appState.hwndHelp, NULLHANDLE);
    EXPECT_EQ(WinQueryHelpInstance(hwndFrame), NULLHANDLE);
    for (USHORT id : {IDM_HELPINDEX, IDM_HELPGENERAL, IDM_HELPUSING, IDM_HELPKEYS})
        MainCommand(id);
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_NE(docState.pRoot, nullptr) << "the program runs on without help";
}

TEST_F(StartUp, TheSecondLibraryServesWhenTheFirstIsMissing) {
    Start(); // the source folder holds PMTavlin.hlp only
    EXPECT_EQ(PmAlarmCount(), 0u);
    ASSERT_TRUE(appState.hwndHelp);
    EXPECT_EQ(std::filesystem::path(PmHelpLibraryPath(appState.hwndHelp)).filename(),
              "PMTavlin.hlp");
    EXPECT_EQ(WinQueryHelpInstance(hwndFrame), appState.hwndHelp);
    EXPECT_EQ(WinQueryHelpInstance(appState.hwndTree), appState.hwndHelp)
        << "windows inside the main window find the main window's help";
}

TEST_F(StartUp, TheFirstLibraryIsTriedFirst) {
    WriteLibrary("qrv.hlp", ".panel 256 Quick reference\nShort help.\n");
    // Both libraries lie in the same folder, so only the order in which the names are tried can
    // decide. The title of panel 256 then shows that the text came from qrv.hlp as well.
    std::filesystem::copy_file(helpDir + "/PMTavlin.hlp", dir / "PMTavlin.hlp");
    UseHelpFolder(dir);
    Start();
    EXPECT_EQ(PmAlarmCount(), 0u);
    EXPECT_EQ(std::filesystem::path(PmHelpLibraryPath(appState.hwndHelp)).filename(), "qrv.hlp");
    EXPECT_EQ(PmHelpPanelTitle(appState.hwndHelp, 256), "Quick reference");
}

TEST_F(StartUp, HelpMenuCommandsShowTheirPanels) {
    Start();
    ASSERT_TRUE(appState.hwndHelp);
    EXPECT_EQ(Shown(), PMHELP_NOPANEL);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(appState.hwndClient, HM_QUERY_KEYS_HELP, MPVOID, MPVOID)),
              ULONG(IDH_KEYSHELP));
    InitMenu(appState.hwndClient, IDM_HELP); // opening the Help menu makes the main window active
    EXPECT_EQ(PmHelpActiveWindow(appState.hwndHelp), hwndFrame);
    struct Case {
        USHORT command;
        ULONG panel;
    };
    // Each case expects another panel than the case before it, so a command that did nothing would
    // leave the old panel shown and fail.
    const Case cases[] = {{IDM_HELPKEYS, IDH_KEYSHELP},
                          {IDM_HELPGENERAL, ID_MAINWND},
                          {IDM_HELPUSING, 0},
                          {IDM_HELPINDEX, PMHELP_INDEX}};
    for (const Case& c : cases) {
        MainCommand(c.command);
        EXPECT_EQ(Shown(), c.panel) << "command " << c.command;
    }
}

TEST_F(StartUp, F1GivesThePanelOfTheActiveWindowOrOfTheHighlightedItem) {
    Start();
    HWND help = appState.hwndHelp;
    ASSERT_TRUE(help);
    // The message goes to the tree's client window, but the help instance records the frame around
    // it.
    WinSendMsg(appState.hwndTree, WM_ACTIVATE, MPFROMSHORT(TRUE), MPVOID);
    EXPECT_EQ(PmHelpActiveWindow(help), TreeFrame());
    // An item of 0 means that nothing is highlighted, so the window's own panel is the answer.
    EXPECT_EQ(PmHelpF1(help, 0), ULONG(ID_TREEWND));
    EXPECT_EQ(PmHelpF1(help, IDM_TREE_DELETE), ULONG(IDM_TREE_DELETE));
    EXPECT_EQ(PmHelpF1(help, IDM_NEW), ULONG(ID_TREEWND)) << "not an item of the tree's table";
    WinSendMsg(appState.hwndTree, WM_ACTIVATE, MPFROMSHORT(FALSE), MPVOID);
    EXPECT_EQ(PmHelpActiveWindow(help), NULLHANDLE);

    // Opening the menu makes the main window active again after the tree gave that up, so the item
    // is looked up in the main window's table.
    InitMenu(appState.hwndClient, IDM_FILE);
    EXPECT_EQ(PmHelpF1(help, IDM_SAVEAS), ULONG(IDM_SAVEAS));

    // The key itself, pressed in the main window.
    QWidget* target = QApplication::focusWidget();
    // There may be no focus widget. value(0) gives null for an empty list instead of failing,
    // which leaves the verdict to the assertion below.
    if (!target) target = QApplication::topLevelWidgets().value(0);
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack and the panel can be read at once.
    QApplication::sendEvent(target, &press);
    EXPECT_EQ(Shown(), ULONG(ID_MAINWND));
}

TEST_F(StartUp, ShutDownTakesTheHelpInstanceAndTheWindowsAway) {
    Start();
    // The handles are copied first so that the checks after Stop() ask about the old windows,
    // whatever shut-down does to the globals.
    HWND help = appState.hwndHelp;
    HWND tree = appState.hwndTree;
    HWND frame = hwndFrame;
    Stop();
    EXPECT_FALSE(WinIsWindow(hab, frame));
    EXPECT_FALSE(WinIsWindow(hab, tree));
    EXPECT_EQ(PmHelpShownPanel(help), PMHELP_NOPANEL);
    EXPECT_EQ(WinQueryHelpInstance(frame), NULLHANDLE);
}

} // namespace
