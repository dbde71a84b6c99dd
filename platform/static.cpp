// Static controls (WC_STATIC): a line of text aligned left, centred or right (DT_*), or an
// icon from the program's resources ("#id" as the text, SS_ICON), centred in its rectangle;
// group boxes (SS_GROUPBOX) are groupbox.cpp's.
//
// Not done here: frames, bitmaps, rectangles, mnemonics, owner drawing.
#include "platform/dlgctl.h"

#include <QLabel>

namespace pmi {
namespace {

bool IsIcon(const Window& w) {
    return (w.style & 0x000F) == SS_ICON;
}

Qt::Alignment AlignmentOf(ULONG style) {
    Qt::Alignment a = Qt::AlignLeft;
    if (style & DT_CENTER) a = Qt::AlignHCenter;
    if (style & DT_RIGHT) a = Qt::AlignRight;
    if (style & DT_VCENTER)
        a |= Qt::AlignVCenter;
    else if (style & DT_BOTTOM)
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignTop;
    return a;
}

// "#256" names icon resource 256.
ULONG IconIdOf(const std::string& text) {
    if (text.size() < 2 || text[0] != '#') return 0;
    ULONG id = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        id = id * 10 + static_cast<ULONG>(text[i] - '0');
        if (id > 0xFFFF) return 0;
    }
    return id;
}

void ShowContent(Window& w) {
    if (IsGroupBox(w)) return ShowGroupBoxText(w);
    auto* label = qobject_cast<QLabel*>(w.peer.data());
    if (!label) return;
    if (IsIcon(w)) {
        const HPOINTER hptr = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, IconIdOf(w.text));
        label->setPixmap(PixmapFromPointer(hptr));
        label->setAlignment(Qt::AlignCenter);
        return;
    }
    label->setText(ToUnicode(w.text));
    label->setAlignment(AlignmentOf(w.style));
}

QWidget* MakeStaticPeer(Window& w, QWidget* parent) {
    if (IsGroupBox(w)) return MakeGroupBoxPeer(w, parent);
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap((w.style & DT_WORDBREAK) != 0);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    w.peer = label;
    ShowContent(w);
    return label;
}

MRESULT StaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_SETWINDOWPARAMS:
        if (Window* w = Find(hwnd)) ShowContent(*w);
        return MRFROMLONG(TRUE);
    case WM_PAINT:
        return 0; // the peer draws itself
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

void RegisterStaticClass() {
    WindowClass cls;
    cls.name = WC_STATIC;
    cls.proc = StaticWndProc;
    cls.makePeer = MakeStaticPeer;
    RegisterSystemClass(cls);
}

} // namespace pmi
