// The main window's client.
#include "app/client.h"

#include "app/appstate.h"
#include "app/dialogs.h"
#include "document/docfile.h"
#include "document/node.h"
#include "document/placement.h"
#include "resources/ids.h"
#include "tree/treewnd.h"

#include <cstring>
#include <string>

namespace {

char szOpenTitle[] = "Open";
char szSaveAsTitle[] = "Save as";
const char kPattern[] = "*.TVL";

constexpr ULONG FCF_TREEWINDOW = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER |
                                 FCF_MINBUTTON | FCF_MAXBUTTON | FCF_NOBYTEALIGN |
                                 FCF_ICON; // 0x503F

HWND TreeFrame() {
    return WinQueryWindow(appState.hwndTree, QW_PARENT);
}

void TellHelpActive(HWND hwnd, BOOL fActive) {
    HWND frame = fActive ? WinQueryWindow(hwnd, QW_PARENT) : NULLHANDLE;
    WinSendMsg(WinQueryHelpInstance(hwnd), HM_SET_ACTIVE_WINDOW, MPFROMHWND(frame),
               MPFROMHWND(frame));
}

// Runs the shared file dialog for Open or Save as; TRUE when the user chose a file.
bool ChooseFile(HWND hwnd, PSZ pszTitle) {
    FILEDLG& dlg = appState.fileDlg;
    dlg.pszTitle = pszTitle;
    dlg.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    std::memcpy(dlg.szFullFile, kPattern, sizeof kPattern);
    HWND hwndDlg = WinFileDlg(HWND_DESKTOP, hwnd, &dlg);
    return hwndDlg && dlg.lReturn == DID_OK;
}

// The Statistics dialog keeps its place when the main window is resized; a place that no
// longer lies inside the client (the window was made smaller) would hide its figures, so
// showing it brings it back into the client's lower right corner.
void KeepStatisticsInside() {
    if (!WinIsWindowVisible(appState.hwndStats)) return;
    SWP client = {};
    SWP stats = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    WinQueryWindowPos(appState.hwndStats, &stats);
    bool inside = stats.x >= 0 && stats.y >= 0 && stats.x + stats.cx <= client.cx &&
                  stats.y + stats.cy <= client.cy;
    if (inside) return;
    WinSetWindowPos(appState.hwndStats, NULLHANDLE, client.cx - stats.cx, 0, 0, 0, SWP_MOVE);
}

// A new document's root is current: the dialog shows it rather than a node that is gone.
void ShowCurrentInStatistics() {
    if (docState.pCurrent)
        WinPostMsg(appState.hwndStats, WMU_LOADNODE, MPFROMP(docState.pCurrent), MPVOID);
}

// ---- Messages ----------------------------------------------------------------------------

MRESULT OnCreate(HWND hwnd) {
    appState.hwndClient = hwnd;
    WinRegisterClass(WinQueryAnchorBlock(hwnd), WC_TREEWND, TreeWndProc, 0, 4);
    ULONG flCreate = FCF_TREEWINDOW;
    HWND treeFrame = WinCreateStdWindow(hwnd, 0, &flCreate, WC_TREEWND, nullptr, 0, NULLHANDLE,
                                        ID_TREEWND, &appState.hwndTree);
    WinSendMsg(WinWindowFromID(treeFrame, FID_SYSMENU), MM_SETITEMATTR,
               MPFROM2SHORT(SC_CLOSE, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    appState.hwndStats = WinLoadDlg(hwnd, hwnd, StatsDlgProc, NULLHANDLE, IDD_STATS, nullptr);
    docState.fModified = FALSE;
    appState.fEditing = FALSE;
    docState.szFileName.clear();
    return 0;
}

MRESULT OnInitMenu(HWND hwnd, MPARAM mp1) {
    TellHelpActive(hwnd, TRUE);
    if (SHORT1FROMMP(mp1) != IDM_VIEW) return 0;
    bool fShown = docState.pRoot && (docState.pRoot->flNode & NF_STATISTICS);
    WinSendMsg(WinWindowFromID(MainFrame(), FID_MENU), MM_SETITEMTEXT, MPFROMSHORT(IDM_STATISTICS),
               MPFROMP(fShown ? "Hide ~Statistics " : "Show ~Statistics "));
    return 0;
}

void OnNew() {
    if (CloseDocument() == MBID_CANCEL) return;
    NodeRecord* pRoot = CreateNode(nullptr, NK_DOCUMENT, TRUE, TRUE);
    pRoot->pNodeData->cEntries = 1;
    docState.pRoot = pRoot;
    docState.pCurrent = pRoot;
    docState.fModified = FALSE;
    appState.fEditing = FALSE;
    pRoot->flNode = NF_ICONVIEW;
    docState.szFileName.clear();
    WinSetWindowText(MainFrame(), "PM Tavelin - ?");
    SetTreeFont(appState.hwndCnr, pRoot->pNodeData->fattrs, pRoot->pNodeData->sPointSize);
    SetTreeView(appState.hwndCnr, TRUE);
    WinShowWindow(appState.hwndStats, FALSE);
    ShowCurrentInStatistics();
}

// A load that left no document: go on with a new one, so that every command keeps working.
// The tree frame no longer names the file that could not be read.
void NewAfterFailedLoad(HWND hwnd) {
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_NEW), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    WinSetWindowText(TreeFrame(), "");
}

void OnOpen(HWND hwnd) {
    if (!ChooseFile(hwnd, szOpenTitle)) return;
    if (CloseDocument() == MBID_CANCEL) return;
    docState.fModified = FALSE;
    appState.fEditing = FALSE;
    std::string path = appState.fileDlg.szFullFile;
    if (ReadDocument(appState.hwndTree, path.c_str()))
        AfterDocumentRead();
    else
        NewAfterFailedLoad(hwnd);
}

void OnSave(HWND hwnd) {
    if (docState.szFileName.empty()) {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SAVEAS), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return;
    }
    std::string path = docState.szFileName;
    if (WriteDocument(hwnd, path.c_str())) docState.fModified = FALSE;
}

void OnSaveAs(HWND hwnd) {
    if (!ChooseFile(hwnd, szSaveAsTitle)) return;
    std::string path = appState.fileDlg.szFullFile;
    if (WriteDocument(hwnd, path.c_str())) docState.fModified = FALSE;
}

void OnStatistics() {
    NodeRecord* pRoot = docState.pRoot;
    if (!pRoot) return;
    if (pRoot->flNode & NF_STATISTICS) {
        WinShowWindow(appState.hwndStats, FALSE);
        pRoot->flNode &= ~NF_STATISTICS;
    } else {
        WinShowWindow(appState.hwndStats, TRUE);
        pRoot->flNode |= NF_STATISTICS;
        KeepStatisticsInside();
    }
}

void SendToHelp(ULONG msg) {
    if (appState.hwndHelp) WinSendMsg(appState.hwndHelp, msg, MPVOID, MPVOID);
}

MRESULT OnCommand(HWND hwnd, MPARAM mp1) {
    switch (SHORT1FROMMP(mp1)) {
    case IDM_NEW:
        OnNew();
        break;
    case IDM_OPEN:
        OnOpen(hwnd);
        break;
    case IDM_SAVE:
        OnSave(hwnd);
        break;
    case IDM_SAVEAS:
        OnSaveAs(hwnd);
        break;
    case IDM_STATISTICS:
        OnStatistics();
        break;
    case IDM_HELPINDEX:
        SendToHelp(HM_HELP_INDEX);
        break;
    case IDM_HELPGENERAL:
        SendToHelp(HM_EXT_HELP);
        break;
    case IDM_HELPUSING:
        SendToHelp(HM_DISPLAY_HELP);
        break;
    case IDM_HELPKEYS:
        SendToHelp(HM_KEYS_HELP);
        break;
    case IDM_ABOUT:
        WinDlgBox(HWND_DESKTOP, hwnd, AboutDlgProc, NULLHANDLE, IDD_ABOUT, nullptr);
        break;
    }
    return 0;
}

MRESULT OnPaint(HWND hwnd) {
    RECTL rcl = {};
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
    WinFillRect(hps, &rcl, SYSCLR_WINDOW);
    WinEndPaint(hps);
    return 0;
}

MRESULT OnClose(HWND hwnd) {
    if (CloseDocument() != MBID_CANCEL) WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
    return 0;
}

} // namespace

HWND MainFrame() {
    return WinQueryWindow(appState.hwndClient, QW_PARENT);
}

void AfterDocumentRead() {
    RestoreTreePlacement();
    KeepStatisticsInside();
    ShowCurrentInStatistics();
}

void RestoreTreePlacement() {
    NodeData place = LastDocReadReport().placeTree;
    if (!place.hwndFrame || !place.cbContent) return;
    // ApplyPlacement falls back to a default place when the stored one does not fit; the
    // tree window keeps its own place instead.
    SWP parent = {};
    WinQueryWindowPos(appState.hwndClient, &parent);
    if (PlacementFits(place.swpWindow, parent)) ApplyPlacement(&place);
}

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_ACTIVATE:
        TellHelpActive(hwnd, SHORT1FROMMP(mp1) != 0);
        return 0;
    case WM_SIZE:
        return 0; // the tree window and the Statistics dialog keep their places
    case WM_INITMENU:
        return OnInitMenu(hwnd, mp1);
    case WM_COMMAND:
        return OnCommand(hwnd, mp1);
    case HM_QUERY_KEYS_HELP:
        return MRFROMSHORT(IDH_KEYSHELP);
    case WM_PAINT:
        return OnPaint(hwnd);
    case WM_CLOSE:
        return OnClose(hwnd);
    case WM_ERASEBACKGROUND:
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
