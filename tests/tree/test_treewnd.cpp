// The tree window driven as the user drives it: menu commands, container notifications and
// the menu states, in the running program.
#include "tests/common/program_fixture.h"
#include "tree/treewnd.h"

#include <cstring>

namespace {

// Each test gets a freshly started program and reaches into it two ways: through messages and
// commands, as the user would, and through appState and docState to see what they did. The root is
// the current node at the start, so nodes added before any Select() land under it.
class TreeWindow : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Start();
        root = docState.pRoot;
        // docState is read only after Start(). A fatal failure in SetUp() keeps the test body from
        // running, so the tests use root without a null check of their own.
        ASSERT_NE(root, nullptr);
    }
    // Adds a node with the menu command and finds it again as the last child of its parent. This
    // works because an added node goes behind its siblings and does not become current, so
    // docState.pCurrent still names the parent afterwards. With no current node the command adds
    // at the top level while this looks under the root, so such a test has to send the command
    // itself.
    NodeRecord* Add(USHORT kind) {
        TreeCommand(kind);
        NodeRecord* last = nullptr;
        for (NodeRecord* c = FirstChild(docState.pCurrent ? docState.pCurrent : root); c;
             c = NextSibling(c))
            last = c;
        return last;
    }
    // Renames a node the way the container's direct editing does.
    void Rename(NodeRecord* pNode, const char* pszName) {
        // Plays the three notifications in the order the container sends them: begin, reallocate,
        // end. The text is copied between the last two, because CN_ENDEDIT is where the program
        // acts on the finished name.
        CNREDITDATA edit = {};
        edit.cb = sizeof edit;
        edit.hwndCnr = appState.hwndCnr;
        edit.pRecord = pNode;
        // Points at the node's own pszTree field, so a buffer the program puts there on
        // CN_REALLOCPSZ is the one the copy below writes into.
        edit.ppszText = &pNode->pszTree;
        // The length counts the terminating zero: "Shopping" gives 9.
        edit.cbText = static_cast<ULONG>(std::strlen(pszName) + 1);
        EXPECT_TRUE(LONGFROMMR(Notify(CN_BEGINEDIT, &edit)));
        EXPECT_TRUE(appState.fEditing);
        // Fatal, because the copy must not run into a buffer the program did not agree to enlarge.
        // It leaves only this helper; the calling test goes on.
        ASSERT_TRUE(LONGFROMMR(Notify(CN_REALLOCPSZ, &edit)));
        std::memcpy(*edit.ppszText, pszName, edit.cbText);
        EXPECT_TRUE(LONGFROMMR(Notify(CN_ENDEDIT, &edit)));
        EXPECT_FALSE(appState.fEditing);
    }
    // Asks the container itself for its view, so a test sees what is displayed and not merely what
    // the document's flags say.
    static ULONG WindowAttr() {
        CNRINFO info = {};
        WinSendMsg(appState.hwndCnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
        return info.flWindowAttr;
    }
    NodeRecord* root = nullptr;
};

TEST_F(TreeWindow, AddPutsNodesUnderTheCurrentNodeSideBySideAndExpandsIt) {
    EXPECT_STREQ(root->pszTree, "#0");
    EXPECT_EQ(docState.cNodes, 1u);
    // No Select() comes in between, so the root stays current and all four nodes become its
    // children, #1 to #4. With the root, that makes five nodes.
    for (USHORT kind : {IDM_ADD_PAGE, IDM_ADD_BOOK, IDM_ADD_ADDRBOOK, IDM_ADD_LIST})
        Add(kind);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"#1", "#2", "#3", "#4"}));
    EXPECT_TRUE(root->flRecordAttr & CRA_EXPANDED);
    EXPECT_EQ(docState.pCurrent, root) << "the new node is not selected";
    EXPECT_EQ(docState.cNodes, 5u);
    EXPECT_EQ(root->pNodeData->cEntries, 0u) << "the root's own entries do not count nodes";
    EXPECT_TRUE(docState.fModified);
    std::vector<ULONG> kinds;
    for (NodeRecord* c = FirstChild(root); c; c = NextSibling(c))
        kinds.push_back(c->ulKind);
    EXPECT_EQ(kinds, (std::vector<ULONG>{NK_PAGE, NK_BOOK, NK_ADDRBOOK, NK_LIST}));
}

TEST_F(TreeWindow, AddUnderACollapsedListNodeShowsTheChild) {
    NodeRecord* list = Add(IDM_ADD_TODOLIST);
    // The list must be current before the next Add(), or the section would become its sibling. The
    // list is #1 and the section #2.
    Select(list);
    ASSERT_EQ(docState.pCurrent, list);
    EXPECT_FALSE(list->flRecordAttr & CRA_EXPANDED);
    Add(IDM_ADD_SECTION);
    EXPECT_EQ(ChildNames(list), (std::vector<std::string>{"#2"}));
    EXPECT_TRUE(list->flRecordAttr & CRA_EXPANDED);
}

TEST_F(TreeWindow, RenamingStampsTheNodeAndRetitlesItsWindowAndTheMainWindow) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    // Add() has already marked the document, so the flag is cleared to let the rename alone set
    // it.
    docState.fModified = FALSE;
    EXPECT_EQ(page->dateWrite.year, 0u) << "a new node has no write stamp";
    Select(page);
    // The node's window has to be open before the rename, since the test is about an existing
    // frame getting the new title.
    TreeCommand(IDM_TREE_DETAIL);
    HWND frame = page->pNodeData->hwndFrame;
    ASSERT_TRUE(frame);
    Rename(page, "Shopping");
    EXPECT_STREQ(page->pszTree, "Shopping");
    EXPECT_TRUE(docState.fModified);
    EXPECT_NE(page->dateWrite.year, 0u);
    EXPECT_EQ(WindowText(frame), "Shopping");
    EXPECT_EQ(MainTitle(), "PM Tavelin - ?") << "renaming another node leaves the main title";

    // Only the root's name appears in the main title, so this second rename replaces the "?" that
    // the first one left standing.
    Rename(root, "My notes");
    EXPECT_EQ(MainTitle(), "PM Tavelin - My notes");
}

TEST_F(TreeWindow, DeleteOnTheRootOnlySoundsTheAlarm) {
    Add(IDM_ADD_PAGE);
    // Cleared after the Add(), so that a refused delete which still marked the document would
    // show. The page gives the root a child that could be lost: two nodes before and two after.
    docState.fModified = FALSE;
    PmResetAlarmCount();
    TreeCommand(IDM_TREE_DELETE);
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(ChildNames(root).size(), 1u);
    EXPECT_EQ(docState.cNodes, 2u);
    EXPECT_FALSE(docState.fModified);
}

// The tree built here is root(book(chapter(section), page), after), six nodes with the root.
// Deleting the book takes four of them, which leaves the root and the node called after.
TEST_F(TreeWindow, DeleteTakesTheBranchDownCountsItOutAndMarksTheDocument) {
    NodeRecord* book = Add(IDM_ADD_BOOK);
    NodeRecord* after = Add(IDM_ADD_PAGE);
    Select(book);
    NodeRecord* chapter = Add(IDM_ADD_CHAPTER);
    // The book is still current, so this page becomes the chapter's sibling and the branch has two
    // children on its first level.
    Add(IDM_ADD_PAGE);
    Select(chapter);
    Add(IDM_ADD_SECTION);
    ASSERT_EQ(docState.cNodes, 6u);
    Select(book);
    // Opens the book's window, so that the delete has a live frame to take down with the node.
    TreeCommand(IDM_TREE_DETAIL);
    HWND bookFrame = book->pNodeData->hwndFrame;
    ASSERT_TRUE(WinIsWindow(hab, bookFrame));
    docState.fModified = FALSE;

    TreeCommand(IDM_TREE_DELETE);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{after->pszTree}));
    EXPECT_EQ(docState.cNodes, 2u) << "the book and its three descendants went";
    // The statistics dialog is fed through the message queue, so its text is read only once the
    // queue has been emptied.
    PmProcessPending();
    char text[32] = {};
    WinQueryWindowText(WinWindowFromID(appState.hwndStats, IDC_STATS_ENTRIES), sizeof text, text);
    EXPECT_STREQ(text, "2") << "Statistics shows the root's node count";
    EXPECT_FALSE(WinIsWindow(hab, bookFrame)) << "the node's window goes without a question";
    EXPECT_TRUE(docState.fModified) << "a deletion must be saved";

    // The document asks before it goes.
    PmScriptExpectMessageBox(MBID_CANCEL, "This tavelin has been modified. Save changes ?");
    // The answer is scripted before WM_CLOSE is sent, because the message box comes up inside this
    // call and needs its reply waiting.
    WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_SCRIPT_DONE();
}

TEST_F(TreeWindow, WithoutACurrentNodeCommandsSoundTheAlarmAndAddGoesToTheTopLevel) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    Select(page);
    // Deleting the current node is how the test reaches a null pCurrent.
    TreeCommand(IDM_TREE_DELETE);
    ASSERT_EQ(docState.pCurrent, nullptr) << "nothing is selected after the delete";
    PmResetAlarmCount();
    for (USHORT id : {IDM_TREE_CUT, IDM_TREE_COPY, IDM_TREE_PASTE, IDM_TREE_PASTEAFTER,
                      IDM_TREE_DELETE, IDM_TREE_DETAIL})
        TreeCommand(id);
    // One alarm for each of the six commands in the loop. The count was reset after the delete, so
    // nothing earlier is in it.
    EXPECT_EQ(PmAlarmCount(), 6u);
    // The command is sent directly because Add() would search the root's children for the new
    // node. The list is "#2" although the page "#1" is gone: numbers are not given out again.
    TreeCommand(IDM_ADD_LIST);
    EXPECT_EQ(TopLevelNames(), (std::vector<std::string>{"#0", "#2"}));
}

TEST_F(TreeWindow, EditMenuFollowsTheCurrentNodeAndViewMenuNamesTheIconState) {
    // With the root current, only the detail item is open: the root cannot be cut, copied or
    // deleted. The menu is initialised again before each group of checks, because the current node
    // or the view has changed by then.
    InitMenu(appState.hwndTree, IDM_TREE_EDIT);
    for (USHORT id :
         {IDM_TREE_CUT, IDM_TREE_COPY, IDM_TREE_DELETE, IDM_TREE_PASTE, IDM_TREE_PASTEAFTER})
        EXPECT_FALSE(ItemEnabled(appState.hwndTree, id)) << id << " with the root current";
    EXPECT_TRUE(ItemEnabled(appState.hwndTree, IDM_TREE_DETAIL));

    Select(Add(IDM_ADD_PAGE));
    InitMenu(appState.hwndTree, IDM_TREE_EDIT);
    for (USHORT id : {IDM_TREE_CUT, IDM_TREE_COPY, IDM_TREE_DELETE, IDM_TREE_DETAIL})
        EXPECT_TRUE(ItemEnabled(appState.hwndTree, id)) << id << " with a page current";
    EXPECT_FALSE(ItemEnabled(appState.hwndTree, IDM_TREE_PASTE)) << "no subtree on the clipboard";

    InitMenu(appState.hwndTree, IDM_TREE_VIEW);
    // The item names what choosing it will do, not the present state: "Hide" while icons show,
    // "Show" once they are gone. The trailing space belongs to the expected text.
    EXPECT_EQ(ItemText(appState.hwndTree, IDM_TREE_ICON), "Hide ~Icons ");
    EXPECT_EQ(WindowAttr(), CV_TREE | CV_ICON | CA_TREELINE);
    docState.fModified = FALSE;
    TreeCommand(IDM_TREE_ICON);
    EXPECT_EQ(WindowAttr(), CV_TREE | CV_TEXT | CA_TREELINE);
    // The view is kept in the root's flNode as part of the document, which is why switching it
    // also sets fModified.
    EXPECT_FALSE(root->flNode & NF_ICONVIEW);
    EXPECT_TRUE(docState.fModified);
    InitMenu(appState.hwndTree, IDM_TREE_VIEW);
    EXPECT_EQ(ItemText(appState.hwndTree, IDM_TREE_ICON), "Show ~Icons ");
    TreeCommand(IDM_TREE_ICON);
    EXPECT_EQ(WindowAttr(), CV_TREE | CV_ICON | CA_TREELINE);
}

TEST_F(TreeWindow, SelectionPostsTheNodeToTheStatisticsDialog) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    auto entries = [] {
        char text[32] = {};
        WinQueryWindowText(WinWindowFromID(appState.hwndStats, IDC_STATS_ENTRIES), sizeof text,
                           text);
        return std::string(text);
    };
    // Taken before the selection, so the comparison below can prove that the dialog has not
    // changed until the queue runs.
    const std::string before = entries();
    PmSpyStart();
    // The raw container message is used so that the test can look at the moment between the
    // selection, which sets pCurrent at once, and the queued update of the dialog.
    WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(page),
               MPFROM2SHORT(TRUE, CRA_SELECTED));
    EXPECT_EQ(docState.pCurrent, page);
    EXPECT_EQ(entries(), before) << "the dialog is fed later, from the queue";
    PmProcessPending();
    std::vector<PmSpiedMessage> toStats;
    for (const PmSpiedMessage& m : PmSpyMessages(appState.hwndStats))
        if (m.msg == WMU_LOADNODE) toStats.push_back(m);
    PmSpyStop();
    ASSERT_EQ(toStats.size(), 1u);
    EXPECT_TRUE(toStats[0].posted);
    EXPECT_EQ(toStats[0].mp1, static_cast<MPARAM>(page));
    // A new page has no entries, so the dialog shows "0". For the root it shows docState.cNodes,
    // here the root and the page.
    EXPECT_EQ(entries(), "0");
    Select(root);
    EXPECT_EQ(entries(), "2") << "the root shows the document's node count";
}

// The dialog shows the current node's figures as they are now: adding a node changes the
// root's node count, renaming the node shown changes its write stamp.
TEST_F(TreeWindow, TheStatisticsDialogFollowsChangesOfTheNodeItShows) {
    auto figure = [](ULONG id) {
        char text[64] = {};
        WinQueryWindowText(WinWindowFromID(appState.hwndStats, id), sizeof text, text);
        return std::string(text);
    };
    Select(root);
    PmProcessPending();
    EXPECT_EQ(figure(IDC_STATS_ENTRIES), "1");
    // The root stays the node shown while its count goes from 1 to 3, so the dialog has to be fed
    // again without any change of selection.
    Add(IDM_ADD_PAGE);
    Add(IDM_ADD_BOOK);
    PmProcessPending();
    EXPECT_EQ(figure(IDC_STATS_ENTRIES), "3") << "after Add";

    EXPECT_EQ(figure(IDC_STATS_WRITE), "") << "never written";
    Rename(root, "Household");
    PmProcessPending();
    EXPECT_NE(figure(IDC_STATS_WRITE), "") << "after renaming";
    EXPECT_NE(root->dateWrite.year, 0);

    // Deleting the node shown leaves no figures of a node that is gone: the root's count,
    // one less, is shown.
    NodeRecord* page = FirstChild(root);
    // The page is the node shown when it is deleted. The dialog must then fall back to the root,
    // whose count drops from 3 to 2, since the page's record no longer exists.
    Select(page);
    PmProcessPending();
    EXPECT_EQ(figure(IDC_STATS_ENTRIES), "0");
    TreeCommand(IDM_TREE_DELETE);
    PmProcessPending();
    EXPECT_EQ(figure(IDC_STATS_ENTRIES), "2") << "after Delete";
}

// A selection of many rows at once feeds the dialog once, with the node selected last.
TEST_F(TreeWindow, ABurstOfSelectionChangesFeedsTheStatisticsOnce) {
    std::vector<NodeRecord*> pages;
    for (int i = 0; i < 5; ++i)
        pages.push_back(Add(IDM_ADD_PAGE));
    // Empties the queue before the spy starts, so messages left from the five adds are not
    // counted.
    PmProcessPending();
    PmSpyStart();
    for (NodeRecord* p : pages)
        WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(p),
                   MPFROM2SHORT(TRUE, CRA_SELECTED));
    // The queue runs only after all five selections. One WMU_LOADNODE is expected, and it carries
    // the last page: selections that come before the dialog was fed share one message.
    PmProcessPending();
    std::vector<PmSpiedMessage> toStats;
    for (const PmSpiedMessage& m : PmSpyMessages(appState.hwndStats))
        if (m.msg == WMU_LOADNODE) toStats.push_back(m);
    PmSpyStop();
    ASSERT_EQ(toStats.size(), 1u);
    EXPECT_EQ(toStats[0].mp1, static_cast<MPARAM>(pages.back()));
    EXPECT_EQ(docState.pCurrent, pages.back());
}

TEST_F(TreeWindow, EnterOpensTheKindsWindowOnceAndEndsAnEditInstead) {
    struct Case {
        USHORT kind;
        const char* cls;
        ULONG id;
    };
    // Kinds share windows: books and sections both open in the page window, as does the document
    // node checked after the loop. The other three kinds have a class and a resource id of their
    // own.
    const Case cases[] = {{IDM_ADD_BOOK, "VOVudPage", ID_PAGEWND},
                          {IDM_ADD_SECTION, "VOVudPage", ID_PAGEWND},
                          {IDM_ADD_ADDRBOOK, "VOVudAddr", ID_ADDRWND},
                          {IDM_ADD_TODOLIST, "VOVudToDo", ID_TODOWND},
                          {IDM_ADD_LIST, "VOVudLst2", ID_LST2WND}};
    for (const Case& c : cases) {
        NodeRecord* node = Add(c.kind);
        NOTIFYRECORDENTER enter = {appState.hwndCnr, 0, node};
        EXPECT_TRUE(LONGFROMMR(Notify(CN_ENTER, &enter)));
        PmProcessPending();
        // The handle is read after the queue has run, and is kept to show that a second Enter
        // leads to the same frame.
        HWND frame = node->pNodeData->hwndFrame;
        ASSERT_TRUE(WinIsWindow(hab, frame)) << c.cls;
        EXPECT_EQ(WinQueryWindow(frame, QW_PARENT), appState.hwndClient);
        EXPECT_EQ(WindowText(frame), node->pszTree);
        EXPECT_NE(node->dateAccess.year, 0u) << "opening stamps the access";
        EXPECT_TRUE(node->pNodeData->flState & NS_WINDOWOPEN);
        EXPECT_TRUE(WinIsWindowVisible(frame));
        EXPECT_TRUE(WinWindowFromID(frame, FID_CLIENT));
        EXPECT_EQ(NodeWindowKindOf(node->ulKind).idResources, c.id);
        EXPECT_STREQ(NodeWindowKindOf(node->ulKind).pszClass, c.cls);

        // A second Enter brings the same window forward.
        Notify(CN_ENTER, &enter);
        PmProcessPending();
        EXPECT_EQ(node->pNodeData->hwndFrame, frame);
    }
    EXPECT_STREQ(NodeWindowKindOf(NK_DOCUMENT).pszClass, "VOVudPage");

    // Enter during a rename commits it and opens nothing.
    NodeRecord* page = Add(IDM_ADD_PAGE);
    // Set by hand to stand for the time between CN_BEGINEDIT and CN_ENDEDIT. The page is new, so a
    // frame handle could only come from this Enter.
    appState.fEditing = TRUE;
    NOTIFYRECORDENTER enter = {appState.hwndCnr, 0, page};
    Notify(CN_ENTER, &enter);
    PmProcessPending();
    EXPECT_EQ(page->pNodeData->hwndFrame, NULLHANDLE);
}

TEST_F(TreeWindow, ClosingANodeWindowClearsItsFrameAndOpensAnewNextTime) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    Select(page);
    TreeCommand(IDM_TREE_DETAIL);
    HWND frame = page->pNodeData->hwndFrame;
    ASSERT_TRUE(frame);
    // The close goes to the frame's client window. Afterwards both the handle and NS_WINDOWOPEN
    // must be cleared, or the next detail command would take the node's window for one still open.
    WinSendMsg(WinWindowFromID(frame, FID_CLIENT), WM_CLOSE, MPVOID, MPVOID);
    EXPECT_FALSE(WinIsWindow(hab, frame));
    EXPECT_EQ(page->pNodeData->hwndFrame, NULLHANDLE);
    EXPECT_FALSE(page->pNodeData->flState & NS_WINDOWOPEN);
    TreeCommand(IDM_TREE_DETAIL);
    EXPECT_TRUE(WinIsWindow(hab, page->pNodeData->hwndFrame));
}

TEST_F(TreeWindow, ContextMenuSelectsTheNodeAndRunsTheChosenCommand) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    // A null record is how the container reports a click on empty space; the program answers 0.
    EXPECT_EQ(LONGFROMMR(Notify(CN_CONTEXTMENU, nullptr)), 0u) << "no menu away from a node";
    PmScriptExpect({PmModalKind::PopupMenu, IDM_ADD_CHAPTER});
    EXPECT_TRUE(LONGFROMMR(Notify(CN_CONTEXTMENU, page)));
    PmProcessPending();
    // The root was current before the menu opened. The chapter landing under the page shows that
    // the page was selected before the chosen command ran.
    EXPECT_EQ(docState.pCurrent, page);
    EXPECT_TRUE(page->flRecordAttr & CRA_SELECTED);
    EXPECT_EQ(ChildNames(page), (std::vector<std::string>{"#2"}));
    EXPECT_SCRIPT_DONE();
}

TEST_F(TreeWindow, APressOnTheClientAwayFromEveryNodeSoundsTheAlarm) {
    PmResetAlarmCount();
    SWP swp = {};
    WinQueryWindowPos(appState.hwndTree, &swp);
    // Window coordinates start at the bottom left, so this point lies by the lower right corner.
    // The message goes to the tree window itself, not to the container.
    WinSendMsg(appState.hwndTree, WM_BUTTON1DOWN, MPFROM2SHORT(swp.cx - 2, 1), MPVOID);
    EXPECT_EQ(PmAlarmCount(), 1u);
}

TEST_F(TreeWindow, TheFontChosenInTheDialogReachesTheContainerAndTheFile) {
    PmScriptStep step{PmModalKind::FontDialog, DID_OK};
    // Runs while the dialog is up and edits the record it was given, as the user's choice would.
    // The whole face name is cleared first, so nothing of a longer name stays behind the new one.
    step.action = [](void* pModal) {
        auto* dlg = static_cast<FONTDLG*>(pModal);
        std::memset(dlg->fAttrs.szFacename, 0, FACESIZE);
        std::strcpy(dlg->fAttrs.szFacename, "DejaVu Sans Mono");
        dlg->fAttrs.fsSelection = FATTR_SEL_BOLD;
        dlg->sNominalPointSize = 145;
    };
    PmScriptExpect(step);
    TreeCommand(IDM_TREE_FONT);
    EXPECT_STREQ(root->pNodeData->fattrs.szFacename, "DejaVu Sans Mono");
    // The dialog counts in tenths of a point and the node in whole points, cut off and not
    // rounded: 145 becomes 14.
    EXPECT_EQ(root->pNodeData->sPointSize, 14);
    char pp[64] = {};
    ULONG id = 0;
    // QPF_NOINHERIT limits the query to the container's own setting, so a font inherited from its
    // parent cannot pass the test.
    WinQueryPresParam(appState.hwndCnr, PP_FONTNAMESIZE, 0, &id, sizeof pp, pp, QPF_NOINHERIT);
    EXPECT_STREQ(pp, "14.DejaVu Sans Mono");
    EXPECT_FALSE(docState.fModified) << "a font choice alone does not mark the document";

    // A cancelled dialog changes nothing.
    PmScriptExpect({PmModalKind::FontDialog, DID_CANCEL});
    TreeCommand(IDM_TREE_FONT);
    EXPECT_EQ(root->pNodeData->sPointSize, 14);

    std::string path = Path("font.tvl");
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_SAVE);
    std::vector<unsigned char> bytes = FileBytes(path);
    // The last byte read below is at index 138, so the file must hold at least 139.
    ASSERT_GE(bytes.size(), 139u);
    // The tree's FATTRS starts at byte 81. Its fsSelection lies 2 bytes in and the face name 8;
    // the record is 56 bytes long, so the point size follows at 137. Both numbers are stored low
    // byte first.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[81 + 8])), "DejaVu Sans Mono");
    EXPECT_EQ(bytes[81 + 2] | bytes[81 + 3] << 8, FATTR_SEL_BOLD);
    EXPECT_EQ(bytes[137] | bytes[138] << 8, 14);
    EXPECT_SCRIPT_DONE();
}

// The dialog starts from the tree's own face and size, not from what the shared record last
// held (another window's choice, or the start-up size); OK without a change keeps the font.
TEST_F(TreeWindow, TheFontDialogStartsFromTheTreesFontAndOkAloneChangesNothing) {
    PmScriptExpectFontDialog("14.DejaVu Serif", FATTR_SEL_BOLD);
    TreeCommand(IDM_TREE_FONT);
    ASSERT_EQ(root->pNodeData->sPointSize, 14);
    // Copied whole, so the later comparison covers every field of the font and not only its name.
    const FATTRS chosen = root->pNodeData->fattrs;
    appState.fontDlg.sNominalPointSize = 90; // a 9 point font was chosen elsewhere since

    FONTDLG handed = {};
    PmScriptStep ok{PmModalKind::FontDialog, DID_OK};
    // Takes a copy of what the dialog was handed before OK ends it, and changes nothing.
    ok.action = [&handed](void* pModal) { handed = *static_cast<FONTDLG*>(pModal); };
    PmScriptExpect(ok);
    TreeCommand(IDM_TREE_FONT);
    // The node's 14 points times ten. The 90 written into the shared record above must not come
    // through.
    EXPECT_EQ(handed.sNominalPointSize, 140);
    EXPECT_EQ(std::memcmp(&handed.fAttrs, &chosen, sizeof chosen), 0);
    EXPECT_EQ(root->pNodeData->sPointSize, 14);
    EXPECT_EQ(std::memcmp(&root->pNodeData->fattrs, &chosen, sizeof chosen), 0);
    char pp[64] = {};
    ULONG id = 0;
    WinQueryPresParam(appState.hwndCnr, PP_FONTNAMESIZE, 0, &id, sizeof pp, pp, QPF_NOINHERIT);
    EXPECT_EQ(std::string(pp), "14." + std::string(chosen.szFacename));
    EXPECT_SCRIPT_DONE();
}

} // namespace
