// The entry layouts: sizes, round trips, damaged blobs and clipboard blocks.
#include "document/entries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const std::vector<BYTE>& v) {
    return std::string(v.begin(), v.end());
}

// The other four texts of the address stay empty.
EntryFields Addr(std::string_view name, std::string_view notes, DateStamp date) {
    EntryFields e;
    e.text[ADDR_NAME] = name;
    e.text[ADDR_NOTES] = notes;
    e.date[ADDR_DATE] = date;
    return e;
}

// Without text, a NUL for each text and the fixed fields remain. An address has six texts and a
// date, 6 + 4 bytes; a list row two texts and a date, 2 + 4; a to-do entry four fields of 4 bytes
// and one text, 16 + 1. A page has no entries, hence 0.
TEST(Entries, EmptyEntriesTakeTheirFixedBytes) {
    const EntryFields empty;
    EXPECT_EQ(EntrySize(NK_ADDRBOOK, empty), 10u);
    EXPECT_EQ(EntrySize(NK_TODOLIST, empty), 17u);
    EXPECT_EQ(EntrySize(NK_LIST, empty), 6u);
    EXPECT_EQ(EntrySize(NK_PAGE, empty), 0u);
    // A list without entries still has its two titles with their NULs, so the default titles are
    // 52 characters together.
    EXPECT_EQ(EncodeBlob(NK_LIST, {}, LST2_DEFAULT_TITLE1, LST2_DEFAULT_TITLE2).size(), 54u);
}

// Numbers are stored low byte first, and a date as day, month and year: 2026 is 0x07EA and becomes
// ea 07. The expected strings are given with their length because they hold NULs.
TEST(Entries, LayoutsAreByteForByte) {
    EntryFields todo;
    todo.date[TODO_ENTRYDATE] = {20, 12, 2026};
    todo.date[TODO_TARGETDATE] = {1, 2, 0x0102};
    todo.ulDone = 1;
    todo.text[TODO_TASK] = "Buy";
    EXPECT_EQ(Bytes(EncodeBlob(NK_TODOLIST, {todo})), std::string("\x14\x0c\xea\x07"
                                                                  "\0\0\0\0"
                                                                  "\x01\x02\x02\x01"
                                                                  "\x01\0\0\0"
                                                                  "Buy\0",
                                                                  20));
    EntryFields row;
    row.text[LST2_COLUMN1] = "a";
    row.text[LST2_COLUMN2] = "\xe9";
    row.date[LST2_DATE] = {5, 3, 1992};
    // Both titles come first, the empty one as a lone NUL. A row has its date after its texts,
    // while a to-do entry has its text last.
    EXPECT_EQ(Bytes(EncodeBlob(NK_LIST, {row}, "T1", "")),
              std::string("T1\0\0a\0\xe9\0\x05\x03\xc8\x07", 12));
}

TEST(Entries, BlobsReadBackWhatWasWritten) {
    // NUL ends a text and so cannot stand in one. The other 255 values, line breaks included, must
    // come through unchanged.
    std::string all; // every byte value but NUL
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::vector<EntryFields> entries = {Addr("adams", all, {1, 1, 2000}), Addr("", "", {}),
                                              Addr(all, "x", {31, 12, 9999})};
    const std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, entries);
    const BlobContents got = DecodeBlob(NK_ADDRBOOK, blob.data(), blob.size(), 3);
    ASSERT_FALSE(got.fDamaged) << got.reason;
    ASSERT_EQ(got.entries.size(), 3u);
    EXPECT_EQ(got.entries[0].text[ADDR_NOTES], all);
    EXPECT_EQ(got.entries[2].text[ADDR_NAME], all);
    EXPECT_EQ(got.entries[2].date[ADDR_DATE].year, 9999);
    EXPECT_EQ(Bytes(EncodeBlob(NK_ADDRBOOK, got.entries)), Bytes(blob));
    EXPECT_EQ(got.cbTrailing, 0u);
}

TEST(Entries, DamagedBlobsKeepTheEntriesReadWhole) {
    EntryFields row;
    row.text[LST2_COLUMN1] = "one";
    row.text[LST2_COLUMN2] = "two";
    const std::vector<BYTE> blob = EncodeBlob(NK_LIST, {row, row}, "A", "B"); // 4 + 2 * 12 bytes
    ASSERT_EQ(blob.size(), 28u);
    // Cut short at every offset: the entries before the cut stand, never a read past the end.
    for (size_t cb = 0; cb < blob.size(); ++cb) {
        const std::vector<BYTE> cut(blob.begin(), blob.begin() + static_cast<long>(cb));
        const BlobContents got = DecodeBlob(NK_LIST, cut.data(), cut.size(), 2);
        EXPECT_TRUE(got.fDamaged) << cb;
        // Below 4 bytes the titles are incomplete. After them a row counts once its 12 bytes are
        // there: a cut at 27 gives (27 - 4) / 12 = 1. Cuts at 4 and 16 fall between rows but are
        // damage too, as the count says 2.
        const size_t cWhole = cb < 4 ? 0 : (cb - 4) / 12;
        EXPECT_EQ(got.entries.size(), cWhole) << cb;
    }
    // The count is checked against the bytes. Too high a count is damage, and the rows read whole
    // are kept; too low a count is not, and the rest is reported in cbTrailing, here the second
    // row's 12 bytes.
    struct Case {
        const char* what;
        std::string bytes;
        ULONG cEntries;
        size_t cRead;
        bool fDamaged;
    } cases[] = {
        {"count larger than held", Bytes(blob), 3, 2, true},
        {"count smaller than held", Bytes(blob), 1, 1, false},
        {"text without its NUL", std::string("A\0B\0one", 7), 1, 0, true},
        {"no titles' end", std::string("A\0B", 3), 0, 0, true},
        {"a huge count", Bytes(blob), 0xFFFFFFFFu, 2, true},
    };
    for (const Case& c : cases) {
        const BlobContents got = DecodeBlob(NK_LIST, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                            c.bytes.size(), c.cEntries);
        EXPECT_EQ(got.entries.size(), c.cRead) << c.what;
        EXPECT_EQ(got.fDamaged, c.fDamaged) << c.what;
        EXPECT_EQ(got.fDamaged, !got.reason.empty()) << c.what;
    }
    EXPECT_EQ(DecodeBlob(NK_LIST, blob.data(), blob.size(), 1).cbTrailing, 12u);
}

TEST(Entries, AClipboardBlockHoldsExactlyOneEntry) {
    EntryFields todo;
    todo.text[TODO_TASK] = "Call";
    const std::vector<BYTE> block = EncodeBlob(NK_TODOLIST, {todo});
    EntryFields got;
    EXPECT_TRUE(DecodeEntryBlock(NK_TODOLIST, block.data(), block.size(), &got));
    EXPECT_EQ(got.text[TODO_TASK], "Call");
    std::vector<BYTE> longer = block;
    longer.push_back('x');
    EXPECT_FALSE(DecodeEntryBlock(NK_TODOLIST, longer.data(), longer.size(), &got));
    EXPECT_FALSE(DecodeEntryBlock(NK_TODOLIST, block.data(), block.size() - 1, &got));
    // Read as an address, the zero bytes at the start already make a whole entry of 10 bytes. The
    // 11 bytes left over are what rules the block out.
    EXPECT_FALSE(DecodeEntryBlock(NK_ADDRBOOK, block.data(), block.size(), &got));
    EXPECT_FALSE(DecodeEntryBlock(NK_TODOLIST, nullptr, 0, &got));
}

// A step that does not fit moves neither the position nor any byte, and the failure sticks. The
// last U8 would fit in the one byte left, but it is refused after the failed U32, and the first
// reason stays.
TEST(MemBytes, WritesThatDoNotFitAreRefusedWhole) {
    BYTE buf[5] = {};
    MemWriter w(buf, sizeof buf);
    w.U32(0x04030201);
    EXPECT_FALSE(w.Failed());
    w.U16(7); // one byte left: refused whole
    EXPECT_TRUE(w.Failed());
    EXPECT_EQ(w.Offset(), 4u);
    EXPECT_EQ(buf[4], 0);
    MemReader r(buf, sizeof buf);
    ULONG v = 0;
    EXPECT_TRUE(r.U32(v, "v"));
    EXPECT_EQ(v, 0x04030201u);
    EXPECT_FALSE(r.U32(v, "too far"));
    EXPECT_STREQ(r.FailReason(), "too far");
    EXPECT_EQ(r.FailOffset(), 4u);
    EXPECT_FALSE(r.U8(buf[0], "after a failure"));
    EXPECT_STREQ(r.FailReason(), "too far");
}

} // namespace
