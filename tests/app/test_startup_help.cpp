// The help manager the program opens at start-up: finding its library, the help table, the
// active window, keys help and F1, on frames of the program's resource ids.
#include "resources/ids.h"
#include "resources/resources.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Kept outside the fixture because the window procedure below gets no pointer to the test object.
// The value outlives a test, so set it before sending HM_KEYS_HELP.
ULONG answeredKeysPanel = 0;

// Stands in for a program window that names its own keys panel: the help manager's question is
// answered with whatever number the test stored last, and other messages get default handling.
MRESULT KeysClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == HM_QUERY_KEYS_HELP) return MRFROMLONG(answeredKeysPanel);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Each test starts with an empty help directory, so a library is found only after Write or
// CopyLibrary has put it there. The fixture owns the instance in help: a test that destroys it
// early must assign a new handle or NULLHANDLE, or TearDown destroys it a second time.
class HelpManager : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        // The process id keeps test processes running side by side out of each other's files.
        // Tests within one process share the name, which is why TearDown removes the directory.
        dir = std::filesystem::temp_directory_path() / ("tavelin-help-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        library = SourceDir() + "/resources/PMTavlin.hlp";
        // Must be set before Create is called; the last argument replaces a value already in the
        // environment.
        setenv("PMTAVELIN_HELP_PATH", dir.c_str(), 1);
        WinRegisterClass(hab, "HelpTestClient", KeysClientProc, 0, 4);
    }
    void TearDown() override {
        // Done while the base fixture is still up, since the instance was created on its anchor
        // block.
        if (help) WinDestroyHelpInstance(help);
        std::error_code ec;
        // The error_code overload reports failure without throwing, so the base TearDown still
        // runs.
        std::filesystem::remove_all(dir, ec);
        PmTest::TearDown();
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a following Create reads it.
        std::ofstream(dir / name) << text;
    }
    void CopyLibrary(const std::string& name) {
        std::filesystem::copy_file(library, dir / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Without pinit, a default HELPINIT is built around name. With pinit, name is ignored,
    // lastReturnCode keeps its old value, and the caller reads ulReturnCode from its own
    // structure.
    HWND Create(const char* name, HELPINIT* pinit = nullptr) {
        HELPINIT init = {};
        init.cb = 44;
        init.phtHelpTable = HELPTABLE_FROM_ID(ID_HELPTABLE);
        init.pszHelpWindowTitle = "PM Tavelin Help";
        init.pszHelpLibraryName = name;
        HWND h = WinCreateHelpInstance(hab, pinit ? pinit : &init);
        if (pinit == nullptr) lastReturnCode = init.ulReturnCode;
        return h;
    }
    // To nest frames, pass the outer frame's client as parent. The id serves both as the frame's
    // window id and as the id of its menu resource, so it must be one the program's resources
    // have.
    HWND Frame(HWND parent, ULONG id, HWND* pClient) {
        ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU;
        return WinCreateStdWindow(parent, 0, &fl, "HelpTestClient", "", 0, NULLHANDLE, id, pClient);
    }
    std::filesystem::path dir;
    std::string library;
    HWND help = NULLHANDLE;
    ULONG lastReturnCode = 0;
};

TEST_F(HelpManager, ALibraryIsFoundOnTheHelpPathOrNotAtAll) {
    EXPECT_EQ(Create("qrv.hlp"), NULLHANDLE);
    EXPECT_EQ(lastReturnCode, ULONG(HMERR_LOAD_DLL));
    Write("empty.hlp", "# no panels\n.panel x\nsome text\n");
    EXPECT_EQ(Create("empty.hlp"), NULLHANDLE) << "a library without a panel is no library";
    CopyLibrary("PMTavlin.hlp");
    help = Create("PMTavlin.hlp");
    ASSERT_TRUE(help);
    EXPECT_EQ(lastReturnCode, 0u);
    EXPECT_EQ(PmHelpLibraryPath(help), (dir / "PMTavlin.hlp").string());

    // The library is in place by now, so the missing table is the only reason left for the
    // failure.
    HELPINIT init = {};
    init.phtHelpTable = HELPTABLE_FROM_ID(99);
    init.pszHelpLibraryName = "PMTavlin.hlp";
    EXPECT_EQ(Create(nullptr, &init), NULLHANDLE) << "a help table that does not exist";
    EXPECT_EQ(init.ulReturnCode, ULONG(HMERR_NO_HELP_TABLE));
}

TEST_F(HelpManager, TheLibraryHasAPanelForEveryIdTheHelpTablesName) {
    CopyLibrary("PMTavlin.hlp");
    help = Create("PMTavlin.hlp");
    ASSERT_TRUE(help);
    // Seeded with two panels that are asked for directly: 0 is help on using help, and the keys
    // panel is named by a window's answer.
    std::set<ULONG> ids = {0, IDH_KEYSHELP};
    for (const HELPTABLEDEF& table : ProgramHelpTables()) {
        for (const HELPTABLEENTRY& e : table.entries) {
            EXPECT_EQ(e.idSubTable, e.idAppWindow);
            ids.insert(e.idExtPanel);
        }
        for (const HELPSUBTABLEDEF& sub : table.subtables)
            ids.insert(sub.ids.begin(), sub.ids.end());
    }
    // Guards against empty or truncated tables, with which the loop below would pass having
    // checked next to nothing.
    EXPECT_GT(ids.size(), 80u);
    for (ULONG id : ids)
        EXPECT_FALSE(PmHelpPanelTitle(help, id).empty()) << "no help panel " << id;
}

// A panel read twice is the later one only: every id heads one panel, and every link of the
// library and the panels the program names itself lead to a panel.
TEST_F(HelpManager, EveryPanelHasAnIdOfItsOwnAndEveryLinkLeadsToOne) {
    // Reads the source text itself, because a loaded instance would no longer show that a heading
    // occurred twice.
    std::ifstream in(library);
    ASSERT_TRUE(in) << library;
    std::set<unsigned long> headed, linked = {IDH_SCREENREADERS, IDH_APPEARANCE, IDH_TASKDONE};
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind('#', 0) == 0) continue;
        if (line.rfind(".panel ", 0) == 0) {
            // ".panel " is seven characters long, and stoul stops at the first non-digit: ".panel
            // 256 Main window" gives 256.
            const unsigned long id = std::stoul(line.substr(7));
            EXPECT_TRUE(headed.insert(id).second) << "two panels " << id;
            continue;
        }
        // In "Text [[301]]." the brackets are found at 5, so the number starts at 7 and the next
        // search does too. With brackets at the very end of a line, the index equals the length,
        // where std::string yields a null character.
        for (size_t at = line.find("[["); at != std::string::npos; at = line.find("[[", at + 2)) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[at + 2]))) << line;
            // The check above doesn't end the test, and stoul would throw on text without a
            // number.
            if (std::isdigit(static_cast<unsigned char>(line[at + 2])))
                linked.insert(std::stoul(line.substr(at + 2)));
        }
    }
    // Checked only after the whole file is read, since a link may point to a panel further down.
    for (unsigned long id : linked)
        EXPECT_TRUE(headed.count(id)) << "a link to panel " << id << ", which is not there";
}

TEST_F(HelpManager, PanelsAreReadFromTheirHeadings) {
    Write("mini.hlp", "# comment\n.panel 256 Main window\nText [[301]].\n\n- item\n"
                      ".panel 301\nNew.\n.panel 70000 Too big\nskipped\n");
    help = Create("mini.hlp");
    ASSERT_TRUE(help);
    EXPECT_EQ(PmHelpPanelTitle(help, 256), "Main window");
    EXPECT_EQ(PmHelpPanelTitle(help, 301), "Panel 301") << "a panel without a title is named";
    EXPECT_EQ(PmHelpPanelTitle(help, 70000), "") << "not a panel id";
    WinSendMsg(help, HM_DISPLAY_HELP, MPFROMLONG(256), MPFROMSHORT(HM_RESOURCEID));
    EXPECT_EQ(PmHelpShownPanel(help), 256u);
    WinSendMsg(help, HM_DISPLAY_HELP, MPFROMLONG(999), MPFROMSHORT(HM_RESOURCEID));
    EXPECT_EQ(PmHelpShownPanel(help), 999u) << "a missing panel says there is no help";
}

// What the help window shows of a panel: its paragraphs and list items, in order, each as
// "p: text" or "li: text".
std::vector<std::string> ShownBlocks() {
    std::vector<std::string> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden windows are passed over, so a browser left from an earlier instance adds no
        // blocks unless it is still visible.
        auto* browser = w->isVisible() ? w->findChild<QTextBrowser*>() : nullptr;
        if (!browser) continue;
        for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next()) {
            // Headings are left out, so a panel's title never appears in the expected lists.
            if (b.text().isEmpty() || b.blockFormat().headingLevel() > 0) continue;
            out.push_back((b.textList() ? "li: " : "p: ") + b.text().toStdString());
        }
    }
    return out;
}

TEST_F(HelpManager, AListItemGoesOnOverItsIndentedLines) {
    // An indented line joins the paragraph or item before it, whether indented by spaces or a tab.
    // An empty line ends that, so the last indented line starts a paragraph. The link [[6]] is
    // shown as the title of panel 6, "Six".
    Write("lists.hlp", ".panel 5 Lists\n"
                       "Before the list\n"
                       "  and on.\n"
                       "- one item\n"
                       "  that goes on\n"
                       "- linked to [[6]],\n"
                       "\tgoing on after a tab\n"
                       "After the list.\n"
                       "- alone\n"
                       "\n"
                       "  After an empty line.\n"
                       ".panel 6 Six\nSix.\n");
    help = Create("lists.hlp");
    ASSERT_TRUE(help);
    WinSendMsg(help, HM_DISPLAY_HELP, MPFROMLONG(5), MPFROMSHORT(HM_RESOURCEID));
    EXPECT_EQ(ShownBlocks(), (std::vector<std::string>{
                                 "p: Before the list and on.",
                                 "li: one item that goes on",
                                 "li: linked to Six, going on after a tab",
                                 "p: After the list.",
                                 "li: alone",
                                 "p: After an empty line.",
                             }));

    // The program's own library: the items that go on over two lines are shown whole.
    CopyLibrary("PMTavlin.hlp");
    // Destroyed before the handle is overwritten; TearDown would otherwise see only the second
    // instance.
    WinDestroyHelpInstance(help);
    help = Create("PMTavlin.hlp");
    ASSERT_TRUE(help);
    struct Case {
        ULONG panel;
        const char* item;
    };
    const Case cases[] = {
        {ID_MAINWND, "li: one window for each node you open: a page window for text (Pages and "
                     "the page window), or a list window for an address book (Address books and "
                     "the address book window), a to-do list (To-do lists and the to-do list "
                     "window) or a two-column list (Lists and the list window)."},
        {IDH_KEYSHELP, "li: F10 or Alt: open the first menu of the active window's menu bar; the "
                       "arrow keys move in and between the menus, Enter chooses, Esc leaves."},
    };
    for (const Case& c : cases) {
        WinSendMsg(help, HM_DISPLAY_HELP, MPFROMLONG(c.panel), MPFROMSHORT(HM_RESOURCEID));
        const std::vector<std::string> shown = ShownBlocks();
        // Compares whole blocks, so an item cut off at its first line fails even though its
        // beginning matches.
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.item), shown.end())
            << "panel " << c.panel << " does not show: " << c.item;
    }
}

TEST_F(HelpManager, FramesInsideTheAssociatedFrameFindItsInstance) {
    CopyLibrary("PMTavlin.hlp");
    help = Create("PMTavlin.hlp");
    HWND mainClient = NULLHANDLE, treeClient = NULLHANDLE;
    HWND main = Frame(HWND_DESKTOP, ID_MAINWND, &mainClient);
    // The tree frame sits in the main frame's client, so a lookup from treeClient can climb to the
    // associated main frame.
    HWND tree = Frame(mainClient, ID_TREEWND, &treeClient);
    ASSERT_TRUE(main && tree);
    EXPECT_EQ(WinQueryHelpInstance(treeClient), NULLHANDLE);
    EXPECT_TRUE(WinAssociateHelpInstance(help, main));
    EXPECT_EQ(WinQueryHelpInstance(main), help);
    EXPECT_EQ(WinQueryHelpInstance(treeClient), help);
    WinDestroyHelpInstance(help);
    EXPECT_EQ(WinQueryHelpInstance(treeClient), NULLHANDLE) << "a destroyed instance is gone";
    EXPECT_EQ(LONGFROMMR(WinSendMsg(help, HM_EXT_HELP, MPVOID, MPVOID)), 0u);
    // Already destroyed above, so TearDown must not do it again.
    help = NULLHANDLE;
}

TEST_F(HelpManager, ExtendedKeysAndF1HelpFollowTheActiveWindow) {
    CopyLibrary("PMTavlin.hlp");
    help = Create("PMTavlin.hlp");
    HWND mainClient = NULLHANDLE, treeClient = NULLHANDLE;
    HWND main = Frame(HWND_DESKTOP, ID_MAINWND, &mainClient);
    HWND tree = Frame(mainClient, ID_TREEWND, &treeClient);
    WinAssociateHelpInstance(help, main);

    WinSendMsg(help, HM_SET_ACTIVE_WINDOW, MPFROMHWND(tree), MPFROMHWND(tree));
    WinSendMsg(help, HM_EXT_HELP, MPVOID, MPVOID);
    EXPECT_EQ(PmHelpShownPanel(help), ULONG(ID_TREEWND));
    // F1 on an item listed in the active window's subtable gives the item's own panel; an unlisted
    // one falls back to the window's general panel, as IDM_SAVE does next.
    EXPECT_EQ(PmHelpF1(help, IDM_TREE_FONT), ULONG(IDM_TREE_FONT));
    EXPECT_EQ(PmHelpF1(help, IDM_SAVE), ULONG(ID_TREEWND)) << "not in the tree's subtable";

    answeredKeysPanel = 4242; // no such panel: still the one the window names
    WinSendMsg(help, HM_KEYS_HELP, MPVOID, MPVOID);
    EXPECT_EQ(PmHelpShownPanel(help), 4242u) << "the active window's client was asked";

    WinSendMsg(help, HM_SET_ACTIVE_WINDOW, MPFROMHWND(main), MPFROMHWND(main));
    answeredKeysPanel = IDH_KEYSHELP;
    WinSendMsg(help, HM_KEYS_HELP, MPVOID, MPVOID);
    EXPECT_EQ(PmHelpShownPanel(help), ULONG(IDH_KEYSHELP));
    // The main window's subtable is searched now that it is active.
    EXPECT_EQ(PmHelpF1(help, IDM_SAVEAS), ULONG(IDM_SAVEAS));
    WinSendMsg(help, HM_HELP_INDEX, MPVOID, MPVOID);
    EXPECT_EQ(PmHelpShownPanel(help), PMHELP_INDEX);
    // With both parameters null, no panel is named, and panel 0 is shown.
    WinSendMsg(help, HM_DISPLAY_HELP, MPVOID, MPVOID);
    EXPECT_EQ(PmHelpShownPanel(help), 0u) << "help on using help";

    // Deactivated: the associated frame answers.
    WinSendMsg(help, HM_SET_ACTIVE_WINDOW, MPVOID, MPVOID);
    EXPECT_EQ(PmHelpActiveWindow(help), NULLHANDLE);
    // Item 0 names no menu item, so the result is the general panel of the main frame, reached
    // through its association alone.
    EXPECT_EQ(PmHelpF1(help, 0), ULONG(ID_MAINWND));
}

} // namespace
