// The entry list framework with the list's layout: a list whose column titles are data at the
// head of its blob. Its window here is a small table on the framework, as its own will be.
#include "tests/lists/entry_fixture.h"

#include <cstddef>

namespace {

constexpr ULONG kText = CFA_STRING | CFA_TOP | CFA_SEPARATOR | CFA_HORZSEPARATOR;

const EntryColumn kListColumns[] = {
    {LST2_DEFAULT_TITLE1, kText, 0, offsetof(Lst2Record, pszColumn1)},
    {LST2_DEFAULT_TITLE2, kText, 0, offsetof(Lst2Record, pszColumn2)},
    {"Date", CFA_DATE | CFA_TOP | CFA_HORZSEPARATOR, CFA_FITITLEREADONLY,
     offsetof(Lst2Record, date)},
};
const EntryListKind kListKind = {
    NK_LIST, kListColumns, 3,   2,       0,   [](LONG cx) { return cx / 2; },
    TRUE,    810,          802, 805,     811, 812,
    813,     814,          815, nullptr, 0};

MRESULT TestLst2WndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return EntryListWndProc(kListKind, hwnd, msg, mp1, mp2);
}
class EntryFramework : public EntryListTest {
  protected:
    void SetUp() override {
        EntryListTest::SetUp();
        WinRegisterClass(hab, "VOVudLst2", TestLst2WndProc, 0, CB_ENTRYLISTWORDS);
    }
    static Lst2Record* Row(PRECORDCORE p) { return reinterpret_cast<Lst2Record*>(p); }
};

EntryFields Lst2Entry(std::string_view c1, std::string_view c2, DateStamp d = {9, 9, 1999}) {
    EntryFields e;
    e.text[LST2_COLUMN1] = c1;
    e.text[LST2_COLUMN2] = c2;
    e.date[LST2_DATE] = d;
    return e;
}

TEST_F(EntryFramework, ANewListHasTheDefaultTitlesAndStoresThemAlone) {
    NodeRecord* list = AddNode(IDM_ADD_LIST);
    ListWindow w = Open(list);
    ASSERT_TRUE(w.cnr);
    EXPECT_EQ(Titles(w.cnr), (std::vector<std::string>{LST2_DEFAULT_TITLE1, LST2_DEFAULT_TITLE2}))
        << "the Date column is prepared but not shown";
    CNRINFO info = {};
    WinSendMsg(w.cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
    SWP swp = {};
    WinQueryWindowPos(w.client, &swp);
    EXPECT_EQ(info.xVertSplitbar, swp.cx / 2);
    EXPECT_EQ(info.pFieldInfoLast, Column(w.cnr, 0));
    Cmd(w, 802);
    EXPECT_EQ(list->pNodeData->cbContent, 54u);
    EXPECT_EQ(Blob(list), std::string(LST2_DEFAULT_TITLE1 "\0" LST2_DEFAULT_TITLE2 "\0", 54));
    EXPECT_EQ(list->pNodeData->cEntries, 0u);
}

TEST_F(EntryFramework, AListTitleEditIsKeptStoredAndDroppedWithTheWindowOnNo) {
    NodeRecord* list = AddNode(IDM_ADD_LIST, {Lst2Entry("a", "b")}, "Books", "Author");
    ListWindow w = Open(list);
    EXPECT_EQ(Titles(w.cnr), (std::vector<std::string>{"Books", "Author"}));
    ASSERT_TRUE(EditText(w, nullptr, 1, "Written by"));
    EXPECT_TRUE(list->pNodeData->fModified) << "a title edit alone asks at closing";
    EXPECT_TRUE(SameDate(Row(Records(w.cnr)[0])->date, {9, 9, 1999})) << "entries keep their dates";
    EXPECT_FALSE(EditText(w, nullptr, 2, "Changed")) << "a column that is not shown";
    Close(w, MBID_NO);
    w = Open(list);
    EXPECT_EQ(Titles(w.cnr)[1], "Author");

    ASSERT_TRUE(EditText(w, nullptr, 1, "Written by"));
    ASSERT_TRUE(EditText(w, Records(w.cnr)[0], 0, "A tale"));
    EXPECT_TRUE(SameDate(Row(Records(w.cnr)[0])->date, Today()));
    Close(w, MBID_YES);
    EXPECT_EQ(Blob(list).substr(0, 17), std::string("Books\0Written by\0", 17));
    w = Open(list);
    EXPECT_EQ(Titles(w.cnr), (std::vector<std::string>{"Books", "Written by"}));
    EXPECT_STREQ(Row(Records(w.cnr)[0])->pszColumn1, "A tale");
}

TEST_F(EntryFramework, ListTitlesThatAreDamagedGiveTheDefaultTitles) {
    NodeRecord* list = AddNode(IDM_ADD_LIST);
    SetBlob(list, std::string("Only one title\0no end", 21), 0);
    PmScriptExpectMessageBox(MBID_OK, "Only its first 0 entries could be read.");
    ListWindow w = Open(list);
    EXPECT_EQ(Titles(w.cnr)[0], LST2_DEFAULT_TITLE1);
    EXPECT_EQ(Blob(list), std::string("Only one title\0no end", 21));
}

TEST_F(EntryFramework, AListEntryCarriesItsTextsAndDateButNoTitlesThroughTheClipboard) {
    NodeRecord* from = AddNode(IDM_ADD_LIST, {Lst2Entry("x", "y", {1, 2, 1990})}, "T1", "T2");
    NodeRecord* to = AddNode(IDM_ADD_LIST, {}, "U1", "U2");
    ListWindow a = Open(from);
    SelectEntry(a.cnr, Records(a.cnr)[0]);
    Cmd(a, 812);
    EXPECT_EQ(ReadBlock(appState.cfLst2), std::string("x\0y\0\x01\x02\xc6\x07", 8));
    ListWindow b = Open(to);
    Cmd(b, 813);
    Cmd(b, 802);
    EXPECT_EQ(Blob(to), std::string("U1\0U2\0x\0y\0\x01\x02\xc6\x07", 14));
    EXPECT_EQ(to->pNodeData->cEntries, 1u);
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

} // namespace
