// The entry list framework where the list window shows what the kinds share: a list's titles
// read from the head of its blob, and PackEntries over the container. Each kind's own
// behaviour is tested with its window (test_addrwnd, test_todownd, test_lst2wnd).
#include "tests/lists/entry_fixture.h"

#include "document/codepage.h"
#include "platform/container.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>

namespace {

using EntryFramework = EntryListTest;

// Both texts go in as given, and the date defaults to 9 September 1999, so the packed bytes are
// the same on any day the tests run.
EntryFields Lst2Entry(std::string_view c1, std::string_view c2, DateStamp d = {9, 9, 1999}) {
    EntryFields e;
    e.text[LST2_COLUMN1] = c1;
    e.text[LST2_COLUMN2] = c2;
    e.date[LST2_DATE] = d;
    return e;
}

TEST_F(EntryFramework, ListTitlesThatAreDamagedGiveTheDefaultTitles) {
    NodeRecord* list = AddNode(IDM_ADD_LIST);
    // The length is given because the text holds a NUL: 14 characters, the NUL and 6 more make 21
    // bytes. The second title therefore runs to the end of the blob without a terminator.
    SetBlob(list, std::string("Only one title\0no end", 21), 0);
    // The answer is queued before the window opens, since the message box comes up during Open.
    PmScriptExpectMessageBox(MBID_OK, "Only its first 0 entries could be read.");
    ListWindow w = Open(list);
    EXPECT_EQ(Titles(w.cnr)[0], LST2_DEFAULT_TITLE1);
    // Opening reports the damage but leaves the stored bytes as they were.
    EXPECT_EQ(Blob(list), std::string("Only one title\0no end", 21));
}

TEST_F(EntryFramework, PackEntriesMeasuresAndWritesOnlyTheKindsWithEntries) {
    NodeRecord* list = AddNode(IDM_ADD_LIST, {Lst2Entry("ab", "c"), Lst2Entry("", "")}, "T", "U");
    ListWindow w = Open(list);
    // Measuring takes no buffer and returns bytes. The first entry needs 3 for "ab" and its NUL, 2
    // for "c" and its NUL, and 4 for the date, which makes 9. The empty entry still needs two NULs
    // and a date, which makes 6.
    EXPECT_EQ(PackEntries(w.cnr, PACK_MEASURE, NK_LIST, nullptr, 0), 9u + 6u);
    BYTE buf[32] = {};
    // Writing returns the number of entries written, not the bytes.
    EXPECT_EQ(PackEntries(w.cnr, PACK_WRITE, NK_LIST, buf, sizeof buf), 2u);
    // A date is packed as day, month and a two-byte year, low byte first: 1999 is 0x07CF, so CF
    // comes before 07. The explicit length of 15 keeps the comparison from stopping at the first
    // NUL.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 15),
              std::string("ab\0c\0\x09\x09\xcf\x07\0\0\x09\x09\xcf\x07", 15));
    // Ten bytes take the first entry's 9 and leave 1, too few for the second's 6. An entry that
    // does not fit is left out whole and not counted.
    EXPECT_EQ(PackEntries(w.cnr, PACK_WRITE, NK_LIST, buf, 10), 1u) << "no room for the second";
    EXPECT_EQ(PackEntries(w.cnr, PACK_MEASURE, NK_PAGE, nullptr, 0), 0u);
    EXPECT_EQ(PackEntries(w.cnr, PACK_WRITE, NK_PAGE, buf, sizeof buf), 0u);
}

// F2 on the selected entry's first cell, and the text typed into the container's editor,
// which stays open.
void TypeIntoFirstCell(HWND cnr, PRECORDCORE p, const char* pszText) {
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(p), MPFROM2SHORT(TRUE, CRA_SELECTED));
    PmContainerCatchUp(cnr);
    // sendEvent delivers the key before it returns, so each press has been handled when the next
    // one is made.
    auto key = [cnr](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(PmContainerDetails(cnr), &press);
    };
    // Seven presses bring the cursor to the first cell from any column up to the eighth, so the
    // helper need not know where it stood.
    for (int c = 0; c < 7; ++c)
        key(Qt::Key_Left);
    key(Qt::Key_F2);
    auto* editor = PmContainerPane(cnr, 0)->findChild<QLineEdit*>();
    // A failed ASSERT leaves just this helper; the calling test goes on and its own checks then
    // fail too.
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->setText(QString::fromUtf8(pszText));
}

// A text still being typed into a cell is the user's work: closing the window or the document
// ends the edit as Enter would, then asks.
TEST_F(EntryFramework, ACellBeingTypedIntoIsKeptWhenTheWindowOrTheDocumentCloses) {
    NodeRecord* list = AddNode(IDM_ADD_LIST, {Lst2Entry("old", "x")}, "T", "U");
    ListWindow w = Open(list);
    TypeIntoFirstCell(w.cnr, Records(w.cnr)[0], "typed");
    Close(w, MBID_YES);
    ASSERT_EQ(list->pNodeData->cEntries, 1u);
    EXPECT_NE(Blob(list).find("typed"), std::string::npos) << "Yes stores what was typed";

    // The list is opened again on what Yes stored, this time to close the whole document instead
    // of the window.
    w = Open(list);
    // With the flag cleared, the question about the document can arise only from the text still in
    // the cell's editor.
    docState.fModified = FALSE;
    TypeIntoFirstCell(w.cnr, Records(w.cnr)[0], "lost?");
    PmScriptExpectMessageBox(MBID_CANCEL, "This tavelin has been modified. Save changes ?");
    MainCommand(IDM_NEW);
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(WinIsWindow(hab, w.frame)) << "Cancel keeps the document and its window";
    // The record itself holds the new text: the edit was ended before the question was asked, and
    // Cancel does not take it back.
    EXPECT_EQ(std::string(reinterpret_cast<Lst2Record*>(Records(w.cnr)[0])->pszColumn1), "lost?");
}

// Cancel at a window's close question keeps the window open with its edits.
TEST_F(EntryFramework, CancelAtTheCloseQuestionKeepsTheWindowAndItsEdits) {
    NodeRecord* list = AddNode(IDM_ADD_LIST, {Lst2Entry("a", "b")}, "T", "U");
    ListWindow w = Open(list);
    // The added entry is the unsaved change that makes closing ask.
    Cmd(w, IDM_LST2_ADD);
    PmScriptExpectMessageBox(MBID_CANCEL, "This entry has been modified. Save changes ?");
    WinSendMsg(w.client, WM_CLOSE, MPVOID, MPVOID);
    PmProcessPending();
    EXPECT_SCRIPT_DONE();
    ASSERT_TRUE(WinIsWindow(hab, w.frame));
    EXPECT_EQ(PmScriptShown().back().style, ULONG(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(Records(w.cnr).size(), 2u);
    // The node must go on pointing at its open window, and its modified flag must stay set, or a
    // later close would not ask again.
    EXPECT_EQ(list->pNodeData->hwndFrame, w.frame);
    EXPECT_TRUE(list->pNodeData->fModified);
    Close(w, MBID_NO);
    EXPECT_EQ(list->pNodeData->cEntries, 1u) << "No drops the edits";
}

// ---- Undo and Redo ---------------------------------------------------------------------------

// What the window shows: its titles and its entries as a store would pack them.
std::string Shown(HWND cnr, ULONG ulKind) {
    std::string out;
    for (PFIELDINFO f = static_cast<PFIELDINFO>(
             PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
         f; f = static_cast<PFIELDINFO>(PVOIDFROMMR(
                WinSendMsg(cnr, CM_QUERYDETAILFIELDINFO, MPFROMP(f), MPFROMSHORT(CMA_NEXT)))))
        out += std::string(static_cast<const char*>(f->pTitleData)) + "|";
    // The size is measured first so that the buffer fits exactly. The packed bytes include the
    // dates, so a change of a date alone also makes the result differ.
    const ULONG cb = PackEntries(cnr, PACK_MEASURE, ulKind, nullptr, 0);
    std::string bytes(cb, '\0');
    PackEntries(cnr, PACK_WRITE, ulKind, reinterpret_cast<BYTE*>(bytes.data()), cb);
    return out + bytes;
}

// Each change a window makes is taken back by Undo, newest first, and done again by Redo, the
// list showing at each step what it showed then; the changed entry is the selected one.
TEST_F(EntryFramework, UndoTakesBackEveryKindOfChangeAndRedoDoesItAgain) {
    EntryFields a = Lst2Entry("pear", "2"), b = Lst2Entry("apple", "1"), c = Lst2Entry("fig", "3");
    struct Kind {
        USHORT idAddNode;
        std::vector<EntryFields> entries;
        USHORT idUndo, idRedo;
        // The window's changes, each made on the window.
        std::vector<std::pair<const char*, std::function<void(const ListWindow&)>>> changes;
    };
    // The record is looked up by position when the change runs, because earlier changes remove,
    // add and reorder records.
    auto select = [](const ListWindow& w, size_t i) { SelectEntry(w.cnr, Records(w.cnr)[i]); };
    // The returned function holds its own copy of the id, so it stays valid after this call and
    // can be kept in the table.
    auto cmd = [this](USHORT id) { return [this, id](const ListWindow& w) { Cmd(w, id); }; };
    // The later date comes first here; tasks already in order would leave Sort nothing to move,
    // and the check that each change shows would fail.
    EntryFields t1, t2;
    t1.text[TODO_TASK] = "call";
    t1.date[TODO_ENTRYDATE] = {3, 3, 2003};
    t2.text[TODO_TASK] = "write";
    t2.date[TODO_ENTRYDATE] = {1, 1, 2001};
    // The changes of a kind run in this order on one window and build on each other. The list goes
    // from 3 entries to 2 with Delete, to 3 with Add, to 2 with Cut and back to 3 with Paste, so
    // Paste's index 1 exists and Cut has supplied what it pastes. The names must match the words
    // the Undo menu item shows.
    const std::vector<Kind> kinds = {
        {IDM_ADD_LIST,
         {a, b, c},
         IDM_LST2_UNDO,
         IDM_LST2_REDO,
         {
             {"Delete", [&](const ListWindow& w) { select(w, 1), Cmd(w, IDM_LST2_DELETE); }},
             {"Add", cmd(IDM_LST2_ADD)},
             {"Edit", [&](const ListWindow& w) { EditText(w, Records(w.cnr)[0], 0, "plum"); }},
             {"Title", [&](const ListWindow& w) { EditText(w, nullptr, 1, "Count"); }},
             {"Sort", cmd(IDM_LST2_SORT1)},
             {"Cut", [&](const ListWindow& w) { select(w, 0), Cmd(w, IDM_LST2_CUT); }},
             {"Paste", [&](const ListWindow& w) { select(w, 1), Cmd(w, IDM_LST2_PASTE); }},
         }},
        {IDM_ADD_TODOLIST,
         {t1, t2},
         IDM_TODO_UNDO,
         IDM_TODO_REDO,
         {
             {"Done mark",
              [&](const ListWindow& w) {
                  // This is the container's own notice for a double click on the second task; the
                  // zero says that it was not the Enter key.
                  NOTIFYRECORDENTER nre = {w.cnr, 0, Records(w.cnr)[1]};
                  WinSendMsg(w.client, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_ENTER),
                             MPFROMP(&nre));
              }},
             {"Target Date",
              [&](const ListWindow& w) {
                  select(w, 0);
                  // The dialog is modal and Cmd returns after it has ended, so the step that works
                  // its fields has to be queued beforehand.
                  PmScriptStep step;
                  step.kind = PmModalKind::Dialog;
                  step.dialogId = IDD_EDITDATE;
                  step.action = [](void* p) {
                      HWND dlg = static_cast<HWND>(reinterpret_cast<uintptr_t>(p));
                      WinSendDlgItemMsg(dlg, IDC_DATE_YEAR, SPBM_SETCURRENTVALUE, MPFROMLONG(2030),
                                        MPVOID);
                      WinSendDlgItemMsg(dlg, IDC_DATE_OK, BM_CLICK, MPVOID, MPVOID);
                  };
                  PmScriptExpect(step);
                  Cmd(w, IDM_TODO_TARGETDATE);
                  EXPECT_SCRIPT_DONE();
              }},
             {"Sort", cmd(IDM_TODO_SORTENTRY)},
             {"Delete", [&](const ListWindow& w) { select(w, 0), Cmd(w, IDM_TODO_DELETE); }},
         }},
    };
    for (const Kind& k : kinds) {
        NodeRecord* node = AddNode(k.idAddNode, k.entries, "Fruit", "Number");
        ListWindow w = Open(node);
        // shown[i] is the window after i changes, with the opening state at 0; the list's 7
        // changes give 8 snapshots.
        std::vector<std::string> shown = {Shown(w.cnr, node->ulKind)};
        for (const auto& [what, change] : k.changes) {
            change(w);
            shown.push_back(Shown(w.cnr, node->ulKind));
            // A change without effect would let the undo and redo checks below pass without
            // proving anything.
            ASSERT_NE(shown.back(), shown[shown.size() - 2]) << what << " changed nothing";
            InitMenu(w.client, k.idUndo == IDM_LST2_UNDO ? IDM_LST2_EDIT : IDM_TODO_EDIT);
            char text[64] = {};
            WinSendMsg(MenuOf(w.client), MM_QUERYITEMTEXT, MPFROM2SHORT(k.idUndo, sizeof text),
                       MPFROMP(text));
            EXPECT_EQ(std::string(text), std::string("~Undo ") + what + "\tCtrl+Z");
        }
        // Undoing change i must give snapshot i - 1. The loop ends at 1, which also keeps the
        // unsigned index from wrapping.
        for (size_t i = shown.size() - 1; i > 0; --i) {
            Cmd(w, k.idUndo);
            EXPECT_EQ(Shown(w.cnr, node->ulKind), shown[i - 1])
                << "undoing " << k.changes[i - 1].first;
        }
        // The count starts afresh so that the one alarm belongs to the extra Undo, made when the
        // history is used up.
        PmResetAlarmCount();
        Cmd(w, k.idUndo);
        EXPECT_EQ(PmAlarmCount(), 1u) << "nothing left to undo";
        for (size_t i = 1; i < shown.size(); ++i) {
            Cmd(w, k.idRedo);
            EXPECT_EQ(Shown(w.cnr, node->ulKind), shown[i]) << "redoing " << k.changes[i - 1].first;
        }
        EXPECT_TRUE(node->pNodeData->fModified);
        Close(w, MBID_NO);
    }
}

// Ctrl+D deletes at once; Ctrl+Z brings the entry back where it was, selected, and a new
// change forgets what was undone.
TEST_F(EntryFramework, ADeletedEntryComesBackInItsPlaceAndANewChangeEndsRedo) {
    NodeRecord* list = AddNode(
        IDM_ADD_LIST, {Lst2Entry("a", "1"), Lst2Entry("b", "2"), Lst2Entry("c", "3")}, "T", "U");
    ListWindow w = Open(list);
    SelectEntry(w.cnr, Records(w.cnr)[1]);
    Cmd(w, IDM_LST2_DELETE);
    Cmd(w, IDM_LST2_UNDO);
    ASSERT_EQ(Records(w.cnr).size(), 3u);
    auto* back = reinterpret_cast<Lst2Record*>(Records(w.cnr)[1]);
    EXPECT_STREQ(back->pszColumn1, "b");
    EXPECT_STREQ(back->pszColumn2, "2");
    EXPECT_TRUE(SameDate(back->date, {9, 9, 1999})) << "its date as it was";
    EXPECT_EQ(Selected(w.cnr), Records(w.cnr)[1]);
    InitMenu(w.client, IDM_LST2_EDIT);
    EXPECT_TRUE(ItemEnabled(w.client, IDM_LST2_REDO));
    Cmd(w, IDM_LST2_ADD);
    InitMenu(w.client, IDM_LST2_EDIT);
    EXPECT_FALSE(ItemEnabled(w.client, IDM_LST2_REDO));
    EXPECT_TRUE(ItemEnabled(w.client, IDM_LST2_UNDO));
    Close(w, MBID_NO);
    // The history goes with the window.
    w = Open(list);
    InitMenu(w.client, IDM_LST2_EDIT);
    EXPECT_FALSE(ItemEnabled(w.client, IDM_LST2_UNDO));
}

// Changes made in code page 437 and undone after the document became UTF-8 (as the convert
// question's Yes makes it) give back UTF-8 texts and titles.
TEST_F(EntryFramework, ChangesMadeBeforeTheDocumentWasConvertedUndoInItsNewCodePage) {
    // These are code page 437 bytes: 82 is e acute and 81 is u umlaut. The literal is split after
    // 81 because "b" and "e" are hex digits and would be read as part of the escape.
    NodeRecord* list = AddNode(IDM_ADD_LIST,
                               {Lst2Entry("caf\x82", "1"), Lst2Entry("\x81"
                                                                     "ber",
                                                                     "2")},
                               "Fr\x81it", "N");
    ListWindow w = Open(list);
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    // The deleted entry is out of the container when the document is converted, so its texts exist
    // just in the undo history, as do the old cell text and the old title. Those have to be
    // converted as well.
    Cmd(w, IDM_LST2_DELETE);
    EditText(w, Records(w.cnr)[0], 0, "plum");
    EditText(w, nullptr, 0, "Kind");
    CodePageMiss miss;
    ASSERT_TRUE(ConvertDocument(PM_CP_UTF8, &miss));
    // Newest first, this restores the title, then the edited cell, then the deleted entry in first
    // place.
    for (int i = 0; i < 3; ++i)
        Cmd(w, IDM_LST2_UNDO);
    ASSERT_EQ(Records(w.cnr).size(), 2u);
    auto* first = reinterpret_cast<Lst2Record*>(Records(w.cnr)[0]);
    auto* second = reinterpret_cast<Lst2Record*>(Records(w.cnr)[1]);
    EXPECT_STREQ(first->pszColumn1, "caf\xC3\xA9");
    EXPECT_STREQ(second->pszColumn1, "\xC3\xBC"
                                     "ber");
    auto* title = static_cast<PFIELDINFO>(
        PVOIDFROMMR(WinSendMsg(w.cnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(static_cast<const char*>(title->pTitleData), "Fr\xC3\xBCit");
    for (int i = 0; i < 3; ++i)
        Cmd(w, IDM_LST2_REDO);
    // The column is the one found before Redo; its title pointer is read again here, since the
    // title has changed since.
    EXPECT_STREQ(static_cast<const char*>(title->pTitleData), "Kind");
    ASSERT_EQ(Records(w.cnr).size(), 1u);
    EXPECT_STREQ(reinterpret_cast<Lst2Record*>(Records(w.cnr)[0])->pszColumn1, "plum");
    Close(w, MBID_NO);
}

} // namespace
