// The document in memory: the file's bytes in and out unchanged, the same tree and the same
// damage as the program's own reader, subtrees and paths, and the code page as UTF-8.
#include "tests/common/doc_fixture.h"
#include "tests/common/random_doc.h"

#include "document/interchange.h"

namespace {

class InterchangeTest : public DocTest {
  protected:
    // What the program's reader makes of bytes: outcome, nodes, damage, and the tree as
    // "level kind name" lines in container order.
    struct Seen {
        int outcome; // 0 read, 1 not a document, 2 damaged
        size_t cNodes;
        uint64_t offDamage;
        std::string reason, tree;
    };
    Seen ByProgram(const std::string& bytes) {
        const std::string path = TempPath("in.TVL");
        WriteFileBytes(path, bytes);
        PmScriptExpect({PmModalKind::MessageBox, MBID_OK, "", 0, nullptr});
        ReadDocument(appState.hwndTree, path.c_str());
        if (PmScriptPending()) PmScriptClear(); // a sound file shows no box
        const DocReadReport& r = LastDocReadReport();
        Seen s{r.outcome == DocReadOutcome::Read          ? 0
               : r.outcome == DocReadOutcome::NotDocument ? 1
                                                          : 2,
               r.cNodes,
               r.offDamage,
               r.reason,
               {}};
        std::vector<NodeRecord*> nodes = AllNodes();
        for (NodeRecord* p : nodes) {
            int level = 0;
            for (NodeRecord* q = QueryParentNode(p); q; q = QueryParentNode(q))
                level++;
            s.tree += std::to_string(level) + " " + std::to_string(p->ulKind) + " " +
                      (p->pszTree ? p->pszTree : "") + "\n";
        }
        docState.fModified = FALSE;
        CloseDocument();
        return s;
    }
    static Seen ByModel(const std::string& bytes) {
        InterDocument doc;
        const InterReadResult r = ParseInterDocument(bytes.data(), bytes.size(), &doc);
        Seen s{r.outcome == InterReadResult::Read          ? 0
               : r.outcome == InterReadResult::NotDocument ? 1
                                                           : 2,
               doc.nodes.size(),
               r.offDamage,
               r.reason,
               {}};
        if (r.outcome == InterReadResult::NotDocument) s.cNodes = 0;
        for (const InterNode& n : doc.nodes)
            s.tree +=
                std::to_string(n.lLevel) + " " + std::to_string(n.ulKind) + " " + n.name + "\n";
        return s;
    }
    // A document written by the program: a root with text, a book with a page, an address
    // book, a node beside the root.
    std::string ProgramFile() {
        NodeRecord* pRoot = NewDocument();
        SetNodeName(pRoot, "Notes \x81\x94");
        SetNodeContent(pRoot->pNodeData, "root text", 9);
        pRoot->pNodeData->cEntries = 1;
        NodeRecord* pBook = Add(pRoot, NK_BOOK, "Book", "line 1\nline 2\n");
        Add(pBook, NK_PAGE, "", "");
        Add(pRoot, NK_ADDRBOOK, "Friends", std::string("Ann\0\0\0\0\0\0\x01\x02\xd0\x07", 14));
        NodeRecord* pBeside = CreateNode(nullptr, NK_PAGE, TRUE, TRUE);
        SetNodeName(pBeside, "beside");
        const std::string path = TempPath("program.TVL");
        WriteClean(path);
        docState.fModified = FALSE;
        CloseDocument();
        return ReadFileBytes(path);
    }
};

TEST_F(InterchangeTest, AFileTheProgramWroteGoesThroughUnchanged) {
    const std::string bytes = ProgramFile();
    InterDocument doc;
    ASSERT_EQ(ParseInterDocument(bytes.data(), bytes.size(), &doc).outcome, InterReadResult::Read);
    ASSERT_EQ(doc.nodes.size(), 5u);
    EXPECT_EQ(doc.nodes[0].name, "Notes \x81\x94");
    EXPECT_EQ(doc.nodes[1].content, "line 1\nline 2\n");
    EXPECT_EQ(doc.nodes[4].lLevel, 0); // beside the root
    EXPECT_EQ(doc.parent[2], 1);
    EXPECT_EQ(EncodeInterDocument(doc), bytes);
}

TEST_F(InterchangeTest, RandomDocumentsGoThroughUnchanged) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const InterDocument doc =
            RandomDocument(seed, {seed % 7 == 0 ? 400u : 30u, false, false, 1000});
        const std::string bytes = EncodeInterDocument(doc);
        InterDocument back;
        ASSERT_EQ(ParseInterDocument(bytes.data(), bytes.size(), &back).outcome,
                  InterReadResult::Read)
            << "seed " << seed;
        ASSERT_EQ(EncodeInterDocument(back), bytes) << "seed " << seed;
        ASSERT_EQ(back.parent, doc.parent) << "seed " << seed;
    }
}

// Damage, strange levels and stale parents: the model reads what the program's reader reads.
TEST_F(InterchangeTest, ReadsWhatTheProgramReads) {
    const std::string sound = ProgramFile();
    std::vector<std::pair<std::string, std::string>> cases = {
        {"sound", sound},
        {"short magic", "VOV"},
        {"lower-case magic", "vovud" + sound.substr(5)},
        {"header only", sound.substr(0, CB_DOCHEADER)},
        {"inside the header", sound.substr(0, 100)},
        {"inside the last record", sound.substr(0, sound.size() - 3)},
    };
    for (size_t cut : {CB_DOCHEADER + 2, CB_DOCHEADER + 45, CB_DOCHEADER + 60})
        cases.emplace_back("cut at " + std::to_string(cut), sound.substr(0, cut));
    // A level with no parent, a negative level, a name and a content past the end.
    cases.emplace_back(
        "no parent",
        DocBytes().Header().Record(0, NK_DOCUMENT, 0, "r").Record(1, NK_PAGE, 0, "p").bytes);
    cases.emplace_back("negative level", DocBytes().Header().Record(-1, NK_DOCUMENT, 0, "r").bytes);
    DocBytes longName;
    longName.Header().U32(0).U32(NK_DOCUMENT).U32(0).U32(0).Zeros(24).U32(1000).Raw("abc");
    cases.emplace_back("name past the end", longName.bytes);
    DocBytes longContent;
    longContent.Header()
        .U32(0)
        .U32(NK_DOCUMENT)
        .U32(0)
        .U32(0)
        .Zeros(24)
        .U32(2)
        .Raw("r")
        .U8(0)
        .U32(500)
        .U32(1)
        .Raw("xy");
    cases.emplace_back("content past the end", longContent.bytes);
    // A stale parent: D says it has no children, so E goes under B, after C.
    cases.emplace_back("stale parent", DocBytes()
                                           .Header()
                                           .Record(0, NK_DOCUMENT, NF_HASCHILDREN, "A")
                                           .Record(1, NK_BOOK, NF_HASCHILDREN, "B")
                                           .Record(2, NK_PAGE, 0, "C")
                                           .Record(1, NK_BOOK, 0, "D")
                                           .Record(2, NK_PAGE, 0, "E")
                                           .bytes);
    // A name without its NUL, and one with a NUL inside.
    DocBytes names;
    names.Header().U32(0).U32(NK_DOCUMENT).U32(0).U32(0).Zeros(24).U32(3).Raw("abc").U32(0);
    names.U32(0).U32(NK_PAGE).U32(0).U32(0).Zeros(24).U32(4).Raw("a").U8(0).Raw("b").U8(0).U32(0);
    cases.emplace_back("odd names", names.bytes);

    for (const auto& [what, bytes] : cases) {
        const Seen p = ByProgram(bytes), m = ByModel(bytes);
        EXPECT_EQ(m.outcome, p.outcome) << what;
        EXPECT_EQ(m.cNodes, p.cNodes) << what;
        EXPECT_EQ(m.tree, p.tree) << what;
        if (p.outcome == 2) {
            EXPECT_EQ(m.offDamage, p.offDamage) << what;
            EXPECT_EQ(m.reason, p.reason) << what;
        }
    }
    // The stale parent puts E under B, in the program and in the model.
    EXPECT_EQ(ByModel(cases[cases.size() - 2].second).tree,
              "0 258 A\n1 260 B\n2 263 C\n2 263 E\n1 260 D\n");
}

TEST_F(InterchangeTest, PathsAndSubtrees) {
    InterDocument doc;
    const auto add = [&](LONG lLevel, const char* pszName) {
        InterNode n;
        n.lLevel = lLevel;
        n.name = pszName;
        doc.nodes.push_back(n);
    };
    add(0, "Root");
    add(1, "Book");
    add(2, "Chapter");
    add(3, "Page");
    add(2, "a/b");
    add(1, "Twin");
    add(1, "Twin");
    add(2, "Leaf");
    for (size_t i = 0; i + 1 < doc.nodes.size(); ++i)
        if (doc.nodes[i + 1].lLevel > doc.nodes[i].lLevel) doc.nodes[i].flNode |= NF_HASCHILDREN;
    doc.Link();

    const struct {
        const char* path;
        long index; // -1: refused
        const char* reason;
    } cases[] = {
        {"", 0, ""},
        {"Book", 1, ""},
        {"Book/Chapter/Page", 3, ""},
        {"Book/a\\/b", 4, ""},
        {"Book/a/b", -1, "no node is named \"Book/a/b\""},
        {"Twin", -1, "2 nodes are named \"Twin\"; choose one with --index: 5, 6"},
        {"Twin/Leaf", 7, ""},
        {"Chapter", -1, "no node is named"},
    };
    for (const auto& c : cases) {
        size_t i = 99;
        std::string reason;
        const bool fFound = FindInterNode(doc, c.path, &i, &reason);
        EXPECT_EQ(fFound, c.index >= 0) << c.path;
        if (fFound) {
            EXPECT_EQ(i, static_cast<size_t>(c.index)) << c.path;
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
        }
    }

    const InterDocument sub = SubtreeDocument(doc, 1);
    ASSERT_EQ(sub.nodes.size(), 4u);
    EXPECT_EQ(sub.nodes[0].name, "Book");
    EXPECT_EQ(sub.nodes[0].lLevel, 0);
    EXPECT_EQ(sub.nodes[2].lLevel, 2); // Page
    EXPECT_EQ(sub.nodes[3].name, "a/b");
    EXPECT_EQ(sub.parent[3], 0);
    EXPECT_EQ(doc.SubtreeEnd(5), 6u); // the first Twin has no children
}

TEST_F(InterchangeTest, CodePageTextTakesEveryByteThereAndBack) {
    const CodePageText cp;
    EXPECT_EQ(cp.Number(), 437u);
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_TRUE(cp.RoundTrips(all));
    const std::string utf8 = cp.ToUtf8(all);
    EXPECT_EQ(utf8, PmCodePageToUtf8(all.data(), all.size()));
    std::string back;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        size_t cb;
        ASSERT_TRUE(CodePageText::DecodeUtf8(utf8, i, &c, &cb));
        unsigned char b;
        ASSERT_TRUE(cp.ByteOf(c, &b));
        back.push_back(static_cast<char>(b));
        i += cb;
    }
    EXPECT_EQ(back, all);
    unsigned char b;
    EXPECT_FALSE(cp.ByteOf(0x20AC, &b)); // the euro sign is not in code page 437
    EXPECT_EQ(cp.ToUtf8("\x81\xfb"), "\xc3\xbc\xe2\x88\x9a"); // u umlaut, check mark

    // Not UTF-8: a lone continuation byte, an overlong form, a surrogate, a cut sequence.
    for (const char* psz : {"\x80", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82"}) {
        char32_t c;
        size_t cb;
        EXPECT_FALSE(CodePageText::DecodeUtf8(psz, 0, &c, &cb)) << psz;
    }
}

} // namespace
