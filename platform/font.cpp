// Fonts: PP_FONTNAMESIZE texts, FATTRS and FONTMETRICS mapped to the fonts installed here.
// Face names from other systems map to the nearest family; an unknown one falls back to the
// default font and never fails.
#include "platform/pmi.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cstring>

namespace pmi {
namespace {

enum class Family { Sans, Serif, Mono, Other };

// The whole name must match, apart from case and outer spaces, so style words have to be stripped
// first: "Courier Bold" as it stands would give Other.
Family KnownFamily(const QString& face) {
    const QString f = face.trimmed().toLower();
    if (f == "system proportional" || f == "helv" || f == "helvetica" || f == "system" ||
        f == "warpsans" || f == "workplace sans")
        return Family::Sans;
    if (f == "tms rmn" || f == "times new roman" || f == "times" || f == "times roman")
        return Family::Serif;
    if (f == "courier" || f == "system vio" || f == "system monospaced" || f == "courier new")
        return Family::Mono;
    return Family::Other;
}

// Splits trailing style words ("Helv Bold Italic") from a face name.
QString StripStyle(const QString& face, bool* bold, bool* italic) {
    // Works backwards from the last word and stops at the first that is no style: "Helv Bold
    // Italic" leaves "Helv" with both flags set, but "Bold Helv" stays whole. The flags are never
    // cleared here, so the caller must start them at false.
    QStringList words = face.split(' ', Qt::SkipEmptyParts);
    while (!words.isEmpty()) {
        const QString last = words.last().toLower();
        if (last == "bold")
            *bold = true;
        else if (last == "italic" || last == "oblique")
            *italic = true;
        else
            break;
        words.removeLast();
    }
    return words.join(' ');
}

QFont FamilyFont(const QString& faceIn) {
    bool bold = false, italic = false;
    const QString face = StripStyle(faceIn, &bold, &italic);
    // The serif and unknown cases change only the family and so keep the default font's size; the
    // sans and mono cases replace the font whole, size included.
    QFont font = DefaultFont();
    switch (KnownFamily(face)) {
    case Family::Sans:
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        break;
    case Family::Mono:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case Family::Serif: {
        font.setFamilies({"DejaVu Serif", "Liberation Serif", "Noto Serif", "serif"});
        font.setStyleHint(QFont::Serif);
        break;
    }
    case Family::Other:
        if (!face.isEmpty() && QFontDatabase::hasFamily(face)) font.setFamily(face);
        break;
    }
    // This has to follow the switch, where assigning a system font would drop the flags. They are
    // only turned on, so a default font that is already bold stays bold.
    if (bold) font.setBold(true);
    if (italic) font.setItalic(true);
    return font;
}

// dst must have room for FACESIZE bytes. Copying at most FACESIZE - 1 over zeros keeps the name
// terminated; a longer one is cut.
void CopyName(CHAR* dst, const std::string& src) {
    std::memset(dst, 0, FACESIZE);
    std::memcpy(dst, src.data(), std::min<size_t>(src.size(), FACESIZE - 1));
}

} // namespace

QFont DefaultFont() {
    return QApplication::font();
}

// Takes "points.face", such as "10.Helv". With no dot, nothing before it, or a character other
// than a digit there, the result is the default font.
QFont FontFromNameSize(const std::string& nameSize) {
    const size_t dot = nameSize.find('.');
    if (dot == std::string::npos || dot == 0) return DefaultFont();
    int points = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (nameSize[i] < '0' || nameSize[i] > '9') return DefaultFont();
        // Capping at every digit, not after the loop, keeps a long run of digits from overflowing:
        // the value before the cap is at most 1000 * 10 + 9.
        points = std::min(points * 10 + (nameSize[i] - '0'), 1000);
    }
    std::string face = nameSize.substr(dot + 1);
    // The stored bytes may include the terminating NUL, which would otherwise become part of the
    // face name and spoil the match.
    if (const size_t nul = face.find('\0'); nul != std::string::npos) face.resize(nul);
    QFont font = FamilyFont(ToUnicode(face));
    // "0.Helv" keeps the size FamilyFont chose, as Qt accepts only sizes above zero.
    if (points > 0) font.setPointSize(points);
    return font;
}

// A positive pointSize wins over lMaxBaselineExt; if neither is positive, the family's own size
// stays.
QFont FontFromFattrs(const FATTRS& fattrs, LONG pointSize) {
    const std::string face(fattrs.szFacename, strnlen(fattrs.szFacename, FACESIZE));
    QFont font = FamilyFont(ToUnicode(face));
    if (fattrs.fsSelection & FATTR_SEL_ITALIC) font.setItalic(true);
    if (fattrs.fsSelection & FATTR_SEL_UNDERSCORE) font.setUnderline(true);
    if (fattrs.fsSelection & FATTR_SEL_STRIKEOUT) font.setStrikeOut(true);
    if (fattrs.fsSelection & FATTR_SEL_BOLD) font.setBold(true);
    if (pointSize > 0) {
        font.setPointSize(std::min<LONG>(pointSize, 1000));
    } else if (fattrs.lMaxBaselineExt > 0) {
        // lMaxBaselineExt is the height of a line: the largest size whose lines are no higher.
        const LONG height = std::min<LONG>(fattrs.lMaxBaselineExt, 1000);
        int pixels = static_cast<int>(height);
        font.setPixelSize(pixels);
        // Starts with the em as high as the line and shrinks it a pixel at a time, since a line is
        // usually higher than its em. It stops at one pixel even if that line is still too high.
        while (pixels > 1 && QFontMetrics(font).height() > height)
            font.setPixelSize(--pixels);
    }
    return font;
}

namespace {
USHORT SelectionOf(const QFont& font) {
    // The face actually used decides: a font chosen by its style name ("Oblique", "Bold")
    // need not carry the italic or bold flag itself.
    const QFontInfo info(font);
    USHORT sel = 0;
    if (info.italic()) sel |= FATTR_SEL_ITALIC;
    if (font.underline()) sel |= FATTR_SEL_UNDERSCORE;
    if (font.strikeOut()) sel |= FATTR_SEL_STRIKEOUT;
    if (info.bold()) sel |= FATTR_SEL_BOLD;
    return sel;
}
} // namespace

void FattrsFromFont(const QFont& font, FATTRS* pfattrs) {
    *pfattrs = FATTRS{};
    const QFontMetrics fm(font);
    pfattrs->usRecordLength = sizeof(FATTRS);
    pfattrs->fsSelection = SelectionOf(font);
    // Stores the family Qt really uses, which differs from the one asked for when that is not
    // installed.
    CopyName(pfattrs->szFacename, FromUnicode(QFontInfo(font).family()));
    pfattrs->usCodePage = static_cast<USHORT>(PmQueryCodePage());
    pfattrs->lMaxBaselineExt = fm.height();
    pfattrs->lAveCharWidth = fm.averageCharWidth();
}

void MetricsFromFont(const QFont& font, FONTMETRICS* pfm) {
    std::memset(pfm, 0, sizeof(*pfm));
    const QFontMetrics fm(font);
    const QFontInfo info(font);
    const std::string family = FromUnicode(info.family());
    CopyName(pfm->szFamilyname, family);
    CopyName(pfm->szFacename, family);
    pfm->usCodePage = static_cast<USHORT>(PmQueryCodePage());
    pfm->lEmHeight = info.pixelSize();
    pfm->lXHeight = fm.xHeight();
    pfm->lMaxAscender = fm.ascent();
    pfm->lMaxDescender = fm.descent();
    pfm->lLowerCaseAscent = fm.xHeight();
    pfm->lLowerCaseDescent = fm.descent();
    pfm->lInternalLeading = std::max(0, fm.height() - info.pixelSize());
    pfm->lExternalLeading = std::max(0, fm.leading());
    pfm->lAveCharWidth = fm.averageCharWidth();
    pfm->lMaxCharInc = fm.maxWidth();
    pfm->lEmInc = fm.horizontalAdvance(QChar('M'));
    pfm->lMaxBaselineExt = fm.height();
    // Qt's weights in hundreds become classes 1 to 9: normal 400 gives 4, bold 700 gives 7.
    pfm->usWeightClass = static_cast<USHORT>(std::clamp(font.weight() / 100, 1, 9));
    pfm->usWidthClass = 5;
    pfm->sXDeviceRes = 96;
    pfm->sYDeviceRes = 96;
    pfm->sFirstChar = 1;
    pfm->sLastChar = 254;
    // Both characters are stored as offsets from sFirstChar, which is 1: '?' is 63 and gives 62,
    // the space is 32 and gives 31.
    pfm->sDefaultChar = '?' - 1;
    pfm->sBreakChar = ' ' - 1;
    // pointSizeF is negative for a font sized in pixels, as FontFromFattrs may make it; the
    // resolved font then supplies the size. The field holds tenths of a point, rounded: 10.5 gives
    // 105.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : info.pointSizeF();
    pfm->sNominalPointSize = static_cast<SHORT>(points > 0 ? points * 10 + 0.5 : 100);
    pfm->sMinimumPointSize = pfm->sNominalPointSize;
    pfm->sMaximumPointSize = pfm->sNominalPointSize;
    pfm->fsSelection = SelectionOf(font);
    pfm->lUnderscoreSize = std::max(1, fm.lineWidth());
    pfm->lUnderscorePosition = fm.underlinePos();
    pfm->lStrikeoutSize = std::max(1, fm.lineWidth());
    pfm->lStrikeoutPosition = fm.strikeOutPos();
}

// The nearest window up the parent chain that has a font text decides, even if that text is
// malformed and yields the default font.
QFont WindowFont(HWND hwnd) {
    for (Window* w = Find(hwnd); w; w = Find(w->parent)) {
        auto it = w->presParams.find(PP_FONTNAMESIZE);
        if (it != w->presParams.end())
            return FontFromNameSize(std::string(it->second.begin(), it->second.end()));
    }
    return DefaultFont();
}

} // namespace pmi

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
    pmi::Window* w = pmi::Find(hwnd);
    if (!w || (cbParam && !pbParam)) return FALSE;
    const char* p = static_cast<const char*>(pbParam);
    // The bytes are copied and replace any earlier value, so the caller keeps its buffer. A zero
    // length stores an empty value and does not remove the entry.
    w->presParams[id] = std::vector<char>(p, p + cbParam);
    if (id == PP_FONTNAMESIZE && w->peer) w->peer->setFont(pmi::WindowFont(hwnd));
    // Sent once the value is stored and the peer has its font, so a handler that queries either
    // finds the new state.
    WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), 0);
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf,
                        ULONG fs) {
    for (pmi::Window* w = pmi::Find(hwnd); w; w = pmi::Find(w->parent)) {
        // Both ids are tried on one window before its parent, so id2 here beats id1 further up. A
        // zero id is an unused slot.
        for (ULONG id : {id1, id2}) {
            if (id == 0) continue;
            auto it = w->presParams.find(id);
            if (it == w->presParams.end()) continue;
            if (pulId) *pulId = id;
            // A longer value is cut to cbBuf, and the count returned is the cut one. Zero can also
            // mean an empty value; *pulId is written only when something was found.
            const ULONG n = std::min<ULONG>(cbBuf, static_cast<ULONG>(it->second.size()));
            if (pbBuf && n) std::memcpy(pbBuf, it->second.data(), n);
            return n;
        }
        if (fs & QPF_NOINHERIT) break;
    }
    return 0;
}
