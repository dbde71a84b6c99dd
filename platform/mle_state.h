// The multi-line entry field's plain state: its text as bytes of the code page, the selection,
// the changed flag, the text limit and the import and export area with its format. Nothing
// here draws; the control (mle.cpp) changes this state and lets its view catch up.
#pragma once

#include "platform/pm_mle.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pmmle {

// Bytes with a gap at the last place they changed, so that a run of inserts or deletes at one
// place (typing, a file imported in pieces) moves the rest of the text once, not each time.
class GapText {
  public:
    size_t size() const { return cap_ - (gapEnd_ - gap_); }
    bool empty() const { return size() == 0; }
    char At(size_t pos) const { return pos < gap_ ? buf_[pos] : buf_[pos + (gapEnd_ - gap_)]; }
    // Throws std::bad_alloc when the bytes cannot be held (nothing changed then).
    void Insert(size_t pos, const char* pch, size_t cch);
    void Erase(size_t pos, size_t cch);
    void Clear();
    void CopyOut(size_t pos, size_t cch, char* pOut) const;
    std::string Substr(size_t pos, size_t cch) const;
    size_t Count(size_t pos, size_t cch, char c) const;
    // The two runs of bytes that make up [pos, pos + cch): before the gap and after it.
    template <typename F> void ForEachRun(size_t pos, size_t cch, F f) const {
        if (pos < gap_) {
            const size_t n = std::min(cch, gap_ - pos);
            f(buf_.get() + pos, n);
            pos += n;
            cch -= n;
        }
        if (cch) f(buf_.get() + pos + (gapEnd_ - gap_), cch);
    }

  private:
    void MoveGap(size_t pos);
    void Reserve(size_t cchMore);
    std::unique_ptr<char[]> buf_;
    size_t cap_ = 0;
    size_t gap_ = 0, gapEnd_ = 0; // the gap is [gap_, gapEnd_) of buf_
};

// Texts may not grow beyond this (tests make allocation fail with it; 0: no limit).
extern size_t g_cbMemoryLimit;

// In UTF-8, where the view's positions (UTF-16 units, a line break one) stand against the
// bytes: marks of both at character boundaries some 4 KB apart, made as positions are
// asked for and moved along by each change, so that mapping a position near one costs at
// most a scan of that distance. A boundary is any byte that is not a continuation byte, or
// a stray one: the characters between two boundaries depend on those bytes alone.
class UnitIndex {
  public:
    void Reset() {
        marks_.clear();
        total_ = kUnknown;
    }
    size_t UnitsAt(const GapText& t, size_t pos);   // pos: a boundary
    size_t BytesAt(const GapText& t, size_t units); // the boundary at or before those units
    size_t Total(const GapText& t);
    // After a change of [from, to) into [from, to + dBytes), from and to boundaries: marks
    // between them go, those from to on move.
    void Moved(size_t from, size_t to, ptrdiff_t dBytes, ptrdiff_t dUnits);

  private:
    struct Mark {
        size_t bytes, units;
    };
    static constexpr size_t kSpacing = 4096;
    static constexpr size_t kUnknown = static_cast<size_t>(-1);
    size_t FirstPast(bool byUnits, size_t value) const;
    std::vector<Mark> marks_; // in order, without the one at 0
    size_t total_ = kUnknown;
};

// The view's units of the bytes [from, to), both boundaries.
size_t CountUnits(const GapText& t, size_t from, size_t to);
// pos, or the start of the UTF-8 character that pos falls inside.
size_t SnapToChar(const GapText& t, size_t pos);

// A change of the text: at pos, removed positions gave way to cchInserted new ones. In the
// view, viewRemoved units from viewPos give way to the bytes [from, to) of the new text: the
// change itself, or more where stray bytes beside it join with it into one character.
struct TextChange {
    size_t pos = 0;
    size_t removed = 0;
    size_t inserted = 0;
    size_t viewPos = 0, viewRemoved = 0, viewInserted = 0;
    size_t from = 0, to = 0;
};

struct MleState {
    GapText text; // bytes of the code page, LF a line break
    UnitIndex units;
    bool changed = false;
    size_t anchor = 0, cursor = 0; // the selection: where it began and where the cursor is
    LONG limit = 4096;             // bytes of text; -1: none
    char* area = nullptr;          // the program's import and export area
    ULONG cbArea = 0;
    ULONG format = MLFIE_CFTEXT;
    // Where a CR ends the text that the last CFTEXT import put in: an LF at the start of the
    // next import there joins it into one line break.
    size_t crJoin = std::string::npos;

    size_t MinSel() const { return std::min(anchor, cursor); }
    size_t MaxSel() const { return std::max(anchor, cursor); }
    size_t Room() const; // bytes the limit still allows

    // Takes up to cb bytes of the area in at *pipt in the current format; *pipt moves past
    // the new text. Returns the bytes of the area taken (fewer at the limit, 0 when out of
    // memory) and what changed in *pChange.
    ULONG Import(size_t* pipt, ULONG cb, TextChange* pChange);
    // Writes the text from *pipt on into the area in the current format, at most cbMax bytes
    // and never half a CR LF; *pipt moves past what was written. Returns the bytes written.
    ULONG Export(size_t* pipt, ULONG cbMax) const;
    // The bytes that cch positions from start take in the current format.
    size_t FormatLength(size_t start, size_t cch) const;
    // Replaces [pos, pos + removed) by the bytes (false, nothing changed, when out of memory or
    // over the limit). The selection keeps to the text it covered.
    bool Replace(size_t pos, size_t removed, const char* pch, size_t cch,
                 TextChange* pChange = nullptr);
    bool Replace(size_t pos, size_t removed, const std::string& bytes,
                 TextChange* pChange = nullptr) {
        return Replace(pos, removed, bytes.data(), bytes.size(), pChange);
    }
    // Puts the bytes in place of [pos, pos + removed), and nothing else: no limit, no
    // selection. Throws std::bad_alloc (nothing changed then).
    TextChange Splice(size_t pos, size_t removed, const char* pch, size_t cch);
    // The text anew (the positions' marks forgotten).
    void SetText(GapText next);

    // Between the bytes and the view's positions: the same numbers in a single-byte page.
    size_t ViewOf(size_t pos);
    size_t BytesOf(size_t viewPos);
    size_t ViewLength();
    // pos, or the start of the character it falls inside (UTF-8).
    size_t Snap(size_t pos) const;

  private:
    void Adjust(size_t pos, size_t removed, size_t inserted);
};

} // namespace pmmle
