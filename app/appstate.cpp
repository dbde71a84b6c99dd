/*
 * Holds the program's shared state object, gives its file and font dialog records their starting
 * values, and looks up clipboard formats; client.cpp later reuses the one file record for both
 * Open and Save as.
 */
#include "app/appstate.h"

#include <cstring>

AppState appState;

namespace {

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

// The record keeps the pointer pszFamily, so that buffer must outlive it; cbFamily must be at
// least 1, or cbFamily - 1 wraps.
void SetUpFontDlg(FONTDLG& dlg, CHAR* pszFamily, size_t cbFamily) {
    FONTMETRICS fm;
    std::memset(&fm, 0, sizeof fm);
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    GpiQueryFontMetrics(hps, sizeof fm, &fm);
    WinReleasePS(hps);

    std::memset(pszFamily, 0, cbFamily);
    // Stopping one byte short keeps a zero from the memset as terminator: a 32-byte buffer takes
    // at most 31 bytes of the name.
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

BOOL HasClipboardFormat(HWND hwnd, ULONG fmt) {
    HAB hab = WinQueryAnchorBlock(hwnd);
    WinOpenClipbrd(hab);
    BOOL fFound = FALSE;
    // Each format found is passed back to get the next; 0 starts and ends the walk, so asking for
    // fmt 0 yields FALSE.
    for (ULONG f = WinEnumClipbrdFmts(hab, 0); f != 0; f = WinEnumClipbrdFmts(hab, f))
        if (f == fmt) fFound = TRUE;
    WinCloseClipbrd(hab);
    return fFound;
}
