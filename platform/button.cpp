// Push buttons (WC_BUTTON, BS_PUSHBUTTON): pressed by a click, by BM_CLICK or, for the
// focused or default button of a dialog, by Enter; each press posts WM_COMMAND (the button's
// id, CMDSRC_PUSHBUTTON) to the owner. BS_DEFAULT draws the button as the default one.
//
// Not done here: check boxes, radio buttons, user buttons, BM_SETCHECK and friends.
#include "platform/dlgctl.h"

#include <QPushButton>

namespace pmi {
namespace {

void Press(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_DISABLED)) return;
    WinPostMsg(w->owner, WM_COMMAND, MPFROMSHORT(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
}

QWidget* MakeButtonPeer(Window& w, QWidget* parent) {
    if (IsCheckBox(w)) return MakeCheckBoxPeer(w, parent);
    auto* button = new QPushButton(MnemonicText(w.text), parent);
    button->setAutoDefault(false);
    button->setDefault((w.style & BS_DEFAULT) != 0);
    button->setFocusPolicy((w.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    const HWND hwnd = w.hwnd;
    QObject::connect(button, &QPushButton::clicked, button, [hwnd] { Press(hwnd); });
    return button;
}

MRESULT ButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (Window* w = Find(hwnd); w && IsCheckBox(*w)) return CheckBoxWndProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case BM_CLICK:
        Press(hwnd);
        return 0;
    case WM_SETWINDOWPARAMS:
        if (Window* w = Find(hwnd))
            if (auto* b = qobject_cast<QPushButton*>(w->peer.data()))
                b->setText(MnemonicText(w->text));
        return MRFROMLONG(TRUE);
    case WM_PAINT:
        return 0; // the peer draws itself
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

void RegisterButtonClass() {
    WindowClass cls;
    cls.name = WC_BUTTON;
    cls.proc = ButtonWndProc;
    cls.makePeer = MakeButtonPeer;
    RegisterSystemClass(cls);
}

} // namespace pmi
