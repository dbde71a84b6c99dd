// Inside the layer: the dialog manager and the controls of dialog templates.
#pragma once

#include "platform/pmi.h"

namespace pmi {

// The dialog a window belongs to (itself for a dialog), or NULLHANDLE.
HWND DialogOf(HWND hwnd);
// Pixels of one dialog unit in the font the dialog's controls are measured in.
struct DialogUnits {
    int charWidth = 8;   // four dialog units across
    int charHeight = 16; // eight dialog units up
    LONG X(LONG units) const { return (units * charWidth + 2) / 4; }
    LONG Y(LONG units) const { return (units * charHeight + 4) / 8; }
};
DialogUnits DialogUnitsOf(const QFont& font);

void RegisterStaticClass();
void RegisterButtonClass();
void RegisterEntryFieldClass();
// Kinds of the static and button classes that have a file of their own.
bool IsGroupBox(const Window& w);
QWidget* MakeGroupBoxPeer(Window& w, QWidget* parent);
void ShowGroupBoxText(Window& w);
bool IsCheckBox(const Window& w);
QWidget* MakeCheckBoxPeer(Window& w, QWidget* parent);
MRESULT CheckBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void RegisterSpinButtonClass();
void RegisterStandardDialogClass(); // the window of a running file or font dialog
HWND CreateStandardDialogWindow(HWND hwndOwner);
// Runs a file or font dialog: answered by the script in tests, not shown on the headless
// desktop (the answer is DID_CANCEL), else the real dialog (runReal). Returns the dialog's
// window handle, which is gone by then.
HWND RunStandardDialog(HWND hwndOwner, PmModalKind kind, PCSZ pszTitle, const std::string& text,
                       ULONG fl, LONG* plReturn, void* pRecord,
                       const std::function<void()>& runReal);
// The answer of the font dialog: fAttrs, the point sizes and the family name of a font.
void StoreFont(FONTDLG* pfntd, const QFont& font);

} // namespace pmi
