// Group boxes (WC_STATIC, SS_GROUPBOX): a frame with its text as the title, around controls
// that are created after it and so lie above it. It takes neither the mouse nor the focus.
#include "platform/dlgctl.h"

#include <QGroupBox>

namespace pmi {

bool IsGroupBox(const Window& w) {
    return (w.style & 0x000F) == SS_GROUPBOX;
}

QWidget* MakeGroupBoxPeer(Window& w, QWidget* parent) {
    auto* box = new QGroupBox(MnemonicText(w.text), parent);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

void ShowGroupBoxText(Window& w) {
    if (auto* box = qobject_cast<QGroupBox*>(w.peer.data())) box->setTitle(MnemonicText(w.text));
}

} // namespace pmi
