// The multi-line entry field's plain state: the gap buffer of its bytes, import, export and
// replacement with the selection following the text.
#include "platform/mle_state.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pmmle {

// Keeps text as bytes in one buffer with a movable gap and carries out edits, imports and exports
// on it. Both Import and direct callers of Replace go through the same path: check the limit,
// insert, erase, then let Adjust move the selection. Positions count text bytes and skip the gap,
// so a line break is one position whatever the area's format. Import and Export translate between
// that and the area. Import also leaves crJoin behind for its next call, and a successful Replace
// clears it.
size_t g_cbMemoryLimit = 0;

// ---- GapText ---------------------------------------------------------------------------------

void GapText::MoveGap(size_t pos) {
    // Needs pos <= size(). The bytes between pos and the gap hop to its other side, and memmove is
    // needed since the ranges can overlap. With a gap of [4, 10) and pos 1, bytes 1 to 3 go to 7
    // to 9 and the gap becomes [1, 7).
    char* b = buf_.get();
    if (pos < gap_) {
        const size_t n = gap_ - pos;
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

void GapText::Reserve(size_t cchMore) {
    if (gapEnd_ - gap_ >= cchMore) return;
    const size_t used = size();
    // Written as a subtraction so that the sums and the doubling below cannot wrap around.
    if (cchMore > SIZE_MAX / 2 - used) throw std::bad_alloc();
    if (g_cbMemoryLimit && used + cchMore > g_cbMemoryLimit) throw std::bad_alloc();
    // Grow to twice the size at least, so that a text read in many pieces is copied a few times.
    size_t cap = std::max(used + cchMore, 2 * used + 64);
    if (g_cbMemoryLimit) cap = std::min(cap, std::max(g_cbMemoryLimit, used + cchMore));
    // Allocated before any field changes, so a throw leaves the old text whole. The gap keeps its
    // start and grows at its end: the head is copied to the front of the new buffer, the tail to
    // its back.
    std::unique_ptr<char[]> next(new char[cap]);
    const size_t tail = cap_ - gapEnd_;
    if (gap_) std::memcpy(next.get(), buf_.get(), gap_);
    if (tail) std::memcpy(next.get() + cap - tail, buf_.get() + gapEnd_, tail);
    buf_ = std::move(next);
    gapEnd_ = cap - tail;
    cap_ = cap;
}

// pch must not point into this buffer, because Reserve may free it and MoveGap may shift its
// bytes.
void GapText::Insert(size_t pos, const char* pch, size_t cch) {
    if (!cch) return;
    pos = std::min(pos, size());
    Reserve(cch);
    MoveGap(pos);
    std::memcpy(buf_.get() + gap_, pch, cch);
    gap_ += cch;
}

void GapText::Erase(size_t pos, size_t cch) {
    pos = std::min(pos, size());
    cch = std::min(cch, size() - pos);
    if (!cch) return;
    MoveGap(pos);
    // Erased bytes simply join the gap. The buffer does not shrink; only Clear releases it.
    gapEnd_ += cch;
}

void GapText::Clear() {
    buf_.reset();
    cap_ = gap_ = gapEnd_ = 0;
}

// Does not clamp: the caller keeps pos + cch within size() and gives room for cch bytes at pOut.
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

// ---- MleState --------------------------------------------------------------------------------

size_t MleState::Room() const {
    if (limit < 0) return SIZE_MAX;
    const size_t max = static_cast<size_t>(limit);
    // A text already longer than the limit yields 0 here instead of wrapping to a huge value.
    return text.size() >= max ? 0 : max - text.size();
}

// Each end is moved with the old value of the other, so both results are computed before either is
// stored. Inserting 3 bytes at 5 turns a selection of 5 to 8 into 8 to 11, while a bare cursor at
// 5 stays put.
void MleState::Adjust(size_t pos, size_t removed, size_t inserted) {
    auto moved = [&](size_t e, size_t other) {
        if (removed == 0) // text before the selection, or starting it, pushes it on
            return (e > pos || (e == pos && other > pos)) ? e + inserted : e;
        // With 3 bytes at 4 replaced by 5, an end at 9 goes to 11, and one at 5, inside the
        // removed range, falls back to 4.
        if (e >= pos + removed) return e - removed + inserted;
        return e > pos ? pos : e;
    };
    const size_t a = moved(anchor, cursor);
    const size_t c = moved(cursor, anchor);
    anchor = a;
    cursor = c;
}

bool MleState::Replace(size_t pos, size_t removed, const char* pch, size_t cch) {
    pos = std::min(pos, text.size());
    removed = std::min(removed, text.size() - pos);
    // Only net growth counts against the limit, so a full text still accepts replacements of equal
    // or smaller size.
    if (cch > removed && cch - removed > Room()) return false;
    try {
        text.Insert(pos + removed, pch, cch); // first, so that nothing is lost when it fails
        text.Erase(pos, removed);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Adjust(pos, removed, cch);
    crJoin = std::string::npos;
    changed = true;
    return true;
}

ULONG MleState::Import(size_t* pipt, ULONG cb, TextChange* pChange) {
    *pChange = TextChange{};
    if (!area || !pipt) return 0;
    cb = std::min(cb, cbArea);
    if (cb == 0) return 0;
    const size_t ipt = std::min(*pipt, text.size());
    const bool cfText = format == MLFIE_CFTEXT;

    // A CR the last piece ended with and the LF this one starts with are one line break.
    size_t at = ipt, replaced = 0;
    // With "ab" and a CR in the text and crJoin 2, importing LF "cd" at 3 replaces the CR at 2,
    // giving "ab", LF, "cd" and *pipt 5. The replaced CR frees one byte, so the LF fits even at
    // the limit.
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
            // A CR LF pair costs two area bytes but one text byte, which is why taken and cch can
            // differ. A lone CR is kept as it is, also when it is the last byte of the piece.
            const bool crlf = area[taken] == '\r' && taken + 1 < cb && area[taken + 1] == '\n';
            converted.push_back(crlf ? '\n' : area[taken]);
            taken += crlf ? 2 : 1;
        }
        pch = converted.data();
        cch = converted.size();
    }
    const bool endsWithCr = cfText && cch && pch[cch - 1] == '\r';
    if (!Replace(at, replaced, pch, cch)) return 0;
    *pipt = at + cch;
    // Must follow Replace, which resets crJoin.
    if (endsWithCr) crJoin = *pipt - 1;
    *pChange = TextChange{at, replaced, cch};
    return taken;
}

ULONG MleState::Export(size_t* pipt, ULONG cbMax) const {
    if (!area || !pipt) return 0;
    cbMax = std::min(cbMax, cbArea);
    size_t pos = std::min(*pipt, text.size());
    if (format == MLFIE_NOTRANS) {
        const size_t n = std::min<size_t>(cbMax, text.size() - pos);
        text.CopyOut(pos, n, area);
        *pipt = pos + n;
        return static_cast<ULONG>(n);
    }
    ULONG written = 0;
    while (pos < text.size() && written < cbMax) {
        const char c = text.At(pos);
        if (c == '\n') {
            // With "a", LF, "b" and cbMax 2, only "a" is written and *pipt stops at the LF. With
            // cbMax 1 at an LF the result is 0 although text remains.
            if (cbMax - written < 2) break; // a line break is never cut in half
            area[written++] = '\r';
        }
        area[written++] = c;
        ++pos;
    }
    *pipt = pos;
    return written;
}

size_t MleState::FormatLength(size_t start, size_t cch) const {
    start = std::min(start, text.size());
    cch = std::min(cch, text.size() - start);
    // Each LF counts twice in MLFIE_CFTEXT, as Export writes a CR before it: "a", LF, "b" takes 4
    // bytes.
    return format == MLFIE_CFTEXT ? cch + text.Count(start, cch, '\n') : cch;
}

} // namespace pmmle
