// tvl export and tvl import as a user runs them: on documents the program wrote, with their
// exit codes, messages and help, and the program reading what an import wrote.
#include "tests/common/doc_fixture.h"
#include "tools/formats/files.h"
#include "tools/formats/formats.h"

#include <climits>
#include <dirent.h>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the tvl executable through the shell and checks its exit status, standard output and
// standard error against exact text or fragments. The fixture builds a document in memory with the
// program's own code, writes it to a temporary file and closes it; a test then passes that path to
// the tool and compares what comes back. Imports go the other way: the tool writes a document, and
// some tests load it again with ReadClean and compare its outline. The last test starts no process
// and calls TvlWriteFile directly, because it needs a writer that fails halfway.
struct TvlRun {
    int status;
    std::string out, err;
};

class TvlFormatsTest : public DocTest {
  protected:
    // Finds the tool relative to the running test binary, so the working directory does not
    // matter: a test at /b/tests/t gives /b/tests/../tools/tvl. The build must keep the two
    // directories side by side.
    static std::string TvlPath() {
        char buf[PATH_MAX] = {};
        // readlink adds no terminating zero, so the string is built from the returned length; a
        // failure (-1) gives an empty string instead of a huge size.
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
        return self.substr(0, self.rfind('/')) + "/../tools/tvl";
    }
    // Runs the tool once and collects its results through temporary files. The arguments go to the
    // shell unquoted, so a path or option with a space or a shell character would be split or
    // interpreted. Standard input is always redirected from a file, empty by default, so a command
    // that reads it gets end of file instead of waiting on a terminal.
    TvlRun Tvl(const std::string& args, const std::string& stdinText = {}) {
        const std::string out = TempPath("stdout"), err = TempPath("stderr"),
                          in = TempPath("stdin");
        WriteFileBytes(in, stdinText);
        // The shell expands the caller's LSAN_OPTIONS and one option is appended. Without it, the
        // leak sanitizer could print its list of matched suppressions to stderr, and the tests
        // that expect an empty or exact stderr would fail.
        const std::string cmd = "LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" " +
                                TvlPath() + " " + args + " <" + in + " >" + out + " 2>" + err;
        int rc = std::system(cmd.c_str());
        // A tool killed by a signal has no exit code and is reported as -1, which matches none of
        // the expected statuses. Both output files are read here, before they are removed below.
        TvlRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFileBytes(out), ReadFileBytes(err)};
        std::remove(out.c_str());
        std::remove(err.c_str());
        return r;
    }
    static bool Exists(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    // Written by the program: Notes { Book "text" { Chapter { Page } }, Friends (two
    // entries), Shop (a list) }, a node window's placement and font on the book.
    std::string Sample(int cAddressBooks = 1) {
        NodeRecord* pRoot = NewDocument();
        SetNodeName(pRoot, "Notes");
        NodeRecord* pBook = Add(pRoot, NK_BOOK, "Book", "The book's text\nwith \x81mlauts.");
        pBook->pNodeData->swpWindow = {0, 300, 400, 20, 30, 0, 0, 0, 0};
        pBook->pNodeData->flState = NS_WINDOWOPEN;
        NodeRecord* pChapter = Add(pBook, NK_CHAPTER, "Chapter", "");
        Add(pChapter, NK_PAGE, "Page", "page text");
        for (int i = 0; i < cAddressBooks; ++i) {
            // An address entry is six zero-terminated texts and a four-byte date: day, month, then
            // the year with its low byte first. Ann has five empty texts and 01 02 d0 07, which is
            // 2000-02-01; that makes 9 + 4 = 13 bytes, and Bob's 19 bring the total to 32. The
            // length is passed because the content holds zeros. The literal is split so that an
            // escape does not swallow the next characters: \0 followed by 030 would be read as one
            // octal escape, and \x07 followed by B as a longer hex one.
            NodeRecord* pAddr = Add(pRoot, NK_ADDRBOOK, i ? "Work" : "Friends",
                                    std::string("Ann\0\0\0\0\0\0\x01\x02\xd0\x07"
                                                "Bob\0"
                                                "030\0"
                                                "555\0\0\0\0\x03\x04\xd1\x07",
                                                32));
            // The count is stored apart from the content and has to agree with the number of
            // entries packed into it.
            pAddr->pNodeData->cEntries = 2;
        }
        // A list starts with its two column headings, followed by the entries: two texts and a
        // four-byte date. The zero date here comes out as an empty CSV field.
        NodeRecord* pList = Add(pRoot, NK_LIST, "Shop",
                                std::string("Item\0Count\0Milk\0"
                                            "2\0\0\0\0\0",
                                            22));
        pList->pNodeData->cEntries = 1;
        const std::string path = TempPath("sample.TVL");
        WriteClean(path);
        docState.fModified = FALSE;
        CloseDocument();
        return path;
    }
};

TEST_F(TvlFormatsTest, JsonOfADocumentTheProgramWroteImportsByteIdentical) {
    const std::string doc = Sample(), json = TempPath("sample.json"), back = TempPath("back.TVL");
    TvlRun r = Tvl("export json " + doc + " " + json);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = Tvl("import json " + json + " " + back);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Comparing raw bytes also covers what an outline would not show, such as the window placement
    // and the code page byte in the book's text.
    EXPECT_EQ(ReadFileBytes(back), ReadFileBytes(doc));
}

TEST_F(TvlFormatsTest, ExportWritesToStandardOutputOrAFileAndChoosesSubtrees) {
    const std::string doc = Sample();
    // The path starts below the root, so it is Book/Chapter and not Notes/Book/Chapter. The chosen
    // node is printed without indent, and its children are indented relative to it.
    TvlRun r = Tvl("export text " + doc + " --node Book/Chapter");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Chapter\n  Page\n      page text\n");
    // Options may stand before the document, and "-" as the output name means standard output.
    // Index 3 is the page.
    r = Tvl("export text --index 3 " + doc + " -");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Page\n    page text\n");
    // csv takes any entry list: there are two here, so one is named.
    r = Tvl("export csv " + doc + " --node Friends " + TempPath("friends.csv"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(TempPath("friends.csv")),
              "Name,Area Code,Phone Number,Ext.,Address,Notes,Date\r\n"
              "Ann,,,,,,2000-02-01\r\nBob,030,555,,,,2001-04-03\r\n");
    r = Tvl("export csv " + doc + " --node Shop");
    EXPECT_EQ(r.out, "Item,Count,List Date\r\nMilk,2,\r\n");
}

TEST_F(TvlFormatsTest, ExportRefusesWhatItCannotDo) {
    const std::string doc = Sample(2);
    WriteFileBytes(TempPath("text.TVL"), "just text");
    // Status 2 goes with a bad command line or a file that cannot be opened, recognised or
    // written; status 1 with a readable document that cannot satisfy the request. The error texts
    // are fragments, so the surrounding wording may change.
    const struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"export", 2, "FORMAT and DOC are needed"},
        {"export pdf " + doc, 2, "unknown format 'pdf'"},
        {"export json " + doc + " --frobnicate", 2, "unknown option '--frobnicate'"},
        {"export json " + doc + " --index", 2, "--index needs a value"},
        {"export json " + doc + " --index -1", 2, "from 0 on"},
        {"export json " + doc + " --index 1 --node Book", 2, "give one"},
        {"export json " + TempPath("missing.TVL"), 2,
         "Could not open file. (No such file or directory)"},
        {"export json " + TempPath("text.TVL"), 2, "Not a PM Tavelin file."},
        {"export json " + doc + " " + TempPath("no/such/folder.json"), 2, "Could not write file."},
        {"export json " + doc + " --index 99", 1, "there is no node 99; the nodes are 0 to 6"},
        {"export json " + doc + " --node Book/Nothing", 1, "no node is named \"Book/Nothing\""},
        {"export vcard " + doc, 1,
         "the document holds 2 address books; choose one with --index or --node:\n"
         "  --index 4  \"Friends\"\n  --index 5  \"Work\""},
        {"export ics " + doc, 1, "the document holds 0 to-do lists; there is nothing to export"},
        {"export ics " + doc + " --node Book", 1,
         "node 1 \"Book\" is a book; ics takes to-do lists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        TvlRun r = Tvl(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(TvlFormatsTest, EntriesThatCannotBeReadAreNoEmptyList) {
    NodeRecord* pRoot = NewDocument();
    // The ten bytes are "Ann", a zero and "no end" without a terminator, so the second text starts
    // at byte 4 and never ends.
    NodeRecord* pAddr = Add(pRoot, NK_ADDRBOOK, "Broken", std::string("Ann\0no end", 10));
    pAddr->pNodeData->cEntries = 1;
    const std::string path = TempPath("broken.TVL");
    WriteClean(path);
    docState.fModified = FALSE;
    CloseDocument();
    TvlRun r = Tvl("export vcard " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the entries of node 1 \"Broken\" cannot be read: an entry's text has no "
                         "end at byte 4 of its content"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // JSON still succeeds, because it carries the unreadable content as base64 of the raw bytes.
    r = Tvl("export json " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"contentBase64\":\"QW5uAG5vIGVuZA==\""), std::string::npos) << r.out;
}

TEST_F(TvlFormatsTest, ADamagedDocumentExportsWhatCouldBeRead) {
    const std::string doc = Sample();
    const std::string bytes = ReadFileBytes(doc);
    // Cutting ten bytes damages only the last of the six nodes, Shop, which leaves the five before
    // it readable.
    WriteFileBytes(doc, bytes.substr(0, bytes.size() - 10));
    TvlRun r = Tvl("export text " + doc);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged at byte"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(5 nodes before it)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.substr(0, 12), "Notes\n  Book");
}

TEST_F(TvlFormatsTest, ImportWritesADocumentTheProgramReads) {
    const std::string md = TempPath("trip.md");
    WriteFileBytes(md, "# Trip\n\nPacking list.\n\n## Day 1\n\nBerlin\n\n### Museum\n\n## Day 2\n");
    TvlRun r = Tvl("import markdown " + md);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ReadClean(TempPath("trip.TVL"));
    // The cb values are text lengths: "Packing list." is 13 bytes and "Berlin" 6. Heading depth
    // decides the nesting, so Museum lies under Day 1.
    EXPECT_EQ(Outline(), "258 Trip cb=13 n=1 +\n"
                         "  260 Day 1 cb=6 n=1 +\n"
                         "    261 Museum cb=0 n=0\n"
                         "  260 Day 2 cb=0 n=0\n");
    docState.fModified = FALSE;
    CloseDocument();

    // Once there, the default name is not overwritten.
    r = Tvl("import markdown " + md);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("trip.TVL exists; name it as OUT.TVL to replace it"), std::string::npos)
        << r.err;
    // A named one is replaced; standard input needs one.
    r = Tvl("import csv - " + TempPath("trip.TVL"), "Name,Phone\nAnn,1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ReadClean(TempPath("trip.TVL"));
    // Ann's entry takes 14 bytes: "Ann" and "1" with their zeros are 6, the four empty texts 4 and
    // the date 4.
    EXPECT_EQ(Outline(), "258 Imported cb=0 n=0 +\n  264 Imported cb=14 n=1\n");
    docState.fModified = FALSE;
    CloseDocument();
    r = Tvl("import csv -", "Name\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("name OUT.TVL"), std::string::npos) << r.err;
}

// The exit status tells a script whether the file held anything the document left out.
TEST_F(TvlFormatsTest, ImportExitsWithThreeWhenSomethingWasLeftOut) {
    const struct {
        const char* pszRich; // the one node's rich text
        int status;
        const char* pszErr; // a part of stderr
    } cases[] = {
        {"<rich_text>plain</rich_text>", 0, ""},
        {"<rich_text link=\"webs https://example.org\">site</rich_text>", 3,
         "the targets of 1 links were put in the texts"},
        {"<rich_text link=\"node 1\">here</rich_text>", 3, "\"here\" to \"N\""},
    };
    const std::string in = TempPath("notes.ctd"), out = TempPath("notes.TVL");
    for (const auto& c : cases) {
        WriteFileBytes(in, std::string("<cherrytree><node name=\"N\" unique_id=\"1\">") +
                               c.pszRich + "</node></cherrytree>");
        // The file of the previous case has to go first, or the existence check below would pass
        // even if this run wrote nothing.
        std::remove(out.c_str());
        const TvlRun r = Tvl("import cherrytree " + in + " " + out);
        EXPECT_EQ(r.status, c.status) << c.pszRich << ": " << r.err;
        EXPECT_NE(r.err.find(c.pszErr), std::string::npos) << r.err;
        EXPECT_TRUE(Exists(out)) << c.pszRich;
    }
}

TEST_F(TvlFormatsTest, ImportSaysWhereTheInputIsWrongAndWritesNothing) {
    const std::string in = TempPath("prices.md"), out = TempPath("prices.TVL");
    WriteFileBytes(in, "# Prices\n\nTea: 2 \xe2\x82\xac\n");
    TvlRun r = Tvl("import markdown " + in + " --codepage 437");
    EXPECT_EQ(r.status, 1);
    // The euro sign counts as one column although it is three bytes: "Tea: 2 " fills columns 1 to
    // 7.
    EXPECT_EQ(r.err, "tvl: " + in +
                         ": line 3, column 8: the character \"\xe2\x82\xac\" (U+20AC) has no place "
                         "in code page 437 (--replace puts \"?\" in its place)\n");
    EXPECT_FALSE(Exists(out));

    r = Tvl("import markdown " + in + " --replace --codepage=437");
    EXPECT_EQ(r.status, 3) << "written, with a character changed: " << r.err;
    EXPECT_EQ(r.err, "tvl: " + in + ": 1 character the code page cannot hold became \"?\"\n");
    EXPECT_TRUE(Exists(out));
    // The next import names no output, and an existing default file would make it refuse.
    std::remove(out.c_str());

    // A new document is in UTF-8 unless a page is asked for: the euro sign is taken as it is.
    r = Tvl("import markdown " + in);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(ReadFileBytes(out).find("Tea: 2 \xe2\x82\xac"), std::string::npos);

    const struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"import", 2, "FORMAT and IN are needed"},
        {"import docx " + in, 2, "unknown format 'docx'"},
        {"import json " + TempPath("missing.json") + " " + out, 2, "Could not open file."},
        {"import json " + in + " " + TempPath("x.TVL"), 1, "line 1, column 1: syntax error"},
        {"import opml " + in + " " + TempPath("x.TVL"), 1,
         "line 1, column 2: the XML is not well-formed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        r = Tvl(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_FALSE(Exists(TempPath("x.TVL")));
}

TEST_F(TvlFormatsTest, EveryVerbHasHelp) {
    for (const char* pszVerb : {"export", "import"}) {
        TvlRun r = Tvl(std::string(pszVerb) + " --help");
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 tests only the start of the text, so the usage line has to come
        // first.
        EXPECT_EQ(r.out.rfind(std::string("usage: tvl ") + pszVerb, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    }
    TvlRun r = Tvl("--help");
    EXPECT_NE(r.out.find("tvl export FORMAT DOC [OUT]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tvl import FORMAT IN [OUT.TVL]"), std::string::npos) << r.out;
}

// A new file that cannot be finished goes, whatever stopped it: a failed write, or a throw
// (an export stopped, no memory); the target stays as it was.
TEST_F(TvlFormatsTest, AnOutputThatFailsLeavesNoFileBehind) {
    const std::string dir = TempPath("out");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string target = dir + "/doc.md";
    WriteFileBytes(target, "before");
    // Lists the directory afresh at each call, so a leftover temporary file of any name would show
    // up next to doc.md.
    auto entries = [&] {
        std::vector<std::string> names;
        DIR* pDir = ::opendir(dir.c_str());
        while (dirent* e = pDir ? ::readdir(pDir) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        if (pDir) ::closedir(pDir);
        return names;
    };
    int err = 0;
    EXPECT_FALSE(TvlWriteFile(
        target,
        [](int fd, int* pErrno) {
            (void)!::write(fd, "part", 4);
            *pErrno = ENOSPC;
            return false;
        },
        &err));
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.md"});
    EXPECT_THROW(TvlWriteFile(
                     target,
                     [](int fd, int*) -> bool {
                         (void)!::write(fd, "part", 4);
                         throw OutStopped{};
                     },
                     &err),
                 OutStopped);
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.md"});
    // One check covers both failed calls: had either written into the target directly, "part"
    // would show here.
    EXPECT_EQ(ReadFileBytes(target), "before");
}

} // namespace
