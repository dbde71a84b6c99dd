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
// What the program sets while the clipboard is open reaches the desktop, all formats at once,
// when it is closed: other programs see one change for a subtree's block and its text.
//
// Text may also stand on the clipboard as made from a private format's bytes: it is made the
// first time a program asks for it, so a copy of a large subtree does not wait for the text
// that most pastes never read.
//
// Not done here: delayed rendering through messages, bitmaps, clipboard viewers, ownership
// messages.
#include "platform/clipint.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>
#include <map>
#include <new>

namespace pmi {
namespace {

struct Clipboard {
    int openDepth = 0;
    // What the program set while the clipboard is open: the desktop gets it, all formats at
    // once, when the clipboard is closed.
    QMimeData* pending = nullptr;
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

// The clipboard as the program sees it: what it set while open, else the desktop's.
const QMimeData* Current() {
    if (clip().pending) return clip().pending;
    QClipboard* cb = System();
    return cb ? cb->mimeData() : nullptr;
}

// Sets what the clipboard holds: at once while it is closed, at the close while it is open.
void Publish(QMimeData* next) {
    Clipboard& c = clip();
    if (c.openDepth > 0) {
        delete c.pending;
        c.pending = next;
        return;
    }
    System()->setMimeData(next);
}

void PublishPending() {
    Clipboard& c = clip();
    QMimeData* next = c.pending;
    c.pending = nullptr;
    if (!next) return;
    if (!System()) {
        delete next;
    } else if (next->formats().isEmpty()) {
        delete next; // emptied: the clipboard is let go of
        System()->clear();
    } else {
        System()->setMimeData(next);
    }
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

void PutText(QMimeData* md, const std::string& bytes) {
    md->setText(ToShown(bytes.data(), bytes.size()));
    md->setData(RawTextMime(), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool IsTextMime(const QString& mimeType) {
    return mimeType.startsWith(QLatin1String("text/plain")) || mimeType == RawTextMime();
}

// Clipboard data whose text is made from the bytes of a private format when it is first
// asked for (and then kept). It holds those bytes itself (shared, not copied), so the text
// outlives a later block of that format.
class DerivedTextMime : public QMimeData {
  public:
    DerivedTextMime(const QByteArray& source, PFNRENDERTEXT pfnRender)
        : source_(source), pfnRender_(pfnRender) {}
    const QByteArray& Source() const { return source_; }
    PFNRENDERTEXT Renderer() const { return pfnRender_; }
    bool Rendered() const { return rendered_; }

    QStringList formats() const override {
        QStringList f = QMimeData::formats();
        if (!rendered_) {
            if (!f.contains(RawTextMime())) f.prepend(RawTextMime());
            if (!f.contains(QLatin1String("text/plain"))) f.prepend(QStringLiteral("text/plain"));
        }
        return f;
    }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (IsTextMime(mimeType)) Render();
        return QMimeData::retrieveData(mimeType, type);
    }

  private:
    void Render() const {
        if (rendered_) return;
        rendered_ = true;
        std::string text;
        try {
            text = pfnRender_(source_.constData(), static_cast<size_t>(source_.size()));
        } catch (const std::bad_alloc&) {
            text.clear(); // no memory for the text: the private format stays
        }
        PutText(const_cast<DerivedTextMime*>(this), text);
    }

    QByteArray source_;
    PFNRENDERTEXT pfnRender_;
    mutable bool rendered_ = false;
};

// What the clipboard holds now, handed on into next with one format replaced. Text still to
// be made is handed on unmade.
void CopyInto(QMimeData* next, const QMimeData* current, ULONG fmt) {
    if (!current) return;
    const bool fDerived = dynamic_cast<DerivedTextMime*>(next) != nullptr;
    const QString skip = fmt == CF_TEXT ? RawTextMime() : MimeOf(fmt);
    if (fmt != CF_TEXT && !fDerived && current->hasText()) next->setText(current->text());
    for (const QString& f : current->formats()) {
        // Targets of the desktop itself carry no '/'; text went above.
        if (!f.contains('/') || f.startsWith(QLatin1String("text/plain")) || f == skip) continue;
        if (fDerived && IsTextMime(f)) continue;
        next->setData(f, current->data(f));
    }
}

QMimeData* CopyExcept(const QMimeData* current, ULONG fmt) {
    const auto* derived = dynamic_cast<const DerivedTextMime*>(current);
    QMimeData* next = nullptr;
    if (derived && !derived->Rendered() && fmt != CF_TEXT)
        next = new DerivedTextMime(derived->Source(), derived->Renderer());
    else
        next = new QMimeData;
    CopyInto(next, current, fmt);
    return next;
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

TextFound TextOfMimeOffered(const QMimeData* md, std::string* pBytes) {
    const TextFound found = TextOfMime(md, pBytes);
    if (found != TextFound::Foreign || !OfferMissing(md->text())) return found;
    return TextOfMime(md, pBytes); // the code page changed: the text comes in anew
}

TextFound QueryClipboardTextOffered(std::string* pText) {
    return TextOfMimeOffered(Current(), pText);
}

QMimeData* MimeOfText(const std::string& bytes) {
    auto* md = new QMimeData;
    PutText(md, bytes);
    return md;
}

TextFound QueryClipboardText(std::string* pText) {
    return TextOfMime(Current(), pText);
}

void SetClipboardText(const std::string& text) {
    if (!System()) return;
    QMimeData* next = CopyExcept(Current(), CF_TEXT);
    PutText(next, text);
    Publish(next);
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
        pmi::PublishPending();
        c.held.clear();
        c.formats.clear();
    }
    return TRUE;
}

BOOL WinEmptyClipbrd(HAB hab) {
    if (!pmi::IsOpen(hab)) return FALSE;
    pmi::Publish(new QMimeData);
    pmi::clip().held.clear();
    return TRUE;
}

ULONG WinEnumClipbrdFmts(HAB hab, ULONG fmt) {
    if (!pmi::IsOpen(hab)) return 0;
    auto& formats = pmi::clip().formats;
    if (fmt == 0) {
        formats.clear();
        const QMimeData* md = pmi::Current();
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
    QMimeData* next = pmi::CopyExcept(pmi::Current(), fmt);
    if (fmt == CF_TEXT) {
        const qsizetype nul = bytes.indexOf('\0');
        pmi::PutText(next, std::string(bytes.constData(), nul < 0 ? bytes.size() : nul));
    } else {
        next->setData(pmi::MimeOf(fmt), bytes);
    }
    pmi::Publish(next);
    pmi::clip().held.erase(fmt);
    return TRUE;
}

BOOL PmSetClipbrdTextFrom(HAB hab, ULONG fmtFrom, PFNRENDERTEXT pfnRender) {
    if (!pmi::IsOpen(hab) || !pfnRender) return FALSE;
    const QString from = pmi::MimeOf(fmtFrom);
    const QMimeData* current = pmi::Current();
    if (from.isEmpty() || !current || !current->hasFormat(from)) return FALSE;
    auto* next = new pmi::DerivedTextMime(current->data(from), pfnRender);
    pmi::CopyInto(next, current, CF_TEXT);
    pmi::Publish(next);
    pmi::clip().held.erase(CF_TEXT);
    return TRUE;
}

PVOID WinQueryClipbrdData(HAB hab, ULONG fmt, PULONG pcbData) {
    if (pcbData) *pcbData = 0;
    if (!pmi::IsOpen(hab) || !pmi::IsKnownFormat(fmt)) return nullptr;
    const QMimeData* md = pmi::Current();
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
    // Shared with the clipboard's own copy, not copied: the block is the clipboard's, to read.
    return const_cast<char*>(held.constData());
}
