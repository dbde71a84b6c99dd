// Export and import of other formats, in process: JSON gives back the same bytes, Markdown and
// OPML the same outline and texts, every output reads with a real parser of its format, and
// every importer says where its input is wrong.
#include "tests/common/pmtest.h"
#include "tests/common/random_doc.h"

#include "tools/formats/formats.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The index picks a node in doc.nodes: 0 writes the whole document, while the list formats are
// given the list's own position, such as 3 for Friends in Sample.
std::string Export(ExportFormat format, const InterDocument& doc, size_t index = 0) {
    std::string out;
    OutSink sink(&out);
    ExportOptions options;
    options.now = 1700000000;
    // The CodePageText is built anew at each call, after any PmSetCodePage of the test, which is
    // how the code page test gets its output written from page 850.
    ExportDocument(format, doc, index, CodePageText(), options, sink);
    return out;
}

// The fixed time makes stamps predictable, and the face name and point size are what a node takes
// when its input names none; JsonFieldsLeftOutAreANewNodes checks for all three.
ImportOptions Options(bool fReplace = false) {
    ImportOptions o;
    o.fReplace = fReplace;
    o.rootName = "Imported";
    o.now = 1700000000;
    o.fattrs.usRecordLength = 56;
    std::snprintf(o.fattrs.szFacename, sizeof o.fattrs.szFacename, "Helv");
    o.sPointSize = 10;
    return o;
}

// Without pResult a failed import fails the test here. With it nothing is checked, so the caller
// has to look at fOk itself, which is how the error tests let an import fail.
InterDocument Import(ImportFormat format, const std::string& input, ImportResult* pResult = nullptr,
                     bool fReplace = false) {
    InterDocument doc;
    ImportResult r = ImportDocument(format, input, Options(fReplace), &doc);
    if (pResult)
        *pResult = r;
    else
        EXPECT_TRUE(r.fOk) << r.where.line << ":" << r.where.column << ": " << r.error;
    return doc;
}

// "level name: text" lines of the text nodes of a document.
std::string OutlineOf(const InterDocument& doc) {
    // Kinds, flags and dates are left out, so a difference in them goes unseen. The content is
    // shown as raw bytes, which suits texts but not the blobs of entry lists.
    std::string s;
    for (const InterNode& n : doc.nodes)
        s += std::to_string(n.lLevel) + " " + n.name + ": " + n.content.str() + "\n";
    return s;
}

// ---- A small document with every kind of node -------------------------------------------

InterNode Node(LONG lLevel, ULONG ulKind, const std::string& name, const std::string& content = {},
               ULONG cEntries = 1) {
    InterNode n;
    n.lLevel = lLevel;
    n.ulKind = ulKind;
    n.name = name;
    n.content = content;
    // An empty content has no entries. A text counts as one, the default, so lists have to pass
    // their real number, as Sample does with 2.
    n.cEntries = content.empty() ? 0 : cEntries;
    return n;
}

// Nothing is checked, so tests can also build dates that no calendar has, such as Day(2001, 2,
// 31).
DateStamp Day(int y, int m, int d) {
    DateStamp s;
    s.year = static_cast<USHORT>(y);
    s.month = static_cast<UCHAR>(m);
    s.day = static_cast<UCHAR>(d);
    return s;
}

// Row k of texts and of dates belongs to entry k, so dates needs a row, even an empty one, for
// each row of texts; done may be shorter. To-do dates go in as entry, completion, target: Sample's
// 1 April, 3 May and 2 May come out as entered 04-01, done 05-03, due 05-02.
std::string Blob(ULONG ulKind, std::vector<std::vector<std::string>> texts,
                 std::vector<std::vector<DateStamp>> dates, std::vector<ULONG> done = {},
                 std::string t1 = {}, std::string t2 = {}) {
    std::vector<EntryFields> entries(texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        // The entries only view the strings, which live in the parameter texts until the function
        // returns; the blob has to be encoded before that.
        for (size_t i = 0; i < texts[k].size(); ++i)
            entries[k].text[i] = texts[k][i];
        for (size_t i = 0; i < dates[k].size(); ++i)
            entries[k].date[i] = dates[k][i];
        if (k < done.size()) entries[k].ulDone = done[k];
    }
    const std::vector<BYTE> b = EncodeBlob(ulKind, entries, t1, t2);
    // Built from pointer and size because a blob contains zero bytes, which would end a C string
    // early.
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Tests address these 13 nodes by position: 1 is the book, 3 Friends, 4 Tasks, 5 Words and 6 to 12
// the Deep chain. Add new nodes at the end, or adjust the indexes and the expected outputs.
InterDocument Sample() {
    InterDocument doc;
    doc.nodes.push_back(Node(0, NK_DOCUMENT, "Notes", "The root's own text."));
    // Name and text are full of characters that mean something in Markdown, HTML or XML, so a
    // writer that forgets to escape them changes what the parsers read.
    doc.nodes.push_back(Node(1, NK_BOOK, "Book & <Co>", "# not a heading\n*not emphasis*"));
    // The bytes 0x81 and 0xE1 are u umlaut and sharp s in code page 437. The literal is split
    // because the following "e" would otherwise be read as another hex digit of the escape.
    doc.nodes.push_back(Node(2, NK_PAGE,
                             "Gr\x81\xe1"
                             "e",
                             "Line one\nline two"));
    // The second entry has nothing but a name, to show how each format treats empty fields and a
    // date never set.
    doc.nodes.push_back(
        Node(1, NK_ADDRBOOK, "Friends",
             Blob(NK_ADDRBOOK,
                  {{"Smith, John", "030", "1234;5", "7", "Main St 1\nBerlin", "likes tea"},
                   {"Ann", "", "", "", "", ""}},
                  {{Day(2024, 5, 1)}, {{}}}),
             2));
    doc.nodes.push_back(
        Node(1, NK_TODOLIST, "Tasks",
             Blob(NK_TODOLIST, {{"Write letter"}, {"Call \"Bob\"\nabout it"}},
                  {{Day(2024, 4, 1), Day(2024, 5, 3), Day(2024, 5, 2)}, {{}, {}, {}}}, {1, 0}),
             2));
    // The '|' would end a cell of a Markdown table and the line break would end its row, so both
    // have to be escaped on the way out.
    doc.nodes.push_back(Node(1, NK_LIST, "Words",
                             Blob(NK_LIST, {{"one", "eins"}, {"a|b", "c\nd"}},
                                  {{Day(2023, 1, 2)}, {{}}}, {}, "English", "German"),
                             2));
    // A chain deeper than six levels.
    for (LONG l = 2; l <= 8; ++l)
        doc.nodes.push_back(Node(l, NK_PAGE, "Deep " + std::to_string(l), l == 8 ? "bottom" : ""));
    // Nodes stand in tree order, so a node has children exactly when the next one is deeper. Words
    // at level 1 is followed by Deep 2 at level 2, which makes it the parent of the whole chain.
    for (size_t i = 0; i + 1 < doc.nodes.size(); ++i)
        if (doc.nodes[i + 1].lLevel > doc.nodes[i].lLevel) doc.nodes[i].flNode |= NF_HASCHILDREN;
    doc.Link();
    return doc;
}

// ---- The real parsers -----------------------------------------------------------------

class FormatsTest : public PmTest {
  protected:
    // What check_formats.py's parser of the format found in text.
    std::string Parsed(const char* pszFormat, const std::string& text) {
        // An array and not a pointer to a literal, since mkstemp writes the chosen name over the
        // X's.
        char szPath[] = "/tmp/tvl-formats-XXXXXX";
        const int fd = mkstemp(szPath);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // Closed before the parser starts, which opens the file by its name.
        close(fd);
        const std::string script = SourceDir() + "/tests/tools/check_formats.py";
        // Error output is joined to the normal output, so a Python traceback shows up in the
        // failure message below.
        const std::string cmd =
            "/usr/bin/python3 " + script + " " + pszFormat + " " + szPath + " 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            size_t cb;
            while ((cb = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, cb);
            const int rc = pclose(p);
            // EXPECT lets the function run on to unlink, so a refused file does not stay behind in
            // /tmp.
            EXPECT_EQ(rc, 0) << pszFormat << " parser refused the file: " << out << "\n" << text;
        }
        unlink(szPath);
        return out;
    }
};

TEST_F(FormatsTest, JsonOfRandomDocumentsImportsByteIdentical) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        RandomDocOptions o;
        // Every tenth seed makes a large document of 600 nodes; the others have 2 to 50, for
        // instance 8 for seed 7.
        o.cNodes = seed % 10 == 0 ? 600 : 1 + seed % 50;
        const InterDocument doc = RandomDocument(seed, o);
        const std::string json = Export(ExportFormat::Json, doc);
        ImportResult r;
        const InterDocument back = Import(ImportFormat::Json, json, &r);
        ASSERT_TRUE(r.fOk) << "seed " << seed << ": " << r.where.line << ":" << r.where.column
                           << ": " << r.error;
        // Comparing the encoded forms covers whatever the encoding stores, not just names and
        // texts. The seed in the message is enough to build the failing document again.
        ASSERT_EQ(EncodeInterDocument(back), EncodeInterDocument(doc)) << "seed " << seed;
    }
}

// A document written under another code page comes back in that page's bytes.
TEST_F(FormatsTest, JsonKeepsTheCodePageItWasWrittenFrom) {
    InterDocument doc = Sample();
    // Split for the same reason as in Sample: the "a" after \x87 is a hex digit.
    doc.nodes[0].name = "Fa\x87"
                        "ade \xd5"; // c cedilla and dotless i in code page 850
    // Written under 850 and read under 437, so the import gives the same bytes only if it goes by
    // the page named in the file. Byte 0xD5 tells the two apart, being a dotless i only in 850.
    PmSetCodePage(850);
    const std::string json = Export(ExportFormat::Json, doc);
    PmSetCodePage(437);
    EXPECT_NE(json.find("\"codePage\": 850"), std::string::npos);
    EXPECT_NE(json.find("Fa\xc3\xa7"
                        "ade \xc4\xb1"),
              std::string::npos);
    ImportResult r;
    const InterDocument back = Import(ImportFormat::Json, json, &r);
    ASSERT_TRUE(r.fOk) << r.error;
    EXPECT_EQ(EncodeInterDocument(back), EncodeInterDocument(doc));
    EXPECT_TRUE(r.notes.empty()) << "the page the file names is the document's";
    // The import reads the file by its own page without switching the page in force.
    EXPECT_EQ(PmQueryCodePage(), 437u);

    // A code page chosen for the new document is told to give way to the file's.
    ImportOptions options = Options(false);
    // The Import helper has no way to set this, hence the direct call. The document stays the same
    // as before; the one difference is a note that the file's page was used.
    options.fCodePageChosen = true;
    InterDocument chosen;
    r = ImportDocument(ImportFormat::Json, json, options, &chosen);
    ASSERT_TRUE(r.fOk) << r.error;
    EXPECT_EQ(EncodeInterDocument(chosen), EncodeInterDocument(doc));
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("code page 850"), std::string::npos);
}

// A document written by hand or by a script: what it leaves out is what Add would give.
TEST_F(FormatsTest, JsonFieldsLeftOutAreANewNodes) {
    const InterDocument doc =
        Import(ImportFormat::Json, "{\"format\": \"pm-tavelin-document\", \"nodes\": ["
                                   "{\"level\": 0, \"kind\": \"document\", \"name\": \"Mine\"},"
                                   "{\"level\": 1, \"kind\": \"page\", \"text\": \"hello\","
                                   " \"created\": null},"
                                   "{\"level\": 1, \"kind\": \"list\", \"entries\": []}]}");
    // Stops here on a wrong count, since the next line takes references to all three nodes.
    ASSERT_EQ(doc.nodes.size(), 3u);
    const InterNode &root = doc.nodes[0], &page = doc.nodes[1], &list = doc.nodes[2];
    // The input gives no flags. That the root has children follows from the deeper nodes after it.
    EXPECT_EQ(root.flNode, NF_ICONVIEW | NF_HASCHILDREN | NF_EXPANDED);
    EXPECT_EQ(root.dateCreate.year, 2023); // the import's time, 14.11.2023
    EXPECT_EQ(page.dateCreate.year, 0);    // null: never set
    EXPECT_EQ(page.dateWrite.year, 2023);  // its text stored now
    EXPECT_EQ(page.cEntries, 1u);
    EXPECT_STREQ(page.fattrs.szFacename, "Helv");
    EXPECT_EQ(page.sPointSize, 10);
    // A list without titles gets the default ones.
    EXPECT_EQ(list.content,
              std::string_view(LST2_DEFAULT_TITLE1 "\0" LST2_DEFAULT_TITLE2 "\0", 54));
    // The content is not empty although the list is, because the titles are stored in it, each
    // ended by a zero byte. Take the number of entries from cEntries, never from the content
    // having bytes.
    EXPECT_EQ(list.cEntries, 0u);
}

TEST_F(FormatsTest, JsonIsReadByPython) {
    const std::string parsed = Parsed("json", Export(ExportFormat::Json, Sample()));
    // Compared up to the first entry list only. Should that marker be missing, find gives npos,
    // the whole output is taken and the comparison fails.
    EXPECT_EQ(parsed.substr(0, parsed.find("1 addressBook")),
              "format pm-tavelin-document, 13 nodes\n0 document Notes\n1 book Book & <Co>\n"
              "2 page Gr\xc3\xbc\xc3\x9f"
              "e\n");
}

TEST_F(FormatsTest, JsonErrorsSayWhereAndWhat) {
    const std::string head = "{\"format\":\"pm-tavelin-document\",\n\"nodes\":[\n";
    // The text in what is only a part of the message, so the wording around it may change. Most
    // cases hold a single mistake: the hundred brackets are all closed, which leaves the depth as
    // the one thing to refuse.
    const struct {
        std::string input;
        unsigned long line;
        const char* what;
    } cases[] = {
        {"", 1, "syntax error"},
        {"{\"format\": \"pm-tavelin-document\", \"nodes\": [}", 1, "syntax error"},
        {"[1, 2]", 1, "not a JSON object"},
        {"{\"nodes\": []}", 1, "not a document in JSON form"},
        {head + "]}", 2, "at least one node"},
        {head + "{\"kind\":\"page\"}]}", 3, "needs its \"level\""},
        {head + "{\"level\":1,\"kind\":\"page\"}]}", 3,
         "\"level\" must be a whole number from 0 to 0"},
        {head + "{\"level\":0,\"kind\":\"shelf\"}]}", 3, "\"shelf\" is not a kind"},
        {head + "{\"level\":0,\"kind\":\"page\",\n\"flags\":-1}]}", 4,
         "\"flags\" must be a whole number"},
        {head + "{\"level\":0,\"kind\":\"page\",\"created\":\"yesterday\"}]}", 3,
         "must be a stamp"},
        {head + "{\"level\":0,\"kind\":\"page\",\"text\":\"price: \\u20ac 5\"}]}", 3,
         "(U+20AC) has no place"},
        {head + "{\"level\":0,\"kind\":\"page\",\"text\":\"a\",\"entries\":[]}]}", 3,
         "one of \"text\""},
        {head + "{\"level\":0,\"kind\":\"list\",\"entries\":[{\"column1\":5}]}]}", 3,
         "\"column1\" must be a string"},
        {head + "{\"level\":0,\"kind\":\"page\",\"contentBase64\":\"abc\"}]}", 3, "must be base64"},
        {head + "{\"level\":0,\"kind\":\"page\",\"name\":\"a\\u0000b\"}]}", 3, "U+0000"},
        {head + "{\"level\":0,\"kind\":\"list\",\"entries\":[{\"column1\":\"a\\u0000b\"}]}]}", 3,
         "an entry's text or a list's title cannot hold the character U+0000"},
        {head + "{\"level\":0,\"kind\":\"list\",\"titles\":[\"a\",\"\\u0000\"],\"entries\":[]}]}",
         3, "U+0000"},
        {head + "{\"level\":0,\"kind\":\"addressBook\",\"entries\":[{\"notes\":\"\\u0000\"}]}]}", 3,
         "U+0000"},
        {head + "{\"level\":0,\"kind\":\"todoList\",\"entries\":[\n{\"task\":\"x\\u0000\"}]}]}", 4,
         "U+0000"},
        {std::string(100, '[') + std::string(100, ']'), 1, "nested too deeply"},
        {head + "{\"level\":0,\"kind\":\"page\",\"text\":\"\xff\"}]}", 3, "ill-formed UTF-8"},
    };
    for (const auto& c : cases) {
        ImportResult r;
        Import(ImportFormat::Json, c.input, &r);
        // EXPECT and not ASSERT, so one wrong message does not hide the cases after it. The
        // document that Import returns is dropped, since only the error matters here.
        EXPECT_FALSE(r.fOk) << c.input;
        EXPECT_EQ(r.where.line, c.line) << c.input << ": " << r.error;
        EXPECT_NE(r.error.find(c.what), std::string::npos) << c.input << ": " << r.error;
    }
}

TEST_F(FormatsTest, MarkdownAndOpmlKeepTheOutlineAndTexts) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        RandomDocOptions o;
        o.cNodes = 1 + seed % 30;
        // Entry lists would come back from these formats as plain text, so the documents are kept
        // to what OutlineOf can compare.
        o.fOutlineOnly = true;
        o.fSingleRoot = true;
        // Goes past the six heading levels of Markdown, so that the nested lists used below them
        // are read back too.
        o.maxDepth = 10;
        const InterDocument doc = RandomDocument(seed, o);
        for (ExportFormat f : {ExportFormat::Markdown, ExportFormat::Opml}) {
            const std::string text = Export(f, doc);
            const InterDocument back = Import(
                f == ExportFormat::Markdown ? ImportFormat::Markdown : ImportFormat::Opml, text);
            ASSERT_EQ(OutlineOf(back), OutlineOf(doc)) << "seed " << seed << "\n" << text;
        }
    }
}

// In a single-byte page the control bytes show as glyphs (0x14 as the pilcrow of 437): the
// formats write those glyphs (or an escape of their own for the byte), and the importers take
// them back to the same bytes.
TEST_F(FormatsTest, ControlBytesLeaveAsTheGlyphsThePageShowsAndComeBack) {
    // A letter at each end keeps the control bytes away from the edges, where a reader may trim.
    // Between them stand 30 bytes: 1 to 31 without tab and line feed, and 0x7F. Zero is not among
    // them.
    std::string controls = "a";
    for (int b = 1; b < 0x20; ++b)
        if (b != '\t' && b != '\n') controls.push_back(static_cast<char>(b));
    controls += "\x7fz";
    InterDocument outline;
    outline.nodes.push_back(Node(0, NK_DOCUMENT, "Root", controls));
    outline.nodes.push_back(Node(1, NK_PAGE, "P" + controls, controls));
    outline.nodes[0].flNode |= NF_HASCHILDREN;
    outline.Link();
    const struct {
        ExportFormat out;
        ImportFormat in;
        ULONG ulKind; // 0: the outline
    } cases[] = {
        {ExportFormat::Markdown, ImportFormat::Markdown, 0},
        {ExportFormat::Opml, ImportFormat::Opml, 0},
        {ExportFormat::VCard, ImportFormat::VCard, NK_ADDRBOOK},
        {ExportFormat::Csv, ImportFormat::Csv, NK_ADDRBOOK},
        {ExportFormat::Csv, ImportFormat::Csv, NK_LIST},
        {ExportFormat::Ics, ImportFormat::Ics, NK_TODOLIST},
    };
    for (const auto& c : cases) {
        // Puts format and kind into each failure message, as the cases share all the checks below.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.out)) + " kind " + std::to_string(c.ulKind));
        InterDocument doc = outline;
        std::vector<std::vector<std::string>> texts;
        if (c.ulKind) {
            texts = {
                std::vector<std::string>(static_cast<size_t>(EntryTextCount(c.ulKind)), controls)};
            // vCard joins the three phone parts into one telephone text, such as "030 1234;5 ext.
            // 7". With area code and extension empty, the whole text belongs to the number and can
            // be compared as it is.
            if (c.ulKind == NK_ADDRBOOK) texts[0][ADDR_AREACODE] = texts[0][ADDR_EXT] = "";
            // Keeps the root, whose NF_HASCHILDREN still holds because the list takes the outline
            // page's place. The list is then node 1, the index given to Export below.
            doc.nodes.resize(1);
            doc.nodes.push_back(
                Node(1, c.ulKind, "L", Blob(c.ulKind, texts, {{{}, {}, {}}}, {}, "T1", "T2")));
            doc.Link();
        }
        const std::string text = Export(c.out, doc, c.ulKind ? 1 : 0);
        EXPECT_NE(text.find("\xc2\xb6"), std::string::npos) << "0x14 as its pilcrow\n" << text;
        // Read as unsigned char because plain char may be signed, and the UTF-8 bytes from 0x80 up
        // would then count as less than 0x20.
        for (unsigned char b : text) {
            if (b != '\t' && b != '\n' && b != '\r') {
                ASSERT_GE(b, 0x20) << text;
            }
        }
        const InterDocument back = Import(c.in, text);
        if (!c.ulKind) {
            EXPECT_EQ(OutlineOf(back), OutlineOf(doc)) << text;
            // An outline is fully compared by now; what follows decodes the blob of an entry list.
            continue;
        }
        ASSERT_EQ(back.nodes.size(), 2u) << text;
        const InterNode& n = back.nodes[1];
        const BlobContents blob =
            DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()), n.content.size(),
                       n.cEntries);
        ASSERT_EQ(blob.entries.size(), 1u) << text;
        // Each text is compared with what went in, so the phone parts emptied above also have to
        // come back empty.
        for (int i = 0; i < EntryTextCount(c.ulKind); ++i)
            EXPECT_EQ(std::string(blob.entries[0].text[i]), texts[0][static_cast<size_t>(i)])
                << "text " << i << "\n"
                << text;
    }
}

TEST_F(FormatsTest, MarkdownRendersToHeadingsTablesAndTaskItems) {
    const std::string md = Export(ExportFormat::Markdown, Sample());
    // A node's heading is one more than its level: Notes at level 0 is h1 and Deep 5 at level 5 is
    // h6. Deep 6 would need h7, so from there on nodes become list items, each nested in the one
    // before.
    EXPECT_EQ(Parsed("markdown", md),
              "h1 Notes\n"
              "text The root's own text.\n"
              "h2 Book & <Co>\n"
              "text # not a heading\\n*not emphasis*\\n\n"
              "h3 Gr\xc3\xbc\xc3\x9f"
              "e\n"
              "text Line one\\nline two\n"
              "h2 Friends\n"
              "row Name | Area Code | Phone Number | Ext. | Address | Notes | Date\n"
              "row Smith, John | 030 | 1234;5 | 7 | Main St 1\\nBerlin | likes tea | 2024-05-01\n"
              "row Ann |  |  |  |  |  | \n"
              "h2 Tasks\n"
              "  item [x] Write letter (entered 2024-04-01, due 2024-05-02, done 2024-05-03)\n"
              "  item [ ] Call \"Bob\"\\nabout it\n"
              "h2 Words\n"
              "row English | German\n"
              "row one | eins\n"
              "row a|b | c\\nd\n"
              "h3 Deep 2\nh4 Deep 3\nh5 Deep 4\nh6 Deep 5\n"
              // deeper than six levels: nested lists, the text inside its item
              "  text Deep 6\n"
              "    text Deep 7\n"
              "      text Deep 8\n"
              "      text bottom\n");
}

TEST_F(FormatsTest, HtmlIsOnePageWithContentsAnchorsAndSafeText) {
    InterDocument doc = Sample();
    doc.nodes[1].content = "<script>alert('x')</script> & \"quotes\"\x01";
    const std::string html = Export(ExportFormat::Html, doc);
    // Looked for in the raw page, because the parser turns escapes back into characters and its
    // output below rightly shows <script> as text.
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    const std::string parsed = Parsed("html", html);
    // The contents first: a link to every node, nested as the tree.
    EXPECT_EQ(parsed.substr(0, parsed.find("anchor n0")),
              "h2 Contents\n"
              "link #n0\nlink #n1\nlink #n2\nlink #n3\nlink #n4\nlink #n5\nlink #n6\n"
              "link #n7\nlink #n8\nlink #n9\nlink #n10\nlink #n11\nlink #n12\n");
    // Anchors carry the node's position in the document, n0 to n12, and the links in the contents
    // above use the same numbers. Inserting a node into Sample shifts them all.
    EXPECT_EQ(parsed.substr(parsed.find("anchor n0")),
              "anchor n0\nh1 Notes\ntext The root's own text.\n"
              "anchor n1\nh2 Book & <Co>\n"
              "text <script>alert('x')</script> & \"quotes\"\xe2\x98\xba\n" // 0x01 as 437 shows it
              "anchor n2\nh3 Gr\xc3\xbc\xc3\x9f"
              "e\ntext Line one\\nline two\n"
              "anchor n3\nh2 Friends\n"
              "row Name | Area Code | Phone Number | Ext. | Address | Notes | Date\n"
              "row Smith, John | 030 | 1234;5 | 7 | Main St 1\\nBerlin | likes tea | 2024-05-01\n"
              "row Ann |  |  |  |  |  | \n"
              "anchor n4\nh2 Tasks\n"
              "  item [x] Write letter (entered 2024-04-01, due 2024-05-02, done 2024-05-03)\n"
              "  item [ ] Call \"Bob\"\\nabout it\n"
              "anchor n5\nh2 Words\nrow English | German\nrow one | eins\nrow a|b | c\\nd\n"
              "anchor n6\nh3 Deep 2\nanchor n7\nh4 Deep 3\nanchor n8\nh5 Deep 4\n"
              "anchor n9\nh6 Deep 5\n"
              "  anchor n10\n  text Deep 6\n    anchor n11\n    text Deep 7\n"
              "      anchor n12\n      text Deep 8\n      text bottom\n");
}

TEST_F(FormatsTest, OpmlIsTheOutlineWithNotes) {
    InterDocument doc = Sample();
    // An XML parser turns a bare tab or line break in an attribute into a blank, so these come
    // back only if written as character references.
    doc.nodes[0].content = "tab\there\r\nand <&>\"";
    // The script shows a line feed as \n to keep each outline on one line. Entry lists have no
    // form of their own in OPML and appear as readable text.
    EXPECT_EQ(Parsed("opml", Export(ExportFormat::Opml, doc)),
              "title Notes\n"
              "Notes | tab\there\r\\nand <&>\"\n"
              "  Book & <Co> | # not a heading\\n*not emphasis*\n"
              "    Gr\xc3\xbc\xc3\x9f"
              "e | Line one\\nline two\n"
              "  Friends | Smith, John\\n  Phone: 030 1234;5 ext. 7\\n  Address: Main St 1\\n"
              "           Berlin\\n  Notes: likes tea\\n  Date: 2024-05-01\\nAnn\n"
              "  Tasks | [x] Write letter (entered 2024-04-01, due 2024-05-02, done 2024-05-03)\\n"
              "[ ] Call \"Bob\"\\n    about it\n" // a text's later lines stand under its first
              "  Words | English | German\\none | eins\\na|b | c\\nd\n"
              "    Deep 2\n      Deep 3\n        Deep 4\n          Deep 5\n            Deep 6\n"
              "              Deep 7\n                Deep 8 | bottom\n");
}

TEST_F(FormatsTest, EntryListsAsVCardICalendarAndCsv) {
    const InterDocument doc = Sample();
    // The entry's date comes out as the revision stamp, with noon as its time. Ann has only a
    // name, so her card carries no empty fields.
    EXPECT_EQ(Parsed("vcard", Export(ExportFormat::VCard, doc, 3)),
              "fn Smith, John | tel 030 1234;5 ext. 7 | note likes tea | rev 20240501T120000Z | "
              "street Main St 1\\nBerlin\n"
              "fn Ann\n");
    EXPECT_EQ(Parsed("ics", Export(ExportFormat::Ics, doc, 4)),
              "calendar Tasks\n"
              "todo Write letter | status COMPLETED | due 2024-05-02 | completed 2024-05-03\n"
              "todo Call \"Bob\"\\nabout it | status NEEDS-ACTION | due - | completed -\n");
    EXPECT_EQ(Parsed("csv", Export(ExportFormat::Csv, doc, 3)),
              "Name | Area Code | Phone Number | Ext. | Address | Notes | Date\n"
              "Smith, John | 030 | 1234;5 | 7 | Main St 1\\nBerlin | likes tea | 2024-05-01\n"
              "Ann |  |  |  |  |  | \n");
    // The columns run entry, target, completion, while the blob keeps completion before target; a
    // mix-up would swap 2 May and 3 May here.
    EXPECT_EQ(Parsed("csv", Export(ExportFormat::Csv, doc, 4)),
              "Task | Done | Entry Date | Target Date | Completion Date\n"
              "Write letter | yes | 2024-04-01 | 2024-05-02 | 2024-05-03\n"
              "Call \"Bob\"\\nabout it | no |  |  | \n");
    // A word list brings its own column headings, the two titles stored in its blob.
    EXPECT_EQ(Parsed("csv", Export(ExportFormat::Csv, doc, 5)),
              "English | German | List Date\none | eins | 2023-01-02\na|b | c\\nd | \n");
    // A stored date the calendar lacks is never written as a date, which would make a reader
    // refuse the whole file: it is kept in the note or the description, which says so.
    InterDocument bad = Sample();
    bad.nodes[3].content =
        Blob(NK_ADDRBOOK, {{"Ann", "", "", "", "", "tea"}}, {{Day(2001, 2, 31)}});
    // Has to follow the new blob by hand: Sample set 2 for the entries it had, and the count is
    // kept apart from the content.
    bad.nodes[3].cEntries = 1;
    // Month 0 for the entry date, no completion, and 29 February of a year that is no leap year as
    // the target.
    bad.nodes[4].content = Blob(NK_TODOLIST, {{"Pay"}}, {{Day(2001, 0, 5), {}, Day(1999, 2, 29)}});
    bad.nodes[4].cEntries = 1;
    bad.nodes[5].content = Blob(NK_LIST, {{"x", "y"}}, {{Day(0, 1, 1)}}, {}, "A", "B");
    bad.nodes[5].cEntries = 1;
    EXPECT_EQ(Parsed("vcard", Export(ExportFormat::VCard, bad, 3)),
              "fn Ann | note tea\\nDate as stored, not a valid date: 2001-02-31\n");
    std::string ics = Export(ExportFormat::Ics, bad, 4);
    // The due date shows as missing although one is stored; the check of the description below
    // finds where it went.
    EXPECT_EQ(Parsed("ics", ics),
              "calendar Tasks\ntodo Pay | status NEEDS-ACTION | due - | completed -\n");
    // A fold is a line break and one blank, three characters. Without joining the lines, the long
    // description would be cut in places and the search below would miss it.
    for (size_t at; (at = ics.find("\r\n ")) != std::string::npos;)
        ics.erase(at, 3); // unfolded
    EXPECT_NE(ics.find("DESCRIPTION:Entry date as stored\\, not a valid date: 2001-00-05\\nTarget "
                       "date as stored\\, not a valid date: 1999-02-29"),
              std::string::npos)
        << ics;
    // A CSV cell takes any text, so the stored value stays in its own column with a remark, and
    // the completion date never set stays empty.
    EXPECT_EQ(Parsed("csv", Export(ExportFormat::Csv, bad, 4)),
              "Task | Done | Entry Date | Target Date | Completion Date\n"
              "Pay | no | 2001-00-05 (not a valid date) | 1999-02-29 (not a valid date) | \n");
    EXPECT_EQ(Parsed("csv", Export(ExportFormat::Csv, bad, 5)),
              "A | B | List Date\nx | y | 0000-01-01 (not a valid date)\n");

    // Content lines are folded at 75 octets, never inside a character.
    InterDocument longDoc = Sample();
    // Each 0x81 takes two octets in UTF-8, so the name makes 200 octets and has to be folded more
    // than once, with characters lying across possible cuts.
    longDoc.nodes[3].content =
        Blob(NK_ADDRBOOK, {{std::string(100, '\x81'), "", "", "", "", ""}}, {{Day(2024, 1, 1)}});
    longDoc.nodes[3].cEntries = 1;
    const std::string vcf = Export(ExportFormat::VCard, longDoc, 3);
    // Measures each line without its line end; the blank that opens a continuation line counts
    // towards the 75.
    for (size_t start = 0, nl; (nl = vcf.find("\r\n", start)) != std::string::npos; start = nl + 2)
        EXPECT_LE(nl - start, 75u) << vcf.substr(start, nl - start);
    // Nine octets are "fn " and three characters of two octets each.
    EXPECT_EQ(Parsed("vcard", vcf).substr(0, 9), "fn \xc3\xbc\xc3\xbc\xc3\xbc");
}

} // namespace
