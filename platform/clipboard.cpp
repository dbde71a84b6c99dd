// The clipboard: the desktop's own, through QClipboard.
//
// CF_TEXT is the desktop's plain text, with LF line ends in the program. It travels twice: as
// Unicode for every program (each byte shown as an editor shows it, control bytes as their
// glyphs), and as the code page's bytes themselves under a type named after the code page, so
// that another running copy with the same code page takes back exactly the bytes given. A
// private format (an atom) travels under "application/x-pmtavelin-" and the atom's name (lower
// case letters and digits kept, every other byte as _xx), so every running copy that added
// the same name reads the same bytes. Setting one format keeps the others that are on the
// clipboard. Only CF_TEXT and the atoms added here are listed: the desktop's own targets
// (TARGETS, TIMESTAMP ...) never show.
//
// Not done here: delayed rendering, bitmaps, clipboard viewers, ownership messages.
#include "platform/clipint.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>
#include <map>

namespace pmi {
namespace {

struct Clipboard {
    int openDepth = 0;
    std::map<ULONG, QByteArray> held; // data handed out while open
    std::vector<ULONG> formats;       // the enumeration's snapshot
};

Clipboard& clip() {
    static Clipboard c;
    return c;
}

QClipboard* System() {
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

bool IsOpen(HAB hab) {
    return hab != 0 && clip().openDepth > 0 && System();
}

QString MimeOfName(const std::string& name) {
    static const char hex[] = "0123456789abcdef";
    std::string sub;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            sub += static_cast<char>(c);
        } else if (c >= 'A' && c <= 'Z') {
            sub += static_cast<char>(c - 'A' + 'a');
        } else {
            sub += '_';
            sub += hex[c >> 4];
            sub += hex[c & 15];
        }
    }
    return QStringLiteral("application/x-pmtavelin-") + QString::fromLatin1(sub);
}

// The type of a private format; empty for CF_TEXT and for atoms not added here.
QString MimeOf(ULONG fmt) {
    for (const auto& [atom, name] : KnownAtoms())
        if (atom == fmt) return MimeOfName(name);
    return {};
}

// The code page's own bytes of CF_TEXT.
QString RawTextMime() {
    return QStringLiteral("application/x-pmtavelin-text-cp") + QString::number(PmQueryCodePage());
}

bool IsKnownFormat(ULONG fmt) {
    return fmt == CF_TEXT || !MimeOf(fmt).isEmpty();
}

// What the clipboard holds now, to be handed on with one format replaced.
QMimeData* CopyExcept(const QMimeData* current, ULONG fmt) {
    auto* next = new QMimeData;
    if (!current) return next;
    const QString skip = fmt == CF_TEXT ? RawTextMime() : MimeOf(fmt);
    if (fmt != CF_TEXT && current->hasText()) next->setText(current->text());
    for (const QString& f : current->formats()) {
        // Targets of the desktop itself carry no '/'; text went above.
        if (!f.contains('/') || f.startsWith(QLatin1String("text/plain")) || f == skip) continue;
        next->setData(f, current->data(f));
    }
    return next;
}

void PutText(QMimeData* md, const std::string& bytes) {
    md->setText(ToShown(bytes.data(), bytes.size()));
    md->setData(RawTextMime(), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace

TextFound TextOfMime(const QMimeData* md, std::string* pBytes) {
    if (!md) return TextFound::None;
    if (md->hasFormat(RawTextMime())) {
        const QByteArray raw = md->data(RawTextMime());
        pBytes->assign(raw.constData(), static_cast<size_t>(raw.size()));
        return TextFound::Text;
    }
    if (!md->hasText()) return TextFound::None;
    return FromShownExact(md->text(), pBytes) ? TextFound::Text : TextFound::Foreign;
}

QMimeData* MimeOfText(const std::string& bytes) {
    auto* md = new QMimeData;
    PutText(md, bytes);
    return md;
}

TextFound QueryClipboardText(std::string* pText) {
    QClipboard* cb = System();
    return TextOfMime(cb ? cb->mimeData() : nullptr, pText);
}

void SetClipboardText(const std::string& text) {
    QClipboard* cb = System();
    if (!cb) return;
    QMimeData* next = CopyExcept(cb->mimeData(), CF_TEXT);
    PutText(next, text);
    cb->setMimeData(next);
    clip().held.erase(CF_TEXT);
}

} // namespace pmi

BOOL WinOpenClipbrd(HAB hab) {
    if (hab == 0 || !pmi::System()) return FALSE;
    pmi::clip().openDepth++;
    return TRUE;
}

BOOL WinCloseClipbrd(HAB hab) {
    auto& c = pmi::clip();
    if (hab == 0 || c.openDepth == 0) return FALSE;
    if (--c.openDepth == 0) {
        c.held.clear();
        c.formats.clear();
    }
    return TRUE;
}

BOOL WinEmptyClipbrd(HAB hab) {
    if (!pmi::IsOpen(hab)) return FALSE;
    pmi::System()->clear();
    pmi::clip().held.clear();
    return TRUE;
}

ULONG WinEnumClipbrdFmts(HAB hab, ULONG fmt) {
    if (!pmi::IsOpen(hab)) return 0;
    auto& formats = pmi::clip().formats;
    if (fmt == 0) {
        formats.clear();
        const QMimeData* md = pmi::System()->mimeData();
        if (!md) return 0;
        if (md->hasText()) formats.push_back(CF_TEXT);
        const QStringList present = md->formats();
        for (const auto& [atom, name] : pmi::KnownAtoms())
            if (present.contains(pmi::MimeOfName(name))) formats.push_back(atom);
        return formats.empty() ? 0 : formats.front();
    }
    for (size_t i = 0; i + 1 < formats.size(); ++i)
        if (formats[i] == fmt) return formats[i + 1];
    return 0;
}

BOOL WinSetClipbrdData(HAB hab, PVOID pData, ULONG fmt, ULONG rgfFmtInfo) {
    QByteArray bytes;
    if (!pmi::TakeSharedBlock(pData, &bytes)) return FALSE;
    if (!pmi::IsOpen(hab) || !(rgfFmtInfo & CFI_POINTER) || !pmi::IsKnownFormat(fmt)) return FALSE;
    QClipboard* cb = pmi::System();
    QMimeData* next = pmi::CopyExcept(cb->mimeData(), fmt);
    if (fmt == CF_TEXT) {
        const qsizetype nul = bytes.indexOf('\0');
        pmi::PutText(next, std::string(bytes.constData(), nul < 0 ? bytes.size() : nul));
    } else {
        next->setData(pmi::MimeOf(fmt), bytes);
    }
    cb->setMimeData(next);
    pmi::clip().held.erase(fmt);
    return TRUE;
}

PVOID WinQueryClipbrdData(HAB hab, ULONG fmt, PULONG pcbData) {
    if (pcbData) *pcbData = 0;
    if (!pmi::IsOpen(hab) || !pmi::IsKnownFormat(fmt)) return nullptr;
    const QMimeData* md = pmi::System()->mimeData();
    if (!md) return nullptr;
    QByteArray data;
    if (fmt == CF_TEXT) {
        std::string text;
        if (md->hasFormat(pmi::RawTextMime())) {
            const QByteArray raw = md->data(pmi::RawTextMime());
            text.assign(raw.constData(), static_cast<size_t>(raw.size()));
            text.resize(std::strlen(text.c_str())); // the text ends at its NUL
        } else if (md->hasText()) {
            text = pmi::FromShown(md->text());
        } else {
            return nullptr;
        }
        data = QByteArray(text.data(), static_cast<qsizetype>(text.size()) + 1); // with its NUL
    } else {
        const QString mime = pmi::MimeOf(fmt);
        if (!md->hasFormat(mime)) return nullptr;
        data = md->data(mime);
        if (data.isEmpty()) return nullptr;
    }
    QByteArray& held = pmi::clip().held[fmt];
    held = data;
    if (pcbData) *pcbData = static_cast<ULONG>(held.size());
    return held.data();
}
