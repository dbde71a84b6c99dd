// Entry list windows and the search of the whole document: their unstored entries are searched
// as they stand in the window without storing them, and a match shown selects its entry.
#include "document/docsearch.h"
#include "tests/lists/entry_fixture.h"

namespace {

class EntryFind : public EntryListTest {
  protected:
    static EntryFields Person(std::string_view name, std::string_view notes) {
        EntryFields e;
        e.text[ADDR_NAME] = name;
        e.text[ADDR_NOTES] = notes;
        e.date[ADDR_DATE] = {1, 2, 2003};
        return e;
    }
    static std::vector<DocMatch> Find(const std::string& text) {
        DocSearchOptions o;
        o.text = text;
        DocSearch search(o);
        std::vector<DocMatch> m;
        search.RunToEnd(&m);
        return m;
    }
};

TEST_F(EntryFind, UnstoredEntriesAreSearchedAsTheWindowHoldsThem) {
    NodeRecord* book =
        AddNode(IDM_ADD_ADDRBOOK, {Person("Adams", "stored note"), Person("Baker", "")});
    const std::string stored = Blob(book);
    ListWindow w = Open(book);
    ASSERT_TRUE(EditText(w, Records(w.cnr)[1], 5, "typed\nnote")); // Baker's Notes
    Cmd(w, 614);                                                   // Add: a third entry
    docState.fModified = FALSE;

    const std::vector<DocMatch> m = Find("NOTE");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].iEntry, 0u);
    EXPECT_EQ(m[0].line, "stored note");
    EXPECT_EQ(m[1].iEntry, 1u);
    EXPECT_EQ(m[1].iText, static_cast<ULONG>(ADDR_NOTES));
    EXPECT_EQ(m[1].ulLine, 2u);
    EXPECT_EQ(Find("typed").size(), 1u);
    // Nothing was stored, and the window still says it has changes.
    EXPECT_EQ(Blob(book), stored);
    EXPECT_EQ(book->pNodeData->cEntries, 2u);
    EXPECT_TRUE(book->pNodeData->fModified);
    EXPECT_FALSE(docState.fModified);
    EXPECT_EQ(Records(w.cnr).size(), 3u);
    Close(w, MBID_NO);
    EXPECT_TRUE(Find("typed").empty()) << "once closed, the stored entries are searched";
}

TEST_F(EntryFind, AShownMatchSelectsItsEntry) {
    NodeRecord* book =
        AddNode(IDM_ADD_ADDRBOOK, {Person("Adams", ""), Person("Baker", ""), Person("Cole", "")});
    ListWindow w = Open(book);
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    WinSendMsg(w.frame, WMU_SHOWMATCH, MPFROMLONG(2), MPFROM2SHORT(DSF_ENTRY, ADDR_NAME));
    EXPECT_EQ(Selected(w.cnr), Records(w.cnr)[2]);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), w.cnr);
    // An entry that is no longer there, or a match in the name, changes nothing.
    WinSendMsg(w.frame, WMU_SHOWMATCH, MPFROMLONG(3), MPFROM2SHORT(DSF_ENTRY, ADDR_NAME));
    WinSendMsg(w.frame, WMU_SHOWMATCH, MPFROMLONG(0), MPFROM2SHORT(DSF_NAME, 0));
    EXPECT_EQ(Selected(w.cnr), Records(w.cnr)[2]);
}

} // namespace
