// UTF-8 as the layer reads and writes it: strict decoding (no overlong forms, no surrogates,
// nothing past U+10FFFF), one U+FFFD for every byte that does not begin a valid character, and
// the counts that map byte positions to the editors' UTF-16 positions.
#pragma once

#include <QChar>

#include <cstddef>
#include <string>

namespace pmi {

bool CodePageIsUtf8(); // the layer's code page is 1208

// The length of the valid character at p (1 to 4), with its value in *pc; 0 when the byte at
// p does not begin a valid character within the n bytes left.
inline size_t DecodeUtf8(const unsigned char* p, size_t n, char32_t* pc) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        *pc = b;
        return 1;
    }
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) {
        if (n < 2 || !cont(p[1])) return 0;
        *pc = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3 || !cont(p[1]) || !cont(p[2])) return 0;
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) return 0;
        *pc = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) return 0;
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)) return 0;
        *pc = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
              (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

// The same without the value, for scans that only count.
[[gnu::always_inline]] inline size_t Utf8CharLength(const unsigned char* p, size_t n) {
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (b < 0xC2) return 0;
    if (b <= 0xDF) return n >= 2 && cont(p[1]) ? 2 : 0;
    if (b <= 0xEF) {
        if (n < 3 || !cont(p[1]) || !cont(p[2])) return 0;
        return (b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F) ? 0 : 3;
    }
    if (b <= 0xF4) {
        if (n < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) return 0;
        return (b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F) ? 0 : 4;
    }
    return 0;
}

// Writes the character's bytes (c is a code point that is not a surrogate); returns how many.
inline size_t EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

inline void AppendUtf8(std::string* out, char32_t c) {
    char buf[4];
    out->append(buf, EncodeUtf8(c, buf));
}

// Whether the byte begins a character (is not a continuation byte).
inline bool IsUtf8Lead(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The bytes before a character that the end of the run cuts (the run's own length when none
// is cut).
inline size_t Utf8CompletePrefix(const char* pch, size_t cch) {
    for (size_t back = 1; back <= 3 && back <= cch; ++back) {
        const auto b = static_cast<unsigned char>(pch[cch - back]);
        if ((b & 0xC0) == 0x80) continue;
        const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return need > back ? cch - back : cch;
    }
    return cch;
}

// The offset of the first byte that does not begin a valid character, or npos.
size_t FindInvalidUtf8(const char* pch, size_t cch);
// The UTF-16 units that the bytes show as (a 4-byte character is two, a stray byte one).
size_t Utf16Length(const char* pch, size_t cch);
// Decodes into pOut (at most cch units); returns the units written.
size_t Utf8ToUtf16(const char* pch, size_t cch, QChar* pOut);
// The bytes that the first cUnits UTF-16 units of the shown bytes stand for (a count that
// falls inside a surrogate pair counts the whole character).
size_t Utf8BytesOfUnits(const char* pch, size_t cch, size_t cUnits);

} // namespace pmi
