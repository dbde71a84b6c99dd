// Reading and writing document files: layout, round trips, refusals and damage.
#include "document/content.h"
#include "tests/common/doc_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A node record of a written file, parsed here from the layout on its own.
struct Rec {
    long level;
    unsigned long kind, flags, reserved;
    std::string name;
    unsigned long cb, cEntries = 0, flState = 0;
    // Both are offsets into the file's bytes: offset is the record's first byte and end the byte
    // after its last, so one record's end is the next one's offset. The cut test relies on end to
    // tell which records survive a cut.
    size_t offset, end;
};

// Each byte goes through unsigned char, or a value of 0x80 and above would be sign-extended and
// smear over the higher bits. The top byte is widened before its shift, as a shift by 24 in int
// could reach the sign bit: 0xdeadbeef has to come out as it is.
unsigned long Le32(const std::string& b, size_t off) {
    return static_cast<unsigned char>(b[off]) | (static_cast<unsigned char>(b[off + 1]) << 8) |
           (static_cast<unsigned char>(b[off + 2]) << 16) |
           (static_cast<unsigned long>(static_cast<unsigned char>(b[off + 3])) << 24);
}

// Walks the bytes from the layout alone and shares no code with the program's reader, so a mistake
// made alike in writing and reading still shows. It expects a whole file, as the program has just
// written it, and does not check lengths against the end.
std::vector<Rec> ParseRecords(const std::string& b) {
    std::vector<Rec> recs;
    // The header takes 139 bytes: 5 of magic, 4 of version, 72 of window placements (9 to 80),
    // then from 81 the tree font of 56 bytes and its point size of 2.
    size_t off = 139;
    // The smallest record has 48 bytes: 16 for level, kind, flags and reserved, 24 of stamps, 4
    // for the name's length and 4 for the content's length, with a name of no bytes.
    while (off + 48 <= b.size()) {
        Rec r;
        r.offset = off;
        // Through int32_t, so that 0xffffffff becomes -1 also where long has 64 bits.
        r.level = static_cast<int32_t>(Le32(b, off));
        r.kind = Le32(b, off + 4);
        r.flags = Le32(b, off + 8);
        r.reserved = Le32(b, off + 12);
        unsigned long n = Le32(b, off + 40);
        // The stored length counts the closing NUL, which is left out here: "#0" is stored with
        // length 3. A length of 0 must not turn into -1.
        r.name = std::string(b.data() + off + 44, n ? n - 1 : 0);
        off += 44 + n;
        r.cb = Le32(b, off);
        off += 4;
        // A record without content ends right after its zero length. The entry count, state,
        // placement and font follow only where there is content.
        if (r.cb) {
            r.cEntries = Le32(b, off);
            r.flState = Le32(b, off + 4 + r.cb);
            // From the entry count on: 4 for the count, the content itself, 4 for the state, then
            // the fixed tail, in which the 36 bytes are the placement and the 56 and 2 the font
            // and its point size. A content of 4 bytes thus adds 114 bytes after its length.
            off += 4 + r.cb + 4 + 4 + 36 + 56 + 2 + 4;
        }
        r.end = off;
        recs.push_back(r);
    }
    return recs;
}

class DocFileTest : public DocTest {
  protected:
    // A document with every kind of content a record carries.
    void BuildSample() {
        // Six nodes on up to four levels, with and without content. The tests that use them count
        // on exactly six, on this order and on the list being the last.
        NodeRecord* pRoot = NewDocument();
        NodeRecord* pBook = Add(pRoot, NK_BOOK, "Book", "Chapter one\nand two\n");
        NodeRecord* pChapter = Add(pBook, NK_CHAPTER, "Chapter", {}, false);
        Add(pChapter, NK_PAGE, "Page", "\xfb done\ttab");
        // The length is given because the bytes contain NULs; without it the string would end
        // after the first byte.
        Add(pBook, NK_ADDRBOOK, "Addresses", std::string("\x01\x00\x02\x00", 4), false);
        NodeRecord* pList = Add(pRoot, NK_LIST, "List", std::string(4, '\0'));
        // These four values differ from one another and from zero, so a field that is dropped or
        // swapped on the way through the file shows up in the comparison.
        pList->pNodeData->lSplitBar = 120;
        pList->pNodeData->ulSpare = 0x1234;
        pList->ulReserved = 0xdeadbeef;
        pList->timeCreate.ucSpare = 7;
    }
};

TEST_F(DocFileTest, NewDocumentWrittenAtOnceIsHeaderAndOneRecord) {
    NodeRecord* pRoot = NewDocument();
    const std::string path = TempPath("new.TVL");
    WriteClean(path);

    const std::string b = ReadFileBytes(path);
    // 139 bytes of header and one record of 51: the 48 fixed bytes and the name "#0" with its NUL.
    ASSERT_EQ(b.size(), 190u);
    EXPECT_EQ(b.substr(0, 5), "VOVUD");
    EXPECT_EQ(Le32(b, 5), 101u);
    EXPECT_EQ(b[81], 56) << "the tree font starts with its record length";
    // The face name lies 8 bytes into the font structure, after the record length, the selection
    // and the match number: 81 + 8 = 89.
    EXPECT_EQ(std::memcmp(b.data() + 89, pRoot->pNodeData->fattrs.szFacename, 32), 0);
    auto recs = ParseRecords(b);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].level, 0);
    EXPECT_EQ(recs[0].kind, NK_DOCUMENT);
    EXPECT_EQ(recs[0].flags, NF_ICONVIEW);
    EXPECT_EQ(recs[0].name, "#0");
    EXPECT_EQ(recs[0].cb, 0u);
    // The stamps start 16 bytes into the record, behind level, kind, flags and reserved. The
    // creation date and time take the first 8 of their 24 bytes, which leaves the 16 zero bytes
    // checked next.
    EXPECT_EQ(b.substr(139 + 16, 4),
              std::string(reinterpret_cast<const char*>(&pRoot->dateCreate), 4));
    EXPECT_EQ(b.substr(139 + 24, 16), std::string(16, '\0')) << "write and access never set";

    // A successful write makes the path the document's own and sets the version and the tree
    // window's title to match.
    EXPECT_EQ(docState.szFileName, path);
    EXPECT_EQ(docState.ulVersion, 101u);
    char szTitle[512] = {};
    WinQueryWindowText(hwndTreeFrame, sizeof szTitle, szTitle);
    EXPECT_EQ(std::string(szTitle), path);
}

TEST_F(DocFileTest, ReadThenWriteGivesTheSameBytesBeyondTheHeaderPlacements) {
    DocBytes d;
    // The mix matters: a node with content beside one without, a collapsed parent, entry bytes
    // with NULs in them, and a second node at level 0.
    d.Header(101, "Tms Rmn", 12)
        .Record(0, NK_DOCUMENT, NF_ICONVIEW | NF_STATISTICS | NF_HASCHILDREN | NF_EXPANDED, "Root")
        .RecordWithContent(1, NK_BOOK, NF_HASCHILDREN | NF_EXPANDED, "Book", "some text\n")
        .Record(2, NK_PAGE, 0, "Page without text")
        .RecordWithContent(2, NK_TODOLIST, 0, "To do", std::string("\x02\x00\x00\x00xy", 6), 2)
        .Record(1, NK_CHAPTER, NF_HASCHILDREN, "Collapsed chapter")
        .Record(2, NK_SECTION, 0, "Hidden section")
        .Record(0, NK_LIST, 0, "Beside the root");
    const std::string in = TempPath("in.TVL"), out = TempPath("out.TVL");
    WriteFileBytes(in, d.bytes);

    ReadClean(in);
    EXPECT_EQ(docState.cNodes, 7u);
    // An outline line holds the kind in decimal, the name, the content's size and the entry count,
    // indented by two spaces a level; the "+" marks a node that is expanded. The collapsed chapter
    // has a child but no "+".
    EXPECT_EQ(Outline(), "258 Root cb=0 n=0 +\n"
                         "  260 Book cb=10 n=1 +\n"
                         "    263 Page without text cb=0 n=0\n"
                         "    265 To do cb=6 n=2\n"
                         "  261 Collapsed chapter cb=0 n=0\n"
                         "    262 Hidden section cb=0 n=0\n"
                         "266 Beside the root cb=0 n=0\n");
    WriteClean(out);
    const std::string b = ReadFileBytes(out);
    ASSERT_EQ(b.size(), d.bytes.size());
    // The comparison leaves out bytes 9 to 80, the window placements, which the program fills in
    // anew at a write. Magic and version before them and everything from the tree font on must
    // agree.
    EXPECT_EQ(b.substr(0, 9), d.bytes.substr(0, 9));
    EXPECT_EQ(b.substr(81), d.bytes.substr(81));
}

TEST_F(DocFileTest, ReadGivesTheTreeOfTheFile) {
    DocBytes d;
    d.Header()
        .Record(0, NK_DOCUMENT, NF_ICONVIEW | NF_HASCHILDREN | NF_EXPANDED, "Root")
        .RecordWithContent(1, NK_BOOK, NF_HASCHILDREN | NF_EXPANDED, "Book", "text")
        .Record(2, NK_PAGE, 0, "Page")
        .Record(1, NK_CHAPTER, NF_HASCHILDREN, "Collapsed")
        .Record(2, NK_SECTION, NF_EXPANDED | NF_HASCHILDREN, "Expanded in collapsed")
        .Record(3, NK_PAGE, 0, "Deep")
        .Record(0, NK_LIST, NF_EXPANDED | NF_HASCHILDREN, "Beside the root")
        .Record(1, NK_PAGE, 0, "Under the side node");
    const std::string path = TempPath("tree.TVL");
    WriteFileBytes(path, d.bytes);
    ReadClean(path);

    // The root and the expanded children of expanded nodes come back expanded; a node
    // expanded inside a collapsed parent, and a top-level node beside the root, do not.
    EXPECT_EQ(Outline(), "258 Root cb=0 n=0 +\n"
                         "  260 Book cb=4 n=1 +\n"
                         "    263 Page cb=0 n=0\n"
                         "  261 Collapsed cb=0 n=0\n"
                         "    262 Expanded in collapsed cb=0 n=0\n"
                         "      263 Deep cb=0 n=0\n"
                         "266 Beside the root cb=0 n=0\n"
                         "  263 Under the side node cb=0 n=0\n");
    EXPECT_EQ(docState.pRoot, docState.pCurrent);
    EXPECT_EQ(std::string(docState.pRoot->pszTree), "Root");
    EXPECT_EQ(docState.szFileName, path);
    EXPECT_EQ(docState.lNameCounter, 8) << "every node read uses up one default name";
    EXPECT_EQ(std::strncmp(docState.pRoot->pNodeData->fattrs.szFacename, "Helv", 32), 0);
    EXPECT_EQ(docState.pRoot->pNodeData->sPointSize, 10);
    // A node without content keeps the font every new node gets: the main client's.
    FATTRS fattrsClient = {};
    SHORT sPointSizeClient = 0;
    QueryWindowFont(appState.hwndClient, &fattrsClient, &sPointSizeClient);
    // This is "Page", the first child of "Book". Its record has no content and so carries no font
    // that the reader could have taken.
    const NodeData* pPage = QueryFirstChild(QueryFirstChild(docState.pRoot))->pNodeData;
    EXPECT_EQ(std::memcmp(&pPage->fattrs, &fattrsClient, sizeof(FATTRS)), 0);
    EXPECT_EQ(pPage->sPointSize, sPointSizeClient);
    // Guards the comparison above: two sizes of zero would agree without proving that a font was
    // set.
    EXPECT_NE(sPointSizeClient, 0);

    char szTitle[256] = {};
    WinQueryWindowText(hwndMainFrame, sizeof szTitle, szTitle);
    EXPECT_EQ(std::string(szTitle), "PM Tavelin - Root");
    CNRINFO ci = {};
    WinSendMsg(appState.hwndCnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof ci));
    // CV_TEXT is in the mask but not in the expected value, so the check also proves that the text
    // view is off. The root's NF_ICONVIEW flag is what asks for icons.
    EXPECT_EQ(ci.flWindowAttr & (CA_TREELINE | CV_TREE | CV_ICON | CV_TEXT),
              CA_TREELINE | CV_TREE | CV_ICON);
    char szFont[64] = {};
    WinQueryPresParam(appState.hwndCnr, PP_FONTNAMESIZE, 0, nullptr, sizeof szFont, szFont,
                      QPF_NOINHERIT);
    EXPECT_EQ(std::string(szFont), "10.Helv");
}

// The document's node count is held beside the root; the root's own entry count keeps its
// meaning for a text node and goes back into the file as it was read, however often the
// document is read and written.
TEST_F(DocFileTest, TheNodeCountIsHeldBesideTheRootWhoseEntryCountStaysAsRead) {
    // The two files cover both cases: a root without content, whose record has no entry count at
    // all, and a root with content and a count of 5 that differs from the file's 2 nodes, so that
    // one number cannot pass for the other.
    DocBytes plain, withText;
    plain.Header()
        .Record(0, NK_DOCUMENT, NF_HASCHILDREN, "R")
        .Record(1, NK_PAGE, 0, "a")
        .Record(1, NK_PAGE, 0, "b")
        .Record(0, NK_LIST, 0, "beside the root");
    withText.Header()
        .RecordWithContent(0, NK_DOCUMENT, NF_HASCHILDREN | NF_EXPANDED, "R", "x", 5)
        .Record(1, NK_PAGE, 0, "a");
    WriteFileBytes(TempPath("a.TVL"), plain.bytes);
    WriteFileBytes(TempPath("b.TVL"), withText.bytes);

    ReadClean(TempPath("a.TVL"));
    EXPECT_EQ(docState.cNodes, 4u);
    EXPECT_EQ(docState.pRoot->pNodeData->cEntries, 0u);
    CloseDocument();
    EXPECT_EQ(docState.cNodes, 0u) << "no document, no nodes";

    std::string first;
    // Each round reads what the round before wrote over the same file, so a count that drifted by
    // even one node per save would show. The first result is the yardstick, again without the
    // header up to byte 81.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        ReadClean(TempPath("b.TVL"));
        EXPECT_EQ(docState.cNodes, 2u);
        EXPECT_EQ(docState.pRoot->pNodeData->cEntries, 5u);
        WriteClean(TempPath("b.TVL"));
        const std::string written = ReadFileBytes(TempPath("b.TVL"));
        EXPECT_EQ(ParseRecords(written).at(0).cEntries, 5u);
        if (round == 0) first = written;
        EXPECT_EQ(written.substr(81), first.substr(81));
        CloseDocument();
    }
    ReadClean(TempPath("b.TVL"));
    // The name counter runs on across closed documents. The read just above is the fourth of
    // b.TVL, after the three rounds.
    EXPECT_EQ(CreateNode(docState.pRoot, NK_PAGE, TRUE, TRUE)->pszTree, std::string("#12"))
        << "the reads of 4 and 4 times 2 nodes used the names 0 to 11";
}

TEST_F(DocFileTest, WrittenFlagsComeFromTheTreeNotFromMemory) {
    NodeRecord* pRoot = NewDocument();
    NodeRecord* pWasParent = Add(pRoot, NK_BOOK, "was parent");
    // Flags set by hand that contradict the tree: this node has no children and is not expanded,
    // so both bits have to be missing in the file.
    pWasParent->flNode = NF_HASCHILDREN | NF_EXPANDED; // as read once; no children now
    NodeRecord* pParent = Add(pRoot, NK_BOOK, "parent");
    Add(pParent, NK_PAGE, "child");
    Expand(pParent);
    Expand(pRoot);
    NodeRecord* pCollapsed = Add(pRoot, NK_BOOK, "collapsed");
    Add(pCollapsed, NK_PAGE, "hidden", {}, false);
    // The opposite contradiction: the node has a child, yet its flags claim only that it is
    // expanded. The file must say that it has children and is collapsed.
    pCollapsed->flNode = NF_EXPANDED; // read as expanded, not expanded now

    WriteClean(TempPath("f.TVL"));
    auto recs = ParseRecords(ReadFileBytes(TempPath("f.TVL")));
    ASSERT_EQ(recs.size(), 6u);
    // NF_ICONVIEW is no property of the tree's shape, so for the root it is carried over from
    // memory, while the other two bits are worked out.
    EXPECT_EQ(recs[0].flags, NF_ICONVIEW | NF_HASCHILDREN | NF_EXPANDED);
    EXPECT_EQ(recs[1].flags, 0u) << recs[1].name;
    EXPECT_EQ(recs[2].flags, NF_HASCHILDREN | NF_EXPANDED) << recs[2].name;
    EXPECT_EQ(recs[3].flags, 0u) << recs[3].name;
    EXPECT_EQ(recs[4].flags, NF_HASCHILDREN) << recs[4].name;
    EXPECT_EQ(pWasParent->flNode, NF_HASCHILDREN | NF_EXPANDED) << "memory keeps what was read";
    EXPECT_EQ(pCollapsed->flNode, NF_EXPANDED);
}

TEST_F(DocFileTest, WriteThenReadKeepsEveryField) {
    BuildSample();
    // Copies are taken because closing the document does away with the nodes. The copied
    // structures still hold pointers into the old document, so after the close only their plain
    // values may be used; the contents are copied as strings for that reason.
    std::vector<NodeRecord> fieldsBefore;
    std::vector<NodeData> dataBefore;
    std::vector<std::string> contentBefore;
    for (NodeRecord* p : AllNodes()) {
        fieldsBefore.push_back(*p);
        dataBefore.push_back(*p->pNodeData);
        contentBefore.emplace_back(NodeContentBytes(p->pNodeData).view());
    }
    WriteClean(TempPath("s.TVL"));
    docState.fModified = FALSE;
    CloseDocument();
    ReadClean(TempPath("s.TVL"));

    auto nodes = AllNodes();
    ASSERT_EQ(nodes.size(), fieldsBefore.size());
    for (size_t i = 0; i < nodes.size(); i++) {
        SCOPED_TRACE(nodes[i]->pszTree);
        const NodeRecord& a = fieldsBefore[i];
        const NodeRecord& b = *nodes[i];
        EXPECT_EQ(b.ulKind, a.ulKind);
        EXPECT_EQ(b.ulReserved, a.ulReserved);
        // The six stamps of 4 bytes lie one after another in NodeRecord, starting with dateCreate,
        // and are compared as one block of 24. A field put between them would break this.
        EXPECT_EQ(std::memcmp(&b.dateCreate, &a.dateCreate, 24), 0) << "six stamps";
        const NodeData& da = dataBefore[i];
        const NodeData& db = *nodes[i]->pNodeData;
        ASSERT_EQ(db.cbContent, da.cbContent);
        // Entry count, split bar and font are in the file only for a node with content, so for the
        // others there is nothing to compare.
        if (da.cbContent) {
            EXPECT_EQ(std::string(NodeContentBytes(&db).view()), contentBefore[i]);
            EXPECT_EQ(db.cEntries, da.cEntries);
            EXPECT_EQ(db.lSplitBar, da.lSplitBar);
            EXPECT_EQ(db.sPointSize, da.sPointSize);
            EXPECT_EQ(std::memcmp(&db.fattrs, &da.fattrs, sizeof(FATTRS)), 0);
        }
    }
    EXPECT_EQ(nodes[0]->pNodeData->cEntries, 0u) << "a root without content has no entries";
    EXPECT_EQ(docState.cNodes, 6u);
    EXPECT_EQ(std::string(nodes[5]->pszTree), "List");
    EXPECT_EQ(nodes[5]->timeCreate.ucSpare, 7) << "the spare byte travels";
    EXPECT_EQ(nodes[5]->pNodeData->ulSpare, 0x1234u);
    EXPECT_EQ(nodes[5]->pNodeData->lSplitBar, 120);
}

TEST_F(DocFileTest, VersionWordIsReadAsItIsAndWrittenAs101) {
    DocBytes d;
    // A version other than 101 is no reason to refuse a file. The 7 is kept until the next write,
    // which stores 101 in the file and in docState.
    d.Header(7).Record(0, NK_DOCUMENT, 0, "R");
    WriteFileBytes(TempPath("v.TVL"), d.bytes);
    ReadClean(TempPath("v.TVL"));
    EXPECT_EQ(docState.ulVersion, 7u);
    WriteClean(TempPath("w.TVL"));
    EXPECT_EQ(docState.ulVersion, 101u);
    EXPECT_EQ(Le32(ReadFileBytes(TempPath("w.TVL")), 5), 101u);
}

TEST_F(DocFileTest, NameWithoutItsNulIsTakenUpToItsLength) {
    DocBytes d;
    d.Header().Record(0, NK_DOCUMENT, NF_HASCHILDREN, "R");
    // A record put together by hand: level, kind, flags, reserved, 24 bytes of stamps, a name
    // length of 3 with three letters and no NUL, and no content. The record after it proves that
    // the reader moved on by exactly 3 bytes and took no letter off the name.
    d.U32(1).U32(NK_PAGE).U32(0).U32(0).Zeros(24).U32(3).Raw("abc").U32(0);
    d.Record(1, NK_PAGE, 0, "next");
    WriteFileBytes(TempPath("n.TVL"), d.bytes);
    ReadClean(TempPath("n.TVL"));
    EXPECT_EQ(Outline(), "258 R cb=0 n=0 +\n  263 abc cb=0 n=0\n  263 next cb=0 n=0\n");
}

TEST_F(DocFileTest, FilesThatAreNotDocumentsAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"four bytes of the magic", "VOVU"},
        {"magic in lower case", DocBytes().Header().Record(0, NK_DOCUMENT, 0, "R").bytes},
        {"other bytes", "Hello, world\n"},
    };
    // The magic is compared with regard to case. The rest of this file is a sound document, so
    // nothing but these five letters can cause the refusal.
    cases[2].bytes.replace(0, 5, "vovud");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("not.TVL");
        WriteFileBytes(path, c.bytes);
        ReadExpectingError(path, "Not a PM Tavelin file.");
        EXPECT_EQ(PmScriptShown().back().text,
                  "Not a PM Tavelin file.\n" + path + ": it does not begin with \"VOVUD\"");
        EXPECT_EQ(docState.pRoot, nullptr);
        // The three kinds of failure leave different names behind: a file that is no document
        // leaves its own, a damaged one leaves none, and one that cannot be opened leaves the
        // earlier name.
        EXPECT_EQ(docState.szFileName, path) << "names the file that was rejected";
        EXPECT_EQ(LastDocReadReport().outcome, DocReadOutcome::NotDocument);
        EXPECT_TRUE(AllNodes().empty());
    }
}

TEST_F(DocFileTest, FileThatCannotBeOpenedChangesNothing) {
    // A document has to be open here, as the test shows that a failed open leaves both the tree
    // and its file name alone.
    NewDocument();
    docState.szFileName = "/some/earlier.TVL";
    const std::string fifo = TempPath("fifo.TVL");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, reason;
    } cases[] = {
        {TempPath("missing.TVL"), std::strerror(ENOENT)},
        {tempDir, std::strerror(EISDIR)},
        {fifo, "Not a regular file"}, // refused at once: nothing waits for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PmScriptExpectMessageBox(MBID_OK);
        EXPECT_FALSE(ReadDocument(appState.hwndTree, c.path.c_str()));
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(PmScriptShown().back().text, "Could not open file.\n" + c.path + ": " + c.reason);
        EXPECT_EQ(docState.szFileName, "/some/earlier.TVL");
        EXPECT_NE(docState.pRoot, nullptr);
        EXPECT_EQ(LastDocReadReport().outcome, DocReadOutcome::CannotOpen);
        PmScriptClear();
    }
}

// Open asks this before the save question: the same refusals, and nothing changes.
TEST_F(DocFileTest, CheckingAFileRefusesWhatReadingWouldAndChangesNothing) {
    NodeRecord* pRoot = NewDocument();
    docState.szFileName = "/some/earlier.TVL";
    WriteFileBytes(TempPath("text.TVL"), "some text");
    WriteFileBytes(TempPath("doc.TVL"), DocBytes().Header().Record(0, NK_DOCUMENT, 0, "R").bytes);
    struct Case {
        std::string path, text;
    } cases[] = {
        {TempPath("missing.TVL"),
         "Could not open file.\n" + TempPath("missing.TVL") + ": " + std::strerror(ENOENT)},
        {TempPath("text.TVL"),
         "Not a PM Tavelin file.\n" + TempPath("text.TVL") + ": it does not begin with \"VOVUD\""},
        {TempPath("doc.TVL"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty text stands for a file that is accepted: no message box is expected, and the
        // check must return true.
        if (!c.text.empty()) PmScriptExpectMessageBox(MBID_OK, c.text);
        EXPECT_EQ(CheckDocumentFile(appState.hwndTree, c.path.c_str()), c.text.empty());
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(docState.pRoot, pRoot);
        EXPECT_EQ(docState.szFileName, "/some/earlier.TVL");
        EXPECT_EQ(AllNodes().size(), 1u);
        PmScriptClear();
    }
}

TEST_F(DocFileTest, DamagedHeaderLeavesNoDocument) {
    const std::string full = DocBytes().Header().bytes;
    struct Case {
        size_t cb;
        uint64_t offDamage;
        const char* reason;
    } cases[] = {
        {5, 5, "header"},      // magic only
        {100, 81, "header"},   // inside the tree font
        {139, 139, "no node"}, // a header with no record after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cb);
        const std::string path = TempPath("h.TVL");
        WriteFileBytes(path, full.substr(0, c.cb));
        // Set beforehand, so that the flag found cleared below is known to have been cleared by
        // the read.
        docState.fModified = TRUE;
        ReadExpectingError(path, "damaged");
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for a prefix; the reason and the offset that follow are checked on their own.
        EXPECT_EQ(PmScriptShown().back().text.rfind(
                      "The file is damaged. No node could be read.\n" + path + ": ", 0),
                  0u)
            << PmScriptShown().back().text;
        EXPECT_EQ(docState.pRoot, nullptr);
        EXPECT_TRUE(docState.szFileName.empty());
        EXPECT_FALSE(docState.fModified);
        const DocReadReport& r = LastDocReadReport();
        EXPECT_EQ(r.outcome, DocReadOutcome::Damaged);
        EXPECT_EQ(r.cNodes, 0u);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        // Only for the complete header is the offset fixed: the first record is missing at byte
        // 139. Within a cut header it depends on how the reader groups the fields, so it is only
        // held to lie no further than the cut.
        if (c.cb == 139)
            EXPECT_EQ(r.offDamage, c.offDamage);
        else
            EXPECT_LE(r.offDamage, c.cb);
    }
}

TEST_F(DocFileTest, DamagedRecordsKeepTheNodesBeforeTheDamage) {
    // Two sound nodes that must survive whatever follows. "a" is at level 1 without
    // NF_HASCHILDREN, and a record at level 2 right after it counts as one without a parent.
    const std::string head = DocBytes()
                                 .Header()
                                 .Record(0, NK_DOCUMENT, NF_HASCHILDREN, "R")
                                 .Record(1, NK_PAGE, 0, "a")
                                 .bytes;
    // The damaged record starts here, and the expected offsets count from it. The name's bytes
    // start at 44; with the 2 bytes of "x" and its NUL, the content's length is at 46, the entry
    // count at 50 and the content at 54. The cut at 70 falls 4 bytes into the placement, which
    // starts at 66.
    const size_t offBad = head.size();
    struct Case {
        const char* what;
        std::string tail;
        const char* reason;
        uint64_t offDamage;
    } cases[] = {
        {"negative level", DocBytes().Record(-1, NK_PAGE, 0, "x").bytes, "negative", offBad},
        {"level without a parent", DocBytes().Record(2, NK_PAGE, 0, "x").bytes, "parent", offBad},
        {"name past the end", DocBytes().U32(1).U32(NK_PAGE).Zeros(32).U32(1000).Raw("x").bytes,
         "name", offBad + 44},
        {"content past the end",
         DocBytes()
             .U32(1)
             .U32(NK_PAGE)
             .Zeros(32)
             .U32(2)
             .Raw("x")
             .U8(0)
             .U32(0x7fffffff)
             .U32(1)
             .Raw("abc")
             .bytes,
         "content", offBad + 54},
        {"ends inside the level", std::string("\x01\x00", 2), "ends inside", offBad},
        {"ends inside the placement",
         DocBytes().RecordWithContent(1, NK_PAGE, 0, "x", "text").bytes.substr(0, 70),
         "ends inside", offBad + 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("d.TVL");
        WriteFileBytes(path, head + c.tail);
        ReadExpectingError(path, "damaged");
        EXPECT_EQ(PmScriptShown().back().text,
                  "The file is damaged. Only its first 2 nodes could be read.\n" + path + ": " +
                      LastDocReadReport().reason + " (byte " + std::to_string(c.offDamage) + ")");
        EXPECT_EQ(Outline(), "258 R cb=0 n=0 +\n  263 a cb=0 n=0\n");
        EXPECT_EQ(docState.cNodes, 2u);
        EXPECT_TRUE(docState.szFileName.empty()) << "a Save must ask for a new name";
        EXPECT_TRUE(docState.fModified);
        char szTitle[256] = {};
        WinQueryWindowText(hwndTreeFrame, sizeof szTitle, szTitle);
        EXPECT_EQ(std::string(szTitle), "");
        const DocReadReport& r = LastDocReadReport();
        EXPECT_EQ(r.outcome, DocReadOutcome::Damaged);
        EXPECT_EQ(r.cNodes, 2u);
        EXPECT_EQ(r.offDamage, c.offDamage) << r.reason;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        // The damage left the document marked as modified; this is taken back before the close, so
        // that the next case starts with no document.
        docState.fModified = FALSE;
        CloseDocument();
    }
}

// A node too big for memory is not damage: the message says what it is, and the nodes before
// it stay, unnamed, as after damage.
TEST_F(DocFileTest, ANodeTooBigForMemoryKeepsTheNodesReadAndSaysSo) {
    const std::string bytes = DocBytes()
                                  .Header()
                                  .Record(0, NK_DOCUMENT, NF_HASCHILDREN, "R")
                                  .RecordWithContent(1, NK_PAGE, 0, "small", "abc")
                                  .RecordWithContent(1, NK_PAGE, 0, "big", std::string(5000, 'x'))
                                  .Record(1, NK_PAGE, 0, "after")
                                  .bytes;
    const std::string path = TempPath("big.TVL");
    WriteFileBytes(path, bytes);
    // Stands in for memory that runs out: requests above 4096 bytes fail, so the 3 bytes of
    // "small" are read and the 5000 of "big" are not.
    docIo.pfnMalloc = [](size_t cb) { return cb > 4096 ? nullptr : std::malloc(cb); };
    fContentFilesWanted = false; // contents are read into memory, as where no lease is had
    ReadExpectingError(path, "Not enough memory to read the file.\n" + path + ": ");
    fContentFilesWanted = true;
    EXPECT_NE(PmScriptShown().back().text.find("content of 5000 bytes"), std::string::npos)
        << PmScriptShown().back().text;
    EXPECT_EQ(LastDocReadReport().outcome, DocReadOutcome::NoMemory);
    // Reading stops at the node that does not fit. "after" would fit, but it is not read either.
    EXPECT_EQ(Outline(), "258 R cb=0 n=0 +\n  263 small cb=3 n=1\n");
    EXPECT_TRUE(docState.szFileName.empty()) << "a Save must not overwrite the whole file";
    EXPECT_TRUE(docState.fModified);
}

// Each cut is also scanned without reading it into the tree.
TEST_F(DocFileTest, EveryCutOfADocumentReadsWholeOrUpToTheCut) {
    BuildSample();
    const std::string path = TempPath("full.TVL");
    WriteClean(path);
    docState.fModified = FALSE;
    CloseDocument();
    const std::string full = ReadFileBytes(path);
    const auto recs = ParseRecords(full);
    ASSERT_EQ(recs.size(), 6u);
    // The whole file is read once for the outline that the shorter trees are compared with, line
    // by line from the top.
    ReadClean(path);
    auto lines = [](const std::string& outline) {
        std::vector<std::string> v;
        size_t start = 0, nl;
        while ((nl = outline.find('\n', start)) != std::string::npos) {
            std::string line = outline.substr(start, nl - start);
            size_t n = line.find(" n=");
            v.push_back(line.substr(0, n)); // counts and expansion differ in a shorter tree
            start = nl + 1;
        }
        return v;
    };
    const auto fullLines = lines(Outline());
    docState.fModified = FALSE;
    CloseDocument();

    const std::string cut = TempPath("cut.TVL");
    // Runs up to and including the full size, so the last round reads the uncut file.
    for (size_t cb = 0; cb <= full.size(); cb++) {
        SCOPED_TRACE(cb);
        WriteFileBytes(cut, full.substr(0, cb));
        // The scan that checks a file before the document in hand goes finds what reading does.
        const DocReadReport scan = ScanDocumentFile(cut);
        // Counts the records that lie wholly before the cut. The root's record ends at byte 190: a
        // cut at 189 is damage with no node, one at 190 a sound document of one node, although its
        // flags speak of children, and one at 191 damage with one node kept.
        size_t cWhole = 0;
        while (cWhole < recs.size() && recs[cWhole].end <= cb)
            cWhole++;
        // A cut between two records leaves a sound, shorter document: the file has no count.
        const bool fAtBoundary = cWhole > 0 && recs[cWhole - 1].end == cb;
        // With fewer than 5 bytes the magic itself is incomplete, so the file is no document at
        // all. From 5 on it is a damaged one, also at 139, where the header is whole but no record
        // follows.
        if (cb < 5) {
            ReadExpectingError(cut, "Not a PM Tavelin file.");
        } else if (fAtBoundary) {
            ReadClean(cut);
        } else {
            ReadExpectingError(cut, "The file is damaged.");
            EXPECT_EQ(LastDocReadReport().cNodes, cWhole);
            EXPECT_LE(LastDocReadReport().offDamage, cb);
        }
        EXPECT_EQ(scan.outcome, LastDocReadReport().outcome);
        EXPECT_EQ(scan.reason, LastDocReadReport().reason);
        EXPECT_EQ(scan.offDamage, LastDocReadReport().offDamage);
        EXPECT_EQ(scan.cNodes, LastDocReadReport().cNodes);
        auto got = lines(Outline());
        // Has to stop the test on a mismatch, as the loop below uses the same index for both
        // lists.
        ASSERT_EQ(got.size(), cWhole);
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i], fullLines[i]);
        docState.fModified = FALSE;
        CloseDocument();
    }
}

TEST_F(DocFileTest, LongPathIsHeldWhole) {
    std::string dir = tempDir;
    // Eight folders of 60 letters and a slash make 488 characters, and the file name adds 9 more,
    // so with the test's own folder the path is longer than 500. They are made one by one because
    // mkdir creates a single level.
    for (int i = 0; i < 8; i++) {
        dir += "/" + std::string(60, static_cast<char>('a' + i));
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    const std::string path = dir + "/long.TVL";
    ASSERT_GT(path.size(), 500u);
    NewDocument();
    WriteClean(path);
    EXPECT_EQ(docState.szFileName, path);
    docState.fModified = FALSE;
    CloseDocument();
    ReadClean(path);
    EXPECT_EQ(docState.szFileName, path);
}

// The tree window's title shows the file's path; a path names the file in UTF-8, the title
// is text in the code page: "ü" is shown as "ü", not as the two characters of its bytes.
TEST_F(DocFileTest, TheTreeTitleShowsANonAsciiPathAsItsCharacters) {
    const std::string path = TempPath("Gr\u00fc\u00dfe \u2500 neu.TVL");
    // The expected title in code page 437: 0x81 is "ü", 0xe1 is "ß" and 0xc4 the line character.
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows it.
    const std::string shown = tempDir + "/Gr\x81\xe1"
                                        "e \xc4 neu.TVL";
    auto treeTitle = [this] {
        char szTitle[512] = {};
        WinQueryWindowText(hwndTreeFrame, sizeof szTitle, szTitle);
        return std::string(szTitle);
    };
    NewDocument();
    WriteClean(path);
    EXPECT_EQ(treeTitle(), shown) << "after writing";
    EXPECT_EQ(docState.szFileName, path) << "the file keeps its own name";
    docState.fModified = FALSE;
    CloseDocument();
    // Emptied so that the check after reading cannot pass on the title that the write left there.
    WinSetWindowText(hwndTreeFrame, "");
    ReadClean(path);
    EXPECT_EQ(treeTitle(), shown) << "after reading";
    EXPECT_EQ(docState.szFileName, path);
}

} // namespace
