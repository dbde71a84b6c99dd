// Entry fields (WC_ENTRYFIELD): one line of code page text in a QLineEdit, each byte shown as
// the multi-line entry field shows it (control bytes as their glyphs). The window text is
// the truth; the view hands every change the user makes back to it at once, so the text the
// program reads is always the one shown. A validator keeps out what the code page cannot hold
// (the change is undone whole and the alarm sounds) and turns pasted line breaks into spaces;
// the view's own length limit keeps the text within the field's limit.
//
// ES_MARGIN draws a sunken margin around the field, outside its rectangle (a template gives
// the field the height of one line of text). ES_AUTOSCROLL: the text always scrolls sideways.
//
// Not done here: EM_* messages (limit, selection, clipboard), EN_* notifications other than
// EN_CHANGE, read-only, unreadable and centred or right-aligned fields.
#include "platform/dlgctl.h"

#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace pmi {
namespace {

constexpr int kMargin = 3; // pixels of margin on each side of a field with ES_MARGIN

struct EntryFieldInfo {
    LONG cchLimit = ENTRYFIELD_DEFAULT_LIMIT;
};

std::shared_ptr<EntryFieldInfo> InfoOf(const Window& w) {
    return std::static_pointer_cast<EntryFieldInfo>(w.instance);
}

bool IsLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Accepts a text the code page can hold within the field's limit of bytes; a line break
// (CR LF counts as one) becomes a space. A text refused for a character the code page lacks
// is kept, for the program's convert question.
class CodePageValidator : public QValidator {
  public:
    CodePageValidator(HWND hwnd, QObject* parent) : QValidator(parent), hwnd_(hwnd) {}
    State validate(QString& input, int& pos) const override {
        if (std::any_of(input.begin(), input.end(), IsLineBreak)) input = OneLine(input, &pos);
        std::string bytes;
        if (!FromShownExact(input, &bytes)) {
            refused = input;
            refusedPos = pos;
            return Invalid;
        }
        const Window* w = Find(hwnd_);
        const auto info = w ? InfoOf(*w) : nullptr;
        if (info && info->cchLimit >= 0 && bytes.size() > static_cast<size_t>(info->cchLimit))
            return Invalid;
        return Acceptable;
    }
    mutable QString refused; // the last text refused for a character the page lacks
    mutable int refusedPos = 0;

  private:
    HWND hwnd_;
    static QString OneLine(const QString& input, int* pPos) {
        QString out;
        out.reserve(input.size());
        int pos = *pPos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (input[i] == u'\r' && i + 1 < input.size() && input[i + 1] == u'\n') {
                if (i < *pPos) --pos; // two characters become one
                continue;
            }
            out += IsLineBreak(input[i]) ? QChar(u' ') : input[i];
        }
        *pPos = pos;
        return out;
    }
};

// Keeps the margin of a field around it, beneath it, shown and hidden with it.
class MarginFollower : public QObject {
  public:
    MarginFollower(QLineEdit* edit, QFrame* margin) : QObject(edit), margin_(margin) {
        edit->installEventFilter(this);
        QObject::connect(edit, &QObject::destroyed, margin, &QObject::deleteLater);
        Follow(edit);
    }

  protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            Follow(static_cast<QLineEdit*>(obj));
            break;
        default:
            break;
        }
        return false;
    }

  private:
    void Follow(QLineEdit* edit) {
        if (!margin_) return;
        QWidget* parent = edit->parentWidget();
        if (!parent || parent != margin_->parentWidget()) {
            margin_->hide();
            return;
        }
        margin_->setGeometry(edit->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin));
        margin_->stackUnder(edit);
        margin_->setVisible(edit->isVisibleTo(parent));
    }
    QPointer<QFrame> margin_;
};

void AddMargin(QLineEdit* edit, QWidget* parent) {
    if (!parent) return;
    auto* margin = new QFrame(parent);
    margin->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    margin->setBackgroundRole(QPalette::Base);
    margin->setAutoFillBackground(true);
    margin->setFocusPolicy(Qt::NoFocus);
    new MarginFollower(edit, margin);
}

// The program set the text: cut to the limit, shown, and selected.
void ShowText(Window& w) {
    auto info = InfoOf(w);
    if (info && info->cchLimit >= 0 && w.text.size() > static_cast<size_t>(info->cchLimit))
        w.text.resize(PmWholeCharsLength(w.text.data(), static_cast<size_t>(info->cchLimit)));
    auto* edit = qobject_cast<QLineEdit*>(w.peer.data());
    if (!edit) return;
    edit->setText(ToShown(w.text.data(), w.text.size()));
    edit->selectAll();
}

QWidget* MakeEntryFieldPeer(Window& w, QWidget* parent) {
    w.instance = std::make_shared<EntryFieldInfo>();
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setMaxLength(InfoOf(w)->cchLimit);
    auto* validator = new CodePageValidator(w.hwnd, edit);
    edit->setValidator(validator);
    edit->setFocusPolicy((w.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    if (w.style & ES_MARGIN) AddMargin(edit, parent);
    const HWND hwnd = w.hwnd;
    QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd, validator](const QString& text) {
        validator->refused.clear(); // a text was taken: an older refusal is no question now
        Window* self = Find(hwnd);
        if (!self) return;
        if (!FromShownExact(text, &self->text)) self->text = FromShown(text);
        if (self->created) NotifyOwner(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
    });
    // Refused input: the alarm; a character the code page lacks goes to the program's convert
    // question once the field is done with the key, and the text is taken if the page changed.
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, validator] {
        const QString text = std::exchange(validator->refused, QString());
        const int pos = validator->refusedPos;
        if (text.isEmpty() || !MissHandlerSet()) {
            WinAlarm(HWND_DESKTOP, WA_WARNING);
            return;
        }
        QPointer<QLineEdit> guard(edit);
        QMetaObject::invokeMethod(
            edit,
            [guard, text, pos] {
                if (!guard) return;
                if (!OfferMissing(text)) {
                    WinAlarm(HWND_DESKTOP, WA_WARNING);
                    return;
                }
                if (!guard) return;
                guard->setText(text);
                guard->setCursorPosition(pos);
            },
            Qt::QueuedConnection);
    });
    w.peer = edit;
    ShowText(w);
    return edit;
}

MRESULT EntryFieldWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_SETWINDOWPARAMS:
        if (Window* w = Find(hwnd)) ShowText(*w);
        return MRFROMLONG(TRUE);
    case WM_QUERYWINDOWPARAMS:
        return MRFROMLONG(TRUE); // the record holds the text the user typed
    case WM_PAINT:
        return 0; // the peer draws itself
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The window text is re-coded already: the view shows it anew where it would look otherwise
// (control bytes), keeping the cursor.
void RecodeEntryField(Window& w, ULONG, ULONG) {
    auto* edit = qobject_cast<QLineEdit*>(w.peer.data());
    if (!edit) return;
    const QString shown = ToShown(w.text.data(), w.text.size());
    if (shown == edit->text()) return;
    const int cursor = edit->cursorPosition();
    const QSignalBlocker quiet(edit);
    edit->setText(shown);
    edit->setCursorPosition(std::min(cursor, static_cast<int>(shown.size())));
}

} // namespace

void RegisterEntryFieldClass() {
    WindowClass cls;
    cls.name = WC_ENTRYFIELD;
    cls.proc = EntryFieldWndProc;
    cls.makePeer = MakeEntryFieldPeer;
    cls.recode = RecodeEntryField;
    RegisterSystemClass(cls);
}

} // namespace pmi
