// Contents left in the document's file: read when needed, written from it at a save, and kept
// whole when another program writes over the file while it is open.
#include "document/content.h"
#include "document/docsearch.h"
#include "tests/common/doc_fixture.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ContentTest : public DocTest {
  protected:
    // Pages and an entry list, one text bigger than the pieces a reader reads at a time.
    void BuildSample() {
        NodeRecord* pRoot = NewDocument();
        NodeRecord* pBook = Add(pRoot, NK_BOOK, "Book", "The book's own text\n");
        for (int i = 0; i < 40; ++i)
            Add(pBook, NK_PAGE, ("Page " + std::to_string(i)).c_str(),
                "Page " + std::to_string(i) + " says " + std::string(300 + i * 37, 'a' + i % 26));
        Add(pBook, NK_PAGE, "Big", std::string(6u << 20, 'b') + " needle at the end");
        Add(pRoot, NK_LIST, "List", std::string("\x01\x00\x00\x00xy", 6));
    }

    // Every node's name and content, in tree order.
    std::string Contents() {
        std::string all;
        for (NodeRecord* p : AllNodes()) {
            const NodeContentBytes c(p->pNodeData);
            EXPECT_TRUE(c.ok()) << p->pszTree;
            all += std::string(p->pszTree) + "=" + std::string(c.view()) + "\n";
        }
        return all;
    }

    // Writes the sample to path and reads it back, its contents left in the file.
    std::string SampleReadFrom(const std::string& path) {
        BuildSample();
        const std::string contents = Contents();
        WriteClean(path);
        docState.fModified = FALSE;
        CloseDocument();
        ReadClean(path);
        return contents;
    }

    size_t CountInFile() {
        size_t c = 0;
        for (NodeRecord* p : AllNodes())
            if (ContentInFile(p->pNodeData)) ++c;
        return c;
    }
};

TEST_F(ContentTest, ReadContentsStayInTheFileAndASaveWritesThemAndReadsThemFromTheFileWritten) {
    const std::string path = TempPath("doc.TVL");
    const std::string contents = SampleReadFrom(path);
    EXPECT_EQ(CountInFile(), 43u) << "no content of the file is held in memory";
    EXPECT_EQ(Contents(), contents);

    // One content changes: it is held in memory until the next save has written it.
    NodeRecord* pPage = AllNodes()[3];
    SetNodeContent(pPage->pNodeData, "changed", 7);
    ASSERT_FALSE(ContentInFile(pPage->pNodeData));
    std::string expected = contents;
    const std::string was = std::string(pPage->pszTree) + "=";
    const size_t at = expected.find(was) + was.size();
    expected.replace(at, expected.find('\n', at) - at, "changed");
    EXPECT_EQ(Contents(), expected);

    WriteClean(path);
    EXPECT_EQ(CountInFile(), 43u) << "the file written holds them all, the changed one too";
    struct stat st = {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(pPage->pNodeData->pFile->Stat().st_ino, st.st_ino) << "read from the new file";
    EXPECT_EQ(Contents(), expected);

    // A second save reads them from the first one's file; the result reads back the same.
    WriteClean(TempPath("other.TVL"));
    docState.fModified = FALSE;
    CloseDocument();
    ReadClean(TempPath("other.TVL"));
    EXPECT_EQ(Contents(), expected);
}

// Descriptors of this process open on path (or on what was at path, gone since).
size_t OpenDescriptorsOn(const std::string& path) {
    size_t c = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && (target == path || target == path + " (deleted)")) ++c;
    }
    return c;
}

// Once a save has put every content into the new file, the old one is let go: saves do not
// pile up old versions kept open (and their disk space).
TEST_F(ContentTest, ASaveLetsGoOfTheFileNoContentIsReadFromAnyMore) {
    const std::string path = TempPath("doc.TVL");
    const std::string contents = SampleReadFrom(path);
    EXPECT_EQ(OpenDescriptorsOn(path), 1u);
    WriteClean(path);
    EXPECT_EQ(OpenDescriptorsOn(path), 1u) << "the new file";
    EXPECT_EQ(OpenDescriptorsOn(path + "~"), 0u) << "the old one, now the backup, is let go";
    WriteClean(path);
    EXPECT_EQ(OpenDescriptorsOn(path), 1u);
    EXPECT_EQ(OpenDescriptorsOn(path + "~"), 0u);
    EXPECT_EQ(Contents(), contents);
}

// cp opens the file for writing and cuts it: the system holds it until the program has read
// what it still needed, and Save then writes every byte the user had.
TEST_F(ContentTest, AFileWrittenOverInPlaceWhileOpenLosesNothing) {
    const std::string path = TempPath("doc.TVL"), other = TempPath("x.TVL");
    const std::string contents = SampleReadFrom(path);
    WriteFileBytes(other, DocBytes().Header().RecordWithContent(0, NK_DOCUMENT, 0, "X", "x").bytes);
    ASSERT_EQ(std::system(("cp " + other + " " + path).c_str()), 0);
    ASSERT_EQ(ReadFileBytes(path), ReadFileBytes(other)) << "cp did write the file";
    EXPECT_EQ(Contents(), contents);

    WriteClean(path);
    docState.fModified = FALSE;
    CloseDocument();
    ReadClean(path);
    EXPECT_EQ(Contents(), contents);
}

TEST_F(ContentTest, AFileReplacedByARenameIsStillReadFromTheOneOpened) {
    const std::string path = TempPath("doc.TVL"), other = TempPath("x.TVL");
    const std::string contents = SampleReadFrom(path);
    WriteFileBytes(other, DocBytes().Header().RecordWithContent(0, NK_DOCUMENT, 0, "X", "x").bytes);
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(Contents(), contents);
    EXPECT_EQ(CountInFile(), 43u) << "nothing had to be taken into memory";
    WriteClean(TempPath("saved.TVL"));
    docState.fModified = FALSE;
    CloseDocument();
    ReadClean(TempPath("saved.TVL"));
    EXPECT_EQ(Contents(), contents);
}

// A file with a second link is written in place: over the very file the contents are read
// from, which the program then takes into memory first.
TEST_F(ContentTest, ASaveInPlaceOverTheFileTheContentsLieInWritesThemWhole) {
    const std::string path = TempPath("doc.TVL"), link = TempPath("link.TVL");
    const std::string contents = SampleReadFrom(path);
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    SetNodeName(AllNodes()[1], "Renamed");
    std::string expected = contents;
    expected.replace(expected.find("Book="), 4, "Renamed");
    WriteClean(path);
    EXPECT_TRUE(LastDocWriteReport().fInPlace);
    EXPECT_EQ(Contents(), expected);
    docState.fModified = FALSE;
    CloseDocument();
    ReadClean(link);
    EXPECT_EQ(Contents(), expected);
}

// A writer that has the file open already keeps the program from a lease: the contents are
// read as they always were.
TEST_F(ContentTest, WithoutALeaseTheContentsAreReadIntoMemory) {
    const std::string path = TempPath("doc.TVL");
    BuildSample();
    const std::string contents = Contents();
    WriteClean(path);
    docState.fModified = FALSE;
    CloseDocument();
    const int fdWriter = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fdWriter, 0);
    ReadClean(path);
    ::close(fdWriter);
    EXPECT_EQ(CountInFile(), 0u);
    EXPECT_EQ(Contents(), contents);
}

TEST_F(ContentTest, AReaderOfSmallPiecesGivesEveryContentAndSaysWhenItReadsTheFile) {
    const std::string path = TempPath("doc.TVL");
    SampleReadFrom(path);
    ContentReader reader(4096);
    bool fReadSome = false, fTookFromPiece = false;
    for (NodeRecord* p : AllNodes()) {
        const NodeData* d = p->pNodeData;
        const bool fReads = reader.Reads(d);
        (fReads ? fReadSome : fTookFromPiece) |= d->cbContent != 0;
        int err = 0;
        const BYTE* pb = reader.Get(d, &err);
        ASSERT_NE(pb, nullptr) << err;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pb), d->cbContent),
                  std::string(NodeContentBytes(d).view()))
            << p->pszTree;
    }
    EXPECT_TRUE(fReadSome);
    EXPECT_TRUE(fTookFromPiece) << "small contents one after another come from one piece";
}

TEST_F(ContentTest, FindInDocumentSearchesTheContentsInTheFile) {
    SampleReadFrom(TempPath("doc.TVL"));
    DocSearchOptions options;
    options.text = "needle";
    DocSearch search(options);
    std::vector<DocMatch> matches;
    EXPECT_EQ(search.RunToEnd(&matches), DocSearchState::Done);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_STREQ(matches[0].pNode->pszTree, "Big");
    EXPECT_EQ(matches[0].ulField, ULONG{DSF_TEXT});
}

} // namespace
