// Fuzzes finding a text in UTF-8: a text and the bytes to search, with and without case, in one
// run and cut in two at a place the input gives. The first match must be the first place where
// the bytes are the text's, or (without case) where each character, of as many bytes as the
// text's, folds to the text's folded character.
//
// Input: the text's length, the place of the cut, then the text and the bytes to search.
#include "platform/pm.h"
#include "platform/textsearch.h"
#include "platform/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool fOk) {
    if (!fOk) std::abort();
}

struct Chars {
    std::vector<char32_t> folded;
    std::vector<size_t> lengths;
    bool valid = true;
};

Chars Decode(const std::string& s) {
    Chars c;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        char32_t ch;
        const size_t len = pmi::DecodeUtf8(p + i, s.size() - i, &ch);
        if (!len) {
            c.valid = false;
            return c;
        }
        c.folded.push_back(pmi::FoldCase(ch));
        c.lengths.push_back(len);
        i += len;
    }
    return c;
}

size_t PlainFind(const std::string& hay, const std::string& needle, bool fCase) {
    if (needle.empty() || hay.size() < needle.size()) return std::string::npos;
    const Chars n = Decode(needle);
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        if (hay.compare(i, needle.size(), needle) == 0) return i;
        if (fCase || !n.valid) continue;
        const Chars h = Decode(hay.substr(i, needle.size()));
        if (h.valid && h.folded == n.folded && h.lengths == n.lengths) return i;
    }
    return std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PmSetCodePage(PM_CP_UTF8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    const size_t cchNeedle = std::min<size_t>(data[0] % 24, size - 2);
    const std::string needle(reinterpret_cast<const char*>(data) + 2, cchNeedle);
    const std::string hay(reinterpret_cast<const char*>(data) + 2 + cchNeedle,
                          size - 2 - cchNeedle);
    const size_t cut = hay.empty() ? 0 : data[1] % (hay.size() + 1);
    for (bool fCase : {true, false}) {
        const size_t expected = PlainFind(hay, needle, fCase);
        const pmi::TextMatcher m(needle.data(), needle.size(), fCase);
        Check(m.Find(hay.data(), hay.size()) == expected);
        Check(m.Find(hay.data(), cut, hay.data() + cut, hay.size() - cut) == expected);
    }
    return 0;
}
