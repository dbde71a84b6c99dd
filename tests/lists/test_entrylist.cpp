// The entry list framework where the list window shows what the kinds share: a list's titles
// read from the head of its blob, and PackEntries over the container. Each kind's own
// behaviour is tested with its window (test_addrwnd, test_todownd, test_lst2wnd).
#include "tests/lists/entry_fixture.h"

#include "platform/container.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

using EntryFramework = EntryListTest;

EntryFields Lst2Entry(std::string_view c1, std::string_view c2, DateStamp d = {9, 9, 1999}) {
    EntryFields e;
    e.text[LST2_COLUMN1] = c1;
    e.text[LST2_COLUMN2] = c2;
    e.date[LST2_DATE] = d;
    return e;
}

TEST_F(EntryFramework, ListTitlesThatAreDamagedGiveTheDefaultTitles) {
    NodeRecord* list = AddNode(IDM_ADD_LIST);
    SetBlob(list, std::string("Only one title\0no end", 21), 0);
    PmScriptExpectMessageBox(MBID_OK, "Only its first 0 entries could be read.");
    ListWindow w = Open(list);
    EXPECT_EQ(Titles(w.cnr)[0], LST2_DEFAULT_TITLE1);
    EXPECT_EQ(Blob(list), std::string("Only one title\0no end", 21));
}

TEST_F(EntryFramework, PackEntriesMeasuresAndWritesOnlyTheKindsWithEntries) {
    NodeRecord* list = AddNode(IDM_ADD_LIST, {Lst2Entry("ab", "c"), Lst2Entry("", "")}, "T", "U");
    ListWindow w = Open(list);
    EXPECT_EQ(PackEntries(w.cnr, PACK_MEASURE, NK_LIST, nullptr, 0), 9u + 6u);
    BYTE buf[32] = {};
    EXPECT_EQ(PackEntries(w.cnr, PACK_WRITE, NK_LIST, buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 15),
              std::string("ab\0c\0\x09\x09\xcf\x07\0\0\x09\x09\xcf\x07", 15));
    EXPECT_EQ(PackEntries(w.cnr, PACK_WRITE, NK_LIST, buf, 10), 1u) << "no room for the second";
    EXPECT_EQ(PackEntries(w.cnr, PACK_MEASURE, NK_PAGE, nullptr, 0), 0u);
    EXPECT_EQ(PackEntries(w.cnr, PACK_WRITE, NK_PAGE, buf, sizeof buf), 0u);
}

// F2 on the selected entry's first cell, and the text typed into the container's editor,
// which stays open.
void TypeIntoFirstCell(HWND cnr, PRECORDCORE p, const char* pszText) {
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(p), MPFROM2SHORT(TRUE, CRA_SELECTED));
    PmContainerCatchUp(cnr);
    auto key = [cnr](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(PmContainerDetails(cnr), &press);
    };
    for (int c = 0; c < 7; ++c)
        key(Qt::Key_Left);
    key(Qt::Key_F2);
    auto* editor = PmContainerPane(cnr, 0)->findChild<QLineEdit*>();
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

    w = Open(list);
    docState.fModified = FALSE;
    TypeIntoFirstCell(w.cnr, Records(w.cnr)[0], "lost?");
    PmScriptExpectMessageBox(MBID_CANCEL, "This tavelin has been modified. Save changes ?");
    MainCommand(IDM_NEW);
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(WinIsWindow(hab, w.frame)) << "Cancel keeps the document and its window";
    EXPECT_EQ(std::string(reinterpret_cast<Lst2Record*>(Records(w.cnr)[0])->pszColumn1), "lost?");
}

// Cancel at a window's close question keeps the window open with its edits.
TEST_F(EntryFramework, CancelAtTheCloseQuestionKeepsTheWindowAndItsEdits) {
    NodeRecord* list = AddNode(IDM_ADD_LIST, {Lst2Entry("a", "b")}, "T", "U");
    ListWindow w = Open(list);
    Cmd(w, IDM_LST2_ADD);
    PmScriptExpectMessageBox(MBID_CANCEL, "This entry has been modified. Save changes ?");
    WinSendMsg(w.client, WM_CLOSE, MPVOID, MPVOID);
    PmProcessPending();
    EXPECT_SCRIPT_DONE();
    ASSERT_TRUE(WinIsWindow(hab, w.frame));
    EXPECT_EQ(PmScriptShown().back().style, ULONG(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(Records(w.cnr).size(), 2u);
    EXPECT_EQ(list->pNodeData->hwndFrame, w.frame);
    EXPECT_TRUE(list->pNodeData->fModified);
    Close(w, MBID_NO);
    EXPECT_EQ(list->pNodeData->cEntries, 1u) << "No drops the edits";
}

} // namespace
