// The multi-line entry field's Qt view: a QPlainTextEdit that shows the control's bytes.
//
// Each byte is one character of the view (a line break one block separator), so positions in
// the state and in the view are the same numbers. The view catches up with what the program
// changed before it is drawn and before the user's input reaches it; what the user changes
// goes to the state at once (contentsChange), so the state always holds the whole text.
// Every way text comes in through the view (keys, input methods, paste, drop) is checked
// against the code page first; every way it goes out (copy, cut, drag) gives the state's
// bytes.
#include "platform/clipint.h"
#include "platform/mle.h"
#include "platform/utf8.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pmmle {
namespace {

class MlePeer : public QPlainTextEdit, public MleView {
  public:
    MlePeer(MleInfo* info, QWidget* parent) : QPlainTextEdit(parent), info_(info) {
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setFrameShape(QFrame::NoFrame);
        setTabChangesFocus(false);
        setHorizontalScrollBarPolicy((info->style & MLS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy((info->style & MLS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
        SetTabWidth();
        connect(document(), &QTextDocument::contentsChange, this, &MlePeer::OnContentsChange);
        connect(this, &QPlainTextEdit::cursorPositionChanged, this, &MlePeer::OnCursorMoved);
        connect(this, &QPlainTextEdit::selectionChanged, this, &MlePeer::OnCursorMoved);
    }

    void ScheduleCatchUp() override {
        if (queued_ || !info_) return;
        queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (queued_) CatchUpNow();
            },
            Qt::QueuedConnection);
    }

    void CatchUpNow() override {
        queued_ = false;
        if (!info_ || syncing_ || !info_->pending.Any()) return;
        syncing_ = true;
        PendingView pending = std::move(info_->pending);
        info_->pending = PendingView{};
        if (pending.full)
            ShowWholeText();
        else
            ApplyEdits(pending.edits);
        ShowSelection(pending.reveal);
        syncing_ = false;
    }

    void ApplyFont(const FATTRS& fattrs) override {
        setFont(pmi::FontFromFattrs(fattrs, 0));
        SetTabWidth();
    }

    void Detach() override { info_ = nullptr; }

  protected:
    // Whatever the user does meets the text the program gave.
    bool event(QEvent* e) override {
        if (IsInput(e->type())) CatchUpNow();
        return QPlainTextEdit::event(e);
    }
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::Paint || IsInput(e->type())) CatchUpNow();
        return QPlainTextEdit::viewportEvent(e);
    }

    void keyPressEvent(QKeyEvent* e) override {
        const Qt::KeyboardModifiers mods =
            e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (e->key() == Qt::Key_Y && mods == Qt::ControlModifier) {
            redo();
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            (mods & Qt::ShiftModifier)) {
            // Shift+Enter would break the line inside its block: a line break is a line break.
            QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, e->text(),
                            e->isAutoRepeat(), static_cast<ushort>(e->count()));
            QPlainTextEdit::keyPressEvent(&plain);
            e->setAccepted(plain.isAccepted());
            return;
        }
        if (!e->text().isEmpty() && IsTyped(e->text()) && !CanTake(e->text())) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }

    void inputMethodEvent(QInputMethodEvent* e) override {
        if (!e->commitString().isEmpty() && !CanTake(e->commitString())) {
            QInputMethodEvent none(e->preeditString(), e->attributes());
            QPlainTextEdit::inputMethodEvent(&none);
            return;
        }
        QPlainTextEdit::inputMethodEvent(e);
    }

    QMimeData* createMimeDataFromSelection() const override {
        const QTextCursor c = textCursor();
        if (!info_ || !c.hasSelection()) return QPlainTextEdit::createMimeDataFromSelection();
        MleState& s = info_->state;
        const size_t from = s.BytesOf(static_cast<size_t>(c.selectionStart()));
        const size_t to = s.BytesOf(static_cast<size_t>(c.selectionEnd()));
        return pmi::MimeOfText(s.text.Substr(from, to - from));
    }

    bool canInsertFromMimeData(const QMimeData* source) const override {
        return source && source->hasText();
    }

    // Paste and drop: the text goes in whole, or not at all.
    void insertFromMimeData(const QMimeData* source) override {
        if (!info_) return;
        std::string bytes;
        const pmi::TextFound found = pmi::TextOfMimeOffered(source, &bytes);
        if (found == pmi::TextFound::None) return;
        if (!Mle_UserPaste(info_, found == pmi::TextFound::Text, bytes)) return;
        textCursor().insertText(pmi::ToShown(bytes.data(), bytes.size()));
        ensureCursorVisible();
    }

  private:
    static bool IsInput(QEvent::Type t) {
        switch (t) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::InputMethodQuery:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::FocusIn:
            return true;
        default:
            return false;
        }
    }

    // Text that a key types (not a control key's).
    static bool IsTyped(const QString& text) {
        for (QChar c : text)
            if (c.unicode() < 0x20 && c != u'\t') return false;
        return true;
    }

    // Typed text the code page lacks goes to the program's convert question first; what is
    // refused sounds the alarm (and the owner hears why, once while the user keeps trying).
    bool CanTake(const QString& text) {
        if (!pmi::OfferMissing(text)) {
            if (info_) Mle_Refuse(info_, true);
            return false;
        }
        if (!info_) return true;
        const MleState& s = info_->state;
        const size_t add = pmi::FromShown(text).size();
        const size_t removed = s.MaxSel() - s.MinSel();
        if (add <= removed || add - removed <= s.Room()) return true;
        Mle_Refuse(info_, false);
        return false;
    }

    void SetTabWidth() { setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(u' ') * 8); }

    void ShowWholeText() {
        const GapText& text = info_->state.text;
        QString shown(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
        QChar* out = shown.data();
        // A UTF-8 character cut by the gap is shown from its bytes on both sides.
        std::string carry;
        const bool utf8 = pmi::CodePageIsUtf8();
        text.ForEachRun(0, text.size(), [&](const char* p, size_t n) {
            if (!carry.empty()) {
                size_t k = 0;
                while (k < n && k < 3 && !pmi::IsUtf8Lead(p[k]))
                    ++k;
                carry.append(p, k);
                out += pmi::ToShown(carry.data(), carry.size(), out);
                carry.clear();
                p += k;
                n -= k;
            }
            const size_t keep = utf8 ? pmi::Utf8CompletePrefix(p, n) : n;
            carry.assign(p + keep, n - keep);
            out += pmi::ToShown(p, keep, out);
        });
        out += pmi::ToShown(carry.data(), carry.size(), out);
        shown.truncate(out - shown.data());
        setPlainText(shown);
    }

    void ApplyEdits(const std::vector<PendingView::Edit>& edits) {
        QTextCursor c(document());
        c.beginEditBlock();
        for (const PendingView::Edit& e : edits) {
            c.setPosition(static_cast<int>(e.pos)); // view positions already
            c.setPosition(static_cast<int>(e.pos + e.removed), QTextCursor::KeepAnchor);
            if (e.bytes.empty())
                c.removeSelectedText();
            else
                c.insertText(pmi::ToShown(e.bytes.data(), e.bytes.size()));
        }
        c.endEditBlock();
    }

    // A match found outside the view goes to its middle, where a dialog at the edge of the
    // window (the Search dialog) does not hide it; one already in view stays where it is.
    void ShowSelection(bool reveal = false) {
        const int end = document()->characterCount() - 1;
        MleState& s = info_->state;
        QTextCursor c(document());
        c.setPosition(std::min(static_cast<int>(s.ViewOf(s.anchor)), end));
        c.setPosition(std::min(static_cast<int>(s.ViewOf(s.cursor)), end), QTextCursor::KeepAnchor);
        const bool inView = viewport()->rect().contains(cursorRect(c));
        setTextCursor(c);
        if (reveal && !inView) centerCursor();
    }

    // The user changed the text here (the program's own changes arrive while syncing_).
    void OnContentsChange(int position, int removed, int added) {
        if (syncing_ || !info_) return;
        MleState& s = info_->state;
        const size_t docLen = static_cast<size_t>(document()->characterCount() - 1);
        const size_t stateLen = s.ViewLength();
        const size_t pos = static_cast<size_t>(std::max(position, 0));
        // The count may take in the document's closing block separator: what went out is at
        // most what was there, and what came in is what makes the lengths agree.
        const size_t out = pos <= stateLen ? std::min<size_t>(removed, stateLen - pos) : 0;
        if (pos > stateLen || docLen + out < stateLen || docLen + out - stateLen > size_t(added)) {
            Resync();
            return;
        }
        const size_t in = docLen + out - stateLen;
        const size_t bytePos = s.BytesOf(pos);
        const size_t byteEnd = s.BytesOf(pos + out);
        if (s.ViewOf(bytePos) != pos || s.ViewOf(byteEnd) != pos + out) {
            Resync(); // the change cuts a character the view shows in two
            return;
        }
        Mle_ViewChanged(info_, bytePos, byteEnd - bytePos, TextAt(pos, in));
    }

    void OnCursorMoved() {
        if (syncing_ || !info_) return;
        const QTextCursor c = textCursor();
        MleState& s = info_->state;
        Mle_ViewSelection(info_, s.BytesOf(static_cast<size_t>(c.anchor())),
                          s.BytesOf(static_cast<size_t>(c.position())));
    }

    std::string TextAt(size_t pos, size_t n) const {
        if (n == 0) return {};
        QTextCursor c(document());
        c.setPosition(static_cast<int>(pos));
        c.setPosition(static_cast<int>(pos + n), QTextCursor::KeepAnchor);
        return pmi::FromShown(c.selectedText());
    }

    // The view and the state disagree on the lengths: the view's text is the user's.
    void Resync() {
        Mle_ViewChanged(info_, 0, info_->state.text.size(),
                        TextAt(0, static_cast<size_t>(document()->characterCount() - 1)));
    }

    MleInfo* info_;
    bool syncing_ = false;
    bool queued_ = false;
};

} // namespace

QWidget* MakeMleView(MleInfo* info, QWidget* parent, MleView** ppView) {
    auto* peer = new MlePeer(info, parent);
    *ppView = peer;
    return peer;
}

} // namespace pmmle
