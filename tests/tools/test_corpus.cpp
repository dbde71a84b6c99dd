// Files as other programs and projects write them (tests/tools/data/corpus; where each comes
// from and its licence are in LICENSES there), each imported and compared field by field with
// what it holds: the tree, the names, the texts, the dates, and the notes naming what a
// document has no place for.
#include "tests/common/pmtest.h"

#include "platform/pm_test.h"
#include "tools/formats/formats.h"

#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// Each test loads a corpus file through Import and compares the outcome with literals: first the
// tree by Outline, then single texts by Named, then the notes by Joined. The expected strings hold
// UTF-8 bytes such as \xc3\xa9, so they match only while SetUp's code page is in force.
class CorpusTest : public PmTest {
  protected:
    void SetUp() override {
        // The base class comes first, so the page saved next is the one it leaves behind, and that
        // is the page TearDown restores.
        PmTest::SetUp();
        savedCodePage_ = PmQueryCodePage();
        PmSetCodePage(PM_CP_UTF8); // as tvl import makes new documents
    }
    void TearDown() override {
        // Restored before the base class tears down, the reverse of SetUp, so that tests run later
        // in the same process do not inherit UTF-8.
        PmSetCodePage(savedCodePage_);
        PmTest::TearDown();
    }

    // Binary mode keeps line ends as the writing program left them. A file that cannot be opened
    // yields an empty string, which fails here with its path instead of surfacing later as a
    // puzzling import error.
    static std::string Corpus(const std::string& name) {
        const std::string path = SourceDir() + "/tests/tools/data/corpus/" + name;
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_FALSE(ss.str().empty()) << path;
        return ss.str();
    }

    // A failed import is recorded but does not stop the test: a function returning a value cannot
    // use ASSERT, so the caller goes on with whatever document came back. The position in the
    // message points into the corpus file.
    static InterDocument Import(ImportFormat format, const std::string& name,
                                std::vector<std::string>* pNotes = nullptr) {
        ImportOptions o;
        // Seen as the root's name when the source offers none, as in "0 document Imported"; a
        // title in the file wins over it.
        o.rootName = "Imported";
        o.now = 1700000000;
        InterDocument doc;
        const ImportResult r = ImportDocument(format, Corpus(name), o, &doc);
        EXPECT_TRUE(r.fOk) << name << ": " << r.where.line << ":" << r.where.column << ": "
                           << r.error;
        // Assigned, not appended, so one vector can serve several imports and holds the notes of
        // the last.
        if (pNotes) *pNotes = r.notes;
        return doc;
    }

    // "level kind name" of every node.
    static std::string Outline(const InterDocument& doc) {
        std::string s;
        // Nodes are listed in document order, so the level alone shows the parent: "2 chapter
        // Meetings" after "1 book Work" lies inside Work.
        for (const InterNode& n : doc.nodes)
            s += std::to_string(n.lLevel) + " " + InterKindName(n.ulKind) + " " + n.name + "\n";
        return s;
    }

    // One string for all notes makes a comparison cover their wording, number and order at once.
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string s;
        for (const std::string& l : lines)
            s += l + "\n";
        return s;
    }

    // The first node of that name in document order wins, so look up only names that occur once.
    // The reference points into doc and goes stale when doc is assigned again.
    static const InterNode& Named(const InterDocument& doc, const std::string& name) {
        for (const InterNode& n : doc.nodes)
            if (n.name == name) return n;
        ADD_FAILURE() << "no node " << name;
        // ADD_FAILURE does not leave the function, so some node has to be returned; this presumes
        // that doc has at least its root.
        return doc.nodes.front();
    }

    // Every line of the Markdown that holds anything is in the document: a heading's text as
    // a node's name, any other line (apart from its indentation) in a node's text.
    static void ExpectEveryLineKept(const std::string& src, const InterDocument& doc) {
        std::string texts, names;
        for (const InterNode& n : doc.nodes) {
            texts += n.content.str() + "\n";
            // The line breaks on both sides make the searches below match whole names:
            // "\nTesting\n" is not found inside a longer name. Texts are searched as plain
            // substrings, which proves that a line is present, not where it stands.
            names += "\n" + n.name + "\n";
        }
        std::istringstream in(src);
        std::string previous;
        for (std::string line; std::getline(in, line);) {
            const size_t lead = line.find_first_not_of(" ");
            // Empty lines and lines of blanks are passed over before previous is set, so previous
            // is the nearest earlier line that holds something.
            if (lead == std::string::npos) continue;
            const std::string body = line.substr(lead);
            if (body[0] == '#') {
                // Skips the marks and the blank after them: "## Testing" gives position 3 and the
                // name "Testing". A line starting with '#' counts as a heading wherever it stands,
                // and it needs text after the marks.
                const size_t text = body.find_first_not_of("# ");
                EXPECT_NE(names.find("\n" + body.substr(text) + "\n"), std::string::npos) << line;
            } else if (body.find_first_not_of('=') == std::string::npos) {
                // A line of nothing but '=' underlines a setext title, so the name to find is the
                // line before it. That title line has already passed the text check below as an
                // ordinary line; "PyYAML" does so because the Testing section mentions it.
                EXPECT_NE(names.find("\n" + previous + "\n"), std::string::npos) << line;
            } else {
                EXPECT_NE(texts.find(body), std::string::npos) << line;
            }
            previous = body;
        }
    }

    ULONG savedCodePage_ = 0;
};

TEST_F(CorpusTest, ReadmesOfTwoProjects) {
    // Sections from "##" on, link reference definitions ending the first, an HTML block
    // beginning it, tables and indented code.
    const std::string zstd = Corpus("zstd-README.md");
    InterDocument doc = Import(ImportFormat::Markdown, "zstd-README.md");
    EXPECT_EQ(Outline(doc), "0 document Imported\n"
                            "1 book Benchmarks\n"
                            "1 book The case for Small Data compression\n"
                            "2 chapter Dictionary compression How To:\n"
                            "1 book Build instructions\n"
                            "2 chapter Makefile\n"
                            "2 chapter cmake\n"
                            "2 chapter Meson\n"
                            "2 chapter VCPKG\n"
                            "2 chapter Visual Studio (Windows)\n"
                            "2 chapter Buck\n"
                            "1 book Testing\n"
                            "1 book Status\n"
                            "1 book License\n"
                            "1 book Contributing\n");
    // Whatever stands before the first section becomes the root's own text.
    const std::string intro = doc.nodes[0].content.str();
    EXPECT_EQ(intro.substr(0, 19), "<p align=\"center\"><");
    const std::string lastRef = "\n[OSSFuzzLink]: https://bugs.chromium.org/p/oss-fuzz/issues/"
                                "list?sort=-opened&can=1&q=proj:zstd";
    // Guards the subtraction in the next line: with a shorter intro the unsigned difference would
    // wrap and substr would throw.
    ASSERT_GE(intro.size(), lastRef.size());
    // The leading line break in lastRef shows that the reference starts its own line, and the
    // match at the very end shows that no blank lines trail the text.
    EXPECT_EQ(intro.substr(intro.size() - lastRef.size()), lastRef);
    EXPECT_EQ(Named(doc, "License").content.str(),
              "Zstandard is dual-licensed under [BSD](LICENSE) and [GPLv2](COPYING).");
    EXPECT_EQ(Named(doc, "Status").content.str(),
              "Zstandard is currently deployed within Facebook and many other large cloud "
              "infrastructures.\nIt is run continuously to compress large amounts of data in "
              "multiple formats and use cases.\nZstandard is considered safe for production "
              "environments.");
    ExpectEveryLineKept(zstd, doc);

    // A setext title naming the document, indented code inside a section.
    const std::string pyyaml = Corpus("pyyaml-README.md");
    doc = Import(ImportFormat::Markdown, "pyyaml-README.md");
    // The title becomes the root's name in place of "Imported" and adds no node of its own, so the
    // sections stay at level 1.
    EXPECT_EQ(Outline(doc), "0 document PyYAML\n"
                            "1 book Installation\n"
                            "1 book Testing\n"
                            "1 book Further Information\n"
                            "1 book License\n");
    EXPECT_EQ(doc.nodes[0].content.str(), "A full-featured YAML processing framework for Python");
    EXPECT_EQ(Named(doc, "Testing").content.str(),
              "PyYAML includes a comprehensive test suite.\n"
              "To run the tests, type `python setup.py test`.");
    // ExpectEveryLineKept ignores indentation, so the four blanks that make this line code, and
    // the empty line before it, are checked here.
    EXPECT_NE(Named(doc, "Installation").content.str().find("\n\n    >>> yaml.safe_load(stream)"),
              std::string::npos);
    ExpectEveryLineKept(pyyaml, doc);
}

TEST_F(CorpusTest, ACherryTreeNotebook) {
    std::vector<std::string> notes;
    const InterDocument doc = Import(ImportFormat::CherryTree, "notebook.ctd", &notes);
    EXPECT_EQ(Outline(doc), "0 document Imported\n"
                            "1 book Work\n"
                            "2 chapter Meetings\n"
                            "2 chapter Scripts\n"
                            "1 book Files\n"
                            "1 book Home\n");
    // Whole texts, trailing blanks and line ends included. "Attached: " ends in a blank because
    // the embedded file behind it was left out, and the table in Meetings became the lines "Who |
    // What" and "Ann | notes".
    const struct {
        const char* pszName;
        const char* pszText;
    } texts[] = {
        {"Work", "Plans\nRead the handbook <https://example.org/handbook> and see the kitchen.\n"},
        {"Meetings", "Monday:\nWho | What\nAnn | notes\nFriday:\nmake report"},
        {"Scripts", "#!/bin/sh\necho \"<done>\"\n"},
        {"Files", "Letter: letter.odt </home/ann/letter.odt>\n"
                  "Photos: Pictures </home/ann/Pictures>\nAttached: "},
        {"Home", "Caf\xc3\xa9 list: milk"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(Named(doc, t.pszName).content.str(), t.pszText) << t.pszName;

    // Created and last written as CherryTree stamped them, in local time.
    const InterNode& work = Named(doc, "Work");
    // The creation stamp equals the import's own time in Import, so it alone could not tell the
    // file's stamp from a fresh one. The write stamp lies 3600 seconds later and also shows up a
    // swap of the two.
    for (const auto& [stamp, date, time] :
         {std::tuple{std::time_t(1700000000), work.dateCreate, work.timeCreate},
          std::tuple{std::time_t(1700003600), work.dateWrite, work.timeWrite}}) {
        std::tm tm = {};
        // The expected values are worked out in the zone the test runs in, so the result does not
        // depend on the machine's setting.
        localtime_r(&stamp, &tm);
        // struct tm counts years from 1900 and months from 0: November 2023 is held as 123 and 10.
        EXPECT_EQ(date.year, tm.tm_year + 1900);
        EXPECT_EQ(date.month, tm.tm_mon + 1);
        EXPECT_EQ(date.day, tm.tm_mday);
        EXPECT_EQ(time.hours, tm.tm_hour);
        EXPECT_EQ(time.minutes, tm.tm_min);
    }

    // The counts can be checked against the texts above: the three link targets appear there
    // between < and >, while "the kitchen" stays as bare words because its target was another
    // node.
    EXPECT_EQ(Joined(notes),
              "the formatting of 2 text runs (bold, italic, colours, sizes, fonts) was left out: "
              "the texts are plain\n"
              "1 embedded files were left out: list.txt\n"
              "the languages of 1 code nodes were left out (their texts stay): \"Scripts\" (sh)\n"
              "1 anchors were left out: top\n"
              "the bold or coloured names of 2 nodes became plain: \"Work\", \"Home\"\n"
              "the targets of 3 links were put in the texts after them, between < and >: "
              "https://example.org/handbook, /home/ann/letter.odt, /home/ann/Pictures\n"
              "1 links to other nodes were left out (their texts stay): \"the kitchen\" to "
              "\"Home\"\n"
              "the bookmarks of 2 nodes were left out: \"Meetings\", \"Home\"\n"
              "1 tables became lines of text, cells between \" | \", the header first\n"
              "1 code boxes became text\n"
              "the tags of 1 nodes were left out\n");
}

// A feed reader's subscriptions and an outliner's outline: what an outline's attributes say
// stays in its text, and the head is named in the notes.
TEST_F(CorpusTest, OpmlOfAFeedReaderAndAnOutliner) {
    std::vector<std::string> notes;
    InterDocument doc = Import(ImportFormat::Opml, "feeds.opml", &notes);
    // Two outlines stand at the top, so both become level 1 nodes under a root named after the
    // head's title. The second file below takes the other path.
    EXPECT_EQ(Outline(doc), "0 document Subscriptions\n"
                            "1 book News\n"
                            "2 chapter Example News\n"
                            "2 chapter Weather\n"
                            "1 book Blog & more\n");
    // An outline with nothing but its name and children gets an empty text, not a line for an
    // empty attribute.
    EXPECT_EQ(Named(doc, "News").content.str(), "");
    EXPECT_EQ(Named(doc, "Example News").content.str(),
              "type: rss\nxmlUrl: https://news.example.org/feed.xml\n"
              "htmlUrl: https://news.example.org/");
    EXPECT_EQ(Named(doc, "Weather").content.str(),
              "type: rss\nxmlUrl: https://weather.example.org/rss");
    EXPECT_EQ(Named(doc, "Blog & more").content.str(),
              "type: rss\nxmlUrl: https://blog.example.org/atom.xml");
    // Attribute names are listed once each, although three outlines carry type and xmlUrl.
    EXPECT_EQ(Joined(notes),
              "outline attributes a document has no place for (type, xmlUrl, htmlUrl) were kept "
              "in the outlines' texts, a line \"name: value\" each\n"
              "the file's head was left out but for its title: dateCreated (\"Mon, 04 Jan 2027 "
              "09:00:00 GMT\"), ownerName (\"Ann Example\")\n");

    doc = Import(ImportFormat::Opml, "garden.opml", &notes);
    // A single outline at the top becomes the document itself, so its children move to level 1 and
    // the head's title "My garden" is reported as left out.
    EXPECT_EQ(Outline(doc), "0 document Garden\n"
                            "1 book Spring\n"
                            "2 chapter Peas\n"
                            "1 book Autumn \xc3\xa9t\xc3\xa9\n");
    // The one top outline's leftover attribute lands in the root's text, since that outline is the
    // root.
    EXPECT_EQ(doc.nodes[0].content.str(), "created: Sat, 02 Jan 2027 10:00:00 GMT");
    EXPECT_EQ(Named(doc, "Spring").content.str(), "Dig the beds.\nSow peas.");
    EXPECT_EQ(Joined(notes),
              "outline attributes a document has no place for (created) were kept in the "
              "outlines' texts, a line \"name: value\" each\n"
              "the file's head was left out but for its title: dateModified (\"Tue, 05 Jan 2027 "
              "18:30:00 GMT\"), expansionState (\"1,2\")\n"
              "the title of the file's head (\"My garden\") was left out: the document is named "
              "after its one outline\n");
}

} // namespace
