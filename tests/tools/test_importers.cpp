// Files of other programs into new documents: what each importer takes from them, what it
// notes as left out, and where it says their input is wrong.
#include "tests/common/pmtest.h"

#include "tools/formats/formats.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace std::string_literals;

// Runs one import with fixed options, so that what a test expects depends on its input alone.
// Tests that need a watch or have to keep the code page fill in their own ImportOptions instead.
ImportResult RunImport(ImportFormat format, const std::string& input, InterDocument* pDoc,
                       bool fReplace = false) {
    ImportOptions o;
    // Left false, one character that the code page lacks fails the whole import. Set to true, a
    // "?" takes its place and is counted in cReplaced.
    o.fReplace = fReplace;
    // This name shows up in the expectations wherever the input names nothing itself. An OPML
    // title, an X-WR-CALNAME or a lone top Markdown heading takes its place.
    o.rootName = "contacts";
    // Entries whose input carries no date are stamped with this time, which is where the
    // 2023-11-14 in the expected texts comes from. A fixed value keeps those texts the same on
    // every run.
    o.now = 1700000000; // 14.11.2023
    o.fattrs.usRecordLength = 56;
    o.sPointSize = 10;
    return ImportDocument(format, input, o, pDoc);
}

// For input that must import. It returns a value, so it can't use ASSERT, which leaves a function
// with a bare return. A failure is recorded with its place and message, and the caller still gets
// the document and goes on to compare it.
InterDocument Good(ImportFormat format, const std::string& input, ImportResult* pResult = nullptr) {
    InterDocument doc;
    ImportResult r = RunImport(format, input, &doc);
    EXPECT_TRUE(r.fOk) << r.where.line << ":" << r.where.column << ": " << r.error;
    if (pResult) *pResult = r;
    return doc;
}

// The entries of the document's entry node, one a line: its texts and dates, '|' between.
std::string Entries(const InterDocument& doc) {
    // Flattens the entry nodes into one string, so that a single comparison covers kinds, names,
    // texts, dates and order. An empty text still gets its " | ", which keeps an unfilled field
    // visible and the later ones in their places.
    std::string s;
    for (const InterNode& n : doc.nodes) {
        // The root document node holds no entries, and its content is plain text that must not go
        // through DecodeBlob.
        if (!IsEntryKind(n.ulKind)) continue;
        s += InterKindName(n.ulKind) + std::string(" \"") + n.name + "\"\n";
        // An entry node's content is a packed block of bytes. It can be read only together with
        // the node's kind, which says how many texts and dates an entry has, and its count of
        // entries.
        const BlobContents b = DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()),
                                          n.content.size(), n.cEntries);
        EXPECT_FALSE(b.fDamaged);
        // The two column titles are printed for a plain list alone. With a one-column CSV the
        // second title is empty, which gives "titles Word | ".
        if (n.ulKind == NK_LIST)
            s += "titles " + std::string(b.titles[0]) + " | " + std::string(b.titles[1]) + "\n";
        for (const EntryFields& e : b.entries) {
            for (int i = 0; i < EntryTextCount(n.ulKind); ++i)
                s += std::string(e.text[i]) + " | ";
            // A date that is not set prints as "-", so the position tells which one is missing.
            // "2023-11-14 - 2024-01-02 done" is an entry date, no completion date and a target
            // date.
            for (int i = 0; i < EntryDateCount(n.ulKind); ++i)
                s += (InterDateText(e.date[i]).empty() ? "-" : InterDateText(e.date[i])) + " ";
            // The done mark is printed apart from the completion date because a task can have one
            // without the other: "Half" is done by its 100 percent but has no date for it.
            if (n.ulKind == NK_TODOLIST) s += e.ulDone ? "done" : "open";
            s += "\n";
        }
    }
    return s;
}

// Prints one node a line, indented two spaces a level, so a chapter at level 2 starts after four.
// The content follows a colon, or nothing does if it is empty. Line breaks inside a content are
// printed as they are, so its further lines start at the left edge whatever the node's level.
std::string Tree(const InterDocument& doc) {
    std::string s;
    for (const InterNode& n : doc.nodes)
        s += std::string(static_cast<size_t>(n.lLevel) * 2, ' ') + InterKindName(n.ulKind) + " " +
             n.name + (n.content.empty() ? "" : ": " + n.content.str()) + "\n";
    return s;
}

// Adds nothing to the common fixture. The expected bytes above 0x7F in these tests are code page
// 437, such as \x81 for a u with diaeresis and \x82 for an e with acute accent. Under another page
// the comparisons would fail.
class ImportersTest : public PmTest {};

// Two cards of different versions and line ends in one file show that neither is settled once for
// the whole file.
TEST_F(ImportersTest, VCardsOfEveryVersionIntoAnAddressBook) {
    // The fold in the first NOTE takes away the line break and one space, so the space before the
    // break is what keeps "is" and "folded" apart. In the quoted-printable NOTE the "=" at the
    // line's end is a soft break instead, and the space that starts the next line is part of the
    // text.
    const std::string input = "BEGIN:VCARD\r\n"
                              "VERSION:3.0\r\n"
                              "N:Smith;John;Q.;Dr.;\r\n"
                              "FN:Dr. John Smith\r\n"
                              "TEL;TYPE=work,voice:+49 30 1234\r\n"
                              "TEL;TYPE=cell:0170 99\r\n"
                              "ADR;TYPE=home:;;Main St 1;Berlin;;10115;Germany\r\n"
                              "EMAIL:john@example.org\r\n"
                              "NOTE:first line\\nsecond\\, with comma and a long line that is \r\n"
                              " folded here\r\n"
                              "REV:2020-02-03T10:00:00Z\r\n"
                              "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n"
                              "END:VCARD\r\n"
                              "BEGIN:VCARD\n"
                              "VERSION:2.1\n"
                              "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=F6rg\n"
                              "TEL;HOME:555\n"
                              "NOTE;ENCODING=QUOTED-PRINTABLE:soft=\n"
                              " break=3D\n"
                              "END:VCARD\n";
    ImportResult r;
    const InterDocument doc = Good(ImportFormat::VCard, input, &r);
    // The first TEL fills the phone field and its type goes to the notes; the second TEL goes
    // there whole. The second card has no FN, so its name is built from N with the given name
    // first. REV gives the first card its date, and the second, having none, gets the import's
    // time.
    EXPECT_EQ(Entries(doc),
              "address book \"contacts\"\n"
              "Dr. John Smith |  | +49 30 1234 |  | Main St 1\n10115 Berlin\nGermany | "
              "Phone type: Work\nPhone (Cell): 0170 99\nAddress type: Home\n"
              "Email: john@example.org\nfirst line\nsecond, with "
              "comma and a long line that is folded here\nName: Dr. John Q. Smith | "
              "2020-02-03 \n" // the additional name that FN leaves out
              "J\x94rg M\x81ller |  | 555 |  |  | Phone type: Home\nsoft break= | 2023-11-14 \n");
    // Everything else in the two cards found a place, so the picture must be the one thing noted
    // as left out.
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("PHOTO"), std::string::npos);
}

// The three tasks are settled by different properties: STATUS leaves the first open, while a
// COMPLETED date and a PERCENT-COMPLETE of 100 each make a task done without any STATUS. CREATED
// gives the entry date, and a task without it gets the import's time.
TEST_F(ImportersTest, TasksOfACalendarIntoAToDoList) {
    const std::string input =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
        "X-WR-CALNAME:Home\r\n"
        "BEGIN:VTODO\r\nUID:1\r\nSUMMARY:Pay rent\r\nDUE;VALUE=DATE:20240601\r\n"
        "CREATED:20240501T080000Z\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"
        "BEGIN:VEVENT\r\nUID:2\r\nSUMMARY:Party\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:3\r\nSUMMARY:Fix bike\r\nDESCRIPTION:rear wheel\r\n"
        "COMPLETED:20240510T120000Z\r\nDUE;TZID=Europe/Berlin:20240509T180000\r\n"
        "END:VTODO\r\n"
        "BEGIN:VTODO\r\nSUMMARY:Half\r\nPERCENT-COMPLETE:100\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n";
    ImportResult r;
    const InterDocument doc = Good(ImportFormat::Ics, input, &r);
    // entry, completion and target dates
    EXPECT_EQ(Entries(doc), "to-do list \"Home\"\n"
                            "Pay rent | 2024-05-01 - 2024-06-01 open\n"
                            "Fix bike\nrear wheel | 2023-11-14 2024-05-10 2024-05-09 done\n"
                            "Half | 2023-11-14 - - done\n");
    // The event between the tasks is counted in a note and must not end the reading: two of the
    // tasks come after it.
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("1 calendar items other than tasks"), std::string::npos);
}

// The header's words choose the kind of node: Name with Phone or Address makes an address book,
// Task a to-do list, and one or two other columns a list that takes the words as its titles.
TEST_F(ImportersTest, CsvByItsHeader) {
    // The first case has a comma, doubled quotes and a line break inside quoted fields, and the
    // break comes out as a single \n. In the others an empty Done means open, an empty date stays
    // unset, a blank line makes no entry, and "two," makes one with an empty second text.
    const struct {
        std::string input, entries;
    } cases[] = {
        // An address book; a column it has no place for goes into the notes.
        {"Name,Phone,E-Mail,Notes\r\n\"Smith, John\",123,j@x.org,\"said \"\"hi\"\"\r\nthen "
         "left\"\r\n",
         "address book \"contacts\"\n"
         "Smith, John |  | 123 |  |  | said \"hi\"\nthen left\nE-Mail: j@x.org | 2023-11-14 \n"},
        // Semicolons where the header has no comma, and a date column.
        {"Name;Address;Date\nAnn;Elm St;2022-03-04\n",
         "address book \"contacts\"\nAnn |  |  |  | Elm St |  | 2022-03-04 \n"},
        {"Task,Done,Target Date\nBuy milk,yes,2024-01-02\nCall mum,,\n",
         "to-do list \"contacts\"\nBuy milk | 2023-11-14 - 2024-01-02 done\n"
         "Call mum | 2023-11-14 - - open\n"},
        {"English,German\none,eins\n\ntwo,\n", "list \"contacts\"\ntitles English | German\none | "
                                               "eins | 2023-11-14 \ntwo |  | 2023-11-14 \n"},
        {"Word\nalone\n", "list \"contacts\"\ntitles Word | \nalone |  | 2023-11-14 \n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Entries(Good(ImportFormat::Csv, c.input)), c.entries) << c.input;
}

// The bytes of a text in UTF-16 with its byte order mark, little or big endian.
std::string Utf16File(std::u16string_view text, bool fLittle) {
    // The order of these two bytes is how a reader tells the byte orders apart, so it must match
    // the order used for the units below.
    std::string bytes = fLittle ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : text) {
        // U+00EB becomes EB 00 in little endian and 00 EB in big endian. A character beyond U+FFFF
        // is already two units in the text, and each is written in the same way, high surrogate
        // first.
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        bytes += fLittle ? std::string{lo, hi} : std::string{hi, lo};
    }
    return bytes;
}

// The table of tasks and contacts goes in as little endian and the card as big endian, so both
// orders are covered, as are two importers.
TEST_F(ImportersTest, Utf16FilesAreReadAsTheirCharacters) {
    // As spreadsheets save "Unicode text" and address books of other systems their cards.
    EXPECT_EQ(Entries(Good(ImportFormat::Csv, Utf16File(u"Name,Phone\r\nZo\u00EB,555\r\n", true))),
              "address book \"contacts\"\nZo\x89 |  | 555 |  |  |  | 2023-11-14 \n");
    EXPECT_EQ(Entries(Good(ImportFormat::VCard,
                           Utf16File(u"BEGIN:VCARD\r\nFN:Ren\u00E9\r\nEND:VCARD\r\n", false))),
              "address book \"contacts\"\nRen\x82 |  |  |  |  |  | 2023-11-14 \n");
    // A pair of surrogates is one character, named as such where the page lacks it.
    InterDocument doc;
    // The smiley is stored as the units D83D and DE00. Finding U+1F600 in the message proves that
    // they were joined before the code page was asked; taken singly, they would be reported under
    // other numbers.
    const ImportResult r =
        RunImport(ImportFormat::Markdown, Utf16File(u"# A\n\nsmile \U0001F600\n", true), &doc);
    EXPECT_FALSE(r.fOk);
    EXPECT_NE(r.error.find("U+1F600"), std::string::npos) << r.error;
}

// The byte \xe9 is right only under the encoding that the XML declaration names, and it must
// arrive as \x82. "Tulips" has a title but no text attribute, so its name comes from there. Depth
// gives the kind: book, chapter, section.
TEST_F(ImportersTest, OpmlOutlines) {
    const std::string input = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                              "<opml version=\"1.0\"><head><title>Plans</title></head><body>\n"
                              "<outline text=\"Garden\" _note=\"dig&#10;plant\">\n"
                              "  <outline text=\"Roses\" type=\"link\" url=\"http://x\"/>\n"
                              "  <outline title=\"Tulips\"><outline text=\"Red\"/></outline>\n"
                              "</outline>\n"
                              "<outline text=\"Caf\xe9\"/>\n"
                              "</body></opml>\n";
    ImportResult r;
    const InterDocument doc = Good(ImportFormat::Opml, input, &r);
    EXPECT_EQ(Tree(doc), "document Plans\n  book Garden: dig\nplant\n"
                         "    chapter Roses: type: link\nurl: http://x\n"
                         "    chapter Tulips\n      section Red\n  book Caf\x82\n");
    // The link's attributes went into the node's text and still get a note, because they are no
    // longer attributes there.
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("(type, url) were kept"), std::string::npos) << r.notes[0];
}

// With text before the headings and two headings of the top level, the document keeps the name
// from the options and the leading text becomes its own. "### Skipped a level" and the Setext
// heading of level 2 both become chapters: each is one step below "# First", whatever number of
// marks was skipped.
TEST_F(ImportersTest, MarkdownHeadingsAndTexts) {
    const std::string input = "Some words before any heading.\n"
                              "\n"
                              "# First\n"
                              "Text *with* markup\n"
                              "\n"
                              "- a list\n"
                              "\n"
                              "### Skipped a level\n"
                              "Setext\n"
                              "------\n"
                              "```\n"
                              "code only\n"
                              "```\n"
                              "# Second\n";
    EXPECT_EQ(Tree(Good(ImportFormat::Markdown, input)),
              "document contacts: Some words before any heading.\n"
              "  book First: Text *with* markup\n\n- a list\n"
              "    chapter Skipped a level\n"
              "    chapter Setext: ```\ncode only\n```\n"
              "  book Second\n");
}

// Sections of Markdown as other programs write it: depths counted from the shallowest heading,
// and a section's text as written, with what the parser keeps out of its blocks (link
// reference definitions) and what it counts short (HTML blocks that end at a condition).
TEST_F(ImportersTest, MarkdownSectionsKeepTheirSource) {
    // A lone level 1 heading, in either style, names the document and the headings below it become
    // books. Headings that start deeper leave the name from the options, so "## A" and "######
    // Deep" are both books. A list of bare items stays text, while the list whose items hold
    // blocks of their own becomes chapters, with the indent taken off their texts.
    const struct {
        const char* pszInput;
        const char* pszTree;
    } cases[] = {
        {"## A\ntext a\n## C\ntext c\n", "document contacts\n  book A: text a\n  book C: text c\n"},
        {"# T\n### X\nx\n", "document T\n  book X: x\n"},
        {"## A\n#### B\n### B2\n## C\n",
         "document contacts\n  book A\n    chapter B\n    chapter B2\n  book C\n"},
        {"# T\n\n[foo]: /url \"title\"\n\n[foo] is here\n\n[bar]:\n/bar\n## S\n[only]: /only\n",
         "document T: [foo]: /url \"title\"\n\n[foo] is here\n\n[bar]:\n/bar\n"
         "  book S: [only]: /only\n"},
        {"## A\r\n[r]: /u\r\n\r\n## B\r\nb\r\n",
         "document contacts\n  book A: [r]: /u\n  book B: b\n"},
        {"# A\n\n<pre>\nx\n</pre>\n## B\n<!--\nc\n-->\n## C\n<!-- one -->\n",
         "document A: <pre>\nx\n</pre>\n  book B: <!--\nc\n-->\n  book C: <!-- one -->\n"},
        {"## Run\n```sh\nmake\n```\n## Plain\n~~~\nx\n~~~\n",
         "document contacts\n  book Run: ```sh\nmake\n```\n  book Plain: ~~~\nx\n~~~\n"},
        // Our export fences a text that would read as markup; its mark says so.
        {"## P\n<!-- tavelin:page -->\n\n```\n# not a heading\n```\n",
         "document contacts\n  page P: # not a heading\n"},
        {"Title\n=====\n- a\n- b\n", "document Title: - a\n- b\n"},
        {"###### Deep\n- item\n\n  <pre>\n  x\n  </pre>\n- other\n\n  [r]: /u\n",
         "document contacts\n  book Deep\n    chapter item: <pre>\nx\n</pre>\n"
         "    chapter other: [r]: /u\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tree(Good(ImportFormat::Markdown, c.pszInput)), c.pszTree) << c.pszInput;
}

// A document as CherryTree writes it: rich text with formatting and links, a code box, a
// table and an image placed in the text, nested nodes, a code node.
const char szCherryTree[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<cherrytree>\n"
    "  <bookmarks list=\"\"/>\n"
    "  <node name=\"Recipes\" unique_id=\"1\" prog_lang=\"custom-colors\" tags=\"food\" "
    "readonly=\"0\" "
    "custom_icon_id=\"0\" is_bold=\"0\" foreground=\"\" ts_creation=\"1600000000.5\" "
    "ts_lastsave=\"1600000100.0\">\n"
    "    <rich_text>Soup:\n</rich_text>\n"
    "    <rich_text weight=\"heavy\">hot</rich_text>\n"
    "    <rich_text> and </rich_text>\n"
    "    <rich_text link=\"webs https://example.org/soup\">online</rich_text>\n"
    "    <rich_text>\nend</rich_text>\n"
    "    <codebox char_offset=\"6\" justification=\"left\" frame_width=\"500\" "
    "frame_height=\"100\" "
    "width_in_pixels=\"1\" syntax_highlighting=\"sh\" highlight_brackets=\"1\" "
    "show_line_numbers=\"0\">echo hi</codebox>\n"
    "    <encoded_png char_offset=\"21\" justification=\"left\" "
    "link=\"\">iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/"
    "pLvAAAAAElFTkSuQmCC</encoded_png>\n"
    "    <table char_offset=\"23\" justification=\"left\" col_min=\"40\" col_max=\"400\">\n"
    "      <row><cell>Salt</cell><cell>1 g</cell></row>\n"
    "      <row><cell>Item</cell><cell>Amount</cell></row>\n"
    "    </table>\n"
    "    <node name=\"Caf\xc3\xa9 &amp; more\" unique_id=\"2\" prog_lang=\"python3\" "
    "ts_creation=\"0\" "
    "ts_lastsave=\"0\">\n"
    "      <rich_text>print(\"x\")</rich_text>\n"
    "      <node name=\"Deeper\" unique_id=\"3\" prog_lang=\"custom-colors\"/>\n"
    "    </node>\n"
    "  </node>\n"
    "  <node name=\"Second\" unique_id=\"4\" "
    "prog_lang=\"custom-colors\"><rich_text>two</rich_text></node>\n"
    "</cherrytree>\n";

TEST_F(ImportersTest, ACherryTreeDocumentWithItsTreeAndTexts) {
    // The offsets in the sample count each placed object as one character. "Soup:" and its line
    // break take 0 to 5, the code box 6, "hot and online" 7 to 20, the image 21, a line break 22
    // and the table 23. An importer that did not count the objects would put the later ones too
    // far on.
    ImportResult r;
    const InterDocument doc = Good(ImportFormat::CherryTree, szCherryTree, &r);
    // The table's header is the last row in the file and has to come out first. The image leaves
    // nothing in the text, and the code box and the table get lines of their own.
    EXPECT_EQ(Tree(doc),
              "document contacts\n"
              "  book Recipes: Soup:\necho hi\nhot and online <https://example.org/soup>\n"
              "Item | Amount\nSalt | 1 g\nend\n"
              "    chapter Caf\x82 & more: print(\"x\")\n"
              "      section Deeper\n"
              "  book Second: two\n");
    // The stamps of the node come from CherryTree's.
    std::tm tm = {};
    // The file says 1600000000.5, and the half second is dropped. The expected values go through
    // the local time zone as well, so the test holds on a machine in any zone. Node 0 is the
    // document, so "Recipes" is node 1.
    const std::time_t t = 1600000000;
    localtime_r(&t, &tm);
    EXPECT_EQ(doc.nodes[1].dateCreate.year, tm.tm_year + 1900);
    EXPECT_EQ(doc.nodes[1].timeCreate.minutes, tm.tm_min);
    std::string notes;
    for (const std::string& n : r.notes)
        notes += n + "\n";
    // Comparing the notes as one string also fixes their order and that there are no others. Names
    // in notes are UTF-8 ("Caf\xc3\xa9"), while the same name in the document is in the code page
    // ("Caf\x82").
    EXPECT_EQ(notes,
              "the formatting of 1 text runs (bold, italic, colours, sizes, fonts) was left "
              "out: the texts are plain\n"
              "1 images were left out\n"
              "the languages of 1 code nodes were left out (their texts stay): \"Caf\xc3\xa9 "
              "& more\" (python3)\n"
              "the targets of 1 links were put in the texts after them, between < and >: "
              "https://example.org/soup\n"
              "1 tables became lines of text, cells between \" | \", the header first\n"
              "1 code boxes became text\n"
              "the tags of 1 nodes were left out\n");
}

// The same document after CherryTree 0.99.48 itself opened it, had a text typed into it and
// saved it.
TEST_F(ImportersTest, ADocumentSavedByCherryTreeItself) {
    const std::string path = SourceDir() + "/tests/tools/data/made-by-cherrytree-0.99.48.ctd";
    // Binary mode hands the importer the bytes exactly as they were saved.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // Stops here if the file can't be read. Going on would report an error in the XML of an empty
    // text and hide the real cause.
    ASSERT_FALSE(ss.str().empty()) << path;
    ImportResult r;
    const InterDocument doc = Good(ImportFormat::CherryTree, ss.str(), &r);
    // CherryTree's own text export of it shows the same texts, the table's header first.
    EXPECT_EQ(Tree(doc),
              "document contacts\n"
              "  book Recipes: Soup:\necho hi\nhot and online <https://example.org/soup>\n"
              "Item | Amount\nSalt | 1 g\nend made by CherryTree\n"
              "    chapter Caf\x82 & more: print(\"x\")\n"
              "      section Deeper\n"
              "  book Second: two\n");
    // One note for each kind of loss, as in the test before, which checks their wording.
    EXPECT_EQ(r.notes.size(), 7u);
}

// Links and bookmarks, which a document has no place for: a link's target is put after its
// text (a file's or folder's path decoded from the base64 CherryTree writes) and named in a
// note; a link to a node and a bookmark are named in a note with the node they lead to.
TEST_F(ImportersTest, CherryTreeLinksAndBookmarksAreNamed) {
    // The link to node 3 stands before that node in the file, so its name can't be known yet when
    // the link is read. Nodes 7 and 9 are in no part of the file and have to be named by their
    // numbers.
    const std::string input =
        "<?xml version=\"1.0\"?>\n<cherrytree>\n"
        "<bookmarks list=\"3,1,9\"/>\n"
        "<node name=\"Home\" unique_id=\"1\">"
        "<rich_text>See </rich_text>"
        "<rich_text link=\"file L2hvbWUvYW5uL25vdGVzLnR4dA==\">notes</rich_text>"
        "<rich_text>, </rich_text><rich_text link=\"fold L2hvbWUvYW5u\">home</rich_text>"
        "<rich_text>, </rich_text><rich_text link=\"file Af8=\">odd</rich_text>"
        "<rich_text> and </rich_text><rich_text link=\"node 3 top\">the list</rich_text>"
        "<node name=\"Caf\xc3\xa9\" unique_id=\"3\">"
        "<rich_text link=\"node 7\">gone</rich_text><rich_text>.</rich_text></node>"
        "</node>\n</cherrytree>\n";
    ImportResult r;
    const InterDocument doc = Good(ImportFormat::CherryTree, input, &r);
    // Targets follow their texts at once, before the comma that comes next. The third path is put
    // in as the file has it, not decoded. Links to nodes add nothing to the text, so "the list"
    // and "gone" stand alone.
    EXPECT_EQ(Tree(doc), "document contacts\n"
                         "  book Home: See notes </home/ann/notes.txt>, home </home/ann>, "
                         "odd <Af8=> and the list\n"
                         "    chapter Caf\x82: gone.\n");
    std::string notes;
    for (const std::string& n : r.notes)
        notes += n + "\n";
    // Bookmarks are named in the order of the file's list, 3, 1, 9, not in the order of the nodes.
    EXPECT_EQ(notes, "the targets of 3 links were put in the texts after them, between < and >: "
                     "/home/ann/notes.txt, /home/ann, Af8=\n"
                     "2 links to other nodes were left out (their texts stay): \"the list\" to "
                     "\"Caf\xc3\xa9\", \"gone\" to node 7 (not in the file)\n"
                     "the bookmarks of 3 nodes were left out: \"Caf\xc3\xa9\", \"Home\", node 9 "
                     "(not in the file)\n");
}

TEST_F(ImportersTest, CharactersTheCodePageLacksAreRefusedOrReplaced) {
    const std::string input = "# Prices\n\nA coffee: 2 \xe2\x82\xac, a tea: 1 \xe2\x82\xac\n";
    InterDocument doc;
    ImportResult r = RunImport(ImportFormat::Markdown, input, &doc);
    EXPECT_FALSE(r.fOk);
    EXPECT_EQ(r.where.line, 3u);
    EXPECT_EQ(r.where.column, 13u);
    EXPECT_EQ(r.error, "the character \"\xe2\x82\xac\" (U+20AC) has no place in code page 437 "
                       "(--replace puts \"?\" in its place)");

    // The same document is passed again after the failed import and must hold just the new result.
    r = RunImport(ImportFormat::Markdown, input, &doc, true);
    // ASSERT, because nodes[0] below must not be touched if there is no document. The single
    // heading became the document itself, so the text is there and not in a book.
    ASSERT_TRUE(r.fOk);
    EXPECT_EQ(r.cReplaced, 2u);
    EXPECT_EQ(doc.nodes[0].content, "A coffee: 2 ?, a tea: 1 ?");
}

// An import asked to stop ends with nothing, says it was stopped, and its watch has followed
// it into the file.
TEST_F(ImportersTest, AStoppedImportKeepsNothing) {
    // Kept as one constant because the code page cases further down put a member in after its
    // opening brace.
    static const char kJson[] = "{\"format\": \"pm-tavelin-document\", \"nodes\": "
                                "[{\"level\": 0, \"kind\": \"document\", \"name\": \"a\"}]}";
    const struct {
        ImportFormat format;
        const char* input;
    } cases[] = {
        {ImportFormat::VCard, "BEGIN:VCARD\nFN:Ann\nEND:VCARD\n"},
        {ImportFormat::Ics, "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:x\nEND:VTODO\nEND:VCALENDAR\n"},
        {ImportFormat::Csv, "Name,Phone\nAnn,1\n"},
        {ImportFormat::Markdown, "# A\n\ntext\n"},
        {ImportFormat::Opml, "<opml><body><outline text=\"a\"/></body></opml>"},
        {ImportFormat::Json, kJson},
    };
    for (const auto& c : cases) {
        ImportWatch watch;
        // Set before the import starts, so the stop is certain and does not depend on timing.
        watch.fStop = true;
        ImportOptions o;
        o.rootName = "r";
        o.pWatch = &watch;
        InterDocument doc;
        const ImportResult r = ImportDocument(c.format, c.input, o, &doc);
        EXPECT_FALSE(r.fOk) << c.input;
        // fOk is false for bad input too. This flag is what tells a stop from an error, and each
        // input here is one that could be read.
        EXPECT_TRUE(r.fStopped) << c.input;
        EXPECT_TRUE(doc.nodes.empty()) << c.input;
    }
    // Let run, the watch reaches the file's last texts.
    ImportWatch watch;
    // A fresh watch, since one with fStop set would end this import as well. The options made here
    // serve the code page cases too.
    ImportOptions o;
    o.rootName = "r";
    o.pWatch = &watch;
    InterDocument doc;
    EXPECT_TRUE(ImportDocument(ImportFormat::Csv, "Name,Phone\nAnn,1\nBo,2\n", o, &doc).fOk);
    EXPECT_EQ(watch.line.load(), 3u);

    // A JSON document of another code page would change the page: with the page kept, it is
    // not read, and says why.
    o.fKeepCodePage = true;
    // Putting the text in at position 1 places the code page right after the opening brace, so it
    // is the first member of the document.
    const ImportResult r = ImportDocument(
        ImportFormat::Json, std::string(kJson).insert(1, "\"codePage\": 850, "), o, &doc);
    EXPECT_FALSE(r.fOk);
    EXPECT_TRUE(r.fOtherCodePage);
    // A refused document must leave the page as it was; a change would also alter what later tests
    // expect.
    EXPECT_EQ(PmQueryCodePage(), 437u);
    // Naming the page that is already in use changes nothing, so the same option lets this one
    // through.
    EXPECT_TRUE(ImportDocument(ImportFormat::Json,
                               std::string(kJson).insert(1, "\"codePage\": 437, "), o, &doc)
                    .fOk);
}

// A card whose AGENT holds a card whose AGENT holds a card, depth times (vCard 3.0: each
// card escaped into the value of the one around it).
std::string NestedAgents(int depth) {
    // Built from the inside out: each round wraps the card made so far, so the outermost is
    // "level" depth - 1.
    std::string card = "BEGIN:VCARD\nFN:inner\nEND:VCARD";
    for (int i = 0; i < depth; ++i) {
        std::string escaped;
        // Escapes in a single pass, so the backslashes it adds are not escaped again in the same
        // round. Each later round doubles them: a line break of the inner card has 1 backslash
        // after the first round, 2 after the second and 2048 after twelve. The text grows that
        // fast, so keep the depth small.
        for (char c : card) {
            if (c == '\n')
                escaped += "\\n";
            else if (c == '\\' || c == ';' || c == ',')
                escaped += std::string("\\") + c;
            else
                escaped += c;
        }
        card = "BEGIN:VCARD\nFN:level " + std::to_string(i) + "\nAGENT:" + escaped + "\nEND:VCARD";
    }
    return card + "\n";
}

// Lines and columns count from 1 and point to the exact place in the file, not to the start of a
// record. In "a,1,2" under a header of two columns the third field is the error, so the column is
// 5.
TEST_F(ImportersTest, BadInputSaysWhereAndWhat) {
    const struct {
        ImportFormat format;
        // A std::string, because some inputs hold NUL bytes. Those literals need the s suffix:
        // without it the text would end at the first NUL and the case would test something else.
        // The literal with half a surrogate pair is split before its "a", which would otherwise be
        // read as another digit of \xD8.
        std::string input;
        // A column of 0 means that it is not checked. The case with nested entities uses it: each
        // entity holds the one before ten times, so ten characters grow to ten million, and where
        // the parser gives up is its own affair.
        unsigned long line, column;
        // A part of the message, enough to tell that the import failed for the intended reason.
        const char* what;
    } cases[] = {
        {ImportFormat::Opml, "<opml><body><outline text=\"a\"></body></opml>", 1, 33,
         "not well-formed"},
        {ImportFormat::Opml, "<html/>", 1, 1, "not an OPML file"},
        {ImportFormat::Opml, "<opml><body><outline text=\"\xff\"/></body></opml>", 1, 28,
         "not well-formed"},
        {ImportFormat::CherryTree, "<cherrytree><node name=\"a\">", 1, 28, "not well-formed"},
        {ImportFormat::CherryTree, "7z\xbc\xaf\x27\x1c", 1, 1, "save it from CherryTree"},
        {ImportFormat::CherryTree, "<notes/>", 1, 1, "not a CherryTree document"},
        {ImportFormat::CherryTree,
         "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
         "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
         "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><cherrytree>&g;</cherrytree>",
         1, 0, "not well-formed"},
        {ImportFormat::VCard, "BEGIN:VCARD\nFN:x\n", 1, 1, "no END:VCARD"},
        {ImportFormat::VCard, "FN:x\n", 1, 1, "BEGIN:VCARD was expected"},
        {ImportFormat::VCard, "BEGIN:VCARD\nno colon here\nEND:VCARD\n", 2, 1, "NAME:value"},
        {ImportFormat::VCard, "BEGIN:VCARD\nFN;CHARSET=KOI8-R:x\nEND:VCARD\n", 2, 1, "KOI8-R"},
        {ImportFormat::VCard, "", 1, 1, "no vCard"},
        // UTF-16 cut short, or with half of a surrogate pair.
        {ImportFormat::Csv, "\xFF\xFEN\0a\0m"s, 1, 1, "UTF-16 but not whole"},
        {ImportFormat::Csv,
         "\xFF\xFEN\0\x3D\xD8"
         "a\0"s,
         1, 1, "UTF-16 but not whole"},
        // A character the page lacks, where it stands in the file: its column counted from
        // the start of the line, its line after folds, soft breaks and CR CR LF ends.
        {ImportFormat::VCard, "BEGIN:VCARD\nFN:Caf\xe2\x82\xac\nEND:VCARD\n", 2, 7, "U+20AC"},
        {ImportFormat::VCard,
         "BEGIN:VCARD\nFN:A\nNOTE;ENCODING=QUOTED-PRINTABLE:abc=\ndef=E2=82=AC\nEND:VCARD\n", 4, 4,
         "U+20AC"},
        {ImportFormat::VCard, "BEGIN:VCARD\nFN:A\nNOTE:first\n  more \xe2\x82\xac\nEND:VCARD\n", 4,
         8, "U+20AC"},
        {ImportFormat::VCard, "BEGIN:VCARD\r\r\nFN:A\r\r\nN:B;\xe2\x82\xac\r\r\nEND:VCARD\r\r\n", 3,
         5, "U+20AC"},
        {ImportFormat::VCard, "BEGIN:VCARD\nFN:A\nAGENT:\nBEGIN:VCARD\nFN:B\n", 1, 1,
         "no END:VCARD"},
        {ImportFormat::VCard, NestedAgents(12), 3, 7, "embedded too deeply"},
        {ImportFormat::Ics,
         "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:Pay 5 \xe2\x82\xac\nEND:VTODO\nEND:VCALENDAR\n", 3,
         15, "U+20AC"},
        {ImportFormat::Ics, "BEGIN:VCALENDAR\nBEGIN:VTODO\nEND:VEVENT\n", 3, 1,
         "does not close BEGIN:VTODO"},
        {ImportFormat::Ics, "BEGIN:VCALENDAR\nBEGIN:VTODO\n", 2, 1, "END:VTODO is missing"},
        {ImportFormat::Ics, "BEGIN:VEVENT\n", 1, 1, "BEGIN:VCALENDAR was expected"},
        {ImportFormat::Csv, "", 1, 1, "no header"},
        {ImportFormat::Csv, "Name,Phone\n\"open,1\n", 2, 1, "no closing quote"},
        {ImportFormat::Csv, "Name,Phone\n\"a\"b,1\n", 2, 4, "must end at a separator"},
        {ImportFormat::Csv, "Name,Phone\na,1,2\n", 2, 5, "has 3 fields; the header has 2"},
        {ImportFormat::Csv, "A,B,C\n1,2,3\n", 1, 5, "a list holds two columns"},
        {ImportFormat::Csv, "Task,Target Date\nx,tomorrow\n", 2, 3, "not a date"},
        {ImportFormat::Csv, "Name,Phone\nBj\xf6rn,1\n", 2, 3, "not valid UTF-8"},
        {ImportFormat::Markdown, "# a\n\nx \xc0\xaf y\n", 3, 3, "not valid UTF-8"},
        // An entry's text ends at its NUL in the file: one inside it is refused where it is.
        {ImportFormat::Csv, "Name,Phone\nAnn\0e,1\n"s, 2, 4, "cannot hold"},
        {ImportFormat::Csv, "Name,Phone\n\"A\nx\0\",1\n"s, 3, 2, "U+0000"},
        {ImportFormat::Csv, "Le\0ft,Right\na,b\n"s, 1, 3, "U+0000"},
        {ImportFormat::Csv, "Task\nBuy\0milk\n"s, 2, 4, "U+0000"},
        {ImportFormat::VCard, "BEGIN:VCARD\nFN:A\0n\nEND:VCARD\n"s, 2, 5, "U+0000"},
        {ImportFormat::Ics, "BEGIN:VCALENDAR\nBEGIN:VTODO\nSUMMARY:Bu\0y\nEND:VTODO\n"s, 3, 11,
         "U+0000"},
    };
    // Six levels must pass and twelve, in the table, must fail. The limit may move between the two
    // without breaking the test.
    InterDocument nested;
    EXPECT_TRUE(RunImport(ImportFormat::VCard, NestedAgents(6), &nested).fOk);
    for (const auto& c : cases) {
        // A new document for each case, so nothing from an earlier one can carry over.
        InterDocument doc;
        const ImportResult r = RunImport(c.format, c.input, &doc);
        EXPECT_FALSE(r.fOk) << c.input;
        EXPECT_EQ(r.where.line, c.line) << c.input << ": " << r.error;
        if (c.column) {
            EXPECT_EQ(r.where.column, c.column) << c.input << ": " << r.error;
        }
        EXPECT_NE(r.error.find(c.what), std::string::npos) << c.input << ": " << r.error;
    }
}

} // namespace
