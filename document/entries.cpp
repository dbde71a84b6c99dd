// Reading and writing the entry layouts of the three list kinds.
#include "document/entries.h"

#include <algorithm>

namespace {

// Translates the entries of address books, to-do lists and lists between packed bytes and
// EntryFields. ReadEntry and WriteEntry hold the field order of each kind and must mirror one
// another, and EntrySize must match what WriteEntry puts out, since EncodeBlob sizes its buffer by
// it. ReadBlobEntries walks a whole blob and passes its entries to a callback; DecodeBlob and
// BlobDamageText are built on it. Reading stops at the first damage, and the entries before it
// still count.
bool ReadDate(MemReader& r, DateStamp& d) {
    return r.U8(d.day, "an entry's date runs past the end") &&
           r.U8(d.month, "an entry's date runs past the end") &&
           r.U16(d.year, "an entry's date runs past the end");
}

void WriteDate(MemWriter& w, const DateStamp& d) {
    w.U8(d.day);
    w.U8(d.month);
    w.U16(d.year);
}

// The result is a view that owns no bytes, so whoever keeps an entry must also keep the memory its
// texts lie in.
bool ReadText(MemReader& r, std::string_view& s) {
    return r.String(s, "an entry's text has no end");
}

} // namespace

// The counts must agree with the loops in ReadEntry and WriteEntry. EntrySize takes 0 to mean a
// kind without entries.
int EntryTextCount(ULONG ulKind) {
    switch (ulKind) {
    case NK_ADDRBOOK:
        return 6;
    case NK_TODOLIST:
        return 1;
    case NK_LIST:
        return 2;
    }
    return 0;
}

int EntryDateCount(ULONG ulKind) {
    switch (ulKind) {
    case NK_ADDRBOOK:
    case NK_LIST:
        return 1;
    case NK_TODOLIST:
        return 3;
    }
    return 0;
}

// A to-do entry with the task "Buy" takes 20 bytes: 12 for three dates, 4 for the done flag, 3 for
// the text and 1 for its end.
size_t EntrySize(ULONG ulKind, const EntryFields& entry) {
    const int cTexts = EntryTextCount(ulKind);
    if (!cTexts) return 0;
    // A date is packed into 4 bytes: one for the day, one for the month and two for the year.
    size_t cb = 4u * static_cast<size_t>(EntryDateCount(ulKind));
    if (ulKind == NK_TODOLIST) cb += 4; // the done flag
    for (int i = 0; i < cTexts; ++i)
        cb += entry.text[i].size() + 1;
    return cb;
}

// The fields are gathered in a local entry and copied at the end, so *pEntry stays as it was when
// reading fails.
bool ReadEntry(MemReader& r, ULONG ulKind, EntryFields* pEntry) {
    EntryFields e;
    switch (ulKind) {
    case NK_ADDRBOOK:
        for (int i = 0; i < 6; ++i)
            if (!ReadText(r, e.text[i])) return false;
        if (!ReadDate(r, e.date[ADDR_DATE])) return false;
        break;
    case NK_TODOLIST:
        for (int i = 0; i < 3; ++i)
            if (!ReadDate(r, e.date[i])) return false;
        if (!r.U32(e.ulDone, "an entry's done flag runs past the end")) return false;
        if (!ReadText(r, e.text[TODO_TASK])) return false;
        break;
    case NK_LIST:
        if (!ReadText(r, e.text[LST2_COLUMN1]) || !ReadText(r, e.text[LST2_COLUMN2])) return false;
        if (!ReadDate(r, e.date[LST2_DATE])) return false;
        break;
    default:
        r.Fail("not a kind with entries");
        return false;
    }
    *pEntry = e;
    return true;
}

// An unknown kind writes nothing, which agrees with the size of 0 that EntrySize gives for it.
void WriteEntry(MemWriter& w, ULONG ulKind, const EntryFields& e) {
    switch (ulKind) {
    case NK_ADDRBOOK:
        for (int i = 0; i < 6; ++i)
            w.String(e.text[i]);
        WriteDate(w, e.date[ADDR_DATE]);
        break;
    case NK_TODOLIST:
        for (int i = 0; i < 3; ++i)
            WriteDate(w, e.date[i]);
        w.U32(e.ulDone);
        w.String(e.text[TODO_TASK]);
        break;
    case NK_LIST:
        w.String(e.text[LST2_COLUMN1]);
        w.String(e.text[LST2_COLUMN2]);
        WriteDate(w, e.date[LST2_DATE]);
        break;
    }
}

bool ReadListTitles(MemReader& r, std::string_view titles[2]) {
    return r.String(titles[0], "the first column title has no end") &&
           r.String(titles[1], "the second column title has no end");
}

BlobReading ReadBlobEntries(ULONG ulKind, const BYTE* pb, size_t cb, ULONG cEntries,
                            const std::function<void(const EntryFields&)>& onEntry) {
    BlobReading out;
    MemReader r(pb, cb);
    // The titles stand once before the entries. If they are damaged the loop below does not start,
    // because its condition tests the reader.
    if (ulKind == NK_LIST && cb) ReadListTitles(r, out.titles);
    for (ULONG i = 0; i < cEntries && !r.Failed(); ++i) {
        // With a count of 5 and bytes for 3 entries, the fourth round ends here with cRead at 3. A
        // blob that breaks off within an entry fails in ReadEntry instead.
        if (r.AtEnd()) {
            r.Fail("the entry count is larger than the entries held");
            break;
        }
        EntryFields e;
        if (!ReadEntry(r, ulKind, &e)) break;
        onEntry(e);
        out.cRead++;
    }
    if (r.Failed()) {
        out.fDamaged = true;
        out.offDamage = r.FailOffset();
        out.reason = r.FailReason();
    } else {
        // Bytes left after the counted entries are reported to the caller and are not treated as
        // damage.
        out.cbTrailing = r.Remaining();
    }
    return out;
}

// An empty string means there is nothing to report; empty content gives one whatever its count
// says. The entries are read merely to find the damage, so the callback drops them.
std::string BlobDamageText(ULONG ulKind, const BYTE* pb, size_t cb, ULONG cEntries) {
    if (!IsEntryKind(ulKind) || cb == 0) return {};
    const BlobReading r = ReadBlobEntries(ulKind, pb, cb, cEntries, [](const EntryFields&) {});
    if (!r.fDamaged) return {};
    return "the entries cannot all be read: " + r.reason + " (byte " + std::to_string(r.offDamage) +
           " of the content, after " + std::to_string(r.cRead) + " whole entr" +
           (r.cRead == 1 ? "y" : "ies") + ")";
}

BlobContents DecodeBlob(ULONG ulKind, const BYTE* pb, size_t cb, ULONG cEntries) {
    BlobContents out;
    // Every entry takes at least a few bytes: a count the blob cannot hold reserves nothing.
    const size_t cbMin = EntrySize(ulKind, EntryFields{});
    // An empty to-do entry takes 17 bytes, so 1700 bytes reserve at most 100 entries, however
    // large the count. The test also prevents a division by zero for kinds without entries.
    if (cbMin) out.entries.reserve(std::min<size_t>(cEntries, cb / cbMin));
    BlobReading got = ReadBlobEntries(ulKind, pb, cb, cEntries,
                                      [&out](const EntryFields& e) { out.entries.push_back(e); });
    out.titles[0] = got.titles[0];
    out.titles[1] = got.titles[1];
    out.fDamaged = got.fDamaged;
    out.offDamage = got.offDamage;
    out.reason = std::move(got.reason);
    out.cbTrailing = got.cbTrailing;
    return out;
}

std::vector<BYTE> EncodeBlob(ULONG ulKind, const std::vector<EntryFields>& entries,
                             std::string_view title1, std::string_view title2) {
    // The size is added up first because the writer gets a buffer of fixed length. For a list,
    // both titles count with one end byte each.
    size_t cb = 0;
    if (ulKind == NK_LIST) cb += title1.size() + 1 + title2.size() + 1;
    for (const EntryFields& e : entries)
        cb += EntrySize(ulKind, e);
    std::vector<BYTE> blob(cb);
    MemWriter w(blob.data(), blob.size());
    if (ulKind == NK_LIST) {
        w.String(title1);
        w.String(title2);
    }
    for (const EntryFields& e : entries)
        WriteEntry(w, ulKind, e);
    return blob;
}

bool DecodeEntryBlock(ULONG ulKind, const void* pb, size_t cb, EntryFields* pEntry) {
    MemReader r(pb, cb);
    EntryFields e;
    // The block must hold exactly one entry: a single byte left over makes this false, and *pEntry
    // is then not touched.
    if (!ReadEntry(r, ulKind, &e) || !r.AtEnd()) return false;
    *pEntry = e;
    return true;
}
