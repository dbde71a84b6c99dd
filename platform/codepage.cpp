// The platform's single-byte code page: bytes are shown and typed as Unicode here only.
#include "platform/pmi.h"

#include <QHash>

#include <iconv.h>

#include <array>
#include <cstring>
#include <string>

namespace {

struct CodePage {
    ULONG number = 0;
    std::array<char32_t, 256> toUnicode{};
    QHash<char32_t, unsigned char> fromUnicode;
};

char32_t DecodeOne(iconv_t cd, unsigned char byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* pin = in;
    char* pout = out;
    size_t inLeft = 1, outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1)) return 0xFFFD;
    char32_t c = 0;
    std::memcpy(&c, out, sizeof(c));
    return c;
}

void Build(CodePage& cp, ULONG number) {
    cp.number = number;
    cp.fromUnicode.clear();
    const std::string name = "CP" + std::to_string(number);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    for (int b = 0; b < 256; ++b) {
        char32_t c = (cd == reinterpret_cast<iconv_t>(-1))
                         ? char32_t(b)
                         : DecodeOne(cd, static_cast<unsigned char>(b));
        if (c == 0xFFFD) c = char32_t(b); // unmapped: keep the byte's own value (Latin-1)
        cp.toUnicode[b] = c;
        if (!cp.fromUnicode.contains(c)) cp.fromUnicode.insert(c, static_cast<unsigned char>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

CodePage& current() {
    static CodePage cp = [] {
        CodePage c;
        Build(c, 437);
        return c;
    }();
    return cp;
}

} // namespace

void PmSetCodePage(ULONG codePage) {
    Build(current(), codePage);
}
ULONG PmQueryCodePage() {
    return current().number;
}

std::string PmCodePageToUtf8(const char* pch, size_t cch) {
    return pmi::ToUnicode(pch, cch).toStdString();
}

std::string PmUtf8ToCodePage(const std::string& utf8) {
    return pmi::FromUnicode(QString::fromStdString(utf8));
}

bool PmUtf8ToCodePageExact(const std::string& utf8, std::string* pOut) {
    return pmi::FromUnicodeExact(QString::fromStdString(utf8), pOut);
}

namespace {
ULONG cLossyConversions = 0; // conversions that put '?' for a character the page lacks
} // namespace

ULONG PmQueryCodePageLossCount() {
    return cLossyConversions;
}

namespace pmi {

QString ToUnicode(const char* pch, size_t cch) {
    const CodePage& cp = current();
    std::u32string s;
    s.reserve(cch);
    for (size_t i = 0; i < cch; ++i)
        s.push_back(cp.toUnicode[static_cast<unsigned char>(pch[i])]);
    return QString::fromStdU32String(s);
}

std::string FromUnicode(const QString& text) {
    const CodePage& cp = current();
    std::string out;
    const std::u32string s = text.toStdU32String();
    out.reserve(s.size());
    bool fLost = false;
    for (char32_t c : s) {
        auto it = cp.fromUnicode.constFind(c);
        const bool fHeld = it != cp.fromUnicode.constEnd();
        fLost = fLost || !fHeld;
        out.push_back(fHeld ? static_cast<char>(*it) : '?');
    }
    if (fLost) cLossyConversions++;
    return out;
}

bool FromUnicodeExact(const QString& text, std::string* pOut) {
    const CodePage& cp = current();
    std::string out;
    const std::u32string s = text.toStdU32String();
    out.reserve(s.size());
    for (char32_t c : s) {
        auto it = cp.fromUnicode.constFind(c);
        if (it == cp.fromUnicode.constEnd()) return false;
        out.push_back(static_cast<char>(*it));
    }
    if (pOut) *pOut = std::move(out);
    return true;
}

QString MnemonicText(const std::string& text) {
    QString s = ToUnicode(text);
    QString out;
    out.reserve(s.size() + 2);
    for (QChar c : s) {
        if (c == u'&') {
            out += u"&&";
        } else if (c == u'~') {
            out += u'&';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace pmi
