// The About dialog: the program's name, icon and version; OK ends it.
#include "app/dialogs.h"
#include "resources/ids.h"

MRESULT AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        WinSetDlgItemText(hwnd, IDC_ABOUT_VERSION, "Version 1.0");
        return 0;
    case WM_COMMAND: // only OK ends it; Esc's DID_CANCEL is ignored
        if (SHORT1FROMMP(mp1) == IDC_ABOUT_OK) WinDismissDlg(hwnd, TRUE);
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
