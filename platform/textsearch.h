// Inside the layer: finding a text in code page bytes, byte for byte or without regard to
// case, for the editors' searches. Both run over the plain bytes; the case-blind search
// compares the bytes folded by the code page (CaseFold), so that accented letters find their
// other case too; in UTF-8 it compares characters folded by Unicode's simple case folding.
#pragma once

#include "platform/pmi.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace pmi {

// For every byte of the code page: the byte of its lower-case letter where the page holds
// that letter, else the byte itself. Two bytes are one letter in two cases when they fold to
// the same byte. Follows PmSetCodePage.
const std::array<unsigned char, 256>& CaseFold();

// A text to find, prepared once for any number of searches.
class TextMatcher {
  public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    TextMatcher(const char* pch, size_t cch, bool caseSensitive);
    size_t size() const { return needle_.size(); }
    // The offset of the first match that lies wholly inside [pch, pch + cch), or npos. An
    // empty text matches nowhere.
    size_t Find(const char* pch, size_t cch) const;
    // The same over a text held in two runs one after the other (an editor's text on either
    // side of its gap): the offset counts from the start of the first run.
    size_t Find(const char* pch1, size_t cch1, const char* pch2, size_t cch2) const;

  private:
    void PrepareUtf8(const char* pch, size_t cch);
    size_t FindFolded(const char* pch, size_t cch) const;
    // Where the two bytes tried first have at most K values each: from *pi on, sixteen places
    // at a time; *pi is left where the rest must be tried one by one.
    template <size_t K> size_t FindSimd(const unsigned char* hay, size_t* pi, size_t last) const;
    bool MatchesAt(const unsigned char* p) const;
    bool MatchesUtf8At(const unsigned char* p) const;

    std::string needle_; // folded when case does not matter (single-byte pages)
    bool exact_;         // byte for byte (also when no byte of the text has another case)
    const std::array<unsigned char, 256>* fold_;
    // The bytes tried first at each place: at offFirst_ from it, and at its last byte.
    std::vector<unsigned char> firstBytes_, lastBytes_;
    size_t offFirst_ = 0;
    std::array<bool, 256> isFirst_{};
    // UTF-8: the text's characters folded (simple case folding); a match holds, character for
    // character, those of the other case that take as many bytes.
    bool utf8_ = false;
    std::vector<char32_t> foldedChars_;
};

// The simple case folding of a character (its own value when it has no other case).
char32_t FoldCase(char32_t c);

} // namespace pmi
