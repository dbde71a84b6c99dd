// The multi-line entry field's plain state: the gap buffer of its bytes, import, export and
// replacement with the selection following the text.
#include "platform/mle_state.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pmmle {

// Zero means no cap. Otherwise GapText::Reserve throws std::bad_alloc when the text would pass it,
// just as a failed allocation does, and MleState::Replace turns either into a false return.
size_t g_cbMemoryLimit = 0;

// ---- GapText ---------------------------------------------------------------------------------

void GapText::MoveGap(size_t pos) {
    char* b = buf_.get();
    if (pos < gap_) {
        const size_t n = gap_ - pos;
        // The two ranges overlap when the gap is shorter than n, so memcpy would not do.
        std::memmove(b + gapEnd_ - n, b + pos, n);
        gap_ -= n;
        gapEnd_ -= n;
    } else if (pos > gap_) {
        const size_t n = pos - gap_;
        std::memmove(b + gap_, b + gapEnd_, n);
        gap_ += n;
        gapEnd_ += n;
    }
}

// Makes the gap at least cchMore bytes wide. Everything that can throw comes before the first
// member is changed, so a failure leaves the text as it was.
void GapText::Reserve(size_t cchMore) {
    if (gapEnd_ - gap_ >= cchMore) return;
    const size_t used = size();
    // Checked by subtraction, since used + cchMore could wrap and pass for a small number.
    if (cchMore > SIZE_MAX / 2 - used) throw std::bad_alloc();
    if (g_cbMemoryLimit && used + cchMore > g_cbMemoryLimit) throw std::bad_alloc();
    // Grow to twice the size at least, so that a text read in many pieces is copied a few times.
    size_t cap = std::max(used + cchMore, 2 * used + 64);
    // The cap trims the spare room but not the need: with 100 bytes used, 10 more wanted and a
    // limit of 200, the 264 from doubling becomes 200.
    if (g_cbMemoryLimit) cap = std::min(cap, std::max(g_cbMemoryLimit, used + cchMore));
    std::unique_ptr<char[]> next(new char[cap]);
    const size_t tail = cap_ - gapEnd_;
    if (gap_) std::memcpy(next.get(), buf_.get(), gap_);
    if (tail) std::memcpy(next.get() + cap - tail, buf_.get() + gapEnd_, tail);
    buf_ = std::move(next);
    gapEnd_ = cap - tail;
    cap_ = cap;
}

// pch must not point into this buffer: Reserve may free it and MoveGap shifts its bytes. Reserve
// goes first so that a throw leaves even the gap in place.
void GapText::Insert(size_t pos, const char* pch, size_t cch) {
    if (!cch) return;
    pos = std::min(pos, size());
    Reserve(cch);
    MoveGap(pos);
    std::memcpy(buf_.get() + gap_, pch, cch);
    gap_ += cch;
}

// Once the gap stands at pos, the bytes to remove lie just behind it, and widening the gap
// swallows them. This never allocates and gives no memory back.
void GapText::Erase(size_t pos, size_t cch) {
    pos = std::min(pos, size());
    cch = std::min(cch, size() - pos);
    if (!cch) return;
    MoveGap(pos);
    gapEnd_ += cch;
}

void GapText::Clear() {
    buf_.reset();
    cap_ = gap_ = gapEnd_ = 0;
}

// Does no clamping itself, so the range must lie within the text and pOut must have room for cch
// bytes.
void GapText::CopyOut(size_t pos, size_t cch, char* pOut) const {
    ForEachRun(pos, cch, [&pOut](const char* p, size_t n) {
        std::memcpy(pOut, p, n);
        pOut += n;
    });
}

std::string GapText::Substr(size_t pos, size_t cch) const {
    pos = std::min(pos, size());
    cch = std::min(cch, size() - pos);
    std::string s(cch, '\0');
    CopyOut(pos, cch, s.data());
    return s;
}

size_t GapText::Count(size_t pos, size_t cch, char c) const {
    size_t n = 0;
    ForEachRun(pos, cch, [&n, c](const char* p, size_t len) { n += std::count(p, p + len, c); });
    return n;
}

// ---- UTF-8 positions -----------------------------------------------------------------------

namespace {

bool IsCont(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the valid character at pos, or 0.
size_t ValidCharAt(const GapText& t, size_t pos) {
    unsigned char buf[4];
    const size_t n = std::min<size_t>(4, t.size() - pos);
    for (size_t k = 0; k < n; ++k)
        buf[k] = static_cast<unsigned char>(t.At(pos + k));
    char32_t c;
    return pmi::DecodeUtf8(buf, n, &c);
}

// The length of the character at pos (1 for a stray byte) and its units in the view.
size_t CharAt(const GapText& t, size_t pos, size_t* pUnits) {
    const size_t len = ValidCharAt(t, pos);
    *pUnits = len == 4 ? 2 : 1;
    return len ? len : 1;
}

} // namespace

// Moves a position inside a valid character back to its start; any other position, stray bytes
// included, stays. With E2 82 AC at 10..12, pos 12 finds the lead two bytes back with length 3 > 2
// and gives 10, while pos 13 is the character's end and stays 13.
size_t SnapToChar(const GapText& t, size_t pos) {
    for (size_t back = 1; back <= 3 && back <= pos && pos < t.size(); ++back) {
        const size_t q = pos - back;
        const auto b = static_cast<unsigned char>(t.At(q));
        if (IsCont(b)) continue;
        return b >= 0xC2 && ValidCharAt(t, q) > back ? q : pos;
    }
    return pos;
}

// Sums over adjoining ranges agree with the whole only if they meet between characters, which is
// why the index snaps its marks before counting.
size_t CountUnits(const GapText& t, size_t from, size_t to) {
    if (to <= from) return 0;
    size_t units = 0;
    std::string carry; // a character that the gap cuts
    t.ForEachRun(from, to - from, [&](const char* p, size_t n) {
        if (!carry.empty()) {
            size_t k = 0;
            // At most three bytes can be missing from a character, and a lead byte already starts
            // the next one.
            while (k < n && k < 3 && !pmi::IsUtf8Lead(p[k]))
                ++k;
            carry.append(p, k);
            units += pmi::Utf16Length(carry.data(), carry.size());
            carry.clear();
            p += k;
            n -= k;
        }
        const size_t keep = pmi::Utf8CompletePrefix(p, n);
        units += pmi::Utf16Length(p, keep);
        carry.assign(p + keep, n - keep);
    });
    return units + pmi::Utf16Length(carry.data(), carry.size());
}

// The index of the first mark past the value (by bytes, or by units).
size_t UnitIndex::FirstPast(bool byUnits, size_t value) const {
    auto it =
        std::upper_bound(marks_.begin(), marks_.end(), value, [byUnits](size_t v, const Mark& m) {
            return v < (byUnits ? m.units : m.bytes);
        });
    return static_cast<size_t>(it - marks_.begin());
}

// Counts from the nearest earlier mark, laying new marks on long stretches so that later lookups
// nearby are short. pos should stand between characters, as ViewOf ensures by snapping.
size_t UnitIndex::UnitsAt(const GapText& t, size_t pos) {
    pos = std::min(pos, t.size());
    size_t i = FirstPast(false, pos);
    Mark at = i ? marks_[i - 1] : Mark{0, 0};
    while (pos - at.bytes > kSpacing) { // a new mark on the way (the next one is past pos)
        const size_t next = SnapToChar(t, at.bytes + kSpacing);
        at = Mark{next, at.units + CountUnits(t, at.bytes, next)};
        marks_.insert(marks_.begin() + static_cast<ptrdiff_t>(i++), at);
    }
    return at.units + CountUnits(t, at.bytes, pos);
}

// The inverse of UnitsAt. Units past the end give the text's size, and a value between the two
// halves of a surrogate pair gives the character's start: with a four-byte character at byte 5 and
// unit 5, asking for unit 6 returns 5.
size_t UnitIndex::BytesAt(const GapText& t, size_t units) {
    size_t i = FirstPast(true, units);
    Mark at = i ? marks_[i - 1] : Mark{0, 0};
    for (;;) {
        // The next mark, if any, is past the units: the walk stops before it.
        const bool capped = i < marks_.size() && marks_[i].bytes <= at.bytes + kSpacing;
        const size_t next =
            capped ? marks_[i].bytes : SnapToChar(t, std::min(t.size(), at.bytes + kSpacing));
        const size_t span = CountUnits(t, at.bytes, next);
        // A block that reaches past the wanted units, or to the end of the text, gets no mark; the
        // finer steps below search it from at.
        if (capped || at.units + span > units || next >= t.size()) break;
        at = Mark{next, at.units + span};
        marks_.insert(marks_.begin() + static_cast<ptrdiff_t>(i++), at);
    }
    // Within the block: 256 bytes at a time, then character by character.
    size_t pos = at.bytes, u = at.units;
    while (pos + 256 < t.size()) {
        const size_t next = SnapToChar(t, pos + 256);
        const size_t span = CountUnits(t, pos, next);
        if (u + span > units) break;
        pos = next;
        u += span;
    }
    while (pos < t.size()) {
        size_t cu;
        const size_t len = CharAt(t, pos, &cu);
        if (u + cu > units) break; // never inside a character
        u += cu;
        pos += len;
    }
    return pos;
}

size_t UnitIndex::Total(const GapText& t) {
    if (total_ == kUnknown) total_ = UnitsAt(t, t.size());
    return total_;
}

// Keeps the index valid after a splice without recounting the text; from and to are positions
// before the change. Marks strictly between them go, as their characters may have changed, one at
// from stays, and those at to or later shift. With from 100, to 110 and dBytes -4, marks at 100,
// 105 and 110 become 100, none and 106.
void UnitIndex::Moved(size_t from, size_t to, ptrdiff_t dBytes, ptrdiff_t dUnits) {
    auto first = std::upper_bound(marks_.begin(), marks_.end(), from,
                                  [](size_t v, const Mark& m) { return v < m.bytes; });
    auto last = std::lower_bound(first, marks_.end(), to,
                                 [](const Mark& m, size_t v) { return m.bytes < v; });
    // Shift before erasing, because the erase invalidates last.
    for (auto it = last; it != marks_.end(); ++it) {
        it->bytes = static_cast<size_t>(static_cast<ptrdiff_t>(it->bytes) + dBytes);
        it->units = static_cast<size_t>(static_cast<ptrdiff_t>(it->units) + dUnits);
    }
    marks_.erase(first, last);
    if (total_ != kUnknown) total_ = static_cast<size_t>(static_cast<ptrdiff_t>(total_) + dUnits);
}

// ---- MleState --------------------------------------------------------------------------------

TextChange MleState::Splice(size_t pos, size_t removed, const char* pch, size_t cch) {
    pos = std::min(pos, text.size());
    removed = std::min(removed, text.size() - pos);
    TextChange change{pos, removed, cch, pos, removed, cch, pos, pos + cch};
    if (!pmi::CodePageIsUtf8()) {
        text.Insert(pos + removed, pch, cch); // first, so that nothing is lost when it fails
        text.Erase(pos, removed);
        units.Reset();
        return change;
    }
    // The characters that may change: from a lead byte just before pos that waits for its
    // continuation bytes, to the continuation bytes just after the removed ones.
    size_t from = pos;
    for (size_t back = 1; back <= 3 && back <= pos; ++back) {
        const auto b = static_cast<unsigned char>(text.At(pos - back));
        if (IsCont(b)) continue;
        // A character that ends exactly at pos is complete and stays out. With E2 82 at 7 and 8
        // and AC inserted at 9, no valid character starts at 7, so from becomes 7 and the stray
        // bytes are counted again as one character.
        if (b >= 0xC0 && ValidCharAt(text, pos - back) != back) from = pos - back;
        break;
    }
    size_t to = pos + removed;
    while (to < text.size() && to - (pos + removed) < 3 &&
           IsCont(static_cast<unsigned char>(text.At(to))))
        ++to;
    // Both counts describe the old text, so they must be taken before it is edited.
    const size_t viewFrom = units.UnitsAt(text, from);
    const size_t unitsBefore = CountUnits(text, from, to);
    text.Insert(pos + removed, pch, cch);
    text.Erase(pos, removed);
    // The same end as to, in positions after the edit; to is at least pos + removed, so this
    // cannot wrap.
    const size_t toNow = to - removed + cch;
    const size_t unitsNow = CountUnits(text, from, toNow);
    units.Moved(from, to, static_cast<ptrdiff_t>(cch) - static_cast<ptrdiff_t>(removed),
                static_cast<ptrdiff_t>(unitsNow) - static_cast<ptrdiff_t>(unitsBefore));
    change.viewPos = viewFrom;
    change.viewRemoved = unitsBefore;
    change.viewInserted = unitsNow;
    change.from = from;
    change.to = toNow;
    return change;
}

// Only the text and its index are replaced: anchor, cursor and crJoin keep their values, which may
// not suit the new text.
void MleState::SetText(GapText next) {
    text = std::move(next);
    units.Reset();
}

size_t MleState::Snap(size_t pos) const {
    return pmi::CodePageIsUtf8() ? SnapToChar(text, std::min(pos, text.size()))
                                 : std::min(pos, text.size());
}

// Not const, because a lookup may add marks to the index. A position inside a character gives the
// view position of its start.
size_t MleState::ViewOf(size_t pos) {
    pos = std::min(pos, text.size());
    return pmi::CodePageIsUtf8() ? units.UnitsAt(text, SnapToChar(text, pos)) : pos;
}

size_t MleState::BytesOf(size_t viewPos) {
    return pmi::CodePageIsUtf8() ? units.BytesAt(text, viewPos) : std::min(viewPos, text.size());
}

size_t MleState::ViewLength() {
    return pmi::CodePageIsUtf8() ? units.Total(text) : text.size();
}

// A negative limit means none and gives SIZE_MAX, which callers must not add to. A text already
// over its limit has no room.
size_t MleState::Room() const {
    if (limit < 0) return SIZE_MAX;
    const size_t max = static_cast<size_t>(limit);
    return text.size() >= max ? 0 : max - text.size();
}

// Moves both ends of the selection with the text. Replacing 4 bytes at 10 by 6 takes an end at 14
// to 16 and one at 12 to 10. Inserting 3 bytes at 5 turns a selection 5..9 into 8..12, but a bare
// cursor at 5 stays before the new text.
void MleState::Adjust(size_t pos, size_t removed, size_t inserted) {
    auto moved = [&](size_t e, size_t other) {
        if (removed == 0) // text before the selection, or starting it, pushes it on
            return (e > pos || (e == pos && other > pos)) ? e + inserted : e;
        if (e >= pos + removed) return e - removed + inserted;
        return e > pos ? pos : e;
    };
    // Each end depends on the old value of the other, so both are worked out before either is
    // stored.
    const size_t a = moved(anchor, cursor);
    const size_t c = moved(cursor, anchor);
    anchor = a;
    cursor = c;
}

// Returns false with text and selection unchanged when the limit or memory does not allow the
// change. A replacement that does not grow the text passes even if the text is over its limit.
bool MleState::Replace(size_t pos, size_t removed, const char* pch, size_t cch,
                       TextChange* pChange) {
    pos = std::min(pos, text.size());
    removed = std::min(removed, text.size() - pos);
    if (cch > removed && cch - removed > Room()) return false;
    TextChange change;
    try {
        change = Splice(pos, removed, pch, cch);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (pChange) *pChange = change;
    Adjust(pos, removed, cch);
    anchor = Snap(anchor); // stray bytes may have joined into a character around them
    cursor = Snap(cursor);
    // Positions have shifted, so a remembered CR is void; Import sets it again after its own call.
    crJoin = std::string::npos;
    changed = true;
    return true;
}

// Returns how many bytes of the area were used up, which exceeds the bytes inserted when CR LF
// pairs shrink to LF. *pipt moves behind the inserted text, ready for the next piece; on a return
// of 0 it is unchanged.
ULONG MleState::Import(size_t* pipt, ULONG cb, TextChange* pChange) {
    *pChange = TextChange{};
    if (!area || !pipt) return 0;
    cb = std::min(cb, cbArea);
    if (cb == 0) return 0;
    const size_t ipt = Snap(*pipt); // never inside a character
    const bool cfText = format == MLFIE_CFTEXT;

    // A CR the last piece ended with and the LF this one starts with are one line break.
    size_t at = ipt, replaced = 0;
    // The LF takes the place of that CR. "ab\r" imported at 0 leaves crJoin at 2 and *pipt at 3;
    // "\ncd" then replaces byte 2, giving "ab\ncd" and *pipt 5.
    if (cfText && area[0] == '\n' && ipt > 0 && crJoin == ipt - 1) {
        at = ipt - 1;
        replaced = 1;
    }
    const size_t room = Room();
    const size_t fit = room == SIZE_MAX ? room : room + replaced; // bytes that may go in
    if (fit == 0) return 0;
    ULONG taken = 0;
    std::string converted;
    const char* pch = area;
    size_t cch = 0;
    if (!cfText || !std::memchr(area, '\r', cb)) {
        taken = static_cast<ULONG>(std::min<size_t>(cb, fit));
        cch = taken;
    } else {
        converted.reserve(std::min<size_t>(cb, fit));
        while (taken < cb && converted.size() < fit) {
            // A CR on the last byte of the piece goes in as it is, since its LF may come with the
            // next one. For "a\r\nb" with room for 2 bytes, "a\n" goes in and 3 bytes are taken.
            const bool crlf = area[taken] == '\r' && taken + 1 < cb && area[taken + 1] == '\n';
            converted.push_back(crlf ? '\n' : area[taken]);
            taken += crlf ? 2 : 1;
        }
        pch = converted.data();
        cch = converted.size();
    }
    const bool endsWithCr = cfText && cch && pch[cch - 1] == '\r';
    if (!Replace(at, replaced, pch, cch, pChange)) return 0;
    *pipt = at + cch;
    // After Replace, which clears crJoin.
    if (endsWithCr) crJoin = *pipt - 1;
    return taken;
}

// Returns the bytes written to the area and moves *pipt by the bytes read from the text; the two
// differ by the CRs added.
ULONG MleState::Export(size_t* pipt, ULONG cbMax) const {
    if (!area || !pipt) return 0;
    cbMax = std::min(cbMax, cbArea);
    size_t pos = std::min(*pipt, text.size());
    if (format == MLFIE_NOTRANS) {
        size_t n = std::min<size_t>(cbMax, text.size() - pos);
        // If not even one character fits, it is cut after all, so that a caller with a tiny buffer
        // still gets on.
        if (const size_t end = Snap(pos + n); end > pos) n = end - pos; // a character whole
        text.CopyOut(pos, n, area);
        *pipt = pos + n;
        return static_cast<ULONG>(n);
    }
    ULONG written = 0;
    while (pos < text.size() && written < cbMax) {
        const char c = text.At(pos);
        if (c == '\n') {
            if (cbMax - written < 2) break; // a line break is never cut in half
            area[written++] = '\r';
        }
        area[written++] = c;
        ++pos;
    }
    // The bytes given back lie inside one character, so none is a line break and each took one
    // byte of the area. For "ab\n" and E2 82 AC with cbMax 5, the E2 is dropped again: 4 bytes
    // written, *pipt 3.
    if (const size_t end = Snap(pos); end < pos && end > *pipt) { // a character whole
        written -= static_cast<ULONG>(pos - end);
        pos = end;
    }
    *pipt = pos;
    return written;
}

// In MLFIE_CFTEXT each line break counts twice, for the CR that Export adds: "a\nb" gives 4.
size_t MleState::FormatLength(size_t start, size_t cch) const {
    start = std::min(start, text.size());
    cch = std::min(cch, text.size() - start);
    return format == MLFIE_CFTEXT ? cch + text.Count(start, cch, '\n') : cch;
}

} // namespace pmmle
