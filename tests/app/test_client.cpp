// The main client's document commands, the Statistics toggle and closing, in the running
// program on the scripted desktop.
#include "document/placement.h"
#include "tests/common/program_fixture.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

class MainClient : public ProgramTest {
  protected:
    // Saves the current document under a new name through Save as.
    void SaveAs(const std::string& path) {
        PmScriptExpectFileDialog(path);
        MainCommand(IDM_SAVEAS);
    }
    // A document of a root and n pages, written to path; the program goes on with it.
    void MakeDocument(const std::string& path, int cPages) {
        for (int i = 0; i < cPages; ++i)
            TreeCommand(IDM_ADD_PAGE);
        SaveAs(path);
        ASSERT_FALSE(docState.fModified);
    }
    static bool StatsShown() { return WinIsWindowVisible(appState.hwndStats); }
};

TEST_F(MainClient, StartsWithANewDocumentUnderTheShellsPlace) {
    Start();
    ASSERT_NE(docState.pRoot, nullptr);
    EXPECT_EQ(docState.pCurrent, docState.pRoot);
    EXPECT_STREQ(docState.pRoot->pszTree, "#0");
    EXPECT_EQ(docState.pRoot->flNode, NF_ICONVIEW);
    EXPECT_EQ(docState.cNodes, 1u);
    EXPECT_EQ(docState.pRoot->pNodeData->cEntries, 0u) << "no text stored in the root";
    EXPECT_FALSE(docState.fModified);
    EXPECT_TRUE(docState.szFileName.empty());
    EXPECT_EQ(MainTitle(), "PM Tavelin - ?");
    EXPECT_EQ(WindowText(TreeFrame()), "");
    EXPECT_TRUE(WinIsWindowVisible(hwndFrame));
    EXPECT_FALSE(StatsShown());

    // The tree window fills the left third of the client above its lowest quarter, and
    // the Statistics dialog waits in the lower right corner.
    SWP client = {}, tree = {}, stats = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    WinQueryWindowPos(TreeFrame(), &tree);
    WinQueryWindowPos(appState.hwndStats, &stats);
    ASSERT_GT(client.cy, 0);
    LONG q = client.cy / 4;
    EXPECT_EQ(tree.x, 0);
    EXPECT_EQ(tree.y, q);
    EXPECT_EQ(tree.cx, client.cx / 3);
    EXPECT_EQ(tree.cy, q * 3);
    EXPECT_EQ(stats.x, client.cx - stats.cx);
    EXPECT_EQ(stats.y, 0);

    // Resizing the main window moves neither as the user sees them: each keeps its distance
    // from the client's top and left edges, and its size.
    SWP frame = {};
    WinQueryWindowPos(hwndFrame, &frame);
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, frame.cx + 100, frame.cy + 80, SWP_SIZE);
    SWP client2 = {}, tree2 = {}, stats2 = {};
    WinQueryWindowPos(appState.hwndClient, &client2);
    WinQueryWindowPos(TreeFrame(), &tree2);
    WinQueryWindowPos(appState.hwndStats, &stats2);
    ASSERT_EQ(client2.cy, client.cy + 80);
    auto top = [](const SWP& c, const SWP& w) { return c.cy - (w.y + w.cy); };
    EXPECT_EQ((std::vector<LONG>{tree2.x, top(client2, tree2), tree2.cx, tree2.cy}),
              (std::vector<LONG>{tree.x, top(client, tree), tree.cx, tree.cy}));
    EXPECT_EQ((std::vector<LONG>{stats2.x, top(client2, stats2)}),
              (std::vector<LONG>{stats.x, top(client, stats)}));
}

// Made smaller than where the tree window's title bar was, the main window pushes the tree
// window up so that its title bar and menu bar stay in reach; the document records that
// place, measured from the client's lower edge as ever.
TEST_F(MainClient, AShorterMainWindowKeepsTheTreeWindowsTitleBarInside) {
    Start();
    SWP frame = {}, client = {}, tree = {};
    WinQueryWindowPos(hwndFrame, &frame);
    WinQueryWindowPos(appState.hwndClient, &client);
    WinQueryWindowPos(TreeFrame(), &tree);
    // The user moved the tree window 150 pixels down from the client's top edge.
    const LONG top = 150;
    WinSetWindowPos(TreeFrame(), NULLHANDLE, 20, client.cy - top - tree.cy, 0, 0, SWP_MOVE);
    WinQueryWindowPos(TreeFrame(), &tree);
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, frame.cx, frame.cy - (client.cy - top) + 10,
                    SWP_SIZE);
    SWP small = {}, tree2 = {};
    WinQueryWindowPos(appState.hwndClient, &small);
    WinQueryWindowPos(TreeFrame(), &tree2);
    ASSERT_LT(small.cy, top + 20) << "the client is lower than the tree window's title bar";
    const LONG top2 = small.cy - (tree2.y + tree2.cy);
    EXPECT_GE(top2, 0);
    EXPECT_LT(top2, top);
    HWND menu = WinWindowFromID(TreeFrame(), FID_MENU);
    SWP bar = {};
    WinQueryWindowPos(menu, &bar);
    EXPECT_LE(top2 + (tree2.cy - (bar.y + bar.cy)), small.cy) << "the title bar is inside";

    const std::string path = Path("small.tvl");
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_SAVEAS);
    std::vector<unsigned char> bytes = FileBytes(path);
    ASSERT_GE(bytes.size(), 81u);
    auto i32 = [&](size_t at) {
        return LONG(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                    uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
    };
    const size_t swpTree = 45; // fl, cy, cx, y, x
    EXPECT_EQ((std::vector<LONG>{i32(swpTree + 16), i32(swpTree + 12), i32(swpTree + 8),
                                 i32(swpTree + 4)}),
              (std::vector<LONG>{tree.x, small.cy - top - tree.cy, tree.cx, tree.cy}))
        << "the place it was given is saved, not where the smaller window pushed it";

    // Read back into a main window of that size, the tree window comes back to that place.
    WinSetWindowPos(TreeFrame(), NULLHANDLE, 0, 0, tree.cx, tree.cy, SWP_MOVE | SWP_SIZE);
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_OPEN);
    SWP tree3 = {};
    WinQueryWindowPos(TreeFrame(), &tree3);
    EXPECT_EQ((std::vector<LONG>{tree3.x, tree3.y, tree3.cx, tree3.cy}),
              (std::vector<LONG>{tree2.x, tree2.y, tree2.cx, tree2.cy}));
}

TEST_F(MainClient, TheTreeWindowCannotBeClosed) {
    Start();
    HWND sysmenu = WinWindowFromID(TreeFrame(), FID_SYSMENU);
    ASSERT_TRUE(sysmenu);
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(sysmenu, MM_QUERYITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
                                      MPFROMSHORT(MIA_DISABLED))));
}

TEST_F(MainClient, DefaultNamesCountOnAcrossNewAndOpen) {
    Start();
    std::string path = Path("three.tvl");
    MakeDocument(path, 2); // #0 with #1 and #2
    MainCommand(IDM_NEW);
    EXPECT_STREQ(docState.pRoot->pszTree, "#3");
    TreeCommand(IDM_ADD_PAGE);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"#4"}));

    PmScriptExpectFileDialog(path);
    PmScriptExpectMessageBox(MBID_NO, "Save changes");
    MainCommand(IDM_OPEN);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(MainTitle(), "PM Tavelin - #0");
    EXPECT_EQ(docState.szFileName, path);
    EXPECT_EQ(WindowText(TreeFrame()), path);
    EXPECT_EQ(docState.cNodes, 3u);
    // Reading used up one number for each of the three nodes: 5, 6 and 7.
    TreeCommand(IDM_ADD_PAGE);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"#1", "#2", "#8"}));

    // A new document has no file: the tree window names none.
    PmScriptExpectMessageBox(MBID_NO, "Save changes");
    MainCommand(IDM_NEW);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(WindowText(TreeFrame()), "");
}

TEST_F(MainClient, TheDocumentOnTheCommandLineIsReadInsteadOfNew) {
    std::string path = WriteFile(
        "diary.tvl", DocumentBytes({{0, NK_DOCUMENT, NF_HASCHILDREN | NF_EXPANDED, "Diary"},
                                    {1, NK_BOOK, 0, "Work"},
                                    {1, NK_TODOLIST, 0, "Errands"}}));
    Start({path});
    ASSERT_NE(docState.pRoot, nullptr);
    EXPECT_STREQ(docState.pRoot->pszTree, "Diary");
    EXPECT_EQ(MainTitle(), "PM Tavelin - Diary");
    EXPECT_EQ(WindowText(TreeFrame()), path);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Work", "Errands"}));
    EXPECT_EQ(docState.cNodes, 3u);
    EXPECT_FALSE(docState.fModified);
    TreeCommand(IDM_ADD_PAGE);
    EXPECT_EQ(ChildNames(docState.pRoot).back(), "#3") << "the load used the numbers 0 to 2";
}

TEST_F(MainClient, WindowsOpenWhenTheDocumentWasWrittenOpenAgainWhereTheyWere) {
    SWP placed = {};
    placed.x = 300;
    placed.y = 40;
    placed.cx = 250;
    placed.cy = 160;
    std::string path = WriteFile(
        "open.tvl", DocumentBytes({{0, NK_DOCUMENT, NF_HASCHILDREN | NF_EXPANDED, "Notes"},
                                   {1, NK_PAGE, 0, "Open page", "text", NS_WINDOWOPEN, placed},
                                   {1, NK_PAGE, 0, "Closed page", "more text"}}));
    Start({path});
    NodeRecord* open = FirstChild(docState.pRoot);
    NodeRecord* closed = NextSibling(open);
    ASSERT_TRUE(open && closed);
    HWND frame = open->pNodeData->hwndFrame;
    ASSERT_TRUE(WinIsWindow(hab, frame));
    EXPECT_EQ(WinQueryWindow(frame, QW_PARENT), appState.hwndClient);
    EXPECT_EQ(WindowText(frame), "Open page");
    EXPECT_TRUE(WinIsWindowVisible(frame));
    SWP swp = {};
    WinQueryWindowPos(frame, &swp);
    EXPECT_EQ(swp.x, 300);
    EXPECT_EQ(swp.y, 40);
    EXPECT_EQ(swp.cx, 250);
    EXPECT_EQ(swp.cy, 160);
    EXPECT_NE(open->dateAccess.year, 0u) << "reopening stamps the access";
    EXPECT_EQ(closed->pNodeData->hwndFrame, NULLHANDLE);
}

TEST_F(MainClient, MoreThanOneArgumentIsIgnored) {
    std::string path = WriteFile("a.tvl", DocumentBytes({{0, NK_DOCUMENT, 0, "A"}}));
    Start({path, path});
    EXPECT_STREQ(docState.pRoot->pszTree, "#0");
    EXPECT_EQ(MainTitle(), "PM Tavelin - ?");
}

// A start with a file that cannot be read: the error is shown, and the program goes on with
// a new document in which every command works.
void ExpectNewDocumentAfterFailedStart(const std::string& treeTitle) {
    EXPECT_SCRIPT_DONE();
    ASSERT_NE(docState.pRoot, nullptr) << "every command needs a document";
    EXPECT_EQ(treeTitle, "");
    EXPECT_FALSE(docState.fModified);
    EXPECT_TRUE(docState.szFileName.empty());
}

TEST_F(MainClient, AFileThatIsNoDocumentAtStartGivesANewDocument) {
    std::string path = WriteFile("bad.tvl", {'v', 'o', 'v', 'u', 'd', 0, 0});
    PmScriptExpectMessageBox(MBID_OK, "Not a PM Tavelin file.");
    Start({path});
    ExpectNewDocumentAfterFailedStart(WindowText(TreeFrame()));
    EXPECT_EQ(MainTitle(), "PM Tavelin - ?");
    TreeCommand(IDM_ADD_PAGE);
    EXPECT_EQ(ChildNames(docState.pRoot).size(), 1u);
}

TEST_F(MainClient, AMissingFileAtStartGivesANewDocument) {
    PmScriptExpectMessageBox(MBID_OK, "Could not open file.");
    Start({Path("missing.tvl")});
    ExpectNewDocumentAfterFailedStart(WindowText(TreeFrame()));
    EXPECT_EQ(MainTitle(), "PM Tavelin - ?");
    EXPECT_EQ(PmScriptShown().at(0).title, "PM Tavelin ERROR");
}

// A file that cannot be read, or is not a document, is refused before the save question:
// the document in hand stays as it was, changes and all.
TEST_F(MainClient, OpenRefusesAFileThatCannotBeReadBeforeTheSaveQuestion) {
    Start();
    TreeCommand(IDM_ADD_PAGE);
    NodeRecord* root = docState.pRoot;
    const std::string text = WriteFile("text.tvl", {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string fifo = Path("fifo.tvl");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, message;
    } cases[] = {
        {text, "Not a PM Tavelin file.\n" + text + ": it does not begin with \"VOVUD\""},
        {Path("missing.tvl"),
         "Could not open file.\n" + Path("missing.tvl") + ": " + std::strerror(ENOENT)},
        {fifo, "Could not open file.\n" + fifo + ": Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PmScriptExpectFileDialog(c.path);
        PmScriptExpectMessageBox(MBID_OK, c.message);
        MainCommand(IDM_OPEN);
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(PmScriptShown().back().text, c.message);
        EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");
        EXPECT_EQ(docState.pRoot, root);
        EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"#1"}));
        EXPECT_TRUE(docState.fModified);
        EXPECT_EQ(MainTitle(), "PM Tavelin - ?");
        PmScriptClear();
    }
}

// A Yes to the save question of a never-saved document runs Save as, which fills the shared
// dialog record with its own path: Open still reads the file chosen first.
TEST_F(MainClient, OpenReadsTheChosenFileAfterTheSaveQuestionRanSaveAs) {
    Start();
    const std::string chosen = Path("chosen.tvl"), saved = Path("saved.tvl");
    MakeDocument(chosen, 2);
    MainCommand(IDM_NEW);
    TreeCommand(IDM_ADD_BOOK);
    PmScriptExpectFileDialog(chosen);
    PmScriptExpectMessageBox(MBID_YES, "Save changes ?");
    PmScriptExpectFileDialog(saved);
    MainCommand(IDM_OPEN);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(docState.szFileName, chosen);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"#1", "#2"}));
    EXPECT_GT(FileBytes(saved).size(), 139u) << "the Yes saved the other document";
}

TEST_F(MainClient, TheStoredTreePlacementComesBackWhenItFits) {
    SWP fits = {};
    fits.x = 12;
    fits.y = 20;
    fits.cx = 180;
    fits.cy = 140;
    std::string path = WriteFile("placed.tvl", DocumentBytes({{0, NK_DOCUMENT, 0, "P"}}, fits));
    Start({path});
    SWP tree = {};
    WinQueryWindowPos(TreeFrame(), &tree);
    EXPECT_EQ(tree.x, 12);
    EXPECT_EQ(tree.y, 20);
    EXPECT_EQ(tree.cx, 180);
    EXPECT_EQ(tree.cy, 140);

    // One that reaches past the client's right edge is not used: the tree stays.
    SWP client = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    SWP wide = fits;
    wide.cx = client.cx + 50;
    std::string path2 = WriteFile("wide.tvl", DocumentBytes({{0, NK_DOCUMENT, 0, "W"}}, wide));
    PmScriptExpectFileDialog(path2);
    MainCommand(IDM_OPEN);
    WinQueryWindowPos(TreeFrame(), &tree);
    EXPECT_EQ(tree.x, 12);
    EXPECT_EQ(tree.cx, 180);

    // Nor one whose numbers would overflow when added, or with a negative size, or a part
    // far past the screen whose sum looks sound.
    for (SWP crafted : {SWP{0, 140, 180, 20, 2147483647}, SWP{0, -140, -180, 20, 12},
                        SWP{0, 2147483647, 180, -2147483137, 12}}) {
        std::string path3 =
            WriteFile("crafted.tvl", DocumentBytes({{0, NK_DOCUMENT, 0, "C"}}, crafted));
        PmScriptExpectFileDialog(path3);
        MainCommand(IDM_OPEN);
        WinQueryWindowPos(TreeFrame(), &tree);
        EXPECT_EQ(tree.x, 12);
        EXPECT_EQ(tree.cx, 180);
    }
}

// Forty lists whose entries cannot be read, their windows open in the file: one error box
// names them (the first twenty, and how many more), rather than forty stacked boxes.
TEST_F(MainClient, ManyDamagedListsOpenedTogetherAreToldOnceByName) {
    Start();
    std::vector<DocNode> nodes = {{0, NK_DOCUMENT, NF_HASCHILDREN | NF_EXPANDED, "Root"}};
    for (int i = 1; i <= 40; i++)
        nodes.push_back({1, NK_ADDRBOOK, 0, "Book " + std::to_string(i), "no NUL", NS_WINDOWOPEN});
    const std::string path = WriteFile("lists.tvl", DocumentBytes(nodes));
    PmScriptExpectFileDialog(path);
    PmScriptExpectMessageBox(MBID_OK,
                             "The entries of 40 nodes are damaged. Only the entries "
                             "before the damage could be read:\nBook 1 (0 entries)\nBook 2 "
                             "(0 entries)\n");
    MainCommand(IDM_OPEN);
    EXPECT_SCRIPT_DONE();
    size_t cBoxes = 0;
    for (const PmShownModal& m : PmScriptShown())
        cBoxes += m.kind == PmModalKind::MessageBox;
    EXPECT_EQ(cBoxes, 1u);
    const std::string text = PmScriptShown().back().text;
    EXPECT_NE(text.find("\nBook 20 (0 entries)\nand 20 more"), std::string::npos) << text;
    EXPECT_EQ(text.find("Book 21"), std::string::npos) << text;
}

// Made small and then as large as before, the main window shows its windows where they were
// and as large: the tree window, a node window and the Statistics dialog, which is shown as
// View says. While it is small a save keeps the places they were given.
TEST_F(MainClient, AMainWindowMadeSmallAndBackKeepsItsWindowsWhereTheyWere) {
    Start();
    MainCommand(IDM_STATISTICS);
    TreeCommand(IDM_ADD_PAGE);
    SetNodeContent(FirstChild(docState.pRoot)->pNodeData, "words", 5); // a page with a text
    Select(FirstChild(docState.pRoot));
    TreeCommand(IDM_TREE_DETAIL);
    const HWND page = FirstChild(docState.pRoot)->pNodeData->hwndFrame;
    ASSERT_TRUE(page);
    const HWND windows[] = {TreeFrame(), appState.hwndStats, page};
    auto places = [&] {
        std::vector<LONG> out;
        for (HWND h : windows) {
            SWP swp = {};
            WinQueryWindowPos(h, &swp);
            out.insert(out.end(), {swp.x, swp.y, swp.cx, swp.cy});
        }
        return out;
    };
    const std::vector<LONG> before = places();
    SWP frame = {};
    WinQueryWindowPos(hwndFrame, &frame);
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 260, 180, SWP_SIZE);
    EXPECT_NE(places(), before) << "pushed into the small window's reach";
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, frame.cx, frame.cy, SWP_SIZE);
    EXPECT_EQ(places(), before);
    EXPECT_TRUE(WinIsWindowVisible(appState.hwndStats));
    InitMenu(appState.hwndClient, IDM_VIEW);
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_STATISTICS), "Hide ~Statistics ");

    // Saved while small, the document keeps the place the tree window was given: read back
    // into the small window and that made as large as before, it stands where it stood. (A
    // node window's stored place that does not fit the small window gives way to its default
    // place there.)
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 260, 180, SWP_SIZE);
    const std::string path = Path("small.tvl");
    SaveAs(path);
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_OPEN);
    EXPECT_SCRIPT_DONE();
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, frame.cx, frame.cy, SWP_SIZE);
    SWP b = {};
    WinQueryWindowPos(TreeFrame(), &b);
    EXPECT_EQ((std::vector<LONG>{b.x, b.y, b.cx, b.cy}),
              std::vector<LONG>(before.begin(), before.begin() + 4));
}

TEST_F(MainClient, TheStatisticsToggleShowsAndHidesTheDialogAndTravelsWithTheFile) {
    Start();
    InitMenu(appState.hwndClient, IDM_VIEW);
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_STATISTICS), "Show ~Statistics ");
    MainCommand(IDM_STATISTICS);
    EXPECT_TRUE(StatsShown());
    EXPECT_TRUE(docState.pRoot->flNode & NF_STATISTICS);
    EXPECT_FALSE(docState.fModified) << "the toggle does not mark the document";
    InitMenu(appState.hwndClient, IDM_VIEW);
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_STATISTICS), "Hide ~Statistics ");
    MainCommand(IDM_STATISTICS);
    EXPECT_FALSE(StatsShown());
    MainCommand(IDM_STATISTICS);

    std::string path = Path("stats.tvl");
    SaveAs(path);
    MainCommand(IDM_NEW);
    EXPECT_FALSE(StatsShown()) << "New hides the dialog";
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_OPEN);
    EXPECT_TRUE(StatsShown()) << "the document brings it back";
}

// After the main window was made smaller the dialog's place lies partly outside the client,
// and its right-aligned figures with it: showing it (the toggle, or a document read with it
// shown) brings it back into the lower right corner. Where it still fits it stays.
TEST_F(MainClient, TheStatisticsDialogComesBackInsideASmallerClient) {
    Start();
    std::string path = Path("shown.tvl");
    MainCommand(IDM_STATISTICS);
    SaveAs(path);
    MainCommand(IDM_STATISTICS);
    SWP frame = {}, before = {};
    WinQueryWindowPos(hwndFrame, &frame);
    WinQueryWindowPos(appState.hwndStats, &before);
    auto expectInLowerRight = [](const char* how) {
        SWP client = {}, stats = {};
        WinQueryWindowPos(appState.hwndClient, &client);
        WinQueryWindowPos(appState.hwndStats, &stats);
        EXPECT_TRUE(WinIsWindowVisible(appState.hwndStats)) << how;
        EXPECT_EQ(stats.x, client.cx - stats.cx) << how;
        EXPECT_EQ(stats.y, 0) << how;
    };
    for (bool fOpen : {false, true}) {
        WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, frame.cx, frame.cy, SWP_SIZE);
        WinSetWindowPos(appState.hwndStats, NULLHANDLE, before.x, before.y, 0, 0, SWP_MOVE);
        WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, frame.cx - 150, frame.cy - 40, SWP_SIZE);
        if (fOpen) {
            PmScriptExpectFileDialog(path);
            MainCommand(IDM_OPEN);
        } else {
            MainCommand(IDM_STATISTICS);
        }
        expectInLowerRight(fOpen ? "Open" : "the toggle");
        if (!fOpen) MainCommand(IDM_STATISTICS);
    }

    // A dialog that fits where it is keeps its place.
    MainCommand(IDM_STATISTICS);
    WinSetWindowPos(appState.hwndStats, NULLHANDLE, 5, 7, 0, 0, SWP_MOVE);
    MainCommand(IDM_STATISTICS);
    SWP kept = {};
    WinQueryWindowPos(appState.hwndStats, &kept);
    EXPECT_EQ(kept.x, 5);
    EXPECT_EQ(kept.y, 7);
}

// New and Open replace the document: the dialog shows the new root, not the figures of a
// node that is gone.
TEST_F(MainClient, TheStatisticsDialogShowsTheNewDocumentsRoot) {
    Start();
    auto entries = [] {
        char text[32] = {};
        WinQueryWindowText(WinWindowFromID(appState.hwndStats, IDC_STATS_ENTRIES), sizeof text,
                           text);
        return std::string(text);
    };
    MainCommand(IDM_STATISTICS);
    std::string path = Path("three.tvl");
    MakeDocument(path, 2);
    PmProcessPending();
    ASSERT_EQ(entries(), "3");
    MainCommand(IDM_NEW);
    PmProcessPending();
    EXPECT_EQ(entries(), "1") << "after New";
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_OPEN);
    TreeCommand(IDM_ADD_PAGE);
    PmScriptExpectMessageBox(MBID_NO);
    MainCommand(IDM_NEW);
    PmProcessPending();
    EXPECT_EQ(entries(), "1") << "after New from a changed document";
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_OPEN);
    PmProcessPending();
    EXPECT_EQ(entries(), "3") << "after Open";
}

TEST_F(MainClient, OpenChoosesTheFileBeforeTheSaveQuestion) {
    Start();
    std::string path = Path("other.tvl");
    MakeDocument(path, 1);
    MainCommand(IDM_NEW);
    TreeCommand(IDM_ADD_BOOK);
    NodeRecord* root = docState.pRoot;

    PmScriptExpectFileDialog(""); // cancelled: nothing is asked
    MainCommand(IDM_OPEN);
    EXPECT_EQ(docState.pRoot, root);

    PmScriptClear();
    PmScriptExpectFileDialog(path);
    PmScriptExpectMessageBox(MBID_CANCEL, "This tavelin has been modified. Save changes ?");
    MainCommand(IDM_OPEN);
    std::vector<PmShownModal> shown = PmScriptShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, PmModalKind::FileDialog);
    EXPECT_EQ(shown[0].title, "Open");
    EXPECT_EQ(shown[1].kind, PmModalKind::MessageBox);
    EXPECT_EQ(shown[1].title, "PM Tavelin");
    EXPECT_EQ(shown[1].style, ULONG(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(docState.pRoot, root) << "Cancel keeps the document";
    EXPECT_TRUE(docState.fModified);
}

TEST_F(MainClient, SaveOnANewDocumentRunsSaveAs) {
    Start();
    TreeCommand(IDM_ADD_PAGE);
    std::string path = Path("first.tvl");
    PmScriptStep step{PmModalKind::FileDialog, DID_OK};
    step.action = [path](void* pModal) {
        auto* dlg = static_cast<FILEDLG*>(pModal);
        EXPECT_STREQ(dlg->pszTitle, "Save as");
        EXPECT_EQ(dlg->fl, ULONG(FDS_CENTER | FDS_OPEN_DIALOG));
        EXPECT_STREQ(dlg->szFullFile, "*.TVL");
        std::strcpy(dlg->szFullFile, path.c_str());
    };
    PmScriptExpect(step);
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    EXPECT_FALSE(docState.fModified);
    EXPECT_EQ(docState.szFileName, path);
    EXPECT_EQ(WindowText(TreeFrame()), path);
    EXPECT_EQ(MainTitle(), "PM Tavelin - ?") << "writing leaves the main title";

    // From now on Save writes the same file without asking.
    TreeCommand(IDM_ADD_LIST);
    auto before = FileBytes(path).size();
    MainCommand(IDM_SAVE);
    EXPECT_FALSE(docState.fModified);
    EXPECT_GT(FileBytes(path).size(), before);
}

// Save as onto a file other than the document's own asks first; No goes back to the dialog,
// at the name chosen. A name without an extension gets ".TVL".
TEST_F(MainClient, SaveAsAsksBeforeReplacingAnotherFile) {
    Start();
    TreeCommand(IDM_ADD_PAGE);
    const std::string other = WriteFile("other.TVL", {'k', 'e', 'e', 'p'});
    PmScriptExpectFileDialog(other);
    PmScriptExpectMessageBox(MBID_NO, "other.TVL already exists. Replace it?");
    PmScriptStep again{PmModalKind::FileDialog, DID_CANCEL};
    again.action = [other](void* p) {
        EXPECT_STREQ(static_cast<FILEDLG*>(p)->szFullFile, other.c_str()) << "at the name chosen";
    };
    PmScriptExpect(again);
    MainCommand(IDM_SAVEAS);
    EXPECT_SCRIPT_DONE();
    const PmShownModal question = PmScriptShown().at(1);
    EXPECT_EQ(question.title, "PM Tavelin");
    EXPECT_EQ(question.style, ULONG(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(question.owner, appState.hwndClient);
    EXPECT_EQ(FileBytes(other), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(docState.szFileName.empty());
    EXPECT_TRUE(docState.fModified);

    PmScriptClear();
    PmScriptExpectFileDialog(Path("notes"));
    MainCommand(IDM_SAVEAS);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(docState.szFileName, Path("notes.TVL"));
    EXPECT_GT(FileBytes(Path("notes.TVL")).size(), 139u);

    // The document's own file is not asked about; another one, answered Yes, is replaced.
    PmScriptExpectFileDialog(Path("notes.TVL"));
    MainCommand(IDM_SAVEAS);
    EXPECT_SCRIPT_DONE();
    PmScriptExpectFileDialog(other);
    PmScriptExpectMessageBox(MBID_YES, "other.TVL already exists. Replace it?");
    MainCommand(IDM_SAVEAS);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(docState.szFileName, other);
    EXPECT_EQ(FileBytes(other), FileBytes(Path("notes.TVL")));
}

// The dialog of Save as says Save on its accept button and starts in the document's folder;
// Open says OK and starts there too.
TEST_F(MainClient, SaveAsStartsInTheDocumentsFolderWithASaveButton) {
    Start();
    auto expectDialog = [](const char* title, const char* button, const std::string& start) {
        PmScriptStep step{PmModalKind::FileDialog, DID_CANCEL};
        step.action = [=](void* p) {
            auto* dlg = static_cast<FILEDLG*>(p);
            EXPECT_STREQ(dlg->pszTitle, title);
            EXPECT_STREQ(dlg->pszOKButton, button);
            EXPECT_STREQ(dlg->szFullFile, start.c_str());
        };
        PmScriptExpect(step);
    };
    expectDialog("Save as", "~Save", "*.TVL"); // no file yet: the dialog's own choice
    MainCommand(IDM_SAVEAS);
    std::filesystem::create_directories(dir / "sub");
    PmScriptExpectFileDialog(Path("sub/doc.TVL"));
    MainCommand(IDM_SAVEAS);
    expectDialog("Save as", "~Save", Path("sub") + "/*.TVL");
    MainCommand(IDM_SAVEAS);
    expectDialog("Open", "OK", Path("sub") + "/*.TVL");
    MainCommand(IDM_OPEN);
    EXPECT_SCRIPT_DONE();
}

TEST_F(MainClient, AFailedSaveLeavesTheDocumentModified) {
    Start();
    TreeCommand(IDM_ADD_PAGE);
    PmScriptExpectFileDialog(Path("no/such/folder/x.tvl"));
    PmScriptExpectMessageBox(MBID_OK, "");
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(docState.fModified);
    EXPECT_TRUE(docState.szFileName.empty());
    EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");

    PmScriptExpectMessageBox(MBID_CANCEL, "Save changes ?");
    WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_SCRIPT_DONE();
}

TEST_F(MainClient, ClosingAsksAndQuitsUnlessCancelled) {
    Start();
    // WM_QUIT waits in the queue for the message loop: it comes before a message posted now.
    auto quitPosted = [this] {
        WinPostMsg(appState.hwndClient, WM_NULL, MPVOID, MPVOID);
        QMSG qmsg = {};
        BOOL more = WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0);
        if (!more) PmProcessPending(); // the WM_NULL behind it
        return !more;
    };
    TreeCommand(IDM_ADD_PAGE);
    PmScriptExpectMessageBox(MBID_CANCEL, "Save changes ?");
    WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_FALSE(quitPosted());
    EXPECT_NE(docState.pRoot, nullptr);

    std::string path = Path("closing.tvl");
    PmScriptExpectMessageBox(MBID_YES, "Save changes ?");
    PmScriptExpectFileDialog(path);
    WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(quitPosted());
    EXPECT_EQ(docState.pRoot, nullptr) << "the tree is taken down";
    EXPECT_GT(FileBytes(path).size(), 139u) << "Yes saved it first";
}

TEST_F(MainClient, AboutRunsTheAboutDialogFromBothMenus) {
    Start();
    PmScriptExpect({PmModalKind::Dialog, DID_OK, "", IDD_ABOUT});
    MainCommand(IDM_ABOUT);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PmScriptShown().back().owner, appState.hwndClient);
}

TEST_F(MainClient, MenuBarIsTheTemplate) {
    Start();
    struct Item {
        USHORT id;
        const char* text;
    };
    const Item items[] = {{IDM_FILE, "~File"},
                          {IDM_NEW, "~New..."},
                          {IDM_OPEN, "~Open..."},
                          {IDM_SAVE, "~Save..."},
                          {IDM_SAVEAS, "Save ~as..."},
                          {IDM_VIEW, "~View"},
                          {IDM_HELP, "~Help"},
                          {IDM_HELPINDEX, "Help ~index"},
                          {IDM_HELPGENERAL, "~General help"},
                          {IDM_HELPUSING, "~Using help"},
                          {IDM_HELPKEYS, "~Keys help"}};
    for (const Item& i : items)
        EXPECT_EQ(ItemText(appState.hwndClient, i.id), i.text);
    const Item tree[] = {{IDM_TREE_ADD, "~Add"},
                         {IDM_ADD_TODOLIST, "~To-Do list"},
                         {IDM_TREE_CUT, "Cu~t\tShift+Delete"},
                         {IDM_TREE_PASTEAFTER, "Paste ~after\tCtrl+A"},
                         {IDM_TREE_DELETE, "D~elete"},
                         {IDM_TREE_DETAIL, "~Detail..."},
                         {IDM_TREE_ICON, "~Icon"},
                         {IDM_TREE_FONT, "~Font..."}};
    for (const Item& i : tree)
        EXPECT_EQ(ItemText(appState.hwndTree, i.id), i.text);
}

// The Window menu: the tree window and the node windows in the order they were opened, the one
// in front checked; choosing one brings it to the front; Cascade and Tile arrange them all. A
// node window opened without a place of its own does not cover the one before exactly.
TEST_F(MainClient, TheWindowMenuListsTheWindowsAndCascadesAndTilesThem) {
    Start();
    TreeCommand(IDM_ADD_PAGE);
    TreeCommand(IDM_ADD_PAGE);
    NodeRecord* first = FirstChild(docState.pRoot);
    NodeRecord* second = NextSibling(first);
    for (NodeRecord* p : {first, second}) {
        Select(p);
        TreeCommand(IDM_TREE_DETAIL);
    }
    PmProcessPending();
    const HWND frames[] = {TreeFrame(), first->pNodeData->hwndFrame, second->pNodeData->hwndFrame};
    auto pos = [](HWND h) {
        SWP swp = {};
        WinQueryWindowPos(h, &swp);
        return swp;
    };
    EXPECT_EQ(pos(frames[2]).x, pos(frames[1]).x + CASCADE_STEP);
    EXPECT_EQ(pos(frames[2]).y + pos(frames[2]).cy,
              pos(frames[1]).y + pos(frames[1]).cy - CASCADE_STEP)
        << "the second window opened steps right and down from the first";

    auto checked = [&](USHORT id) {
        return LONGFROMMR(WinSendMsg(MenuOf(appState.hwndClient), MM_QUERYITEMATTR,
                                     MPFROM2SHORT(id, TRUE), MPFROMSHORT(MIA_CHECKED))) != 0;
    };
    InitMenu(appState.hwndClient, IDM_WINDOW);
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_CASCADE), "~Cascade");
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_TILE), "~Tile");
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_WINDOW1), "~1 " + WindowText(frames[0]));
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_WINDOW1 + 1), std::string("~2 ") + first->pszTree);
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_WINDOW1 + 2), std::string("~3 ") + second->pszTree);
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_WINDOW1 + 3), "");
    EXPECT_EQ(std::vector<bool>(
                  {checked(IDM_WINDOW1), checked(IDM_WINDOW1 + 1), checked(IDM_WINDOW1 + 2)}),
              std::vector<bool>({false, false, true}))
        << "the window opened last is in front";

    MainCommand(IDM_WINDOW1 + 1);
    PmProcessPending();
    InitMenu(appState.hwndClient, IDM_WINDOW);
    EXPECT_TRUE(checked(IDM_WINDOW1 + 1));
    EXPECT_FALSE(checked(IDM_WINDOW1 + 2));
    EXPECT_EQ(ItemText(appState.hwndClient, IDM_WINDOW1 + 3), "") << "listed once each";

    // Cascade: equal sizes, each corner a step from the one behind; the front one stays.
    MainCommand(IDM_CASCADE);
    PmProcessPending();
    SWP client = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    std::vector<SWP> at;
    for (HWND h : {frames[0], frames[2], frames[1]}) // from the back: first is in front
        at.push_back(pos(h));
    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at[i].x, LONG(i) * CASCADE_STEP);
        EXPECT_EQ(at[i].y + at[i].cy, client.cy - LONG(i) * CASCADE_STEP);
        EXPECT_EQ(at[i].cx, at[0].cx);
        EXPECT_EQ(at[i].cy, at[0].cy);
        EXPECT_GE(at[i].y, 0);
    }
    InitMenu(appState.hwndClient, IDM_WINDOW);
    EXPECT_TRUE(checked(IDM_WINDOW1 + 1)) << "still in front";

    // Tile: two above, one below across, the client covered without overlaps.
    MainCommand(IDM_TILE);
    PmProcessPending();
    const SWP a = pos(frames[0]), b = pos(frames[1]), c = pos(frames[2]);
    EXPECT_EQ(std::vector<LONG>({a.x, a.y + a.cy, b.x, b.y + b.cy, c.x, c.y, c.cx}),
              std::vector<LONG>({0, client.cy, a.cx, client.cy, 0, 0, client.cx}));
    EXPECT_EQ(a.cx + b.cx, client.cx);
    EXPECT_EQ(a.cy + c.cy, client.cy);
    EXPECT_EQ(a.y, c.y + c.cy);
}

} // namespace
