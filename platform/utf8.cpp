// UTF-8 over whole texts: runs of ASCII go eight bytes at a time, valid runs are decoded by
// Qt's decoder, which agrees with ours on valid input.
#include "platform/utf8.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pmi {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The end of the run of ASCII from i on.
inline size_t SkipAscii(const unsigned char* p, size_t i, size_t n) {
    while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & kHighBits) break;
        i += 8;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

size_t FindInvalidUtf8(const char* pch, size_t cch) {
    const auto* p = reinterpret_cast<const unsigned char*>(pch);
    size_t i = 0;
    for (;;) {
        i = SkipAscii(p, i, cch);
        if (i >= cch) return std::string::npos;
        const size_t len = Utf8CharLength(p + i, cch - i);
        if (len == 0) return i;
        i += len;
    }
}

size_t Utf16Length(const char* pch, size_t cch) {
    const auto* p = reinterpret_cast<const unsigned char*>(pch);
    size_t units = 0;
    size_t i = 0;
    for (;;) {
        const size_t end = SkipAscii(p, i, cch);
        units += end - i;
        i = end;
        if (i >= cch) return units;
        // Runs of longer characters (other scripts) without going back to the ASCII test.
        while (i < cch && p[i] >= 0x80) {
            const size_t len = Utf8CharLength(p + i, cch - i);
            units += len == 4 ? 2 : 1;
            i += len ? len : 1;
        }
    }
}

size_t Utf8ToUtf16(const char* pch, size_t cch, QChar* pOut) {
    QChar* out = pOut;
    size_t i = 0;
    while (i < cch) {
        const size_t bad = FindInvalidUtf8(pch + i, cch - i);
        const size_t good = bad == std::string::npos ? cch - i : bad;
        if (good) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            out =
                decoder.appendToBuffer(out, QByteArrayView(pch + i, static_cast<qsizetype>(good)));
            i += good;
        }
        if (i < cch) { // a stray byte
            *out++ = QChar(QChar::ReplacementCharacter);
            ++i;
        }
    }
    return static_cast<size_t>(out - pOut);
}

size_t Utf8BytesOfUnits(const char* pch, size_t cch, size_t cUnits) {
    const auto* p = reinterpret_cast<const unsigned char*>(pch);
    size_t i = 0, units = 0;
    while (i < cch && units < cUnits) {
        if (p[i] < 0x80) {
            const size_t end = SkipAscii(p, i, std::min(cch, i + (cUnits - units)));
            units += end - i;
            i = end;
            continue;
        }
        const size_t len = Utf8CharLength(p + i, cch - i);
        units += len == 4 ? 2 : 1;
        i += len ? len : 1;
    }
    return i;
}

} // namespace pmi
