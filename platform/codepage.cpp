// The platform's code page: bytes are shown and typed as Unicode here only. A single-byte page
// is read through glibc's iconv (Qt's decoder swaps some control bytes of CP437); 1208 is
// UTF-8, decoded and encoded here, one U+FFFD for every byte that is not part of a valid
// character, so that the shown text has one character (or one surrogate pair) for each
// character of the bytes and for each stray byte.
#include "platform/textsearch.h"
#include "platform/utf8.h"

#include <QHash>
#include <QStringDecoder>

#include <iconv.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct CodePage {
    ULONG number = 0;
    bool utf8 = false;
    std::array<char32_t, 256> toUnicode{};
    QHash<char32_t, unsigned char> fromUnicode;
    // How an editor shows each byte, and the byte of every character it takes (-1: none).
    std::array<char16_t, 256> shown{};
    // Indexed by UTF-16 unit, hence 65536 entries once built.
    std::vector<int16_t> fromShown;
    std::array<unsigned char, 256> fold{}; // each byte's lower-case letter in the page
};

void BuildFold(CodePage& cp) {
    for (int b = 0; b < 256; ++b) {
        if (cp.utf8) { // letters of more than one byte fold in the matcher
            cp.fold[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            continue;
        }
        const char32_t lower = QChar::toLower(cp.toUnicode[b]);
        auto it = cp.fromUnicode.constFind(lower);
        cp.fold[b] = it == cp.fromUnicode.constEnd() ? static_cast<unsigned char>(b) : *it;
    }
}

// The glyphs that IBM PC code pages show for the control bytes 0x01 to 0x1F (tab and line
// feed stay what they are) and 0x7F.
constexpr char16_t kControlGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x0009, 0x000A,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char16_t kDeleteGlyph = 0x2302;

void BuildShown(CodePage& cp) {
    cp.fromShown.assign(0x10000, -1);
    for (int b = 0; b < 256; ++b) {
        const char32_t c = cp.toUnicode[b];
        cp.shown[b] = c <= 0xFFFF ? static_cast<char16_t>(c) : u'?';
        if (c <= 0xFFFF && cp.fromShown[c] < 0) cp.fromShown[c] = static_cast<int16_t>(b);
    }
    if (cp.utf8) return; // every character has its own bytes; controls show as themselves
    // A control byte shows as its glyph unless the code page has that character elsewhere;
    // both the glyph and the control character give the byte back.
    for (int b = 1; b < 128; ++b) {
        if (b >= 32 && b != 0x7F) continue;
        const char16_t glyph = b == 0x7F ? kDeleteGlyph : kControlGlyphs[b];
        if (glyph == cp.shown[b] || cp.fromShown[glyph] >= 0) continue;
        cp.shown[b] = glyph;
        cp.fromShown[glyph] = static_cast<int16_t>(b);
    }
}

enum class Decoded { Char, Unmapped, Incomplete };

Decoded DecodeOne(iconv_t cd, unsigned char byte, char32_t* pc) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* pin = in;
    char* pout = out;
    size_t inLeft = 1, outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1))
        return errno == EINVAL ? Decoded::Incomplete : Decoded::Unmapped;
    std::memcpy(pc, out, sizeof(*pc));
    return Decoded::Char;
}

iconv_t OpenPage(ULONG number) {
    const std::string name = "CP" + std::to_string(number);
    return iconv_open("UTF-32LE", name.c_str());
}
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// 1208, or a page iconv knows in which every byte stands alone (no lead bytes).
bool Known(ULONG number) {
    if (number == PM_CP_UTF8) return true;
    if (number == 0) return false;
    static std::mutex lock;
    static std::map<ULONG, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(number);
    if (it != known.end()) return it->second;
    bool fKnown = false;
    if (iconv_t cd = OpenPage(number); cd != kNoIconv) {
        fKnown = true;
        char32_t c;
        for (int b = 0; b < 256 && fKnown; ++b)
            fKnown = DecodeOne(cd, static_cast<unsigned char>(b), &c) != Decoded::Incomplete;
        iconv_close(cd);
    }
    known[number] = fKnown;
    return fKnown;
}

ULONG Normalized(ULONG number) {
    return Known(number) ? number : 437;
}

void Build(CodePage& cp, ULONG number) {
    number = Normalized(number);
    cp.number = number;
    cp.utf8 = number == PM_CP_UTF8;
    cp.fromUnicode.clear();
    iconv_t cd = cp.utf8 ? kNoIconv : OpenPage(number);
    for (int b = 0; b < 256; ++b) {
        char32_t c = char32_t(b);
        if (cp.utf8 && b >= 0x80) {
            cp.toUnicode[b] = 0xFFFD; // bytes of longer characters are decoded as sequences
            continue;
        }
        if (cd != kNoIconv && DecodeOne(cd, static_cast<unsigned char>(b), &c) != Decoded::Char)
            c = char32_t(b); // unmapped: keep the byte's own value (Latin-1)
        cp.toUnicode[b] = c;
        if (!cp.fromUnicode.contains(c)) cp.fromUnicode.insert(c, static_cast<unsigned char>(b));
    }
    if (cd != kNoIconv) iconv_close(cd);
    BuildShown(cp);
    BuildFold(cp);
}

CodePage& current() {
    // Built as page 437 on first use, so conversions work before any call of PmSetCodePage.
    static CodePage cp = [] {
        CodePage c;
        Build(c, 437);
        return c;
    }();
    return cp;
}

// The tables of any page, for conversions between two pages; built once each.
const CodePage& Table(ULONG number) {
    static std::mutex lock;
    static std::map<ULONG, std::unique_ptr<CodePage>> tables;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CodePage>& p = tables[number];
    if (!p) {
        p = std::make_unique<CodePage>();
        Build(*p, number);
    }
    return *p;
}

PFNCODEPAGEMISS g_pfnMiss = nullptr;
bool g_asking = false; // the handler runs (and may run a modal loop)

std::string Utf8Of(char32_t c) {
    std::string s;
    pmi::AppendUtf8(&s, c);
    return s;
}

} // namespace

void PmSetCodePage(ULONG codePage) {
    Build(current(), codePage);
}
ULONG PmQueryCodePage() {
    return current().number;
}
BOOL PmIsKnownCodePage(ULONG codePage) {
    return Known(codePage);
}

size_t PmFindInvalidUtf8(const char* pch, size_t cch) {
    return pmi::FindInvalidUtf8(pch, cch);
}

BOOL PmConvertText(ULONG cpFrom, ULONG cpTo, const char* pch, size_t cch, std::string* pOut,
                   std::string* pMissingUtf8) {
    cpFrom = Normalized(cpFrom);
    cpTo = Normalized(cpTo);
    std::string out;
    if (cpFrom == cpTo) {
        out.assign(pch, cch);
    } else {
        const CodePage& from = Table(cpFrom);
        const CodePage& to = Table(cpTo);
        out.reserve(to.utf8 ? cch + cch / 2 : cch);
        const auto* p = reinterpret_cast<const unsigned char*>(pch);
        for (size_t i = 0; i < cch;) {
            char32_t c;
            if (from.utf8) {
                const size_t n = pmi::DecodeUtf8(p + i, cch - i, &c);
                if (n == 0) { // to UTF-8 goes from a single-byte page only: c is valid here
                    if (pMissingUtf8) *pMissingUtf8 = Utf8Of(0xFFFD);
                    return FALSE;
                }
                i += n;
            } else {
                c = from.toUnicode[p[i++]];
            }
            if (to.utf8) {
                pmi::AppendUtf8(&out, c);
                continue;
            }
            auto it = to.fromUnicode.constFind(c);
            if (it == to.fromUnicode.constEnd()) {
                if (pMissingUtf8) *pMissingUtf8 = Utf8Of(c);
                return FALSE;
            }
            out.push_back(static_cast<char>(*it));
        }
    }
    if (pOut) *pOut = std::move(out);
    return TRUE;
}

size_t PmWholeCharsLength(const char* pch, size_t cch) {
    return current().utf8 ? pmi::Utf8CompletePrefix(pch, cch) : cch;
}

void PmSetCodePageMissHandler(PFNCODEPAGEMISS pfn) {
    g_pfnMiss = pfn;
}

void PmRecodeLayerText(ULONG cpFrom, ULONG cpTo) {
    cpFrom = Normalized(cpFrom);
    cpTo = Normalized(cpTo);
    if (cpFrom != cpTo) pmi::RecodeWindows(cpFrom, cpTo);
}

std::string PmCodePageToUtf8(const char* pch, size_t cch) {
    if (current().utf8 && pmi::FindInvalidUtf8(pch, cch) == std::string::npos)
        return std::string(pch, cch);
    return pmi::ToUnicode(pch, cch).toStdString();
}

std::string PmCodePageShownUtf8(const char* pch, size_t cch) {
    if (current().utf8) return PmCodePageToUtf8(pch, cch);
    return pmi::ToShown(pch, cch).toStdString();
}

std::string PmUtf8ToCodePage(const std::string& utf8) {
    if (current().utf8) return utf8; // stray bytes stay as they are
    return pmi::FromUnicode(QString::fromStdString(utf8));
}

bool PmUtf8ToCodePageExact(const std::string& utf8, std::string* pOut) {
    if (current().utf8) {
        if (pOut) *pOut = utf8;
        return true;
    }
    return pmi::FromUnicodeExact(QString::fromStdString(utf8), pOut);
}

namespace {
ULONG cLossyConversions = 0; // conversions that put '?' for a character the page lacks
} // namespace

ULONG PmQueryCodePageLossCount() {
    return cLossyConversions;
}

namespace pmi {

bool CodePageIsUtf8() {
    return current().utf8;
}

size_t ShownLength(const char* pch, size_t cch) {
    if (!current().utf8) return cch;
    return Utf16Length(pch, cch);
}

QString ToUnicode(const char* pch, size_t cch) {
    const CodePage& cp = current();
    if (cp.utf8) return ToShown(pch, cch);
    std::u32string s;
    s.reserve(cch);
    for (size_t i = 0; i < cch; ++i)
        s.push_back(cp.toUnicode[static_cast<unsigned char>(pch[i])]);
    return QString::fromStdU32String(s);
}

namespace {

// Walks a UTF-16 text's characters (a lone surrogate is one character of its own, -1).
template <typename F> void ForEachChar(QStringView text, F f) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            f(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            f(char32_t(-1));
        } else {
            f(char32_t(u));
        }
    }
}

// The bytes of a character in the current page, or false.
bool Encode(const CodePage& cp, char32_t c, std::string* out) {
    if (c == char32_t(-1)) return false;
    if (cp.utf8) {
        AppendUtf8(out, c);
        return true;
    }
    auto it = cp.fromUnicode.constFind(c);
    if (it == cp.fromUnicode.constEnd()) return false;
    out->push_back(static_cast<char>(*it));
    return true;
}

} // namespace

std::string FromUnicode(const QString& text) {
    const CodePage& cp = current();
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    bool fLost = false;
    ForEachChar(text, [&](char32_t c) {
        if (!Encode(cp, c, &out)) {
            fLost = true;
            out.push_back('?');
        }
    });
    if (fLost) cLossyConversions++;
    return out;
}

bool FromUnicodeExact(const QString& text, std::string* pOut) {
    const CodePage& cp = current();
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    bool fOk = true;
    ForEachChar(text, [&](char32_t c) { fOk = fOk && Encode(cp, c, &out); });
    if (!fOk) return false;
    if (pOut) *pOut = std::move(out);
    return true;
}

size_t ToShown(const char* pch, size_t cch, QChar* pOut) {
    const CodePage& cp = current();
    if (cp.utf8) return Utf8ToUtf16(pch, cch, pOut);
    const auto& shown = cp.shown;
    for (size_t i = 0; i < cch; ++i)
        pOut[i] = QChar(shown[static_cast<unsigned char>(pch[i])]);
    return cch;
}

QString ToShown(const char* pch, size_t cch) {
    QString s(static_cast<qsizetype>(cch), Qt::Uninitialized);
    s.truncate(static_cast<qsizetype>(ToShown(pch, cch, s.data())));
    return s;
}

namespace {

// Line breaks of every kind (CR LF, CR, the Unicode separators) become LF.
template <typename Put> bool ConvertShown(QStringView text, Put put) {
    const CodePage& cp = current();
    const auto& from = cp.fromShown;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == 0x2028 || c == 0x2029) {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            put('\n');
            continue;
        }
        if (cp.utf8) {
            if (c < 0x80) {
                put(static_cast<char>(c));
                continue;
            }
            char32_t u = c;
            if (QChar::isHighSurrogate(c) && i + 1 < n &&
                QChar::isLowSurrogate(text[i + 1].unicode())) {
                u = QChar::surrogateToUcs4(c, text[i + 1].unicode());
                ++i;
            } else if (QChar::isSurrogate(c)) {
                if (!put.Missing()) return false;
                continue;
            }
            char buf[4];
            const size_t len = EncodeUtf8(u, buf);
            for (size_t k = 0; k < len; ++k)
                put(buf[k]);
            continue;
        }
        const int16_t b = from[c];
        if (b < 0 && !put.Missing()) return false;
        if (b >= 0) put(static_cast<char>(b));
    }
    return true;
}

struct Appender {
    std::string* out;
    bool lenient;
    void operator()(char c) const { out->push_back(c); }
    bool Missing() const {
        if (lenient) out->push_back('?');
        return lenient;
    }
};

} // namespace

bool FromShownExact(QStringView text, std::string* pOut) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    if (!ConvertShown(text, Appender{&out, false})) return false;
    if (pOut) *pOut = std::move(out);
    return true;
}

// Replacements made here do not enter the loss count.
std::string FromShown(QStringView text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    ConvertShown(text, Appender{&out, true});
    return out;
}

bool ShownHasByte(QChar c) {
    const CodePage& cp = current();
    return cp.utf8 || cp.fromShown[c.unicode()] >= 0;
}

QString FirstMissing(QStringView text) {
    const CodePage& cp = current();
    if (cp.utf8) {
        // Only a lone surrogate has no bytes in UTF-8.
        for (QChar c : text)
            if (c.isSurrogate()) return FromShownExact(text, nullptr) ? QString() : QString(u'?');
        return {};
    }
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == 0x2028 || c == 0x2029 || cp.fromShown[c] >= 0) continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n) return text.mid(i, 2).toString();
        return QString(QChar(c));
    }
    return {};
}

bool MissHandlerSet() {
    return g_pfnMiss != nullptr;
}

bool OfferMissing(QStringView text) {
    const QString missing = FirstMissing(text);
    if (missing.isEmpty()) return true;
    if (!g_pfnMiss || g_asking) return false;
    g_asking = true;
    const std::string utf8 = missing.toStdString();
    const bool fConverted = g_pfnMiss(utf8.c_str());
    g_asking = false;
    return fConverted && FirstMissing(text).isEmpty();
}

std::string FromUnicodeOffered(const QString& text) {
    OfferMissing(text);
    return FromUnicode(text);
}

const std::array<unsigned char, 256>& CaseFold() {
    return current().fold;
}

// Turns the '~' mnemonic mark into Qt's '&' and doubles a literal '&' so that Qt shows it: "~Save
// & ~~x" becomes "&Save && ~x".
QString MnemonicText(const std::string& text) {
    QString s = ToUnicode(text);
    QString out;
    out.reserve(s.size() + 2);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'&') {
            out += u"&&";
        } else if (c == u'~' && i + 1 < s.size() && s[i + 1] == u'~') {
            out += u'~'; // "~~" is a tilde of the text, as in a node's name
            ++i;
        } else if (c == u'~') {
            out += u'&';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace pmi
