// Finding a text in code page bytes. Byte for byte, the C library's memmem does the work.
// Without regard to case, sixteen places at a time are tried at once (SSE2) for the first and
// the last byte of the text in each of their cases, and only where both fit are the bytes
// between compared through the code page's fold table.
#include "platform/textsearch.h"

#include "platform/utf8.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pmi {
namespace {

std::vector<unsigned char> BytesFoldingTo(const std::array<unsigned char, 256>& fold,
                                          unsigned char folded) {
    std::vector<unsigned char> bytes;
    for (int b = 0; b < 256; ++b)
        if (fold[b] == folded) bytes.push_back(static_cast<unsigned char>(b));
    return bytes;
}

} // namespace

namespace {

// Every character of another case for each folded character that has one.
const std::unordered_map<char32_t, std::vector<char32_t>>& OtherCases() {
    static const auto table = [] {
        std::unordered_map<char32_t, std::vector<char32_t>> t;
        for (char32_t c = 0; c < 0x20000; ++c) {
            if (c >= 0xD800 && c < 0xE000) continue;
            const char32_t f = QChar::toCaseFolded(c);
            if (f != c) {
                auto& v = t[f];
                if (v.empty()) v.push_back(f);
                v.push_back(c);
            }
        }
        return t;
    }();
    return table;
}

// The folded character with every character of another case that takes len bytes.
std::vector<std::string> CasesOfLength(char32_t folded, size_t len) {
    std::vector<std::string> out;
    const auto& others = OtherCases();
    auto it = others.find(folded);
    const std::vector<char32_t> all =
        it == others.end() ? std::vector<char32_t>{folded} : it->second;
    for (char32_t c : all) {
        char buf[4];
        const size_t n = EncodeUtf8(c, buf);
        if (n == len) out.emplace_back(buf, n);
    }
    return out;
}

void AddByte(std::vector<unsigned char>* v, unsigned char b) {
    if (std::find(v->begin(), v->end(), b) == v->end()) v->push_back(b);
}

} // namespace

char32_t FoldCase(char32_t c) {
    return QChar::toCaseFolded(c);
}

// The bytes tried first are the last byte of the first character (where letters of two cases
// differ, where the lead byte is the same for a whole script) and the text's last byte.
void TextMatcher::PrepareUtf8(const char* pch, size_t cch) {
    const auto* p = reinterpret_cast<const unsigned char*>(pch);
    std::vector<size_t> lengths;
    bool anyCase = false;
    for (size_t i = 0; i < cch;) {
        char32_t c;
        const size_t len = DecodeUtf8(p + i, cch - i, &c);
        if (len == 0) return; // not text: byte for byte
        const char32_t f = FoldCase(c);
        foldedChars_.push_back(f);
        lengths.push_back(len);
        anyCase = anyCase || CasesOfLength(f, len).size() > 1;
        i += len;
    }
    if (!anyCase) return; // digits, signs, spaces, letters of one case only
    const std::vector<std::string> first = CasesOfLength(foldedChars_.front(), lengths.front());
    const std::vector<std::string> last = CasesOfLength(foldedChars_.back(), lengths.back());
    offFirst_ = lengths.front() - 1;
    for (const std::string& v : first)
        AddByte(&firstBytes_, static_cast<unsigned char>(v.back()));
    for (const std::string& v : last)
        AddByte(&lastBytes_, static_cast<unsigned char>(v.back()));
    for (unsigned char b : firstBytes_)
        isFirst_[b] = true;
    utf8_ = true;
    exact_ = false;
}

bool TextMatcher::MatchesUtf8At(const unsigned char* p) const {
    const size_t m = needle_.size();
    size_t i = 0;
    for (char32_t f : foldedChars_) {
        char32_t c;
        const size_t len = DecodeUtf8(p + i, m - i, &c);
        if (len == 0 || FoldCase(c) != f) return false;
        i += len;
    }
    return i == m;
}

TextMatcher::TextMatcher(const char* pch, size_t cch, bool caseSensitive)
    : needle_(pch, cch), exact_(caseSensitive), fold_(&CaseFold()) {
    if (exact_ || needle_.empty()) return;
    if (CodePageIsUtf8()) {
        exact_ = true; // unless the text has letters of two cases
        PrepareUtf8(pch, cch);
        return;
    }
    const auto& fold = *fold_;
    bool anyCase = false;
    for (char& c : needle_) {
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(fold[b]);
        if (BytesFoldingTo(fold, fold[b]).size() > 1) anyCase = true;
    }
    if (!anyCase) { // digits, signs, spaces: every byte has one case only
        exact_ = true;
        needle_.assign(pch, cch);
        return;
    }
    firstBytes_ = BytesFoldingTo(fold, static_cast<unsigned char>(needle_.front()));
    lastBytes_ = BytesFoldingTo(fold, static_cast<unsigned char>(needle_.back()));
    for (unsigned char b : firstBytes_)
        isFirst_[b] = true;
}

bool TextMatcher::MatchesAt(const unsigned char* p) const {
    if (utf8_) return MatchesUtf8At(p);
    const auto& fold = *fold_;
    const auto* n = reinterpret_cast<const unsigned char*>(needle_.data());
    for (size_t j = 0; j < needle_.size(); ++j)
        if (fold[p[j]] != n[j]) return false;
    return true;
}

size_t TextMatcher::Find(const char* pch, size_t cch) const {
    if (needle_.empty() || cch < needle_.size()) return npos;
    if (exact_) {
        const void* hit = memmem(pch, cch, needle_.data(), needle_.size());
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - pch) : npos;
    }
    return FindFolded(pch, cch);
}

#if defined(__SSE2__)
namespace {

// The places in [i, i + 16) where both bytes tried first fit: one bit each.
template <size_t K> struct EndBytes {
    __m128i first[K], last[K];
    size_t offFirst;
    EndBytes(const std::vector<unsigned char>& f, const std::vector<unsigned char>& l, size_t off)
        : offFirst(off) {
        for (size_t k = 0; k < K; ++k) {
            first[k] = _mm_set1_epi8(static_cast<char>(f[std::min(k, f.size() - 1)]));
            last[k] = _mm_set1_epi8(static_cast<char>(l[std::min(k, l.size() - 1)]));
        }
    }
    unsigned Mask(const unsigned char* p, size_t m) const {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offFirst));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
        __m128i fa = _mm_cmpeq_epi8(a, first[0]), fz = _mm_cmpeq_epi8(z, last[0]);
        for (size_t k = 1; k < K; ++k) {
            fa = _mm_or_si128(fa, _mm_cmpeq_epi8(a, first[k]));
            fz = _mm_or_si128(fz, _mm_cmpeq_epi8(z, last[k]));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(fa, fz)));
    }
};

} // namespace

// Thirty-two places a turn while neither block has a candidate, which is the common case.
template <size_t K>
size_t TextMatcher::FindSimd(const unsigned char* hay, size_t* pi, size_t last) const {
    const EndBytes<K> ends(firstBytes_, lastBytes_, offFirst_);
    const size_t m = needle_.size();
    size_t i = *pi;
    for (; i + 15 <= last; i += 16) {
        unsigned mask = ends.Mask(hay + i, m);
        if (!mask && i + 31 <= last) {
            mask = ends.Mask(hay + i + 16, m);
            if (!mask) {
                i += 16;
                continue;
            }
            i += 16;
        }
        for (; mask; mask &= mask - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (MatchesAt(hay + i + bit)) return i + bit;
        }
    }
    *pi = i;
    return npos;
}
#endif

size_t TextMatcher::FindFolded(const char* pch, size_t cch) const {
    const auto* hay = reinterpret_cast<const unsigned char*>(pch);
    const size_t m = needle_.size();
    const size_t last = cch - m; // the last place a match can start
    size_t i = 0;
#if defined(__SSE2__)
    const size_t cases = std::max(firstBytes_.size(), lastBytes_.size());
    size_t hit = npos;
    if (cases <= 2)
        hit = FindSimd<2>(hay, &i, last);
    else if (cases <= 4)
        hit = FindSimd<4>(hay, &i, last);
    if (hit != npos) return hit;
#endif
    for (; i <= last; ++i)
        if (isFirst_[hay[i + offFirst_]] && MatchesAt(hay + i)) return i;
    return npos;
}

size_t TextMatcher::Find(const char* pch1, size_t cch1, const char* pch2, size_t cch2) const {
    if (size_t hit = Find(pch1, cch1); hit != npos) return hit;
    const size_t m = needle_.size();
    if (m > 1 && cch1 && cch2) {
        // A match across the join starts in the last m - 1 bytes of the first run.
        const size_t before = std::min(cch1, m - 1), after = std::min(cch2, m - 1);
        std::string join(pch1 + cch1 - before, before);
        join.append(pch2, after);
        if (size_t hit = Find(join.data(), join.size()); hit != npos) return cch1 - before + hit;
    }
    if (size_t hit = Find(pch2, cch2); hit != npos) return cch1 + hit;
    return npos;
}

} // namespace pmi
