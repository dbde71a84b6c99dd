// Numeric spin buttons (WC_SPINBUTTON): a whole number between two limits, in a field with a
// pair of arrows. The limits and the value live in a plain record (SpinState); the Qt peer,
// a QSpinBox, shows them and hands back what the user does: each change of the value the
// user makes reaches the owner as SPBN_CHANGE, and a number still being typed is taken when
// the field loses the focus or the program asks for the value (SPBM_QUERYVALUE).
//
// Not done here: spin buttons over an array of texts (SPBM_SETARRAY), servant spin buttons
// sharing a master's arrows, read-only fields, padding with zeros, SPBM_SPINUP/SPINDOWN and
// the other notifications (arrows pressed, focus, end of spinning).
#include "platform/dlgctl.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QValidator>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace pmi {
namespace {

// ---- The plain state ------------------------------------------------------------------------

struct SpinState {
    LONG lower = 0;
    LONG upper = 0;
    LONG value = 0;

    LONG Clamp(int64_t v) const { return static_cast<LONG>(std::clamp<int64_t>(v, lower, upper)); }
    // False, and nothing changed, when upper lies below lower.
    bool SetLimits(LONG lUpper, LONG lLower) {
        if (lUpper < lLower) return false;
        upper = lUpper;
        lower = lLower;
        value = Clamp(value);
        return true;
    }
    // False when v lay outside the limits (the value is then the nearer limit).
    bool SetValue(LONG v) {
        value = Clamp(v);
        return value == v;
    }
};

// What a text in the field amounts to.
enum class Fit {
    Number,  // a number within the limits
    Partial, // not yet: empty, a lone "-", or a number outside the limits, kept as typed
             // until the typing ends (then it is the nearest limit)
    Refused, // never: not a number
};
struct Typed {
    Fit fit = Fit::Partial;
    bool fNumber = false; // the text is a number (number holds it)
    int64_t number = 0;
};

Typed Interpret(const SpinState& s, std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    Typed t;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        if (s.lower >= 0) return {Fit::Refused};
        text.remove_prefix(1);
    }
    if (text.empty()) return t;
    if (text.size() > 10) return {Fit::Refused}; // more digits than any LONG has
    for (char c : text) {
        if (c < '0' || c > '9') return {Fit::Refused};
        t.number = t.number * 10 + (c - '0');
    }
    if (negative) t.number = -t.number;
    t.fNumber = true;
    if (t.number >= s.lower && t.number <= s.upper) t.fit = Fit::Number;
    return t;
}

// ---- The peer ------------------------------------------------------------------------------

class SpinPeer : public QSpinBox {
  public:
    SpinPeer(std::shared_ptr<SpinState> state, QWidget* parent)
        : QSpinBox(parent), state_(std::move(state)) {}
    QLineEdit* Edit() const { return lineEdit(); }

  protected:
    QValidator::State validate(QString& input, int&) const override {
        switch (Interpret(*state_, input.toStdString()).fit) {
        case Fit::Number:
            return QValidator::Acceptable;
        case Fit::Partial:
            return QValidator::Intermediate;
        case Fit::Refused:
            break;
        }
        return QValidator::Invalid;
    }
    int valueFromText(const QString& text) const override {
        const Typed t = Interpret(*state_, text.toStdString());
        return t.fNumber ? state_->Clamp(t.number) : state_->value;
    }
    QString textFromValue(int value) const override { return QString::number(value); }
    // A number typed past the limits ends at the nearer one (never wrapped round to the
    // other end, as the arrows wrap).
    void fixup(QString& input) const override {
        const Typed t = Interpret(*state_, input.toStdString());
        if (t.fNumber) input = QString::number(state_->Clamp(t.number));
    }
    // Coming to the field by any way but a click selects its number, so typing replaces it.
    void focusInEvent(QFocusEvent* e) override {
        QSpinBox::focusInEvent(e);
        if (e->reason() != Qt::MouseFocusReason) selectAll();
    }

  private:
    std::shared_ptr<SpinState> state_;
};

struct SpinInfo {
    HWND hwnd = 0;
    std::shared_ptr<SpinState> state = std::make_shared<SpinState>();
    QPointer<SpinPeer> peer;
};

MRESULT SpinWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

std::shared_ptr<SpinInfo> InfoOf(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || !w->cls || w->cls->proc != SpinWndProc || !w->instance) return nullptr;
    return std::static_pointer_cast<SpinInfo>(w->instance);
}

// The peer shows the state as it is now (no signal goes back).
void Show(const SpinInfo& info) {
    if (!info.peer) return;
    const QSignalBlocker block(info.peer);
    info.peer->setRange(info.state->lower, info.state->upper);
    info.peer->setValue(info.state->value);
}

void TellOwner(const SpinInfo& info) {
    NotifyOwner(info.hwnd, SPBN_CHANGE, MPFROMHWND(info.hwnd));
}

// The user changed the value (arrows, keys, wheel, a number typed within the limits).
void OnUserValue(HWND hwnd, int value) {
    std::shared_ptr<SpinInfo> info = InfoOf(hwnd);
    if (!info) return;
    const LONG v = info->state->Clamp(value);
    if (v == info->state->value) return;
    info->state->value = v;
    TellOwner(*info);
}

// Takes what the user typed as SPBQ_* says; false when the text was dropped or corrected.
bool TakeTyped(const std::shared_ptr<SpinInfo>& info, USHORT fsQuery) {
    if (!info->peer || fsQuery == SPBQ_DONOTUPDATE) return true;
    SpinState& s = *info->state;
    const Typed t = Interpret(s, info->peer->Edit()->text().toStdString());
    const bool exact = t.fit == Fit::Number;
    const bool take = exact || (t.fNumber && fsQuery == SPBQ_ALWAYSUPDATE);
    const LONG old = s.value;
    if (take) s.value = s.Clamp(t.number);
    Show(*info);
    if (s.value != old) TellOwner(*info);
    return exact;
}

// ---- Messages ------------------------------------------------------------------------------

MRESULT Spin_SetLimits(HWND hwnd, LONG lUpper, LONG lLower) {
    std::shared_ptr<SpinInfo> info = InfoOf(hwnd);
    if (!info || !info->state->SetLimits(lUpper, lLower)) return MRFROMLONG(FALSE);
    Show(*info);
    return MRFROMLONG(TRUE);
}

MRESULT Spin_SetCurrentValue(HWND hwnd, LONG lValue) {
    std::shared_ptr<SpinInfo> info = InfoOf(hwnd);
    if (!info) return MRFROMLONG(FALSE);
    const bool inside = info->state->SetValue(lValue);
    Show(*info);
    return MRFROMLONG(inside ? TRUE : FALSE);
}

MRESULT Spin_QueryValue(HWND hwnd, LONG* plValue, USHORT fsQuery) {
    std::shared_ptr<SpinInfo> info = InfoOf(hwnd);
    if (!info || !plValue) return MRFROMLONG(FALSE);
    const bool exact = TakeTyped(info, fsQuery);
    *plValue = info->state->value;
    return MRFROMLONG(exact ? TRUE : FALSE);
}

MRESULT SpinWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case SPBM_SETLIMITS:
        return Spin_SetLimits(hwnd, static_cast<LONG>(LONGFROMMP(mp1)),
                              static_cast<LONG>(LONGFROMMP(mp2)));
    case SPBM_SETCURRENTVALUE:
        return Spin_SetCurrentValue(hwnd, static_cast<LONG>(LONGFROMMP(mp1)));
    case SPBM_QUERYVALUE:
        return Spin_QueryValue(hwnd, static_cast<LONG*>(PVOIDFROMMP(mp1)), SHORT2FROMMP(mp2));
    case WM_PAINT:
        return 0; // the peer draws itself
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

Qt::Alignment AlignmentOf(ULONG style) {
    switch (style & SPBS_JUSTCENTER) {
    case SPBS_JUSTCENTER:
        return Qt::AlignCenter;
    case 0x0004u: // right
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QWidget* MakeSpinPeer(Window& w, QWidget* parent) {
    auto info = std::make_shared<SpinInfo>();
    info->hwnd = w.hwnd;
    w.instance = info;
    auto* peer = new SpinPeer(info->state, parent);
    info->peer = peer;
    peer->setAlignment(AlignmentOf(w.style));
    peer->setWrapping(true);
    peer->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    peer->setFocusPolicy((w.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    Show(*info);
    const HWND hwnd = w.hwnd;
    QObject::connect(peer, &QSpinBox::valueChanged, peer, [hwnd](int v) { OnUserValue(hwnd, v); });
    QObject::connect(peer, &QAbstractSpinBox::editingFinished, peer, [hwnd] {
        if (std::shared_ptr<SpinInfo> info = InfoOf(hwnd)) TakeTyped(info, SPBQ_ALWAYSUPDATE);
    });
    return peer;
}

} // namespace

void RegisterSpinButtonClass() {
    WindowClass cls;
    cls.name = WC_SPINBUTTON;
    cls.proc = SpinWndProc;
    cls.makePeer = MakeSpinPeer;
    RegisterSystemClass(cls);
}

} // namespace pmi
