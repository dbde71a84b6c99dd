// The entry list framework where the list window shows what the kinds share: a list's titles
// read from the head of its blob, and PackEntries over the container. Each kind's own
// behaviour is tested with its window (test_addrwnd, test_todownd, test_lst2wnd).
#include "tests/lists/entry_fixture.h"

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

} // namespace
