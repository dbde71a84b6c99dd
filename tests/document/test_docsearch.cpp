// Finding a text in the whole document: names, page texts and the entries of the three list
// kinds in document order, the case rules of the code page, lines, slices, a search stopped or
// overtaken by a change of the tree, and an open window's unstored content.
#include "document/content.h"
#include "document/docsearch.h"
#include "document/entries.h"
#include "tests/common/doc_fixture.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Encodes entries with EncodeBlob and hands the bytes back as a std::string, the form Add takes as
// content and one a test can cut short. The two titles go into the encoding beside the entries and
// stay empty unless given.
std::string Blob(ULONG ulKind, const std::vector<EntryFields>& entries, std::string_view t1 = {},
                 std::string_view t2 = {}) {
    const std::vector<BYTE> b = EncodeBlob(ulKind, entries, t1, t2);
    return std::string(b.begin(), b.end());
}

// A value other than the three tested comes out as "entry", so a further kind of field needs a
// branch here or its results will read as entries in the dumps.
const char* FieldName(ULONG ulField) {
    return ulField == DSF_NAME      ? "name"
           : ulField == DSF_TEXT    ? "text"
           : ulField == DSF_DAMAGED ? "damaged"
                                    : "entry";
}

// Every match on a line of its own: path, where, line number, and the line with the match in
// brackets.
std::string Dump(const std::vector<DocMatch>& matches) {
    // The brackets are cut from the line by offInLine and cbMatch, so a wrong offset or length
    // shows up in the compared text. A match of length zero prints as "[]" in front of the line.
    // The entry and text numbers are printed only for DSF_ENTRY.
    std::ostringstream os;
    for (const DocMatch& m : matches) {
        os << m.path << " | " << FieldName(m.ulField);
        if (m.ulField == DSF_ENTRY) os << ' ' << m.iEntry << '.' << m.iText;
        os << " | " << m.ulLine << " | " << m.line.substr(0, m.offInLine) << '['
           << m.line.substr(m.offInLine, m.cbMatch) << ']' << m.line.substr(m.offInLine + m.cbMatch)
           << '\n';
    }
    return os.str();
}

// Shared helpers for the tests: Find runs a fresh search to its end, FindDump turns its matches
// into text to compare, and AddEntries and BuildKitchen fill the tree that the search then reads.
class DocSearchTest : public DocTest {
  protected:
    // Uses EXPECT_EQ because the ASSERT macros return without a value and so cannot stand in a
    // function that returns the matches. Each call makes its own DocSearch, so no position carries
    // over between calls.
    std::vector<DocMatch> Find(const std::string& text, bool fCase = false, bool fNames = false) {
        DocSearchOptions o;
        o.text = text;
        o.fCaseSensitive = fCase;
        o.fNamesOnly = fNames;
        DocSearch search(o);
        std::vector<DocMatch> matches;
        EXPECT_EQ(search.RunToEnd(&matches), DocSearchState::Done);
        return matches;
    }
    std::string FindDump(const std::string& text, bool fCase = false, bool fNames = false) {
        return Dump(Find(text, fCase, fNames));
    }
    NodeRecord* AddEntries(NodeRecord* pParent, ULONG ulKind, const char* pszName,
                           const std::vector<EntryFields>& entries) {
        // Only a NK_LIST gets the title "Flour title". It holds the word the tests look for, so a
        // search that took column titles for entries would give extra results.
        NodeRecord* p =
            Add(pParent, ulKind, pszName,
                Blob(ulKind, entries, ulKind == NK_LIST ? "Flour title" : "", "Column 2"));
        // The entry count is kept on the node, apart from the encoded bytes, and has to agree with
        // them; the test of a damaged blob sets it wrong on purpose.
        p->pNodeData->cEntries = static_cast<ULONG>(entries.size());
        return p;
    }

    // Notes { Recipes { Bread, Flour notes }, Contacts, Tasks, Shopping } with "flour" in each
    // kind of place, in many cases.
    void BuildKitchen() {
        NodeRecord* pRoot = NewDocument();
        SetNodeName(pRoot, "Notes");
        NodeRecord* pRecipes = Add(pRoot, NK_BOOK, "Recipes", "Start with FLOUR.");
        Add(pRecipes, NK_PAGE, "Bread", "Bread\n500 g flour, more flour\nwater\n\tflour again");
        Add(pRecipes, NK_PAGE, "Flour notes");
        EntryFields mill, baker;
        mill.text[ADDR_NAME] = "Flour Mill";
        mill.text[ADDR_NOTES] = "call\nask for flour";
        baker.text[ADDR_NAME] = "Baker";
        // Baker goes first so that the matches lie in entry 1, which shows that entry numbers
        // start at 0 and advance past an entry without a match.
        AddEntries(pRoot, NK_ADDRBOOK, "Contacts", {baker, mill});
        EntryFields task;
        task.text[TODO_TASK] = "buy flour";
        AddEntries(pRoot, NK_TODOLIST, "Tasks", {task});
        EntryFields row;
        row.text[LST2_COLUMN1] = "sugar";
        row.text[LST2_COLUMN2] = "Flour 1 kg";
        AddEntries(pRoot, NK_LIST, "Shopping", {row});
    }
};

TEST_F(DocSearchTest, FindsNamesTextsAndEveryEntryKindInDocumentOrder) {
    BuildKitchen();
    EXPECT_EQ(FindDump("flour"), "Recipes | text | 1 | Start with [FLOUR].\n"
                                 "Recipes / Bread | text | 2 | 500 g [flour], more flour\n"
                                 "Recipes / Bread | text | 4 | \t[flour] again\n"
                                 "Recipes / Flour notes | name | 1 | [Flour] notes\n"
                                 "Contacts | entry 1.0 | 1 | [Flour] Mill\n"
                                 "Contacts | entry 1.5 | 2 | ask for [flour]\n"
                                 "Tasks | entry 0.0 | 1 | buy [flour]\n"
                                 "Shopping | entry 0.1 | 1 | [Flour] 1 kg\n");
    // A list's column titles are not entries.
    EXPECT_EQ(FindDump("title"), "");
    // The root's own name and text are found too, and its path is its name.
    SetNodeName(docState.pRoot, "Flour book");
    EXPECT_EQ(FindDump("flour book"), "Flour book | name | 1 | [Flour book]\n");
}

TEST_F(DocSearchTest, MatchesHoldWhereTheyStand) {
    BuildKitchen();
    const std::vector<DocMatch> matches = Find("flour");
    // An ASSERT, since the lines below index up to matches[5].
    ASSERT_EQ(matches.size(), 8u);
    const DocMatch& bread = matches[1];
    EXPECT_EQ(bread.ulKind, NK_PAGE);
    EXPECT_EQ(bread.offMatch, 12u); // "Bread\n500 g " before it
    EXPECT_EQ(bread.cbMatch, 5u);
    std::string text;
    ASSERT_TRUE(QueryFieldText(bread.pNode, DSF_TEXT, 0, 0, &text));
    EXPECT_EQ(text.substr(bread.offMatch, bread.cbMatch), "flour");
    // The entry and text numbers of a match are enough to fetch the same text again through
    // QueryFieldText, and offMatch counts from the start of that text, not of its line: "call\n"
    // is 5 bytes and "ask for " 8, which makes 13.
    const DocMatch& notes = matches[5];
    EXPECT_EQ(notes.ulKind, NK_ADDRBOOK);
    ASSERT_TRUE(QueryFieldText(notes.pNode, DSF_ENTRY, notes.iEntry, notes.iText, &text));
    EXPECT_EQ(text, "call\nask for flour");
    EXPECT_EQ(notes.offMatch, 13u);
    EXPECT_FALSE(QueryFieldText(notes.pNode, DSF_ENTRY, 2, 0, &text)); // no third entry
    EXPECT_FALSE(QueryFieldText(notes.pNode, DSF_TEXT, 0, 0, &text));  // a list has no page text
}

TEST_F(DocSearchTest, APathNamesAtMostTheLowest32Levels) {
    NodeRecord* p = NewDocument();
    for (int level = 1; level <= 40; level++) {
        p = Add(p, NK_SECTION, ("s" + std::to_string(level)).c_str());
        // The root does not count as a level of the path, so the node at level 32 still shows s1.
        // One level deeper s1 gives way to "...", and at level 40 the 32 names left are s9 to s40.
        if (level == 32) {
            EXPECT_EQ(NodePath(p).substr(0, 8), "s1 / s2 ") << "32 levels, all named";
        }
        if (level == 33) {
            EXPECT_EQ(NodePath(p).substr(0, 12), "... / s2 / s") << "33 levels";
        }
    }
    SetNodeContent(p->pNodeData, "deep", 4);
    const std::vector<DocMatch> m = Find("deep");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].path.substr(0, 11), "... / s9 / ");
    EXPECT_EQ(m[0].path.substr(m[0].path.size() - 9), "s39 / s40");
}

TEST_F(DocSearchTest, CaseFollowsTheCodePage) {
    NodeRecord* pRoot = NewDocument();
    // Code page 437: e acute 0x82, E acute 0x90; a umlaut 0x84, A umlaut 0x8E; sharp s 0xE1.
    Add(pRoot, NK_PAGE, "p",
        "Caf\x90 \x8E"
        "rger Stra\xE1"
        "e ABC");
    // Without regard to case, 0x82 finds 0x90 and 0x84 finds 0x8E; with it, only the same byte
    // matches. Sharp s matches itself and is not widened to "ss". The literals are split after
    // \xE1 because a following "e" is a hex digit and would be read as part of the escape.
    const struct {
        const char* text;
        bool fCase;
        size_t cMatches;
    } cases[] = {
        {"caf\x82", false, 1},
        {"caf\x82", true, 0},
        {"Caf\x90", true, 1},
        {"\x84rger", false, 1},
        {"\x84rger", true, 0},
        {"stra\xE1"
         "e",
         false, 1},
        {"STRA\xE1"
         "E",
         false, 1},
        {"strasse", false, 0},
        {"abc", false, 1},
        {"abc", true, 0},
        {"ABC", true, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.text, c.fCase).size(), c.cMatches) << c.text << " case " << c.fCase;
}

TEST_F(DocSearchTest, AMatchNeverSpansALineBreakOrTwoTexts) {
    NodeRecord* pRoot = NewDocument();
    SetNodeName(pRoot, "root");
    Add(pRoot, NK_PAGE, "nameab", "cdfoo\nbar\n");
    EntryFields e;
    e.text[ADDR_NAME] = "xy";
    e.text[ADDR_AREACODE] = "zw";
    AddEntries(pRoot, NK_ADDRBOOK, "book", {e, e});
    // Each text would match only if two things were joined: "abcd" the page's name and its text,
    // "yzw" two fields of one entry, "wxy" the end of one entry and the start of the next. A line
    // break in the text sought matches nothing, not even a break that stands in the page.
    for (const char* text : {"foo bar", "foo\nbar", "o\nb", "abcd", "yzw", "wxy", "\n"})
        EXPECT_EQ(FindDump(text), "") << text;
    // Shows that the page is searched at all; without it the empty results above would prove
    // little.
    EXPECT_EQ(FindDump("foo"), "nameab | text | 1 | cd[foo]\n");
}

TEST_F(DocSearchTest, OneResultALineWithLongLinesCutAroundTheMatch) {
    NodeRecord* pRoot = NewDocument();
    std::string text = "a x a x a\n" + std::string(1000, '-') + "x" + std::string(1000, '=');
    Add(pRoot, NK_PAGE, "p", text);
    DocSearchOptions o;
    o.text = "x";
    o.fCaseSensitive = true;
    // The limit counts bytes of the line itself, and the dots come on top: 30 before the match, 1
    // for the match and 59 after it make 90.
    o.cbMaxLine = 90;
    DocSearch search(o);
    std::vector<DocMatch> m;
    search.RunToEnd(&m);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].line, "a x a x a");
    // Of the two matches on the line the first one is reported.
    EXPECT_EQ(m[0].offInLine, 2u);
    EXPECT_EQ(m[1].ulLine, 2u);
    // The offset refers to the whole text, not to the shortened line: 9 bytes, the line break and
    // 1000 dashes make 1010.
    EXPECT_EQ(m[1].offMatch, 1010u);
    EXPECT_EQ(m[1].line, "..." + std::string(30, '-') + "x" + std::string(59, '=') + "...");
    // offInLine, on the other hand, counts in the shortened line, the leading dots included.
    EXPECT_EQ(m[1].line.substr(m[1].offInLine, 1), "x");
}

TEST_F(DocSearchTest, NamesOnlyLeavesContentsAlone) {
    BuildKitchen();
    EXPECT_EQ(FindDump("flour", false, true), "Recipes / Flour notes | name | 1 | [Flour] notes\n");
    // The page's text starts with "Bread" as well, yet only the name is reported.
    EXPECT_EQ(FindDump("bread", false, true), "Recipes / Bread | name | 1 | [Bread]\n");
}

TEST_F(DocSearchTest, NothingToFindFindsNothing) {
    BuildKitchen();
    EXPECT_EQ(FindDump(""), "");
    EXPECT_EQ(FindDump("quetzal"), "");
    CloseDocument();
    // With no document the search still ends as Done, which Find checks, and not with an error
    // state.
    EXPECT_EQ(FindDump("flour"), ""); // no document
}

TEST_F(DocSearchTest, ADamagedBlobIsSearchedUpToTheDamage) {
    NodeRecord* pRoot = NewDocument();
    EntryFields e;
    e.text[LST2_COLUMN1] = "flour";
    std::string blob = Blob(NK_LIST, {e, e}, "t1", "t2");
    // Cuts into the second entry only, so the first can still be read whole and searched.
    blob.resize(blob.size() - 8); // the second entry loses its end
    NodeRecord* pList = Add(pRoot, NK_LIST, "list", blob);
    pList->pNodeData->cEntries = 5; // and the count says more than there is
    // The damage comes first, as a result of its own: the text may be among what is not read.
    EXPECT_EQ(FindDump("flour"), "list | damaged | 1 | []The entries cannot all be read: an "
                                 "entry's text has no end (byte 17 of the content, after 1 whole "
                                 "entry); a match may be among them\n"
                                 "list | entry 0.0 | 1 | [flour]\n");
    // The damage is reported only when it could matter to this search: "flour" stands in the
    // bytes, "quetzal" does not.
    EXPECT_EQ(FindDump("quetzal"), "") << "a damaged list without the text's bytes says nothing";
}

// A text of several pieces, searched one slice at a time, gives what one run gives, also for
// matches that stand across the border of two pieces.
TEST_F(DocSearchTest, SlicesFindWhatOneRunFinds) {
    NodeRecord* pRoot = NewDocument();
    const size_t kPiece = size_t(1) << 20;
    std::string big(3 * kPiece + 100, 'a');
    // Breaks the text into lines of at most 4098 bytes. As a line gives one result, each needle
    // needs a line of its own; the closest two start 5001 bytes apart, so a break is left between
    // them.
    for (size_t i = 1; i < big.size(); i += 4099)
        big[i] = '\n';
    // The first needle has 3 bytes before the border of a piece and 3 after it, the second 1 and
    // 5; the other two lie inside a piece. Replacing 6 bytes by 6 keeps the length and the later
    // offsets.
    for (size_t off : {kPiece - 3, 2 * kPiece - 1, 2 * kPiece + 5000, 3 * kPiece + 50})
        big.replace(off, 6, "needle");
    for (int i = 0; i < 30; i++)
        Add(pRoot, NK_PAGE, ("page " + std::to_string(i)).c_str(),
            i == 7 ? big : "a needle " + std::to_string(i));
    const std::vector<DocMatch> whole = Find("needle");
    // 29 small pages with one match each, and the four needles of the big page.
    ASSERT_EQ(whole.size(), 29u + 4u);

    DocSearchOptions o;
    o.text = "needle";
    DocSearch search(o);
    std::vector<DocMatch> sliced;
    int cSlices = 0;
    // Even with no time at all a call must get some work done, or this loop would not end. Matches
    // are added to the vector, so it gathers the results of all slices.
    while (search.Run(&sliced, std::chrono::microseconds(0)) == DocSearchState::More)
        cSlices++;
    EXPECT_GE(cSlices, 30 + 3); // a node a slice, the big one in pieces
    EXPECT_EQ(Dump(sliced), Dump(whole));
    // The root and 30 pages; the big page counts once although it took several slices.
    EXPECT_EQ(search.NodesSearched(), 31u);
}

TEST_F(DocSearchTest, TheFirstMatchesComeBackAtOnce) {
    NodeRecord* pRoot = NewDocument();
    for (int i = 0; i < 50; i++)
        Add(pRoot, NK_PAGE, "p", i < 3 ? "none" : "word");
    DocSearchOptions o;
    o.text = "word";
    DocSearch search(o);
    std::vector<DocMatch> m;
    // Ten seconds would be ample for the whole tree, yet the call returns at the first match: the
    // root, three pages without the word, then the fourth page.
    ASSERT_EQ(search.Run(&m, std::chrono::seconds(10)), DocSearchState::More);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(search.NodesSearched(), 5u); // the root and four pages
    // From then on a slice takes its time.
    EXPECT_EQ(search.Run(&m, std::chrono::seconds(10)), DocSearchState::Done);
    // The second call adds 46 matches to the one already there.
    EXPECT_EQ(m.size(), 47u);
}

TEST_F(DocSearchTest, AStoppedSearchFindsNoMore) {
    NodeRecord* pRoot = NewDocument();
    for (int i = 0; i < 10; i++)
        Add(pRoot, NK_PAGE, "p", "word");
    DocSearchOptions o;
    o.text = "word";
    DocSearch search(o);
    std::vector<DocMatch> m;
    // One node a slice: the root takes the first, which leaves some pages searched and others not
    // when the search is stopped.
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(search.Run(&m, std::chrono::microseconds(0)), DocSearchState::More);
    const size_t cFound = m.size();
    EXPECT_GT(cFound, 0u);
    EXPECT_LT(cFound, 10u);
    search.Stop();
    EXPECT_EQ(search.Run(&m, std::chrono::seconds(1)), DocSearchState::Done);
    EXPECT_EQ(m.size(), cFound);
}

TEST_F(DocSearchTest, TheNextNodeGoneEndsTheSearchSayingSo) {
    NodeRecord* pRoot = NewDocument();
    std::vector<NodeRecord*> pages;
    for (int i = 0; i < 4; i++)
        pages.push_back(Add(pRoot, NK_PAGE, "p", "word"));
    DocSearchOptions o;
    o.text = "word";
    DocSearch search(o);
    std::vector<DocMatch> m;
    ASSERT_EQ(search.Run(&m, std::chrono::microseconds(0)), DocSearchState::More); // the root
    ASSERT_EQ(search.Run(&m, std::chrono::microseconds(0)), DocSearchState::More); // page 0
    ASSERT_EQ(m.size(), 1u);
    // Destroys the very node the search would take up next, while its siblings stay in the tree.
    WalkTree(pages[1], -1, WALK_DESTROY, nullptr); // the next one
    EXPECT_FALSE(IsNodeInTree(pages[1]));
    EXPECT_TRUE(IsNodeInTree(pages[2]));
    EXPECT_TRUE(IsNodeInTree(pRoot));
    // The change is told once, and after that the search is simply Done. Pages 2 and 3 hold the
    // word too but are not searched any more, so the count stays at 1.
    EXPECT_EQ(search.Run(&m, std::chrono::seconds(1)), DocSearchState::TreeChanged);
    EXPECT_EQ(search.Run(&m, std::chrono::seconds(1)), DocSearchState::Done);
    EXPECT_EQ(m.size(), 1u);
    std::string text;
    // A node that has left the tree must be answered with FALSE, not read.
    EXPECT_FALSE(QueryFieldText(pages[1], DSF_NAME, 0, 0, &text));
}

// A window that shows a content of its own, as an open node window with unstored changes.
MRESULT ShowingWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Answers WMU_QUERYCONTENT from two window words: at 0 a pointer to the string shown, at 4 the
    // number of entries. The string belongs to the test and has to outlive the window.
    if (msg != WMU_QUERYCONTENT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    auto* p = static_cast<NodeContentCopy*>(PVOIDFROMMP(mp1));
    const auto* shown = reinterpret_cast<const std::string*>(WinQueryWindowPtr(hwnd, 0));
    // Without a place for the copy the message only asks whether the window has content to give.
    if (!p) return MRFROMLONG(TRUE);
    // The caller gets a block of its own, allocated with malloc; the window keeps no pointer to
    // it.
    p->pContent = static_cast<BYTE*>(std::malloc(shown->size()));
    std::memcpy(p->pContent, shown->data(), shown->size());
    p->cbContent = static_cast<ULONG>(shown->size());
    p->cEntries = static_cast<ULONG>(WinQueryWindowULong(hwnd, 4));
    return MRFROMLONG(TRUE);
}

TEST_F(DocSearchTest, OpenWindowsAreSearchedAsTheyShowTheirContent) {
    NodeRecord* pRoot = NewDocument();
    NodeRecord* pPage = Add(pRoot, NK_PAGE, "page", "stored words");
    EntryFields e;
    e.text[TODO_TASK] = "stored task";
    NodeRecord* pTasks = AddEntries(pRoot, NK_TODOLIST, "tasks", {e});
    // The 8 extra bytes hold the two window words, a 4-byte pointer and the 4-byte count.
    WinRegisterClass(hab, "ShowingWindow", ShowingWndProc, 0, 8);
    const std::string pageShown = "typed words";
    e.text[TODO_TASK] = "typed task";
    // Two entries against the one that is stored, so the result "entry 1.0" depends on taking the
    // count from the window along with its bytes.
    const std::string tasksShown = Blob(NK_TODOLIST, {e, e});
    for (auto [pNode, pShown, cEntries] :
         {std::tuple{pPage, &pageShown, 1}, std::tuple{pTasks, &tasksShown, 2}}) {
        HWND hwnd = WinCreateWindow(appState.hwndClient, "ShowingWindow", "", 0, 0, 0, 0, 0,
                                    NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        WinSetWindowPtr(hwnd, 0, const_cast<std::string*>(pShown));
        WinSetWindowULong(hwnd, 4, static_cast<ULONG>(cEntries));
        // Ties the window to the node; the test clears this again before it expects the stored
        // text back.
        pNode->pNodeData->hwndFrame = hwnd;
    }
    EXPECT_EQ(FindDump("typed"), "page | text | 1 | [typed] words\n"
                                 "tasks | entry 0.0 | 1 | [typed] task\n"
                                 "tasks | entry 1.0 | 1 | [typed] task\n");
    // The shown content replaces the stored one in the search and is not searched in addition to
    // it.
    EXPECT_EQ(FindDump("stored"), "");
    // The stored content stays as it was.
    EXPECT_EQ(std::string(NodeContentBytes(pPage->pNodeData).view()), "stored words");
    // The handle is cleared along with the window, since the node would otherwise refer to a
    // window that is gone when the next search runs.
    for (NodeRecord* p : {pPage, pTasks}) {
        WinDestroyWindow(p->pNodeData->hwndFrame);
        p->pNodeData->hwndFrame = NULLHANDLE;
    }
    EXPECT_EQ(FindDump("stored").size() > 0, true);
}

} // namespace
