// The entries of address books, to-do lists and two-column lists, as they stand in a node's
// content blob and in an entry clipboard block. Little-endian, no padding:
//   address book: Name, Area Code, Phone Number, Ext., Address, Notes (each its bytes and a
//                 NUL), then Date (day u8, month u8, year u16);
//   to-do list:   entry date, completion date, target date (4 bytes each), done flag (u32),
//                 then Task and its NUL;
//   list:         column 1 and its NUL, column 2 and its NUL, then Date.
// A blob holds the entries back to back (the count is kept beside it in NodeData); a list's
// blob begins with its two column titles, each with its NUL. A clipboard block holds exactly
// one entry and nothing else.
#pragma once

#include "document/membytes.h"
#include "document/node.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The titles a new list starts with (each \n a line break in the heading).
#define LST2_DEFAULT_TITLE1 "Your 1st\ncolumn title\nhere"
#define LST2_DEFAULT_TITLE2 "Your 2nd\ncolumn title\nhere"

// Where each kind keeps its fields in EntryFields.
enum : int {
    // address book
    ADDR_NAME = 0,
    ADDR_AREACODE = 1,
    ADDR_PHONE = 2,
    ADDR_EXT = 3,
    ADDR_ADDRESS = 4,
    ADDR_NOTES = 5,
    ADDR_DATE = 0,
    // to-do list
    TODO_TASK = 0,
    TODO_ENTRYDATE = 0,
    TODO_DONEDATE = 1,
    TODO_TARGETDATE = 2,
    // list
    LST2_COLUMN1 = 0,
    LST2_COLUMN2 = 1,
    LST2_DATE = 0,
};

// One entry of a kind. The texts are views: into the bytes an entry was read from, or into
// strings the caller keeps alive while the entry is written.
struct EntryFields {
    std::string_view text[6];
    DateStamp date[3] = {};
    ULONG ulDone = 0; // to-do list: the done flag as stored (0 open; anything else reads as done)
};

// Texts and dates each kind has: address book 6 and 1, to-do list 1 and 3, list 2 and 1;
// 0 and 0 for any other kind.
int EntryTextCount(ULONG ulKind);
int EntryDateCount(ULONG ulKind);

// Bytes one entry takes in its kind's layout (0 for other kinds).
size_t EntrySize(ULONG ulKind, const EntryFields& entry);
// Reads one entry; false (with the reader's failure set) when it runs past the buffer or a
// text lacks its NUL. Texts are views into the reader's buffer.
bool ReadEntry(MemReader& reader, ULONG ulKind, EntryFields* pEntry);
// Writes one entry; the writer fails when the entry does not fit.
void WriteEntry(MemWriter& writer, ULONG ulKind, const EntryFields& entry);

// A list blob's titles; false when they run past the buffer.
bool ReadListTitles(MemReader& reader, std::string_view titles[2]);

// Reads a blob in one pass: a list's titles (when the blob is not empty), then up to
// cEntries entries, each handed to onEntry as soon as it is read whole (its texts are views
// into pb). An entry that runs past the blob or lacks a NUL, or a count larger than the
// entries held, stops the reading; what was handed on stands.
struct BlobReading {
    std::string_view titles[2]; // list only
    size_t cRead = 0;           // entries handed to onEntry
    bool fDamaged = false;
    size_t offDamage = 0;  // where the reading stopped
    std::string reason;    // why, in a few words
    size_t cbTrailing = 0; // bytes after the last counted entry (not damage)
};
BlobReading ReadBlobEntries(ULONG ulKind, const BYTE* pb, size_t cb, ULONG cEntries,
                            const std::function<void(const EntryFields&)>& onEntry);

// Where an entry node's content cannot be read, in words for the checks of a whole document
// (tvl check, tvl grep, Find in document): "the entries cannot all be read: a text lacks its
// NUL (byte 57 of the content, after 2 whole entries)". Empty when the kind holds no entries
// or the blob reads whole.
std::string BlobDamageText(ULONG ulKind, const BYTE* pb, size_t cb, ULONG cEntries);

// A whole blob, for readers that want every entry at once.
struct BlobContents {
    std::string_view titles[2];       // list only
    std::vector<EntryFields> entries; // the entries read whole, in order
    bool fDamaged = false; // an entry ran past the blob, lacked a NUL, or the count was too big
    size_t offDamage = 0;  // where the reading stopped
    std::string reason;    // why, in a few words
    size_t cbTrailing = 0; // bytes after the last counted entry (not damage)
};
// Views point into pb, which must outlive the result.
BlobContents DecodeBlob(ULONG ulKind, const BYTE* pb, size_t cb, ULONG cEntries);
// A blob from entries (and, for a list, its titles).
std::vector<BYTE> EncodeBlob(ULONG ulKind, const std::vector<EntryFields>& entries,
                             std::string_view title1 = {}, std::string_view title2 = {});

// An entry clipboard block: true only when it holds exactly one whole entry of the kind.
bool DecodeEntryBlock(ULONG ulKind, const void* pb, size_t cb, EntryFields* pEntry);
