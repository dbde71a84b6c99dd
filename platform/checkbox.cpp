// Check boxes (WC_BUTTON, BS_AUTOCHECKBOX): a box with a text beside it, checked or not. The
// state is the control's own; a click or Space in the view, or BM_CLICK, toggles it, and
// BM_SETCHECK and BM_QUERYCHECK set and read it.
//
// Not done here: check boxes the program toggles itself (BS_CHECKBOX), three states, radio
// buttons.
#include "platform/dlgctl.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace pmi {
namespace {

struct CheckBoxInfo {
    bool checked = false;
};

std::shared_ptr<CheckBoxInfo> InfoOf(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? std::static_pointer_cast<CheckBoxInfo>(w->instance) : nullptr;
}

QCheckBox* PeerOf(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? qobject_cast<QCheckBox*>(w->peer.data()) : nullptr;
}

void SetChecked(HWND hwnd, bool checked) {
    auto info = InfoOf(hwnd);
    if (!info) return;
    info->checked = checked;
    if (QCheckBox* box = PeerOf(hwnd)) {
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
}

} // namespace

bool IsCheckBox(const Window& w) {
    return (w.style & 0x000F) == BS_AUTOCHECKBOX;
}

QWidget* MakeCheckBoxPeer(Window& w, QWidget* parent) {
    auto info = std::make_shared<CheckBoxInfo>();
    w.instance = info;
    auto* box = new QCheckBox(MnemonicText(w.text), parent);
    box->setFocusPolicy((w.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    // The user's click or Space: the view has toggled itself already.
    std::weak_ptr<CheckBoxInfo> weak = info;
    const HWND hwnd = w.hwnd;
    QObject::connect(box, &QCheckBox::toggled, box, [weak, hwnd](bool on) {
        auto i = weak.lock();
        if (!i) return;
        i->checked = on;
        NotifyOwner(hwnd, BN_CLICKED, MPFROMHWND(hwnd));
    });
    return box;
}

MRESULT CheckBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case BM_QUERYCHECK: {
        auto info = InfoOf(hwnd);
        return MRFROMSHORT(info && info->checked ? 1 : 0);
    }
    case BM_SETCHECK: {
        auto info = InfoOf(hwnd);
        if (!info) return 0;
        const bool was = info->checked;
        SetChecked(hwnd, SHORT1FROMMP(mp1) != 0);
        return MRFROMSHORT(was ? 1 : 0);
    }
    case BM_CLICK:
        if (auto info = InfoOf(hwnd); info && WinIsWindowEnabled(hwnd)) {
            SetChecked(hwnd, !info->checked);
            NotifyOwner(hwnd, BN_CLICKED, MPFROMHWND(hwnd));
        }
        return 0;
    case WM_SETWINDOWPARAMS:
        if (Window* w = Find(hwnd); w && PeerOf(hwnd)) PeerOf(hwnd)->setText(MnemonicText(w->text));
        return MRFROMLONG(TRUE);
    case WM_PAINT:
        return 0; // the peer draws itself
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace pmi
