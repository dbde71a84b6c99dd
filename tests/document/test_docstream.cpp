// A document file read record by record.
#include "document/docstream.h"
#include "tests/common/doc_fixture.h"

#include <unistd.h>

namespace {

using DocStreamTest = DocTest;

// Each record comes whole, in file order, with its level, kind, name and content; a file that
// shrinks after it was opened ends as damage where its bytes run out, never as a fault, and
// the records before it stay counted.
TEST_F(DocStreamTest, RecordsComeOneAtATimeAndAFileThatShrinksStopsAsDamage) {
    const std::string big(3 << 20, 'x'); // past the reader's buffer, so the end is read late
    DocBytes d;
    d.Header();
    d.Record(0, NK_DOCUMENT, NF_HASCHILDREN, std::string("Notes\0", 6));
    d.RecordWithContent(1, NK_PAGE, 0, std::string("Small\0", 6), "abc");
    const size_t offBig = d.bytes.size();
    d.RecordWithContent(1, NK_PAGE, 0, std::string("Big\0", 4), big);
    const std::string path = TempPath("doc.TVL");
    WriteFileBytes(path, d.bytes);

    DocStream stream;
    ASSERT_TRUE(stream.Open(path));
    DocStreamRecord r;
    ASSERT_TRUE(stream.Next(&r));
    EXPECT_EQ(r.lLevel, 0);
    EXPECT_EQ(r.ulKind, static_cast<ULONG>(NK_DOCUMENT));
    EXPECT_STREQ(r.Name(), "Notes");
    EXPECT_EQ(r.data.cbContent, 0u);
    ASSERT_TRUE(stream.Next(&r));
    EXPECT_STREQ(r.Name(), "Small");
    ASSERT_EQ(r.data.cbContent, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data.pContent), 3), "abc");

    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(d.bytes.size() - big.size() / 2)), 0);
    EXPECT_FALSE(stream.Next(&r));
    EXPECT_EQ(r.data.pContent, nullptr) << "nothing of the record cut short is kept";
    const DocReadReport& report = stream.Report();
    EXPECT_EQ(report.outcome, DocReadOutcome::Damaged);
    EXPECT_EQ(report.cNodes, 2u);
    EXPECT_GE(report.offDamage, offBig) << "in the record cut short";
    EXPECT_FALSE(stream.Next(&r)) << "it stays stopped";
}

} // namespace
