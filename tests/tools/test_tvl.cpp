// The tvl tool on documents made here: sound, damaged, and not documents at all.
#include "document/docsearch.h"
#include "document/entries.h"
#include "document/interchange.h"
#include "tests/common/doc_fixture.h"

#include <cerrno>
#include <filesystem>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one run of the tool left behind: its exit status, or -1 when the shell did not exit
// normally, and the full bytes of its two output streams.
struct TvlRun {
    int status;
    std::string out, err;
};

// Finds the tool relative to the running test program, so the tests do not depend on the working
// directory: a test program at /b/tests/x gives /b/tests/../tools/tvl.
std::string TvlPath() {
    char buf[PATH_MAX] = {};
    // readlink adds no NUL and returns the length, so the string is built from that count. A
    // failed call returns -1 and yields an empty string instead of a huge size.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.rfind('/')) + "/../tools/tvl";
}

class TvlTest : public DocTest {
  protected:
    // Runs the tool through the shell with args pasted in unquoted. Callers can therefore use
    // shell quoting and substitution, but a path containing a space would be split into two
    // arguments.
    TvlRun Tvl(const std::string& args) {
        const std::string out = TempPath("stdout"), err = TempPath("stderr");
        // A sanitizer build must not add its summary to what tvl says.
        const std::string cmd = "LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" " +
                                TvlPath() + " " + args + " >" + out + " 2>" + err;
        int rc = std::system(cmd.c_str());
        // The braces evaluate from left to right, and both files are read here before they are
        // removed below. The names are the same for each run, so a result has to be copied out
        // before the next run.
        TvlRun r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadFileBytes(out), ReadFileBytes(err)};
        std::remove(out.c_str());
        std::remove(err.c_str());
        return r;
    }
    // root { Book "text" { Page }, "Prüfung" list with a blob }, written by the program.
    std::string Sample() {
        // Builds the tree in memory, writes it and closes it again, so what the tool sees comes
        // from the file alone. Callers rely on the sizes: 10 bytes in Book, 3 in Page and 8 in the
        // list's blob.
        NodeRecord* pRoot = NewDocument();
        SetNodeName(pRoot, "Notes");
        NodeRecord* pBook = Add(pRoot, NK_BOOK, "Book", "0123456789");
        Add(pBook, NK_PAGE, "Page", "abc");
        // One entry with all its fields left at their defaults; it encodes to the 8 bytes that the
        // dump test expects as the list's size.
        const std::vector<BYTE> list = EncodeBlob(NK_LIST, {EntryFields{}}, "", "");
        // Byte 0x81 is ü in code page 437. The literal is split because the f of "fung" is a hex
        // digit and would otherwise be taken into the escape. This node comes last, so tests that
        // cut bytes off the end of the file damage it and leave the three nodes before it whole.
        Add(pRoot, NK_LIST,
            "Pr\x81"
            "fung",
            std::string(list.begin(), list.end()));
        const std::string path = TempPath("sample.TVL");
        WriteClean(path);
        docState.fModified = FALSE;
        CloseDocument();
        return path;
    }
};

TEST_F(TvlTest, CheckSummarisesASoundFile) {
    const std::string path = Sample();
    TvlRun r = Tvl("check " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    // The content adds up as 10 bytes of Book, 3 of Page and 8 of the list, which makes 21; names
    // are not counted.
    EXPECT_EQ(r.out, path + ": sound, 4 nodes (1 document, 1 book, 1 page, 1 list), 21 bytes "
                            "of content\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(TvlTest, CheckSaysWhereAFileIsDamaged) {
    const std::string path = Sample();
    std::string bytes = ReadFileBytes(path);
    // Three bytes off the end break only the list's record, so the message must count the
    // document, the book and the page as the 3 nodes before the damage.
    WriteFileBytes(path, bytes.substr(0, bytes.size() - 3));
    TvlRun r = Tvl("check " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(path + ": damaged at byte "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ends inside a node record (3 nodes before it)"), std::string::npos)
        << r.err;
}

TEST_F(TvlTest, FilesThatCannotBeUsedExitWithTwo) {
    WriteFileBytes(TempPath("text.TVL"), "just text");
    // Unusable files and wrong command lines share exit status 2, which keeps them apart from the
    // status 1 of a document that was recognised but is damaged.
    const struct {
        std::string args, err;
    } cases[] = {
        {"check " + TempPath("missing.TVL"), "Could not open file."},
        {"dump " + TempPath("text.TVL"), "Not a PM Tavelin file."},
        {"resave " + TempPath("text.TVL") + " " + TempPath("out.TVL"), "Not a PM Tavelin file."},
        {"", "usage: tvl"},
        {"check", "usage: tvl"},
        {"frobnicate x", "unknown command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        TvlRun r = Tvl(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Help that was asked for is a success and goes to stdout, while the usage text after a wrong
    // command line goes to stderr with status 2.
    TvlRun help = Tvl("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tvl check FILE"), std::string::npos);
}

TEST_F(TvlTest, DumpPrintsTheOutline) {
    const std::string path = Sample();
    TvlRun r = Tvl("dump " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    // Collects only what ends in a newline; an unterminated last line would be dropped and show up
    // as a wrong count below.
    for (size_t start = 0, nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(r.out.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // rfind with position 0 can match only at the start, so comparing its result with 0 tests for
    // a prefix. The prefix stops at "created=" because the time after it differs from run to run.
    EXPECT_EQ(lines[0].rfind(
                  "document \"Notes\" size=0 entries=0 level=0 flags=0x0b state=0x00 created=", 0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find("written=- accessed=-"), std::string::npos) << lines[0];
    // The indent is two spaces for each level: two before the book at level 1, four before the
    // page at level 2.
    EXPECT_EQ(lines[1].rfind("  book \"Book\" size=10 entries=1 level=1 flags=0x03", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2].rfind("    page \"Page\" size=3 entries=1 level=2 flags=0x00", 0), 0u)
        << lines[2];
    // The single byte 0x81 in the file comes out as the two UTF-8 bytes c3 bc.
    EXPECT_EQ(lines[3].rfind("  list \"Pr\xc3\xbc"
                             "fung\" size=8",
                             0),
              0u)
        << "the name is shown from code page 437: " << lines[3];
}

TEST_F(TvlTest, ResaveWritesTheSameDocumentAndSalvagesADamagedOne) {
    const std::string path = Sample(), out = TempPath("again.TVL");
    TvlRun r = Tvl("resave " + path + " " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string a = ReadFileBytes(path), b = ReadFileBytes(out);
    // Equal sizes are required first, so that the comparison of the tails below starts from files
    // of the same shape.
    ASSERT_EQ(a.size(), b.size());
    // The first 81 bytes are left out of the comparison. They include the two window placements of
    // 36 bytes each, at offsets 9 and 45, and 45 + 36 = 81 is where they end.
    EXPECT_EQ(a.substr(81), b.substr(81));

    // Ten bytes off the end spoil the list's record alone. The resave reports the damage with
    // status 1 and still writes the document, book and page, and that new file must check as sound
    // with 3 nodes.
    WriteFileBytes(path, a.substr(0, a.size() - 10));
    r = Tvl("resave " + path + " " + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged at byte"), std::string::npos) << r.err;
    TvlRun check = Tvl("check " + out);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("sound, 3 nodes"), std::string::npos) << check.out;
}

} // namespace

namespace {

class TvlOutputTest : public TvlTest {};

// A resave of a document the program wrote changes nothing: the root's entry count and the
// header's placements (minimized and maximized ones too) go back as they were read.
TEST_F(TvlOutputTest, ResaveOfAnUntouchedDocumentIsByteIdentical) {
    const std::string path = Sample(), out = TempPath("again.TVL");
    std::string bytes = ReadFileBytes(path);
    // The main window stored maximized, the tree window minimized, both with their restore
    // rectangles, as the program captures them.
    const struct {
        // Offset in the file of a placement. The second starts where the first ends: 9 + 36 = 45.
        size_t off;
        unsigned long fl;
    } headers[] = {{9, SWP_MAXIMIZE | SWP_SHOW}, {45, SWP_MINIMIZE | SWP_SHOW}};
    for (auto h : headers) {
        DocBytes swp;
        // Nine 32-bit values make exactly the 36 bytes that are replaced, so nothing behind them
        // in the file moves.
        swp.U32(h.fl).U32(300).U32(400).U32(20).U32(10).U32(0x11).U32(0x22).U32(0).U32(0);
        bytes.replace(h.off, 36, swp.bytes);
    }
    WriteFileBytes(path, bytes);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        // Round 0 reads the sample and writes the copy; rounds 1 and 2 read the copy and write it
        // over itself. This covers a resave onto its own input as well as small changes that would
        // add up over repeated saves.
        TvlRun r = Tvl("resave " + (round ? out : path) + " " + out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(out), bytes);
    }
}

// Checks the singular wording wherever a count can be 1: before the damage, in the salvage message
// and in the summary of a sound file.
TEST_F(TvlOutputTest, OneNodeIsOneNode) {
    NodeRecord* pRoot = NewDocument();
    Add(pRoot, NK_PAGE, "Page");
    const std::string path = TempPath("one.TVL");
    WriteClean(path);
    const std::string bytes = ReadFileBytes(path);
    // Two bytes off the end break the page's record and leave the root as the one node that can be
    // read.
    WriteFileBytes(path, bytes.substr(0, bytes.size() - 2));
    TvlRun r = Tvl("resave " + path + " " + TempPath("out.TVL"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(1 node before it)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("written with the 1 node that could be read"), std::string::npos) << r.err;
    // Unlike Sample(), this test still has its first document open here, so it is closed before
    // the next one is made.
    docState.fModified = FALSE;
    CloseDocument();
    NewDocument();
    WriteClean(path);
    r = Tvl("check " + path);
    EXPECT_EQ(r.out, path + ": sound, 1 node (1 document), 0 bytes of content\n");
}

// Output that does not arrive is a failure: said on stderr, and exit status 2.
TEST_F(TvlOutputTest, OutputThatCannotBeWrittenFailsTheRun) {
    // Writing to /dev/full fails with ENOSPC, and ">&-" starts the tool with stdout closed, so
    // that a write gives EBADF. The expected reasons come from strerror, so they follow the
    // wording of the platform.
    const std::string path = Sample();
    const struct {
        std::string args, reason;
    } cases[] = {
        {"dump " + path + " >/dev/full", std::strerror(ENOSPC)},
        {"check " + path + " >/dev/full", std::strerror(ENOSPC)},
        {"dump " + path + " >&-", std::strerror(EBADF)},
        {"--help >&-", std::strerror(EBADF)},
    };
    // Tvl() cannot be used for these rows: it puts its own redirection of stdout after the
    // arguments, and the later redirection would win over the one under test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string err = TempPath("stderr");
        int rc = std::system(("LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" " + TvlPath() +
                              " " + c.args + " 2>" + err)
                                 .c_str());
        EXPECT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 2);
        EXPECT_EQ(ReadFileBytes(err), "tvl: could not write the output: " + c.reason + "\n");
    }
    // A closed stdout must not become the file resave writes.
    const std::string out = TempPath("out.TVL");
    // With descriptor 1 closed, the next file opened gets the lowest free number, which may be 1,
    // and text meant for stdout would then land in the document. The comparison below would show
    // such extra bytes.
    int rc = std::system(("LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" " + TvlPath() +
                          " resave " + path + " " + out + " >&-")
                             .c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_EQ(ReadFileBytes(out).substr(81), ReadFileBytes(path).substr(81));
}

// One node a line whatever its name holds, and a line that does not grow with the depth
// beyond a limit: the output stays linear in the document.
TEST_F(TvlOutputTest, DumpKeepsOneNodeALineAndItsIndentWithinALimit) {
    NodeRecord* pParent = NewDocument();
    // The name holds what could break a line or its quoting: a newline, escape bytes, a backslash,
    // quotes and a tab.
    SetNodeName(pParent, "two\nlines \x1b[31mred\x1b[0m \\ \"q\" tab\t");
    // Each new node becomes the parent of the next, so this is a single chain in which section sN
    // sits at level N.
    for (int level = 1; level <= 40; level++)
        pParent = Add(pParent, NK_SECTION, ("s" + std::to_string(level)).c_str());
    const std::string path = TempPath("deep.TVL");
    WriteClean(path);
    TvlRun r = Tvl("dump " + path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    for (size_t start = 0, nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(r.out.substr(start, nl - start));
    // The root and 40 sections. The newline in the root's name must not add a line.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0].rfind("document \"two\\nlines \\x1b[31mred\\x1b[0m \\\\ \\\"q\\\" tab\\t\" "
                             "size=0",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no escape sequence reaches a terminal";
    // 64 spaces are the indent of level 32 at two a level. Level 40 would need 80, but "section"
    // must follow directly after 64 there too, so the indent has stopped growing while the level
    // field still gives the true depth.
    const std::string indent32(64, ' ');
    EXPECT_EQ(lines[32].rfind(indent32 + "section \"s32\" size=0 entries=0 level=32 ", 0), 0u)
        << lines[32];
    EXPECT_EQ(lines[40].rfind(indent32 + "section \"s40\" size=0 entries=0 level=40 ", 0), 0u)
        << lines[40];
}

TEST_F(TvlOutputTest, AFifoIsRefusedWithoutWaiting) {
    const std::string fifo = TempPath("fifo.TVL");
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and no
    // process does so here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TvlRun r = Tvl("check " + fifo); // would never return if tvl waited for a writer
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tvl: " + fifo + ": Could not open file. (Not a regular file)\n");
    // The same refusal holds for the file to be written: the input is a sound sample, and the
    // message names the FIFO.
    r = Tvl("resave " + Sample() + " " + fifo);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tvl: " + fifo + ": Could not open file. (Not a regular file)\n");
}

// tvl grep: the lines of names, page texts and entries that hold a text, as grep prints them,
// and grep's exit statuses.
class TvlGrepTest : public TvlTest {
  protected:
    // Notes { Recipes "flour\nFLOUR twice, flour" { Flour notes }, Contacts [Mill], "Prüfung" }
    // fCutContacts: the address book's blob loses its last byte, the NUL of its last text.
    std::string Kitchen(bool fCutContacts = false) {
        NodeRecord* pRoot = NewDocument();
        SetNodeName(pRoot, "Notes");
        NodeRecord* pRecipes =
            Add(pRoot, NK_BOOK, "Recipes", "water\nFLOUR twice, flour\n\ttab \x1b[31m flour");
        Add(pRecipes, NK_PAGE, "Flour notes");
        // Mill is encoded after Baker, so it is entry 2, and it is the entry that suffers when the
        // last byte is cut off.
        EntryFields mill, baker;
        mill.text[ADDR_NAME] = "Flour Mill";
        baker.text[ADDR_NAME] = "Baker";
        const std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, {baker, mill});
        std::string contacts(blob.begin(), blob.end());
        if (fCutContacts) contacts.pop_back();
        NodeRecord* pContacts = Add(pRoot, NK_ADDRBOOK, "Contacts", contacts);
        // The count stays at 2 even when the blob is cut, so the node claims one entry more than
        // can be read whole.
        pContacts->pNodeData->cEntries = 2;
        // Both literals are split because a hex digit follows the escape. Byte 0xE1 is ß in code
        // page 437. As the last node, this page is the one lost when a test shortens the file.
        Add(pRoot, NK_PAGE,
            "Pr\x81"
            "fung",
            "Stra\xE1"
            "e");
        const std::string path = TempPath("kitchen.TVL");
        WriteClean(path);
        docState.fModified = FALSE;
        CloseDocument();
        return path;
    }
};

TEST_F(TvlGrepTest, PrintsThePathThenTheLineInDocumentOrder) {
    const std::string path = Kitchen();
    TvlRun r = Tvl("grep flour " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    // A line that holds the text twice is printed once. The escape byte comes out as visible \x1b,
    // while the tab is printed as it is. The root's name is not part of the paths.
    EXPECT_EQ(r.out, "Recipes:FLOUR twice, flour\n"
                     "Recipes:\ttab \\x1b[31m flour\n");
    EXPECT_EQ(r.err, "");
    r = Tvl("grep -in flour " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Recipes:2:FLOUR twice, flour\n"
                     "Recipes:3:\ttab \\x1b[31m flour\n"
                     "Recipes / Flour notes:name:Flour notes\n"
                     "Contacts:entry 2:Flour Mill\n");
    // Code page letters in either case, given and printed in UTF-8.
    r = Tvl("grep -i -- 'PR\xc3\x9c' " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Pr\xc3\xbc"
                     "fung:Pr\xc3\xbc"
                     "fung\n");
    EXPECT_EQ(Tvl("grep 'PR\xc3\x9c' " + path).status, 1) << "case matters without -i";
}

TEST_F(TvlGrepTest, ExitsWithOneForNothingAndTwoForErrors) {
    const std::string path = Kitchen();
    WriteFileBytes(TempPath("text.TVL"), "just text");
    // The row with printf has the shell build r, newline, F, which are the very bytes where
    // "water" ends and "FLOUR" begins. It still finds nothing, because a match has to lie within
    // one line. The euro sign gets status 1 instead of 2: the question is valid and the answer is
    // no, with the reason on stderr.
    const struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"grep quetzal " + path, 1, ""},
        {"grep 'water FLOUR' " + path, 1, ""}, // over a line break
        {"grep \"$(printf 'r\\nF')\" " + path, 1, ""},
        {"grep flour " + TempPath("missing.TVL"), 2, "Could not open file."},
        {"grep flour " + TempPath("text.TVL"), 2, "Not a PM Tavelin file."},
        {"grep '' " + path, 2, "the text to find is empty"},
        // The euro sign: a document of code page 437 cannot hold it, so no line does.
        {"grep '\xe2\x82\xac' " + path, 1, "code page 437 cannot hold"},
        {"grep flour", 2, "usage: tvl grep [-i] [-n] TEXT DOC"},
        {"grep -x flour " + path, 2, "unknown option '-x'"},
        {"grep flour " + path + " more", 2, "usage: tvl grep"},
    };
    for (const auto& c : cases) {
        TvlRun r = Tvl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    }
}

// A list whose entries cannot all be read: check says where its damage starts (and calls the
// file damaged, as export would refuse the list), grep says that a match may be among what
// could not be read and exits with 2 whether or not it matched elsewhere.
TEST_F(TvlGrepTest, AListWhoseEntriesCannotAllBeReadIsSaidByCheckAndGrep) {
    const std::string path = Kitchen(true);
    TvlRun r = Tvl("check " + path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Baker is the one whole entry; the damage lies in the entry for the mill.
    EXPECT_EQ(r.err, "tvl: " + path +
                         ": damaged: address book \"Contacts\": the entries cannot all be read: "
                         "an entry's date runs past the end (byte 33 of the content, after 1 "
                         "whole entry)\n");
    const std::string said =
        "tvl: " + path + ": Contacts: The entries cannot all be read: an entry's date runs";
    // "Mill" does stand in the list's bytes, but its entry cannot be read. No line is printed, and
    // status 2 keeps this from passing for a plain "not found".
    r = Tvl("grep Mill " + path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    r = Tvl("grep -i flour " + path);
    EXPECT_EQ(r.status, 2) << "lines matched, but one may be missing";
    // Compared with a sound file, the line for Contacts is missing, and that gap is what status 2
    // warns of. Without -n the page's name is printed with no "name:" before it.
    EXPECT_EQ(r.out, "Recipes:FLOUR twice, flour\nRecipes:\ttab \\x1b[31m flour\nRecipes / Flour "
                     "notes:Flour notes\n");
    // A text that does not occur even in the raw bytes of the list cannot have been missed there,
    // so the answer is certain and the status is the ordinary 1.
    EXPECT_EQ(Tvl("grep quetzal " + path).status, 1) << "not in the list's bytes: no match at all";
}

TEST_F(TvlGrepTest, ADamagedDocumentPrintsWhatCouldBeReadAndExitsWithTwo) {
    const std::string path = Kitchen();
    std::string bytes = ReadFileBytes(path);
    WriteFileBytes(path, bytes.substr(0, bytes.size() - 3)); // the last node loses its end
    TvlRun r = Tvl("grep -i flour " + path);
    EXPECT_EQ(r.status, 2);
    // Contacts comes before the damaged last page and has to be searched in full; the damage
    // changes the exit status without holding back the matches already found.
    EXPECT_NE(r.out.find("Contacts:Flour Mill\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(path + ": damaged at byte "), std::string::npos) << r.err;
}

// ---- tvl merge ------------------------------------------------------------------------------

InterNode MergeNode(LONG lLevel, ULONG ulKind, const std::string& name, const std::string& text,
                    int id) {
    // Builds one node with fixed dates, so that documents made from the same arguments are alike.
    InterNode n;
    n.lLevel = lLevel;
    n.ulKind = ulKind;
    n.name = name;
    n.content = InterBytes(text);
    n.cEntries = text.empty() ? 0 : 1;
    n.dateCreate = n.dateWrite = {1, 1, 2026};
    // The id becomes the minutes of both times, so a node given the same id in two documents
    // carries the same stamps: id 2 gives 9:02 in each. A changed text keeps its write time as
    // well, so a merge cannot learn of the change from the stamps.
    n.timeCreate = n.timeWrite = {9, 0, UCHAR(id), 0};
    return n;
}

// Turns a list of nodes in document order into the bytes of a file. Callers give only the levels;
// the flags for children are worked out here.
std::string MergeDoc(std::vector<InterNode> nodes) {
    InterDocument doc;
    doc.nodes = std::move(nodes);
    for (size_t i = 0; i < doc.nodes.size(); ++i)
        if (doc.HasChildren(i)) doc.nodes[i].flNode |= NF_HASCHILDREN | NF_EXPANDED;
    doc.Link();
    return EncodeInterDocument(doc);
}

// Writes a document as one line a node, with a space for each level and "=text" where there is
// content, so that a page at level 1 reads " Plan=a, ours". Bytes that do not parse give a text
// that matches none of the expected outlines.
std::string Names(const std::string& bytes) {
    InterDocument doc;
    if (ParseInterDocument(bytes.data(), bytes.size(), &doc).outcome != InterReadResult::Read)
        return "(not a sound document)";
    std::string s;
    for (const InterNode& n : doc.nodes)
        s += std::string(size_t(n.lLevel), ' ') + n.name + (n.content.empty() ? "" : "=") +
             n.content.str() + "\n";
    return s;
}

class TvlMergeTest : public TvlTest {
  protected:
    // Root { Plan, Shop, Old }; ours changes Plan, theirs adds Trip and deletes Old.
    std::string Common() {
        // Old is here and in Ours() but not in Theirs(), which is what lets a merge with this base
        // see a deletion.
        return MergeDoc(
            {MergeNode(0, NK_DOCUMENT, "Root", "", 1), MergeNode(1, NK_PAGE, "Plan", "a", 2),
             MergeNode(1, NK_PAGE, "Shop", "", 3), MergeNode(1, NK_PAGE, "Old", "x", 4)});
    }
    std::string Ours(const char* pszPlan = "a, ours") {
        return MergeDoc(
            {MergeNode(0, NK_DOCUMENT, "Root", "", 1), MergeNode(1, NK_PAGE, "Plan", pszPlan, 2),
             MergeNode(1, NK_PAGE, "Shop", "", 3), MergeNode(1, NK_PAGE, "Old", "x", 4)});
    }
    // With the default text Plan is the same as in Common(), so only ours has changed it; another
    // text makes it a change on both sides. Trip has id 9, which no node in the other two
    // documents uses.
    std::string Theirs(const char* pszPlan = "a") {
        return MergeDoc(
            {MergeNode(0, NK_DOCUMENT, "Root", "", 1), MergeNode(1, NK_PAGE, "Plan", pszPlan, 2),
             MergeNode(1, NK_PAGE, "Shop", "", 3), MergeNode(1, NK_PAGE, "Trip", "", 9)});
    }
};

TEST_F(TvlMergeTest, MergesWithAGivenBaseAndSaysWhatItDid) {
    const std::string base = TempPath("base.TVL"), ours = TempPath("ours.TVL"),
                      theirs = TempPath("theirs.TVL"), out = TempPath("out.TVL");
    WriteFileBytes(base, Common());
    WriteFileBytes(ours, Ours());
    WriteFileBytes(theirs, Theirs());
    TvlRun r = Tvl("merge --base " + base + " " + ours + " " + theirs + " " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    // Plan was changed by ours alone and takes that text without a conflict. Old goes because the
    // base had it, and Trip comes because the base did not.
    EXPECT_EQ(Names(ReadFileBytes(out)), "Root\n Plan=a, ours\n Shop\n Trip\n");
    EXPECT_EQ(r.out, "deleted: \"Old\" (deleted in theirs)\n"
                     "added: \"Trip\" (added in theirs)\n");
    // Changed on both sides: both kept, and the exit status says so.
    WriteFileBytes(theirs, Theirs("a, theirs"));
    r = Tvl("merge --base " + base + " " + ours + " " + theirs + " " + out);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("kept both: \"Plan\""), std::string::npos) << r.out;
    EXPECT_NE(Names(ReadFileBytes(out)).find(" Plan (other copy)=a, theirs\n"), std::string::npos);
    // Without a base nothing goes.
    WriteFileBytes(theirs, Theirs("a, ours"));
    // Ours goes to a path the tool has not read before, so no base copy can have been kept for it.
    // Theirs now has the same text for Plan, which leaves the two nodes Trip and Old as the
    // differences.
    const std::string noBase = TempPath("elsewhere/ours.TVL");
    std::filesystem::create_directories(TempPath("elsewhere"));
    WriteFileBytes(noBase, Ours());
    r = Tvl("merge " + noBase + " " + theirs + " " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("two-way"), std::string::npos) << r.err;
    // Without a base, a node missing on one side may have been added by the other or deleted here.
    // Old is therefore kept, and the status is 0 because nothing conflicts.
    EXPECT_EQ(Names(ReadFileBytes(out)), "Root\n Plan=a, ours\n Shop\n Trip\n Old=x\n");
}

TEST_F(TvlMergeTest, TheBaseCopyKeptOfADocumentServesAsTheBase) {
    // The document was read here as it was on both machines, then saved with ours; the sync
    // tool left theirs beside it.
    const std::string doc = TempPath("notes.TVL"), mine = TempPath("mine.TVL");
    const std::string conflict = TempPath("notes.sync-conflict-20260101-090000-B.TVL");
    WriteFileBytes(doc, Common());
    // This has to come before the resave below: reading the file in its common state is what
    // leaves the base copy behind. After the resave, the path holds ours.
    ASSERT_EQ(Tvl("dump " + doc).status, 0); // read into the tree as the program reads it
    WriteFileBytes(mine, Ours());
    ASSERT_EQ(Tvl("resave " + mine + " " + doc).status, 0);
    WriteFileBytes(conflict, Theirs());
    // The first input is also the output, so ours must be fully read before the result replaces
    // it.
    TvlRun r = Tvl("merge " + doc + " " + conflict + " " + doc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("merging with the base copy kept of " + doc), std::string::npos) << r.err;
    // Old is gone, which proves that a base was used; a two-way merge would have kept it.
    EXPECT_EQ(Names(ReadFileBytes(doc)), "Root\n Plan=a, ours\n Shop\n Trip\n");
    EXPECT_EQ(Names(ReadFileBytes(doc + "~")), Names(Ours())); // the file replaced is kept
}

TEST_F(TvlMergeTest, NothingIsWrittenFromInputsItCannotUse) {
    const std::string ours = TempPath("ours.TVL"), theirs = TempPath("theirs.TVL"),
                      out = TempPath("out.TVL");
    WriteFileBytes(ours, Ours());
    const std::string t = Theirs();
    // Resave salvages a damaged file, but merge must refuse it, since nodes lost to the damage
    // would look as if they had been deleted.
    WriteFileBytes(theirs, t.substr(0, t.size() - 2));
    WriteFileBytes(TempPath("text.TVL"), "just text");
    // In the row with --base both inputs are sound, so the base alone is the reason for the
    // refusal.
    const struct {
        std::string args;
        const char* err;
    } cases[] = {
        {ours + " " + theirs + " " + out, "damaged at byte"},
        {ours + " " + TempPath("missing.TVL") + " " + out, "Could not open file."},
        {"--base " + TempPath("text.TVL") + " " + ours + " " + ours + " " + out,
         "Not a PM Tavelin file."},
        {ours + " " + theirs, "usage: tvl merge"},
        {"--base", "usage: tvl merge"},
    };
    for (const auto& c : cases) {
        TvlRun r = Tvl("merge " + c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
}

// grep reads the file record by record: the path of each match is the one the program's own
// search gives in the tree it reads from the same file, however the records hang together (a
// record below the last node of the level above that has children, a second top level, a
// branch deeper than a path names).
TEST_F(TvlGrepTest, PathsAreThoseOfTheTreeTheProgramReads) {
    // Appends the closing NUL to a name. It is built with a count because appending the literal
    // "\0" would add nothing.
    auto name = [](const std::string& s) { return s + std::string(1, '\0'); };
    DocBytes d;
    d.Header();
    d.Record(0, NK_DOCUMENT, NF_HASCHILDREN, name("Notes"));
    d.Record(1, NK_BOOK, NF_HASCHILDREN, name("Parent"));
    d.Record(1, NK_BOOK, 0, name("Childless"));
    // This record is at level 2 right after Childless, which is not marked as having children, so
    // it belongs under Parent, the last node of level 1 that is.
    d.RecordWithContent(2, NK_PAGE, 0, name("Below"), "key below");
    // D1 to D39 form a chain from level 1 to level 39, and D40 hangs below it. The path expected
    // further down begins with "..." and D9, which leaves the 32 names from D9 to D40.
    for (int i = 1; i < 40; i++)
        d.Record(i, NK_BOOK, NF_HASCHILDREN, name("D" + std::to_string(i)));
    d.RecordWithContent(40, NK_PAGE, 0, name("D40"), "key deep");
    // A second record at level 0. Unlike the first one, its name does appear in the paths of what
    // lies below it.
    d.Record(0, NK_BOOK, NF_HASCHILDREN, name("Second key"));
    d.RecordWithContent(1, NK_PAGE, 0, name("Inside"), "key inside");
    const std::string path = TempPath("paths.TVL");
    WriteFileBytes(path, d.bytes);

    ReadClean(path);
    DocSearchOptions options;
    options.text = "key";
    // Set to agree with grep run without -i below; otherwise the two searches would not answer the
    // same question.
    options.fCaseSensitive = true;
    DocSearch search(options);
    std::vector<DocMatch> matches;
    search.RunToEnd(&matches);
    std::string expected;
    for (const DocMatch& m : matches)
        expected += m.path + ":" + m.line + "\n";
    docState.fModified = FALSE;
    CloseDocument();
    // These three make sure that the expected text really covers the hard cases, so the comparison
    // at the end cannot succeed merely because both searches missed them.
    EXPECT_NE(expected.find("Parent / Below:key below\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("... / D9 / D10 / "), std::string::npos) << expected;
    EXPECT_NE(expected.find("Second key / Inside:key inside\n"), std::string::npos) << expected;

    const TvlRun r = Tvl("grep key " + path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

} // namespace

namespace {

class TvlCodePageTest : public TvlTest {};

// 437 to UTF-8 and back is the same file; a character 437 lacks is named with its node and
// nothing is written; export and dump show the UTF-8 document's characters.
TEST_F(TvlCodePageTest, ConvertGoesBetweenCodePagesAndRefusesWhatAPageCannotHold) {
    const std::string path = Sample(), utf8 = TempPath("u.TVL"), back = TempPath("b.TVL");
    TvlRun r = Tvl("convert --codepage 1208 " + path + " " + utf8);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Tvl("dump " + utf8).out.find("list \"Prüfung\""), std::string::npos);
    EXPECT_NE(Tvl("export json " + utf8).out.find("\"codePage\": 1208"), std::string::npos);
    r = Tvl("convert --codepage=437 " + utf8 + " " + back);
    ASSERT_EQ(r.status, 0) << r.err;
    // Equal to the last byte, header included, so neither direction of the conversion leaves a
    // trace.
    EXPECT_EQ(ReadFileBytes(back), ReadFileBytes(path));

    // A name with the euro sign: 437 has no place for it, 1252 has.
    std::string bytes = ReadFileBytes(utf8);
    const size_t at = bytes.find("Page");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 4, "P\xe2\x82\xac"); // the same length: the record's name stays whole
    WriteFileBytes(utf8, bytes);
    // The conversion before this one created the file; unless it is removed, the check that
    // nothing was written would find the old copy.
    std::remove(back.c_str());
    r = Tvl("convert --codepage 437 " + utf8 + " " + back);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: " + utf8 +
                         ": node \"Book / P\xe2\x82\xac\": its name holds \"\xe2\x82\xac\", which "
                         "code page 437 has no place for; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(back));
    // The same input works once the target page has the character, so the refusal came from code
    // page 437 and not from the edited file.
    EXPECT_EQ(Tvl("convert --codepage 1252 " + utf8 + " " + back).status, 0);

    // An unknown code page and a missing option are errors in the command line, hence 2, in
    // contrast to the 1 for text that does not fit.
    EXPECT_EQ(Tvl("convert --codepage 4711 " + utf8 + " " + back).status, 2);
    EXPECT_EQ(Tvl("convert " + utf8 + " " + back).status, 2);
}

TEST_F(TvlCodePageTest, CheckNotesAnUnknownCodePageAndBytesThatAreNotUtf8) {
    DocBytes d;
    d.codePage = 0;
    // In code page 437, byte 0x82 is é. The unknown page is only noted and the file still counts
    // as sound, so the status remains 0.
    d.Header().Record(0, NK_DOCUMENT, 0, "caf\x82");
    WriteFileBytes(TempPath("zero.TVL"), d.bytes);
    TvlRun r = Tvl("check " + TempPath("zero.TVL"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("note: the tree font's code page 0 is not known; the text is read as "
                         "code page 437"),
              std::string::npos)
        << r.out;

    DocBytes u;
    u.codePage = 1208;
    u.Header()
        .Record(0, NK_DOCUMENT, NF_HASCHILDREN | NF_EXPANDED, "Root")
        .RecordWithContent(1, NK_PAGE, 0, "Caf\xc3\xa9", "ok \xe2\x80\x94 then \xff here");
    WriteFileBytes(TempPath("u.TVL"), u.bytes);
    r = Tvl("check " + TempPath("u.TVL"));
    EXPECT_EQ(r.status, 0);
    // The offset counts bytes from 0: "ok " takes 3, the dash 3, " then " 6, which puts the byte
    // ff at 12. Counted in characters it would be 10.
    EXPECT_NE(r.out.find("note: \"Café\": text: bytes that are not UTF-8 at offset 12"),
              std::string::npos)
        << r.out;
    // The name's é is proper UTF-8, so only the text may be noted.
    EXPECT_EQ(r.out.find("name: bytes"), std::string::npos) << r.out;
}

} // namespace
