/*
 * Holds the program's shared state and prepares and runs its common dialogs. SetUpDialogRecords
 * has to run before RunFontDialog, which refreshes only a few fields and relies on the rest. The
 * font record points into appState and at titles kept here, so both must outlive it.
 */
#include "state/appstate.h"

#include <algorithm>
#include <cstring>

AppState appState;

namespace {

// These are writable arrays because the records take non-const string pointers.
CHAR szOpenTitle[] = "Open";
CHAR szOKButton[] = "OK";
CHAR szFontTitle[] = "Select Font";

void SetUpFileDlg(FILEDLG& dlg) {
    dlg = FILEDLG{};
    dlg.cbSize = 328;
    dlg.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    dlg.pszTitle = szOpenTitle;
    dlg.pszOKButton = szOKButton;
    dlg.usDlgId = 9000;
}

void SetUpFontDlg(FONTDLG& dlg, CHAR* pszFamily, size_t cbFamily) {
    FONTMETRICS fm;
    std::memset(&fm, 0, sizeof fm);
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    GpiQueryFontMetrics(hps, sizeof fm, &fm);
    WinReleasePS(hps);

    std::memset(pszFamily, 0, cbFamily);
    // Copying at most cbFamily - 1 bytes into the zeroed buffer keeps a terminating zero even for
    // a name that is too long.
    std::memcpy(pszFamily, fm.szFamilyname, strnlen(fm.szFamilyname, cbFamily - 1));

    dlg = FONTDLG{};
    dlg.cbSize = 168;
    dlg.hpsScreen = hps; // released above; every Font command takes a fresh one
    dlg.pszTitle = szFontTitle;
    dlg.pszFamilyname = pszFamily;
    dlg.fl = FNTS_CENTER | FNTS_INITFROMFATTRS | FNTS_BITMAPONLY;
    dlg.flType = fm.fsType;
    dlg.clrFore = CLR_BLACK;
    dlg.clrBack = CLR_WHITE;
    dlg.sNominalPointSize = fm.sNominalPointSize;
    dlg.usWeight = fm.usWeightClass;
    dlg.usWidth = fm.usWidthClass;
    dlg.usDlgId = 9000;
    dlg.usFamilyBufLen = static_cast<USHORT>(cbFamily);
}

} // namespace

void SetUpDialogRecords() {
    SetUpFileDlg(appState.fileDlg);
    SetUpFontDlg(appState.fontDlg, appState.szFontFamily, sizeof appState.szFontFamily);
}

// Sizes are whole points outside and tenths in the record: 12 becomes 120. The cap of 3276 gives
// 32760, which still fits a SHORT. Unless OK is chosen, the caller's values stay untouched.
BOOL RunFontDialog(HWND hwndOwner, FATTRS* pfattrs, SHORT* psPointSize) {
    FONTDLG& dlg = appState.fontDlg;
    dlg.hpsScreen = WinGetScreenPS(HWND_DESKTOP);
    dlg.fAttrs = *pfattrs;
    // The record keeps the size of its last use, another window's or the start-up size.
    if (*psPointSize > 0)
        dlg.sNominalPointSize = static_cast<SHORT>(std::min<int>(*psPointSize, 3276) * 10);
    WinFontDlg(HWND_DESKTOP, hwndOwner, &dlg);
    WinReleasePS(dlg.hpsScreen);
    if (dlg.lReturn != DID_OK) return FALSE;
    *pfattrs = dlg.fAttrs;
    *psPointSize = static_cast<SHORT>(dlg.sNominalPointSize / 10);
    return TRUE;
}

BOOL HasClipboardFormat(HWND hwnd, ULONG fmt) {
    HAB hab = WinQueryAnchorBlock(hwnd);
    WinOpenClipbrd(hab);
    BOOL fFound = FALSE;
    // Each call returns the format after f, and 0 ends the list.
    for (ULONG f = WinEnumClipbrdFmts(hab, 0); f != 0; f = WinEnumClipbrdFmts(hab, f))
        if (f == fmt) fFound = TRUE;
    WinCloseClipbrd(hab);
    return fFound;
}
