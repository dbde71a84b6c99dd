// Merging two versions of a document, with and without the version both came from; the
// choice of that version among the kept ones; the kept base copies themselves.
#include "document/basecopy.h"
#include "document/merge.h"
#include "tests/common/random_doc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A node whose create stamp is its id (seconds of one day), written at that moment.
InterNode N(LONG lLevel, ULONG ulKind, const std::string& name, const std::string& text, int id) {
    InterNode n;
    n.lLevel = lLevel;
    n.ulKind = ulKind;
    n.name = name;
    n.content = InterBytes(text);
    n.cEntries = text.empty() ? 0 : 1;
    n.dateCreate = {1, 1, 2026};
    n.timeCreate = {UCHAR(id / 3600), UCHAR(id / 60 % 60), UCHAR(id % 60), 0};
    n.dateWrite = n.dateCreate;
    n.timeWrite = n.timeCreate;
    return n;
}

// A list node with entries "column1=column2", each dated by its index in `dates`.
InterNode L(LONG lLevel, const std::string& name, const std::vector<std::string>& entries, int id,
            const std::vector<int>& dates = {}) {
    std::vector<std::string> texts;
    texts.reserve(entries.size() * 2);
    std::vector<EntryFields> fields(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t eq = entries[i].find('=');
        texts.push_back(entries[i].substr(0, eq));
        texts.push_back(eq == std::string::npos ? "" : entries[i].substr(eq + 1));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        fields[i].text[LST2_COLUMN1] = texts[2 * i];
        fields[i].text[LST2_COLUMN2] = texts[2 * i + 1];
        const int d = i < dates.size() ? dates[i] : int(i) + 1;
        fields[i].date[LST2_DATE] = {UCHAR(d), 1, 2026};
    }
    const std::vector<BYTE> blob = EncodeBlob(NK_LIST, fields, "A", "B");
    InterNode n = N(lLevel, NK_LIST, name, std::string(blob.begin(), blob.end()), id);
    n.cEntries = ULONG(entries.size());
    return n;
}

InterDocument D(std::vector<InterNode> nodes) {
    InterDocument doc;
    doc.nodes = std::move(nodes);
    for (size_t i = 0; i < doc.nodes.size(); ++i) {
        if (doc.HasChildren(i))
            doc.nodes[i].flNode |= NF_HASCHILDREN;
        else
            doc.nodes[i].flNode &= ~NF_HASCHILDREN;
    }
    doc.Link();
    return doc;
}

// The tree as text: one node a line, indented, with its text or entries.
std::string Dump(const InterDocument& doc) {
    std::string s;
    for (const InterNode& n : doc.nodes) {
        s += std::string(size_t(n.lLevel) * 2, ' ') + n.name;
        if (IsEntryKind(n.ulKind)) {
            const BlobContents c =
                DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()),
                           n.content.size(), n.cEntries);
            s += " [";
            for (size_t i = 0; i < c.entries.size(); ++i)
                s += (i ? " " : "") + std::string(c.entries[i].text[0]) + "=" +
                     std::string(c.entries[i].text[1]);
            s += "]";
        } else if (!n.content.empty()) {
            s += ": " + n.content.str();
        }
        s += "\n";
    }
    return s;
}

std::string Notes(const MergeOutcome& m) {
    std::string s;
    for (const MergeNote& n : m.notes)
        s += MergeNoteText(n) + "\n";
    return s;
}

// Root { Book { P1, P2 }, Diary, Contacts list }.
InterDocument Base() {
    return D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "Book", "b", 2),
              N(2, NK_PAGE, "P1", "one", 3), N(2, NK_PAGE, "P2", "two", 4),
              N(1, NK_PAGE, "Diary", "day", 5), L(1, "Contacts", {"ann=1", "bob=2", "cy=3"}, 6)});
}

TEST(Merge, ChangesMadeOnOneSideAreTakenFromEither) {
    const InterDocument base = Base();
    // Ours: P1's text, a new page under Book, cy's entry changed.
    const InterDocument ours =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "Book", "b", 2),
           N(2, NK_PAGE, "P1", "one, edited", 3), N(2, NK_PAGE, "P2", "two", 4),
           N(2, NK_PAGE, "New here", "", 10), N(1, NK_PAGE, "Diary", "day", 5),
           L(1, "Contacts", {"ann=1", "bob=2", "cy=33"}, 6)});
    // Theirs: Book renamed, P2 moved under Diary, a page added after Diary, bob deleted,
    // dan added.
    const InterDocument theirs =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "Book II", "b", 2),
           N(2, NK_PAGE, "P1", "one", 3), N(1, NK_PAGE, "Diary", "day", 5),
           N(2, NK_PAGE, "P2", "two", 4), N(1, NK_PAGE, "Theirs", "t", 11),
           L(1, "Contacts", {"ann=1", "cy=3", "dan=4"}, 6, {1, 3, 4})});
    const MergeOutcome m = MergeDocuments(&base, ours, theirs);
    EXPECT_EQ(Dump(m.doc), "Root\n"
                           "  Book II: b\n"
                           "    P1: one, edited\n"
                           "    New here\n"
                           "  Diary: day\n"
                           "    P2: two\n"
                           "  Theirs: t\n"
                           "  Contacts [ann=1 cy=33 dan=4]\n");
    EXPECT_EQ(m.cKeptBoth, 0u);
    EXPECT_EQ(Notes(m), "taken: \"Book II\" (renamed)\n"
                        "taken: \"P2\" (moved)\n"
                        "deleted: entry \"bob\" of \"Contacts\" (deleted in theirs)\n"
                        "added: entry \"dan\" of \"Contacts\" (added)\n"
                        "taken: \"Contacts\" (entries)\n"
                        "added: \"Theirs\" (added in theirs)\n");
    // Merged the other way round, the tree is the same.
    EXPECT_EQ(Dump(MergeDocuments(&base, theirs, ours).doc), Dump(m.doc));
}

TEST(Merge, ChangesOnBothSidesKeepOursAndPutTheirsBeside) {
    const InterDocument base = Base();
    const InterDocument ours =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "Book", "b", 2),
           N(2, NK_PAGE, "P1", "ours", 3), N(2, NK_PAGE, "P2", "two", 4),
           N(1, NK_PAGE, "Diary", "day", 5), L(1, "Contacts", {"ann=10", "bob=2", "cy=3"}, 6)});
    const InterDocument theirs =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "Book", "b", 2),
           N(2, NK_PAGE, "P1 renamed", "theirs", 3), N(2, NK_PAGE, "P2", "two", 4),
           N(1, NK_PAGE, "Diary", "day", 5), L(1, "Contacts", {"ann=11", "bob=2", "cy=3"}, 6)});
    const MergeOutcome m = MergeDocuments(&base, ours, theirs);
    EXPECT_EQ(Dump(m.doc), "Root\n"
                           "  Book: b\n"
                           "    P1 renamed: ours\n"
                           "    P1 renamed (other copy): theirs\n"
                           "    P2: two\n"
                           "  Diary: day\n"
                           "  Contacts [ann=10 ann=11 bob=2 cy=3]\n");
    EXPECT_EQ(m.cKeptBoth, 2u);
    // The rename of theirs alone is taken; the texts changed on both sides are kept both.
    EXPECT_NE(Notes(m).find("kept both: \"P1 renamed\" (changed on both sides: theirs beside it as "
                            "\"P1 renamed (other copy)\")"),
              std::string::npos)
        << Notes(m);
    EXPECT_NE(Notes(m).find("kept both: entry \"ann\" of \"Contacts\""), std::string::npos);
}

TEST(Merge, ADeletionGoesOnlyWhereTheOtherSideChangedNothing) {
    const InterDocument base = Base();
    // Ours deleted Book with its pages and Contacts; theirs changed P2 and added below Diary.
    const InterDocument ours =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_PAGE, "Diary", "day", 5)});
    const InterDocument theirs =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "Book", "b", 2),
           N(2, NK_PAGE, "P1", "one", 3), N(2, NK_PAGE, "P2", "two, theirs", 4),
           N(1, NK_PAGE, "Diary", "day", 5), L(1, "Contacts", {"ann=1", "bob=2", "cy=3"}, 6)});
    MergeOutcome m = MergeDocuments(&base, ours, theirs);
    // P2 changed in theirs stays, and so does Book above it; P1 and Contacts go.
    EXPECT_EQ(Dump(m.doc), "Root\n"
                           "  Book: b\n"
                           "    P2: two, theirs\n"
                           "  Diary: day\n");
    // The same from the other side: theirs deleted what ours changed or keeps below.
    const InterDocument ours2 = D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "Book", "b", 2),
                                   N(2, NK_PAGE, "P1", "one", 3), N(3, NK_PAGE, "Under P1", "", 12),
                                   N(2, NK_PAGE, "P2", "two", 4), N(1, NK_PAGE, "Diary", "day", 5),
                                   L(1, "Contacts", {"ann=1", "bob=2", "cy=3"}, 6)});
    m = MergeDocuments(&base, ours2, ours);
    EXPECT_EQ(Dump(m.doc), "Root\n"
                           "  Book: b\n"
                           "    P1: one\n"
                           "      Under P1\n"
                           "  Diary: day\n");
    EXPECT_NE(Notes(m).find("kept: \"Book\" (deleted in theirs, but nodes below it stay)"),
              std::string::npos)
        << Notes(m);
    EXPECT_NE(Notes(m).find("deleted: \"P2\" (deleted in theirs)"), std::string::npos);
}

TEST(Merge, WithoutABaseNothingIsDeletedAndWhatDiffersIsKeptBoth) {
    const InterDocument ours = D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_PAGE, "A", "a", 2),
                                  N(1, NK_PAGE, "B", "ours", 3), L(1, "L", {"x=1"}, 4)});
    const InterDocument theirs =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_PAGE, "B", "theirs", 3),
           N(1, NK_PAGE, "C", "c", 5), L(1, "L", {"x=1", "y=2"}, 4)});
    const MergeOutcome m = MergeDocuments(nullptr, ours, theirs);
    EXPECT_FALSE(m.fThreeWay);
    EXPECT_EQ(Dump(m.doc), "Root\n"
                           "  A: a\n"
                           "  B: ours\n"
                           "  B (other copy): theirs\n"
                           "  C: c\n"
                           "  L [x=1 y=2]\n");
    EXPECT_EQ(m.cKeptBoth, 1u);
}

TEST(Merge, NodesSharingACreateStampAreToldApartByNameThenContent) {
    // Three pages made in the same second; theirs renames the second and edits the third.
    const InterDocument base = D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_PAGE, "a", "1", 7),
                                  N(1, NK_PAGE, "b", "2", 7), N(1, NK_PAGE, "c", "3", 7)});
    const InterDocument ours = base;
    const InterDocument theirs = D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_PAGE, "a", "1", 7),
                                    N(1, NK_PAGE, "b2", "2", 7), N(1, NK_PAGE, "c", "3+", 7)});
    const MergeOutcome m = MergeDocuments(&base, ours, theirs);
    EXPECT_EQ(Dump(m.doc), Dump(theirs));
    EXPECT_EQ(m.cKeptBoth, 0u) << Notes(m);
}

TEST(Merge, NodesOfOtherStampsPairByNameAndPlaceThenContent) {
    // The same outline made twice: every stamp differs.
    const InterDocument ours =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "Book", "", 2),
           N(2, NK_PAGE, "Page", "text", 3), N(1, NK_PAGE, "Loose", "same", 4)});
    const InterDocument theirs =
        D({N(0, NK_DOCUMENT, "Root", "", 11), N(1, NK_BOOK, "Book", "", 12),
           N(2, NK_PAGE, "Page", "text", 13), N(1, NK_PAGE, "Renamed", "same", 14),
           N(1, NK_PAGE, "Page", "", 15)});
    const MergeOutcome m = MergeDocuments(nullptr, ours, theirs);
    EXPECT_EQ(Dump(m.doc), "Root\n"
                           "  Book\n"
                           "    Page: text\n"
                           "  Loose: same\n"
                           "  Renamed (other copy): same\n"
                           "  Page\n");
}

TEST(Merge, MovesThatWouldMakeALoopLeaveOursInPlace) {
    const InterDocument base =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "A", "", 2), N(1, NK_BOOK, "B", "", 3)});
    const InterDocument ours =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "B", "", 3), N(2, NK_BOOK, "A", "", 2)});
    const InterDocument theirs =
        D({N(0, NK_DOCUMENT, "Root", "", 1), N(1, NK_BOOK, "A", "", 2), N(2, NK_BOOK, "B", "", 3)});
    const MergeOutcome m = MergeDocuments(&base, ours, theirs);
    EXPECT_EQ(Dump(m.doc), "Root\n  B\n    A\n");
}

// Whatever the documents, a version merged with itself is itself, a merge with an unchanged
// side is the other side, and the result reads back as a sound file.
TEST(Merge, RandomDocumentsMergeWithThemselvesAndWithTheirBase) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const InterDocument a = RandomDocument(seed, {.cNodes = 60});
        const InterDocument b = RandomDocument(seed + 1000, {.cNodes = 60});
        EXPECT_EQ(EncodeInterDocument(MergeDocuments(nullptr, a, a).doc), EncodeInterDocument(a));
        EXPECT_EQ(EncodeInterDocument(MergeDocuments(&a, a, a).doc), EncodeInterDocument(a));
        EXPECT_EQ(Dump(MergeDocuments(&a, a, b).doc), Dump(b));
        const MergeOutcome m = MergeDocuments(nullptr, a, b);
        const std::string bytes = EncodeInterDocument(m.doc);
        InterDocument back;
        EXPECT_EQ(ParseInterDocument(bytes.data(), bytes.size(), &back).outcome,
                  InterReadResult::Read);
        EXPECT_EQ(Dump(back), Dump(m.doc));
        EXPECT_EQ(EncodeInterDocument(MergeDocuments(nullptr, a, b).doc), bytes); // deterministic
    }
}

// Later write stamps for what a side changed since a version.
void Touch(InterNode& n, int id) {
    n.timeWrite = {UCHAR(id / 3600), UCHAR(id / 60 % 60), UCHAR(id % 60), 0};
}

TEST(MergeBase, AVersionWrittenHereIsNoBaseForOneThatNeverSawIt) {
    const InterDocument common = Base();
    // Written here: a page added and Diary edited.
    InterDocument mine = common;
    mine.nodes.push_back(N(1, NK_PAGE, "Mine", "m", 20));
    mine.nodes[4].content = InterBytes("day, mine");
    Touch(mine.nodes[4], 21);
    mine = D(mine.nodes);
    // Theirs came from the common version and changed P1.
    InterDocument theirs = common;
    theirs.nodes[2].content = InterBytes("one, theirs");
    Touch(theirs.nodes[2], 22);
    theirs = D(theirs.nodes);

    EXPECT_TRUE(DescendsFrom(common, mine));
    EXPECT_TRUE(DescendsFrom(common, theirs));
    EXPECT_FALSE(DescendsFrom(mine, theirs)); // theirs has Diary older than mine
    EXPECT_EQ(ChooseMergeBase({{&mine, KeptVersion::Written}, {&common, KeptVersion::Read}}, mine,
                              0, theirs, -1),
              1);
    EXPECT_EQ(ChooseMergeBase({{&mine, KeptVersion::Written}}, mine, 0, theirs, -1), -1);

    // Only an addition here: the stamps cannot tell, the change to the one before can.
    InterDocument added = common;
    added.nodes.push_back(N(1, NK_PAGE, "Mine", "m", 20));
    added = D(added.nodes);
    EXPECT_EQ(ChooseMergeBase({{&added, KeptVersion::Written}, {&common, KeptVersion::Read}}, added,
                              0, theirs, -1),
              1);
    // Saved here twice: neither version written here will do.
    InterDocument twice = added;
    twice.nodes.push_back(N(1, NK_PAGE, "Mine too", "", 25));
    twice = D(twice.nodes);
    EXPECT_EQ(ChooseMergeBase({{&twice, KeptVersion::Written},
                               {&added, KeptVersion::Written},
                               {&common, KeptVersion::Read}},
                              twice, 0, theirs, -1),
              2);
    const MergeOutcome m = MergeDocuments(&common, twice, theirs);
    EXPECT_NE(Dump(m.doc).find("  Mine: m\n"), std::string::npos);
    EXPECT_NE(Dump(m.doc).find("  Mine too\n"), std::string::npos);
    EXPECT_NE(Dump(m.doc).find("P1: one, theirs"), std::string::npos);

    // Once theirs holds what was written here, the latest is the base.
    InterDocument later = added;
    later.nodes[2].content = InterBytes("one, later");
    Touch(later.nodes[2], 30);
    later = D(later.nodes);
    EXPECT_EQ(ChooseMergeBase({{&added, KeptVersion::Written}, {&common, KeptVersion::Read}}, added,
                              0, later, -1),
              0);
}

class BaseCopyTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tavelin-base-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* psz) { return (dir_ / psz).string(); }
    std::filesystem::path dir_;
};

TEST_F(BaseCopyTest, KeepsTheLatestVersionAndTheOneBefore) {
    const std::string doc = Path("a.TVL");
    std::vector<BaseCopy> copies;
    EXPECT_FALSE(LoadBaseCopies(doc, &copies));
    const std::string big(300000, 'x');
    ASSERT_TRUE(KeepBaseCopy(doc, "first", BaseCopyKind::Read));
    ASSERT_TRUE(KeepBaseCopy(doc, big, BaseCopyKind::Written));
    ASSERT_TRUE(KeepBaseCopy(doc, big, BaseCopyKind::Read)); // the same again: nothing new
    ASSERT_TRUE(LoadBaseCopies(doc, &copies));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].bytes, big);
    EXPECT_EQ(copies[0].kind, BaseCopyKind::Written);
    EXPECT_EQ(copies[1].bytes, "first");
    EXPECT_LT(std::filesystem::file_size(BaseCopyFileOf(doc)), 10000u); // compressed
    // Written many times over: the oldest go, but the newest version read stays.
    for (size_t i = 0; i < kcBaseVersions + 3; ++i)
        ASSERT_TRUE(KeepBaseCopy(doc, "save " + std::to_string(i), BaseCopyKind::Written));
    ASSERT_TRUE(LoadBaseCopies(doc, &copies));
    ASSERT_EQ(copies.size(), kcBaseVersions);
    EXPECT_EQ(copies[0].bytes, "save " + std::to_string(kcBaseVersions + 2));
    EXPECT_EQ(copies[kcBaseVersions - 2].bytes, "save 4");
    EXPECT_EQ(copies[kcBaseVersions - 1].bytes, "first");
    // Another path has copies of its own.
    EXPECT_FALSE(LoadBaseCopies(Path("b.TVL"), &copies));
}

TEST_F(BaseCopyTest, ADamagedCopyIsNoCopy) {
    const std::string doc = Path("a.TVL");
    ASSERT_TRUE(KeepBaseCopy(doc, std::string(5000, 'y'), BaseCopyKind::Read));
    const std::string file = BaseCopyFileOf(doc);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<BaseCopy> copies;
    for (size_t cut : {size_t(3), size_t(20), bytes.size() - 1}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
        EXPECT_FALSE(LoadBaseCopies(doc, &copies)) << cut;
    }
    bytes[bytes.size() - 3] ^= 0x55; // inside the compressed bytes
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(LoadBaseCopies(doc, &copies));
    // A new version replaces the damaged file.
    EXPECT_TRUE(KeepBaseCopy(doc, "fresh", BaseCopyKind::Read));
    ASSERT_TRUE(LoadBaseCopies(doc, &copies));
    EXPECT_EQ(copies[0].bytes, "fresh");
}

} // namespace
