// The two-column list window in the running program: its titles at the head of the blob,
// title and cell edits, the two sorts and entries moved between lists.
#include "lists/lst2wnd.h"
#include "platform/container.h"
#include "tests/lists/entry_fixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The date defaults to 1 February 2003 (day, month, year), which the blob holds as the bytes 01 02
// D3 07. Being a fixed past date, it cannot be mistaken for the one an edit stamps.
EntryFields Row(std::string_view column1, std::string_view column2, DateStamp date = {1, 2, 2003}) {
    EntryFields e;
    e.text[LST2_COLUMN1] = column1;
    e.text[LST2_COLUMN2] = column2;
    e.date[LST2_DATE] = date;
    return e;
}

class Lst2Window : public EntryListTest {
  protected:
    // Entries and titles go into the node before a window opens, so what a test then sees was read
    // from the node's blob.
    NodeRecord* List(const std::vector<EntryFields>& entries = {}, const char* title1 = nullptr,
                     const char* title2 = nullptr) {
        return AddNode(IDM_ADD_LIST, entries, title1, title2);
    }
    // The cast holds only while the RECORDCORE is the first member of Lst2Record, so that both
    // share one address.
    static Lst2Record* Lst2(PRECORDCORE p) { return reinterpret_cast<Lst2Record*>(p); }
    // The texts are copied in container order, so a result stays valid after the records are
    // edited, sorted or freed.
    static std::vector<std::string> Column1(HWND cnr) {
        std::vector<std::string> out;
        for (PRECORDCORE p : Records(cnr))
            out.push_back(Lst2(p)->pszColumn1);
        return out;
    }
    // The structure starts zeroed, so a query that fills nothing reads as a split bar at 0.
    static LONG SplitBar(HWND cnr) {
        CNRINFO info = {};
        WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
        return info.xVertSplitbar;
    }
};

TEST_F(Lst2Window, ANewListHasTheDefaultTitlesAndStoresThemAlone) {
    NodeRecord* list = List();
    ListWindow w = Open(list);
    ASSERT_TRUE(w.cnr);
    EXPECT_EQ(Titles(w.cnr), (std::vector<std::string>{LST2_DEFAULT_TITLE1, LST2_DEFAULT_TITLE2}))
        << "two text columns shown; the Date column is not";
    EXPECT_EQ(Titles(w.cnr)[0], "Your 1st\ncolumn title\nhere");
    // Title flags of 0 leave out CFA_FITITLEREADONLY, and the column flags leave out
    // CFA_FIREADONLY: both titles and cells must stay open to direct editing, which the tests
    // below rely on.
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(Column(w.cnr, c)->flTitle, 0u) << "editable title " << c;
        EXPECT_EQ(Column(w.cnr, c)->flData,
                  ULONG(CFA_STRING | CFA_TOP | CFA_SEPARATOR | CFA_HORZSEPARATOR));
    }
    CNRINFO info = {};
    WinSendMsg(w.cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
    EXPECT_EQ(info.pFieldInfoLast, Column(w.cnr, 0)) << "column 1 alone in the left pane";
    SWP swp = {};
    WinQueryWindowPos(w.client, &swp);
    // A new list has no split bar position of its own yet, so it gets half the client width,
    // rounded down as integer division does.
    EXPECT_EQ(SplitBar(w.cnr), swp.cx / 2);
    EXPECT_TRUE(Records(w.cnr).empty());

    Cmd(w, IDM_LST2_SAVE);
    // The length is given because the string holds zero bytes and would otherwise end at the
    // first. Title 1 is 8 + 1 + 12 + 1 + 4 = 26 characters, 27 bytes with its terminator; title 2
    // takes the other 27 of the 54.
    EXPECT_EQ(Blob(list), std::string(LST2_DEFAULT_TITLE1 "\0" LST2_DEFAULT_TITLE2 "\0", 54));
    EXPECT_EQ(list->pNodeData->cbContent, 54u);
    EXPECT_EQ(list->pNodeData->cEntries, 0u);
    EXPECT_FALSE(list->pNodeData->fModified);
}

// The recovery copy asks the window what it shows: the entries and titles as a store would
// pack them, while the node, its flags and the window stay as they were.
TEST_F(Lst2Window, AskedWhatItShowsTheWindowGivesItsUnstoredEntriesAndStoresNothing) {
    NodeRecord* list = List({Row("a", "b")}, "Books", "Author");
    ListWindow w = Open(list);
    // With no copy structure in mp1 the message only answers whether anything is unstored.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(w.frame, WMU_QUERYCONTENT, MPVOID, MPVOID)))
        << "nothing unstored yet";
    // Taken before the edits, this is what the node must still hold after the window has been
    // asked.
    const std::string stored = Blob(list);
    // A null record means the column's title is edited, here the second one.
    ASSERT_TRUE(EditText(w, nullptr, 1, "Written by"));
    Cmd(w, IDM_LST2_ADD);
    NodeContentCopy copy;
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(w.frame, WMU_QUERYCONTENT, MPFROMP(&copy), MPVOID)));
    // The length comes from cbContent, since the packed texts contain zero bytes. The buffer
    // belongs to the caller, who copies it here and then releases it with free.
    const std::string shown(reinterpret_cast<const char*>(copy.pContent), copy.cbContent);
    std::free(copy.pContent);
    EXPECT_EQ(copy.cEntries, 2u);
    EXPECT_EQ(Blob(list), stored) << "the node keeps what was stored";
    // The flag was raised by the title edit and the added entry; handing out a copy must not clear
    // it, or closing would no longer ask.
    EXPECT_TRUE(list->pNodeData->fModified);
    Cmd(w, IDM_LST2_SAVE);
    // Nothing changed between the query and this store, so equal bytes show that both pack titles
    // and entries alike.
    EXPECT_EQ(Blob(list), shown) << "the copy is what a store packs";
    EXPECT_EQ(list->pNodeData->cEntries, 2u);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(w.frame, WMU_QUERYCONTENT, MPVOID, MPVOID)));
}

// A text still being typed into a cell is what the window shows: the recovery copy takes it,
// and the edit stays open with the entry and the node as they were.
TEST_F(Lst2Window, AskedWhatItShowsTheWindowGivesATextStillBeingTyped) {
    NodeRecord* list = List({Row("milk", "2 l")}, "Buy", "How much");
    ListWindow w = Open(list);
    const std::string stored = Blob(list);
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    PmContainerCatchUp(w.cnr);
    // F2 goes to the details view itself and opens the editor on the selected entry, in the left
    // pane that holds column 1.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(PmContainerDetails(w.cnr), &f2);
    PmProcessPending();
    auto* editor = PmContainerPane(w.cnr, 0)->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(w.frame, WMU_QUERYCONTENT, MPVOID, MPVOID)))
        << "an editor opened and not typed into holds nothing new";
    // Setting the text commits nothing: the editor now differs from its record, which still says
    // "milk".
    editor->setText("oat milk");

    NodeContentCopy copy;
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(w.frame, WMU_QUERYCONTENT, MPFROMP(&copy), MPVOID)));
    const std::string shown(reinterpret_cast<const char*>(copy.pContent), copy.cbContent);
    std::free(copy.pContent);
    EXPECT_NE(shown.find("oat milk"), std::string::npos) << "the typed text is in the copy";
    EXPECT_EQ(Blob(list), stored);
    // The query answered yes although this flag is clear, so the answer has to take in the open
    // editor and cannot rest on the flag alone.
    EXPECT_FALSE(list->pNodeData->fModified);
    // Comparing with the first pointer shows that the edit was not closed and opened again to get
    // at its text.
    ASSERT_EQ(PmContainerPane(w.cnr, 0)->findChild<QLineEdit*>(), editor) << "still editing";
    EXPECT_EQ(editor->text(), "oat milk");
    EXPECT_EQ(Column1(w.cnr), (std::vector<std::string>{"milk"})) << "the entry keeps its text";

    // Return ends the edit, and only now does the typed text reach the record.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    PmProcessPending();
    EXPECT_EQ(Column1(w.cnr), (std::vector<std::string>{"oat milk"}));
}

TEST_F(Lst2Window, ARenamedTitleIsStoredOrDroppedWithTheAnswer) {
    NodeRecord* list = List({Row("milk", "2 l", {4, 4, 2004})}, "Buy", "How much");
    ListWindow w = Open(list);
    EXPECT_EQ(Titles(w.cnr), (std::vector<std::string>{"Buy", "How much"}));

    // Renamed and dropped with No: the old title at the next open.
    ASSERT_TRUE(EditText(w, nullptr, 1, "Amount"));
    // The container shows the new title at once, while the blob still has the old one until a
    // store.
    EXPECT_EQ(Titles(w.cnr)[1], "Amount");
    EXPECT_TRUE(list->pNodeData->fModified) << "a title alone makes the prompt appear";
    EXPECT_TRUE(SameDate(Lst2(Records(w.cnr)[0])->date, {4, 4, 2004}))
        << "a title edit dates no entry";
    Close(w, MBID_NO);
    // Opening again reads the titles from the blob, so an edit dropped with No leaves no trace.
    w = Open(list);
    EXPECT_EQ(Titles(w.cnr), (std::vector<std::string>{"Buy", "How much"}));

    // Renamed and stored: it stays, with the entries behind it.
    ASSERT_TRUE(EditText(w, nullptr, 1, "Amount\nin shop"));
    Close(w, MBID_YES);
    // The 32 bytes are 4 + 15 for the titles, 5 + 4 for the texts and 4 for the date, whose year
    // 2004 is 07D4 with the low byte first. The literal is broken before "2 l" because a digit
    // right after \0 would be read as part of the octal escape.
    EXPECT_EQ(Blob(list), std::string("Buy\0Amount\nin shop\0milk\0"
                                      "2 l\0\4\4\xd4\x07",
                                      32));
    w = Open(list);
    EXPECT_EQ(Titles(w.cnr), (std::vector<std::string>{"Buy", "Amount\nin shop"}));
    EXPECT_EQ(Column1(w.cnr), (std::vector<std::string>{"milk"}));
    // A stored list keeps its split bar: the kept one, not half the width.
    Close(w, 0);
    // The position is put on the node while no window is open, so the 77 read back can only come
    // from there.
    list->pNodeData->lSplitBar = 77;
    w = Open(list);
    EXPECT_EQ(SplitBar(w.cnr), 77);
}

TEST_F(Lst2Window, EditingATextDatesTheEntryToday) {
    NodeRecord* list = List({Row("a", "b", {4, 4, 2004})});
    ListWindow w = Open(list);
    PRECORDCORE p = Records(w.cnr)[0];
    ASSERT_TRUE(EditText(w, p, 0, "apples"));
    EXPECT_STREQ(Lst2(p)->pszColumn1, "apples");
    EXPECT_TRUE(SameDate(Lst2(p)->date, Today()));
    // The date is set back by hand; otherwise today's date from the first edit would hide a second
    // edit that dates nothing.
    Lst2(p)->date = {4, 4, 2004};
    ASSERT_TRUE(EditText(w, p, 1, "pears"));
    EXPECT_STREQ(Lst2(p)->pszColumn2, "pears");
    EXPECT_TRUE(SameDate(Lst2(p)->date, Today()));
}

TEST_F(Lst2Window, SortsByEitherColumnByteByByteWithCase) {
    // The literal is broken after \x81 because the b and e of "ber" are hex digits and would join
    // the escape.
    NodeRecord* list = List({Row("b", "same"), Row("a", "Zulu"), Row("B", "alpha"),
                             Row("\x81"
                                 "ber",
                                 "same"),
                             Row("", "zulu")});
    ListWindow w = Open(list);
    // The order follows unsigned byte values: empty, B (42), a (61), b (62), then 81. Signed
    // characters would put 81 before the letters.
    Cmd(w, IDM_LST2_SORT1);
    EXPECT_EQ(Column1(w.cnr), (std::vector<std::string>{"", "B", "a", "b",
                                                        "\x81"
                                                        "ber"}))
        << "empty first, capitals before small letters, bytes above 127 last";
    EXPECT_TRUE(list->pNodeData->fModified);

    Cmd(w, IDM_LST2_SORT2);
    // Column 2 sorts as Zulu, alpha, same, same, zulu. Places 2 and 3 are not checked, because
    // equal rows have no promised order.
    const std::vector<std::string> got = Column1(w.cnr);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "a"); // Zulu
    EXPECT_EQ(got[1], "B"); // alpha
    EXPECT_EQ(got[4], "");  // zulu
    // The two "same" rows compare equal, whatever their first column says.
    Lst2Record r1{}, r2{};
    // The texts are writable arrays since the record fields point to non-const characters; they
    // belong to the test and outlive the calls.
    char same[] = "same", one[] = "a", other[] = "z";
    r1.pszColumn1 = one;
    r2.pszColumn1 = other;
    r1.pszColumn2 = r2.pszColumn2 = same;
    // The comparison learns the column from the sort command's id, passed by address, so the same
    // two records can be compared again under another id.
    USHORT id = IDM_LST2_SORT2;
    EXPECT_EQ(CompareLst2Columns(&r1.recc, &r2.recc, &id), 0);
    id = IDM_LST2_SORT1;
    EXPECT_EQ(CompareLst2Columns(&r1.recc, &r2.recc, &id), -1);
    EXPECT_EQ(CompareLst2Columns(&r2.recc, &r1.recc, &id), 1);
}

TEST_F(Lst2Window, AnEntryPastedIntoAnotherListCarriesItsTextsAndDateButNoTitles) {
    NodeRecord* from = List({Row("tent", "2 kg", {6, 7, 2008})}, "Gear", "Weight");
    NodeRecord* to = List({Row("map", "")}, "Other", "Titles");
    ListWindow a = Open(from);
    SelectEntry(a.cnr, Records(a.cnr)[0]);
    Cmd(a, IDM_LST2_COPY);
    // The block is 5 + 5 + 4 = 14 bytes, laid out like an entry in the blob, with the year 2008 as
    // D8 07.
    EXPECT_EQ(ReadBlock(appState.cfLst2), std::string("tent\0"
                                                      "2 kg\0\6\7\xd8\x07",
                                                      14))
        << "one entry, no titles";
    ListWindow b = Open(to);
    Cmd(b, IDM_LST2_PASTE);
    ASSERT_EQ(Column1(b.cnr), (std::vector<std::string>{"map", "tent"}));
    Lst2Record* pasted = Lst2(Records(b.cnr)[1]);
    EXPECT_STREQ(pasted->pszColumn2, "2 kg");
    EXPECT_TRUE(SameDate(pasted->date, {6, 7, 2008}));
    EXPECT_EQ(Titles(b.cnr), (std::vector<std::string>{"Other", "Titles"}));
    Cmd(b, IDM_LST2_SAVE);
    // Titles take 6 + 7 bytes, the "map" entry 4 + 1 + 4 with its empty second text as a lone zero
    // byte, and the pasted entry 14, together 36.
    EXPECT_EQ(Blob(to), std::string("Other\0Titles\0map\0\0\1\2\xd3\x07"
                                    "tent\0"
                                    "2 kg\0\6\7\xd8\x07",
                                    36));
    EXPECT_EQ(to->pNodeData->cEntries, 2u);
}

} // namespace
