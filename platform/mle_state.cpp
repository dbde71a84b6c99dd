// The multi-line entry field's plain state: the gap buffer of its bytes, import, export and
// replacement with the selection following the text.
#include "platform/mle_state.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pmmle {

size_t g_cbMemoryLimit = 0;

// ---- GapText ---------------------------------------------------------------------------------

void GapText::MoveGap(size_t pos) {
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
    if (cchMore > SIZE_MAX / 2 - used) throw std::bad_alloc();
    if (g_cbMemoryLimit && used + cchMore > g_cbMemoryLimit) throw std::bad_alloc();
    // Grow by half again at least, so that a text read in many pieces is copied a few times.
    size_t cap = std::max(used + cchMore, used + used / 2 + 64);
    if (g_cbMemoryLimit) cap = std::min(cap, std::max(g_cbMemoryLimit, used + cchMore));
    std::unique_ptr<char[]> next(new char[cap]);
    const size_t tail = cap_ - gapEnd_;
    if (gap_) std::memcpy(next.get(), buf_.get(), gap_);
    if (tail) std::memcpy(next.get() + cap - tail, buf_.get() + gapEnd_, tail);
    buf_ = std::move(next);
    gapEnd_ = cap - tail;
    cap_ = cap;
}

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
    gapEnd_ += cch;
}

void GapText::Clear() {
    buf_.reset();
    cap_ = gap_ = gapEnd_ = 0;
}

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
    return text.size() >= max ? 0 : max - text.size();
}

void MleState::Adjust(size_t pos, size_t removed, size_t inserted) {
    auto moved = [&](size_t e, size_t other) {
        if (removed == 0) // text before the selection, or starting it, pushes it on
            return (e > pos || (e == pos && other > pos)) ? e + inserted : e;
        if (e >= pos + removed) return e - removed + inserted;
        return e > pos ? pos : e;
    };
    const size_t a = moved(anchor, cursor);
    const size_t c = moved(cursor, anchor);
    anchor = a;
    cursor = c;
}

bool MleState::Replace(size_t pos, size_t removed, const std::string& bytes) {
    pos = std::min(pos, text.size());
    removed = std::min(removed, text.size() - pos);
    if (bytes.size() > removed && bytes.size() - removed > Room()) return false;
    try {
        text.Erase(pos, removed);
        text.Insert(pos, bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        return false; // Erase never allocates, and Insert failed before changing anything
    }
    Adjust(pos, removed, bytes.size());
    crJoin = std::string::npos;
    changed = true;
    return true;
}

ULONG MleState::Import(size_t* pipt, ULONG cb, TextChange* pChange) {
    *pChange = TextChange{};
    if (!area || !pipt) return 0;
    cb = std::min(cb, cbArea);
    size_t ipt = std::min(*pipt, text.size());
    const size_t room = Room();

    // What the area's bytes become, as far as the limit allows.
    std::string bytes;
    bytes.reserve(std::min<size_t>(cb, room));
    ULONG taken = 0;
    size_t replaceAt = ipt, replaced = 0;
    while (taken < cb && bytes.size() < room) {
        const char c = area[taken];
        if (format == MLFIE_CFTEXT && c == '\r' && taken + 1 < cb && area[taken + 1] == '\n') {
            bytes.push_back('\n');
            taken += 2;
            continue;
        }
        if (format == MLFIE_CFTEXT && c == '\n' && taken == 0 && ipt > 0 && crJoin == ipt - 1) {
            replaceAt = ipt - 1; // the CR the last piece ended with and this LF are one break
            replaced = 1;
        }
        bytes.push_back(c);
        ++taken;
    }
    if (taken == 0) return 0;
    const bool endsWithCr = format == MLFIE_CFTEXT && !bytes.empty() && bytes.back() == '\r';
    if (!Replace(replaceAt, replaced, bytes)) return 0;
    *pipt = replaceAt + bytes.size();
    if (endsWithCr) crJoin = *pipt - 1;
    *pChange = TextChange{replaceAt, replaced, bytes.size()};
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
    return format == MLFIE_CFTEXT ? cch + text.Count(start, cch, '\n') : cch;
}

} // namespace pmmle
