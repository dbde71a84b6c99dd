// Outlines out and back in: a document written as Markdown or OPML and read again has the
// same nodes with the same kinds, names and texts (the kinds ride in a comment after each
// heading and in an attribute of each outline, which other readers leave alone); what an
// OPML file holds that a document cannot keep is named in the notes.
#include "tests/common/pmtest.h"
#include "tests/common/random_doc.h"

#include "tools/formats/formats.h"

namespace {

class OutlineRoundTrip : public PmTest {
  protected:
    static ImportOptions Options() {
        ImportOptions o;
        o.rootName = "Back";
        o.now = 1700000000;
        return o;
    }
    // "level kind name: text" of every node.
    static std::string Outline(const InterDocument& doc) {
        std::string s;
        for (const InterNode& n : doc.nodes)
            s += std::to_string(n.lLevel) + " " + InterKindName(n.ulKind) + " " + n.name + ": " +
                 n.content.str() + "\n";
        return s;
    }
};

TEST_F(OutlineRoundTrip, MarkdownAndOpmlKeepEveryTextNodesKind) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        RandomDocOptions o;
        o.cNodes = 1 + seed % 30;
        o.fOutlineOnly = true;
        o.fSingleRoot = true;
        o.maxDepth = 10;
        const InterDocument doc = RandomDocument(seed, o);
        for (const auto& [out, in] : {std::pair{ExportFormat::Markdown, ImportFormat::Markdown},
                                      std::pair{ExportFormat::Opml, ImportFormat::Opml}}) {
            std::string text;
            {
                OutSink sink(&text);
                ExportDocument(out, doc, 0, CodePageText(), ExportOptions(), sink);
            }
            InterDocument back;
            const ImportResult r = ImportDocument(in, text, Options(), &back);
            ASSERT_TRUE(r.fOk) << r.error << "\n" << text;
            ASSERT_EQ(Outline(back), Outline(doc)) << "seed " << seed << "\n" << text;
        }
    }
}

TEST_F(OutlineRoundTrip, OpmlNamesWhatItLeavesOut) {
    const struct {
        const char* pszBody; // inside <opml>
        const char* pszNote; // a part of the one note expected; null: none
    } cases[] = {
        {"<head><title>Feeds</title></head><body><outline text='News' type='rss' "
         "xmlUrl='http://example.org/feed'/><outline text='More'/></body>",
         "(type, xmlUrl) were kept in the outlines' texts"},
        {"<body><outline text='A' created='Mon, 04 Jan 2027 10:00:00 GMT'/><outline text='B'/>"
         "</body>",
         "(created) were kept in the outlines' texts"},
        {"<body><outline text='A' title='All about A'/><outline title='B'/></body>",
         "(title) were kept"},
        {"<head><title>T</title><ownerName>Ann</ownerName><expansionState/></head><body>"
         "<outline text='A'/><outline text='B'/></body>",
         "the file's head was left out but for its title: ownerName (\"Ann\"), expansionState"},
        {"<head><title>My outline</title></head><body><outline text='Root'><outline text='A'/>"
         "</outline></body>",
         "the title of the file's head (\"My outline\") was left out"},
        {"<head><title>Root</title></head><body><outline text='Root'/></body>", nullptr},
    };
    for (const auto& c : cases) {
        InterDocument doc;
        const ImportResult r = ImportDocument(
            ImportFormat::Opml, std::string("<opml version='2.0'>") + c.pszBody + "</opml>",
            Options(), &doc);
        ASSERT_TRUE(r.fOk) << c.pszBody << ": " << r.error;
        std::string notes;
        for (const std::string& n : r.notes)
            notes += n + "\n";
        if (!c.pszNote) {
            EXPECT_EQ(notes, "") << c.pszBody;
            continue;
        }
        EXPECT_NE(notes.find(c.pszNote), std::string::npos) << c.pszBody << ": " << notes;
    }
}

} // namespace
