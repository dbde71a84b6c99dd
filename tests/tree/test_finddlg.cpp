// The Find in document dialog in the running program: opened from the tree window's menu and
// by Ctrl+Shift+F, results filling as the search runs, the options, a new text restarting it,
// Stop, opening a result in a page window and in an entry list window, and a result whose node
// went away.
#include "document/entries.h"
#include "lists/entrylist.h"
#include "platform/container.h"
#include "platform/mle.h"
#include "platform/pmi.h"
#include "tests/common/program_fixture.h"
#include "tree/finddlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

// Drives the Find in document dialog through the running program and checks its results, status
// line and the windows it opens. A test builds nodes with AddUnder, then opens the dialog with
// OpenDialog, which stores the handle in dlg that Item, Count, Result, Status and Choose work
// through, so dlg must be set before they are called. Type changes the text and drains the message
// queue, which lets the posted search run to its end; the Stop test instead pumps messages itself
// to halt midway. The dialog's text and options outlast its window, so TearDown has to reset them
// between tests.
class FindDialog : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Start();
        root = docState.pRoot;
        ASSERT_NE(root, nullptr);
    }
    // The dialog goes with an empty text and no options, which the next one starts from.
    void TearDown() override {
        // Asked for afresh instead of taken from dlg, which may be unset or stale when a test
        // ended early.
        if (HWND open = QueryFindDocDialog()) {
            WinSendDlgItemMsg(open, IDC_FINDDOC_CASE, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
            WinSendDlgItemMsg(open, IDC_FINDDOC_NAMES, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
            // Passing through "-" makes the following empty text a real change even if the field
            // was already empty.
            WinSetDlgItemText(open, IDC_FINDDOC_TEXT, "-");
            WinSetDlgItemText(open, IDC_FINDDOC_TEXT, "");
            // The dialog goes before the base class takes the program down.
            WinDestroyWindow(open);
        }
        ProgramTest::TearDown();
    }
    // Adds through the tree window's own command, so the parent is selected first and becomes the
    // current node. The text is then written straight into the node, without opening a window.
    // cEntries counts only when content is given.
    NodeRecord* AddUnder(NodeRecord* pParent, USHORT kind, const char* pszName,
                         const std::string& content = {}, ULONG cEntries = 1) {
        Select(pParent);
        TreeCommand(kind);
        NodeRecord* last = nullptr;
        // The command hands back no record. A new node is appended to its parent's children, so
        // walking to the last sibling finds it.
        for (NodeRecord* c = FirstChild(pParent); c; c = NextSibling(c))
            last = c;
        SetNodeName(last, pszName);
        if (!content.empty()) {
            SetNodeContent(last->pNodeData, content.data(), static_cast<ULONG>(content.size()));
            last->pNodeData->cEntries = cEntries;
        }
        return last;
    }
    HWND OpenDialog() {
        TreeCommand(IDM_TREE_FINDDOC);
        dlg = QueryFindDocDialog();
        // An EXPECT, because a fatal ASSERT can only stand in a function that returns void, and
        // this one returns the handle.
        EXPECT_TRUE(dlg);
        return dlg;
    }
    // The user types into the Find field, and waits for the search.
    void Type(const char* pszUtf8) {
        // Goes to the Qt widget behind the control, so the change arrives as typing would and not
        // as a window message.
        auto* edit = qobject_cast<QLineEdit*>(pmi::Find(Item(IDC_FINDDOC_TEXT))->peer.data());
        ASSERT_TRUE(edit);
        edit->selectAll();
        // Replaces the selected text in one edit, so the search starts with the whole word instead
        // of once per letter. An empty string just deletes the selection.
        edit->insert(QString::fromUtf8(pszUtf8));
        // The search runs from posted messages; without this the results would still be those of
        // the moment of typing.
        PmProcessPending();
    }
    HWND Item(ULONG id) { return WinWindowFromID(dlg, id); }
    LONG Count() {
        return static_cast<LONG>(
            LONGFROMMR(WinSendMsg(Item(IDC_FINDDOC_RESULTS), LM_QUERYITEMCOUNT, MPVOID, MPVOID)));
    }
    std::string Result(LONG i) {
        char sz[512] = {};
        // The buffer size travels in the high half of the first parameter, so a text longer than
        // the buffer comes back cut.
        WinSendMsg(Item(IDC_FINDDOC_RESULTS), LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof sz),
                   MPFROMP(sz));
        return sz;
    }
    std::vector<std::string> Results() {
        std::vector<std::string> out;
        for (LONG i = 0; i < Count(); i++)
            out.push_back(Result(i));
        return out;
    }
    std::string Status() { return WindowText(Item(IDC_FINDDOC_STATUS)); }
    void Choose(LONG i) {
        // The Open command carries no index. The dialog opens whatever is selected, so the
        // selection has to come first.
        WinSendMsg(Item(IDC_FINDDOC_RESULTS), LM_SELECTITEM, MPFROMLONG(i), MPFROMLONG(TRUE));
        Command(dlg, IDC_FINDDOC_OPEN);
    }
    static ULONG Sel(HWND hwndMle, USHORT how) {
        // The how argument picks the end of the selection: MLFQS_ANCHORSEL for where it started,
        // MLFQS_CURSORSEL for where the cursor stands.
        return LONGFROMMR(WinSendMsg(hwndMle, MLM_QUERYSEL, MPFROMSHORT(how), MPVOID));
    }
    NodeRecord* root = nullptr;
    // Set by OpenDialog; a test that opens the dialog by another route must assign it before using
    // the helpers.
    HWND dlg = NULLHANDLE;
};

TEST_F(FindDialog, ResultsFillWithIconPathAndMarkedLineAndFollowTheOptions) {
    SetNodeName(root, "Notes");
    NodeRecord* recipes = AddUnder(root, IDM_ADD_BOOK, "Recipes");
    NodeRecord* baking = AddUnder(recipes, IDM_ADD_CHAPTER, "Baking");
    AddUnder(baking, IDM_ADD_PAGE, "Bread", "Knead well.\nMix the Flour and water.\n");
    AddUnder(baking, IDM_ADD_PAGE, "Flour types");
    OpenDialog();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(IDC_FINDDOC_TEXT));

    Type("flour");
    // Both nodes match in spite of the capital F, Bread by its second line and the other by its
    // name. The part after the tab is the line that matched, and the root's name, Notes, is left
    // out of the path.
    EXPECT_EQ(Results(),
              (std::vector<std::string>{"Recipes / Baking / Bread\tMix the Flour and water.",
                                        "Recipes / Baking / Flour types\tFlour types"}));
    EXPECT_EQ(Status(), "2 found");
    const HWND list = Item(IDC_FINDDOC_RESULTS);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0)), 0u)
        << "the first result stands selected";
    EXPECT_FALSE(WinIsWindowEnabled(Item(IDC_FINDDOC_STOP))) << "nothing runs to stop";

    // Clicking the option is enough to search again without new typing. With case respected,
    // "flour" occurs nowhere, since both places spell it "Flour".
    WinSendMsg(Item(IDC_FINDDOC_CASE), BM_CLICK, MPVOID, MPVOID);
    PmProcessPending();
    EXPECT_EQ(Status(), "Nothing found.");
    Type("Flour");
    EXPECT_EQ(Count(), 2);
    // Bread drops out because it holds the word in its text and not in its name.
    WinSendMsg(Item(IDC_FINDDOC_NAMES), BM_CLICK, MPVOID, MPVOID);
    PmProcessPending();
    EXPECT_EQ(Results(), (std::vector<std::string>{"Recipes / Baking / Flour types\tFlour types"}));
    Type("");
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Status(), "");

    // Closed and opened again, it starts from the last text and options.
    Type("Bread");
    Command(dlg, DID_CANCEL);
    PmProcessPending();
    EXPECT_EQ(QueryFindDocDialog(), NULLHANDLE);
    OpenDialog();
    EXPECT_EQ(WindowText(Item(IDC_FINDDOC_TEXT)), "Bread");
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(Item(IDC_FINDDOC_CASE), BM_QUERYCHECK, 0, 0)));
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(Item(IDC_FINDDOC_NAMES), BM_QUERYCHECK, 0, 0)));
    // Nothing is typed after reopening; the restored text is searched by itself once the queue is
    // drained.
    PmProcessPending();
    EXPECT_EQ(Results(), (std::vector<std::string>{"Recipes / Baking / Bread\tBread"}));
}

TEST_F(FindDialog, CtrlShiftFInTheTreeOpensItAndCtrlFDoesNot) {
    QWidget* tree = pmi::Find(appState.hwndCnr)->peer;
    ASSERT_TRUE(tree);
    tree->setFocus();
    // Ctrl+F and Ctrl+Shift+F both arrive with the control character 6 as their text, so the Shift
    // modifier alone tells them apart.
    QKeyEvent ctrlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, "\x06");
    QApplication::sendEvent(tree, &ctrlF);
    PmProcessPending();
    EXPECT_EQ(QueryFindDocDialog(), NULLHANDLE);
    QKeyEvent ctrlShiftF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier,
                         "\x06");
    QApplication::sendEvent(tree, &ctrlShiftF);
    PmProcessPending();
    dlg = QueryFindDocDialog();
    ASSERT_TRUE(dlg);
    // A second time it comes to the front; there is one.
    TreeCommand(IDM_TREE_FINDDOC);
    EXPECT_EQ(QueryFindDocDialog(), dlg);
    // The menu's init message is sent before its items are queried, as it would be when the user
    // pulls the menu down.
    InitMenu(appState.hwndTree, IDM_TREE_EDIT);
    EXPECT_TRUE(ItemEnabled(appState.hwndTree, IDM_TREE_FINDDOC));
    EXPECT_EQ(ItemText(appState.hwndTree, IDM_TREE_FINDDOC), "~Find in document...\tCtrl+Shift+F");
}

TEST_F(FindDialog, OpeningAResultOfAPageSelectsItsNodeOpensTheWindowAndSelectsTheMatch) {
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "filler line " + std::to_string(i) + "\n";
    text += "here is the needle\n";
    for (int i = 0; i < 300; i++)
        text += "more filler " + std::to_string(i) + "\n";
    NodeRecord* book = AddUnder(root, IDM_ADD_BOOK, "Book");
    NodeRecord* page = AddUnder(book, IDM_ADD_PAGE, "Page", text);
    // Moves the selection away from the new page, so that opening the result has to bring it back.
    Select(root);
    OpenDialog();
    Type("NEEDLE");
    ASSERT_EQ(Count(), 1);
    Choose(0);
    PmProcessPending();
    EXPECT_EQ(docState.pCurrent, page) << "the node is selected in the tree";
    EXPECT_TRUE(page->flRecordAttr & CRA_SELECTED);
    EXPECT_FALSE(root->flRecordAttr & CRA_SELECTED) << "it alone";
    ASSERT_TRUE(page->pNodeData->hwndFrame) << "its window is open";
    const HWND editor = page->pNodeData->hwndContent;
    // The text is plain ASCII with single newline breaks, so an offset in the string can be
    // compared directly with an offset in the editor.
    const ULONG offMatch = static_cast<ULONG>(text.find("needle"));
    EXPECT_EQ(Sel(editor, MLFQS_ANCHORSEL), offMatch);
    // The word "needle" has six letters, and the cursor stands behind the last one.
    EXPECT_EQ(Sel(editor, MLFQS_CURSORSEL), offMatch + 6);
    // In the middle of the new window's view, where the dialog does not hide it.
    QPlainTextEdit* view = PmMlePeer(editor);
    PmMleCatchUp(editor);
    // Points just inside the top and bottom edges of the view give the first and last lines in
    // sight.
    const int first = view->cursorForPosition(QPoint(1, 1)).blockNumber();
    const int last =
        view->cursorForPosition(QPoint(1, view->viewport()->height() - 2)).blockNumber();
    const int line = view->textCursor().blockNumber();
    EXPECT_EQ(line, 300);
    EXPECT_GT(line, first + (last - first) / 4) << first << " " << last;
    EXPECT_LT(line, last - (last - first) / 4) << first << " " << last;
    // The editor has the focus of its window; the dialog stays the active one, so that the
    // next result is a Down and an Enter away.
    EXPECT_EQ(PmMlePeer(editor)->window()->focusWidget(), PmMlePeer(editor));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Item(IDC_FINDDOC_TEXT));

    // Typed into the open window and not stored: found there, and shown in the same window.
    WinSendMsg(editor, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    PmMleCatchUp(editor);
    for (QChar c : QString("new needle ")) {
        // Each event claims to be the A key; the character that is inserted comes from the event's
        // text.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(PmMlePeer(editor), &key);
    }
    const HWND frame = page->pNodeData->hwndFrame;
    Type("needle");
    // The word typed at the top and the one in the middle both count, which shows that the search
    // reads the open window's text.
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Result(0), "Book / Page\tnew needle filler line 0");
    // A double click on the first result.
    PmListBoxCatchUp(Item(IDC_FINDDOC_RESULTS));
    auto* results = qobject_cast<QListView*>(pmi::Find(Item(IDC_FINDDOC_RESULTS))->peer.data());
    ASSERT_TRUE(results);
    const QPoint at = results->visualRect(results->model()->index(0, 0)).center();
    // A double click reaches a widget as press, release, double click, release. A release reports
    // no button as still held, hence the choice of buttons below.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, results->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(results->viewport(), &click);
    }
    PmProcessPending();
    EXPECT_EQ(page->pNodeData->hwndFrame, frame) << "no second window";
    // "new " takes four characters, so the word runs from 4 to 10.
    EXPECT_EQ(Sel(editor, MLFQS_ANCHORSEL), 4u);
    EXPECT_EQ(Sel(editor, MLFQS_CURSORSEL), 10u);
}

TEST_F(FindDialog, OpeningAResultOfAnEntryListSelectsItsEntry) {
    const struct {
        USHORT kind;
        int iText; // where the second entry holds the word
    } cases[] = {{IDM_ADD_ADDRBOOK, ADDR_NOTES},
                 {IDM_ADD_TODOLIST, TODO_TASK},
                 {IDM_ADD_LIST, LST2_COLUMN2}};
    for (const auto& c : cases) {
        // The match goes into the middle of three entries, so selecting the first or the last by
        // default would not pass.
        EntryFields plain, marked;
        plain.text[0] = "nothing here";
        marked.text[c.iText] = "the mill";
        const std::vector<BYTE> blob = EncodeBlob(c.kind, {plain, marked, plain}, "T1", "T2");
        NodeRecord* node =
            AddUnder(root, c.kind, "Entries", std::string(blob.begin(), blob.end()), 3);
        if (!dlg) OpenDialog();
        // Emptying the field first drops the previous kind's results and makes "mill" a new text
        // again, so the search runs over the node just added.
        Type("");
        Type("mill");
        ASSERT_EQ(Results(), (std::vector<std::string>{"Entries\tthe mill"})) << c.kind;
        Choose(0);
        PmProcessPending();
        ASSERT_TRUE(node->pNodeData->hwndFrame) << c.kind;
        const HWND cnr = node->pNodeData->hwndContent;
        // Two queries in item order, the first record and then the one after it, give the entry
        // that holds the word.
        auto* second = static_cast<PRECORDCORE>(PVOIDFROMMR(
            WinSendMsg(cnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
        second = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
            cnr, CM_QUERYRECORD, MPFROMP(second), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER))));
        EXPECT_EQ(QuerySelectedEntry(cnr), second) << c.kind;
        EXPECT_EQ(docState.pCurrent, node) << c.kind;
        // Done: the next kind's list is the only one that holds the word.
        WinSendMsg(WinWindowFromID(node->pNodeData->hwndFrame, FID_CLIENT), WM_CLOSE, 0, 0);
        Select(node);
        TreeCommand(IDM_TREE_DELETE);
    }
}

// A list whose entries cannot all be read, with the word among its bytes: a line says so (a
// match may be among the entries not read), and opening it opens the list, which tells what it
// could read.
TEST_F(FindDialog, AListThatCannotBeReadWholeShowsALineThatSaysSo) {
    EntryFields e;
    e.text[ADDR_NAME] = "Flour Mill";
    const std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, {e});
    std::string cut(blob.begin(), blob.end());
    cut.pop_back(); // the last byte of its date
    NodeRecord* node = AddUnder(root, IDM_ADD_ADDRBOOK, "Contacts", cut, 1);
    OpenDialog();
    Type("mill");
    ASSERT_EQ(Results(), (std::vector<std::string>{
                             "Contacts\tThe entries cannot all be read: an entry's date runs past "
                             "the end (byte 18 of the content, after 0 whole entries); a match may "
                             "be among them"}));
    PmScriptExpectMessageBox(MBID_OK, "The entries of this node are damaged. Only its first 0 "
                                      "entries could be read.");
    Choose(0);
    PmProcessPending();
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(node->pNodeData->hwndFrame);
    EXPECT_EQ(docState.pCurrent, node);
}

// In a tree and a list longer than their windows, the opened result is scrolled into sight:
// its node in the tree, under branches that were closed, and its entry in the list.
TEST_F(FindDialog, AnOpenedResultIsScrolledIntoSightInTheTreeAndInItsList) {
    for (int i = 0; i < 150; i++)
        AddUnder(root, IDM_ADD_PAGE, ("p" + std::to_string(i)).c_str());
    NodeRecord* book = AddUnder(root, IDM_ADD_BOOK, "Deep");
    NodeRecord* chapter = AddUnder(book, IDM_ADD_CHAPTER, "Inner");
    NodeRecord* target = AddUnder(chapter, IDM_ADD_PAGE, "Target", "the needle");
    std::vector<EntryFields> entries(300);
    // Entry 280 of 300 lies far enough down that the list has to scroll to show it.
    entries[280].text[LST2_COLUMN1] = "a needle too";
    const std::vector<BYTE> blob = EncodeBlob(IDM_ADD_LIST, entries, "T1", "T2");
    NodeRecord* list =
        AddUnder(root, IDM_ADD_LIST, "Long list", std::string(blob.begin(), blob.end()), 300);
    // Closes the branch above the target, so that opening the result has to expand it again; the
    // book's CRA_EXPANDED flag is checked for this later.
    WinSendMsg(appState.hwndCnr, CM_COLLAPSETREE, MPFROMP(static_cast<PRECORDCORE>(book)), 0);
    Select(root);
    QAbstractScrollArea* tree = PmContainerTree(appState.hwndCnr);
    tree->verticalScrollBar()->setValue(0);
    PmProcessPending();
    // The whole item must lie inside the viewport, and an empty rectangle counts as out of sight.
    auto inTree = [tree](NodeRecord* p) {
        const QRect item = PmContainerItemRect(appState.hwndCnr, p);
        return !item.isEmpty() && tree->viewport()->rect().contains(item);
    };
    // Checked beforehand, since the later check would prove nothing if the list's node were in
    // view from the start.
    ASSERT_FALSE(inTree(list));

    OpenDialog();
    Type("needle");
    ASSERT_EQ(Results(), (std::vector<std::string>{"Deep / Inner / Target\tthe needle",
                                                   "Long list\ta needle too"}));
    Choose(0);
    PmProcessPending();
    EXPECT_TRUE(book->flRecordAttr & CRA_EXPANDED);
    EXPECT_TRUE(inTree(target));
    // Back to the top, so the second result has to scroll the tree on its own account.
    tree->verticalScrollBar()->setValue(0);
    PmProcessPending();

    Choose(1);
    PmProcessPending();
    EXPECT_TRUE(inTree(list));
    ASSERT_TRUE(list->pNodeData->hwndFrame);
    const HWND cnr = list->pNodeData->hwndContent;
    PRECORDCORE entry = nullptr;
    // The first pass has no entry yet and asks for the first record, and the 280 passes after it
    // step forward, so the loop ends on the entry with index 280.
    for (int i = 0; i <= 280; i++)
        entry = static_cast<PRECORDCORE>(
            PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYRECORD, MPFROMP(entry),
                                   MPFROM2SHORT(entry ? CMA_NEXT : CMA_FIRST, CMA_ITEMORDER))));
    EXPECT_EQ(QuerySelectedEntry(cnr), entry);
    PmContainerCatchUp(cnr);
    const QRect cell = PmContainerCellRect(cnr, entry, 0);
    // An empty rectangle could satisfy both bounds below, so it is ruled out first.
    EXPECT_FALSE(cell.isEmpty());
    QWidget* pane = PmContainerPane(cnr, PmContainerColumnPane(cnr, 0));
    ASSERT_TRUE(pane);
    EXPECT_GE(cell.top(), 0);
    EXPECT_LE(cell.bottom(), pane->height());
}

TEST_F(FindDialog, AResultWhoseNodeWentAwaySaysSoAndSearchesAgain) {
    NodeRecord* gone = AddUnder(root, IDM_ADD_PAGE, "Gone", "word");
    AddUnder(root, IDM_ADD_PAGE, "Stays", "word");
    OpenDialog();
    Type("word");
    ASSERT_EQ(Count(), 2);
    // The dialog is not told to search again here, so its list still shows the result of the node
    // being deleted.
    Select(gone);
    TreeCommand(IDM_TREE_DELETE);
    // The answer to the message box is scripted before the result is opened, because the box
    // appears during that call.
    PmScriptExpectMessageBox(MBID_OK, "no longer where it was found");
    Choose(0);
    PmProcessPending();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(Results(), (std::vector<std::string>{"Stays\tword"}));
}

// The search runs in slices from the queue: the first slice hands back the first result, Stop
// ends it there, and a new text starts it afresh.
TEST_F(FindDialog, StopEndsTheSearchWithWhatItFound) {
    // Forty matching nodes leave plenty of work after the first slice.
    for (int i = 0; i < 40; i++)
        AddUnder(root, IDM_ADD_PAGE, ("p" + std::to_string(i)).c_str(), "word");
    OpenDialog();
    auto* edit = qobject_cast<QLineEdit*>(pmi::Find(Item(IDC_FINDDOC_TEXT))->peer.data());
    // Inserted directly and not with Type, which would drain the queue and finish the search.
    edit->insert("word"); // the search is posted, not yet run
    EXPECT_EQ(Status(), "Searching... 0 found");
    EXPECT_TRUE(WinIsWindowEnabled(Item(IDC_FINDDOC_STOP)));
    QMSG qmsg = {};
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) {
        // Dispatched before the check below, so the slice has already done its work when the loop
        // is left.
        WinDispatchMsg(hab, &qmsg);
        if (qmsg.hwnd == dlg && qmsg.msg == WM_USER + 60) break; // one slice
    }
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Status(), "Searching... 1 found");
    Command(dlg, IDC_FINDDOC_STOP);
    // Whatever the search still had in the queue is delivered now, and the count must stay at one.
    PmProcessPending();
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Status(), "Stopped: 1 found");
    EXPECT_FALSE(WinIsWindowEnabled(Item(IDC_FINDDOC_STOP)));
    // "wor" is part of "word", so all forty pages match, and the earlier Stop does not hold back
    // the new search.
    Type("wor");
    EXPECT_EQ(Count(), 40);
    EXPECT_EQ(Status(), "40 found");
}

} // namespace
