// The platform's single-byte code page: bytes are shown and typed as Unicode here only.
#include "platform/textsearch.h"

#include <QHash>

#include <iconv.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts text between the bytes of one single-byte code page and Unicode, through lookup tables
// shared by the whole process. Build fills the plain tables from iconv and then derives the shown
// tables and the case folding from them, so that order matters. The conversions read the tables
// through current(), so a result depends on the page set at the time of the call. The plain
// mapping keeps control bytes as control characters; the shown mapping gives most of them glyphs
// and, on the way back, turns line breaks into LF.
struct CodePage {
    ULONG number = 0;
    std::array<char32_t, 256> toUnicode{};
    QHash<char32_t, unsigned char> fromUnicode;
    // How an editor shows each byte, and the byte of every character it takes (-1: none).
    std::array<char16_t, 256> shown{};
    // Indexed by UTF-16 unit, hence 65536 entries once built.
    std::vector<int16_t> fromShown;
    std::array<unsigned char, 256> fold{}; // each byte's lower-case letter in the page
};

// Needs toUnicode and fromUnicode filled. A byte whose lower-case letter the page lacks folds to
// itself: in page 437, 0x80 (Ç) folds to 0x87 (ç), but 0xE2 (Γ) stays 0xE2 because the page has no
// γ.
void BuildFold(CodePage& cp) {
    for (int b = 0; b < 256; ++b) {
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
        // A character beyond U+FFFF does not fit one unit; its byte shows as '?' and gets no way
        // back.
        cp.shown[b] = c <= 0xFFFF ? static_cast<char16_t>(c) : u'?';
        if (c <= 0xFFFF && cp.fromShown[c] < 0) cp.fromShown[c] = static_cast<int16_t>(b);
    }
    // A control byte shows as its glyph unless the code page has that character elsewhere;
    // both the glyph and the control character give the byte back.
    for (int b = 1; b < 128; ++b) {
        if (b >= 32 && b != 0x7F) continue;
        const char16_t glyph = b == 0x7F ? kDeleteGlyph : kControlGlyphs[b];
        // Keeps the way back unambiguous. Page 850 has § at 0xF5, so byte 0x15 keeps its control
        // character there and a typed § gives 0xF5. Tab and line feed stop here too, as their
        // glyph is what they already show.
        if (glyph == cp.shown[b] || cp.fromShown[glyph] >= 0) continue;
        cp.shown[b] = glyph;
        cp.fromShown[glyph] = static_cast<int16_t>(b);
    }
}

char32_t DecodeOne(iconv_t cd, unsigned char byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* pin = in;
    char* pout = out;
    size_t inLeft = 1, outLeft = sizeof(out);
    // Returns the converter to its initial state, so that a byte that failed before cannot affect
    // this one.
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
    // Naming the byte order keeps iconv from writing a byte order mark ahead of the character. If
    // the page is unknown, every byte below takes its own value.
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    for (int b = 0; b < 256; ++b) {
        char32_t c = (cd == reinterpret_cast<iconv_t>(-1))
                         ? char32_t(b)
                         : DecodeOne(cd, static_cast<unsigned char>(b));
        if (c == 0xFFFD) c = char32_t(b); // unmapped: keep the byte's own value (Latin-1)
        cp.toUnicode[b] = c;
        // When two bytes decode to the same character, the lower byte keeps it.
        if (!cp.fromUnicode.contains(c)) cp.fromUnicode.insert(c, static_cast<unsigned char>(b));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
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

} // namespace

void PmSetCodePage(ULONG codePage) {
    // Rebuilds the tables in place: a reference from CaseFold stays valid but then shows the new
    // page's folding.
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
    // As UTF-32, a surrogate pair is one character and costs one '?', not two.
    const std::u32string s = text.toStdU32String();
    out.reserve(s.size());
    bool fLost = false;
    for (char32_t c : s) {
        auto it = cp.fromUnicode.constFind(c);
        const bool fHeld = it != cp.fromUnicode.constEnd();
        fLost = fLost || !fHeld;
        out.push_back(fHeld ? static_cast<char>(*it) : '?');
    }
    // Counts calls, not characters: three '?' in one text add 1.
    if (fLost) cLossyConversions++;
    return out;
}

// On failure *pOut is left as it was; a null pOut only tests the text.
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

// Writes exactly cch units and no terminator; the caller provides the room. One unit per byte
// keeps offsets equal on both sides.
void ToShown(const char* pch, size_t cch, QChar* pOut) {
    const auto& shown = current().shown;
    for (size_t i = 0; i < cch; ++i)
        pOut[i] = QChar(shown[static_cast<unsigned char>(pch[i])]);
}

QString ToShown(const char* pch, size_t cch) {
    QString s(static_cast<qsizetype>(cch), Qt::Uninitialized);
    ToShown(pch, cch, s.data());
    return s;
}

// Line breaks of every kind (CR LF, CR, the Unicode separators) become LF.
template <typename Put> bool ConvertShown(QStringView text, Put put) {
    const auto& from = current().fromShown;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == 0x2028 || c == 0x2029) {
            // CR LF is one break: "a\r\nb" gives three bytes.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            put('\n');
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
    return current().fromShown[c.unicode()] >= 0;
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
