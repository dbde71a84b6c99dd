// The main window's client.
#include "app/client.h"

#include "state/appstate.h"
#include "app/conflictmerge.h"
#include "app/dialogs.h"
#include "app/recent.h"
#include "document/codepage.h"
#include "document/docfile.h"
#include "document/doclock.h"
#include "document/node.h"
#include "document/ondisk.h"
#include "document/placement.h"
#include "document/recovery.h"
#include "resources/ids.h"
#include "tree/treewnd.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

char szOpenTitle[] = "Open";
char szSaveAsTitle[] = "Save as";
char szOKButton[] = "OK";
char szSaveButton[] = "~Save";
const char kPattern[] = "*.TVL";
const char kExtension[] = ".TVL";

constexpr ULONG FCF_TREEWINDOW = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER |
                                 FCF_MINBUTTON | FCF_MAXBUTTON | FCF_NOBYTEALIGN | FCF_ICON |
                                 FCF_ACCELTABLE; // 0xD03F: Ctrl+Z, Ctrl+Y and Ctrl+Shift+F

HWND TreeFrame() {
    return WinQueryWindow(appState.hwndTree, QW_PARENT);
}

void TellHelpActive(HWND hwnd, BOOL fActive) {
    HWND frame = fActive ? WinQueryWindow(hwnd, QW_PARENT) : NULLHANDLE;
    WinSendMsg(WinQueryHelpInstance(hwnd), HM_SET_ACTIVE_WINDOW, MPFROMHWND(frame),
               MPFROMHWND(frame));
}

// The documents the File menu lists, in the order of their items.
std::vector<std::string> shownRecent;

// The dialog starts in the document's folder; a document without a file starts in the folder
// of the document opened or saved last (in this run or an earlier one), else the dialog
// chooses (the home folder).
std::string StartPattern() {
    const std::string& file = docState.szFileName;
    if (file.empty()) {
        const std::string pattern = LastDocumentFolder() + kPattern;
        return pattern.size() < CCHMAXPATH ? pattern : std::string(kPattern);
    }
    const size_t slash = file.rfind('/');
    std::string pattern =
        slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
    pattern += kPattern;
    return pattern.size() < CCHMAXPATH ? pattern : std::string(kPattern);
}

// Runs the shared file dialog for Open or Save as, starting from start (a pattern, or the
// path chosen before); TRUE when the user chose a file.
bool ChooseFile(HWND hwnd, PSZ pszTitle, PSZ pszOKButton, const std::string& start) {
    FILEDLG& dlg = appState.fileDlg;
    dlg.pszTitle = pszTitle;
    dlg.pszOKButton = pszOKButton;
    dlg.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    const size_t cch = std::min(start.size(), sizeof dlg.szFullFile - 1);
    std::memcpy(dlg.szFullFile, start.data(), cch);
    dlg.szFullFile[cch] = '\0';
    HWND hwndDlg = WinFileDlg(HWND_DESKTOP, hwnd, &dlg);
    return hwndDlg && dlg.lReturn == DID_OK;
}

// A name typed without an extension gets the document's: "notes" is saved as "notes.TVL".
std::string WithDocumentExtension(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name.find('.', 1) != std::string::npos) return path;
    return path + kExtension;
}

// Would writing path replace a file other than the document's own?
bool ReplacesAnotherFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    struct stat own;
    if (!docState.szFileName.empty() && ::stat(docState.szFileName.c_str(), &own) == 0 &&
        ::stat(path.c_str(), &st) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino)
        return false;
    return true;
}

bool AskReplace(HWND hwnd, const std::string& path) {
    const std::string text =
        PmUtf8ToCodePage(path.substr(path.rfind('/') + 1)) + " already exists. Replace it?";
    return WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), "PM Tavelin", 0,
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == MBID_YES;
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
    WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, TID_RECOVERY, MS_RECOVERYTICK);
    WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, TID_UNSAVEDMARKS, MS_UNSAVEDMARKS);
    docState.fModified = FALSE;
    appState.fEditing = FALSE;
    docState.szFileName.clear();
    return 0;
}

void SetItemEnabled(USHORT id, bool fEnabled) {
    WinSendMsg(WinWindowFromID(MainFrame(), FID_MENU), MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, fEnabled ? 0 : MIA_DISABLED));
}

// A path as a menu text: in the code page, its tildes doubled (a single one marks a mnemonic).
std::string MenuTextOfPath(int i, const std::string& path) {
    std::string text = "~" + std::to_string(i + 1) + " ";
    for (char c : PmUtf8ToCodePage(path)) {
        text += c;
        if (c == '~') text += '~';
    }
    return text;
}

// The File menu ends with the documents used last, numbered 1 to 8.
void FillRecentDocuments(HWND hwndMenu) {
    for (size_t i = 0; i < shownRecent.size(); ++i)
        WinSendMsg(hwndMenu, MM_DELETEITEM, MPFROM2SHORT(IDM_RECENT1 + i, TRUE), MPVOID);
    WinSendMsg(hwndMenu, MM_DELETEITEM, MPFROM2SHORT(IDM_RECENTSEP, TRUE), MPVOID);
    shownRecent = RecentDocuments();
    if (shownRecent.empty()) return;
    MENUITEM item = {MIT_END, MIS_SEPARATOR, 0, IDM_RECENTSEP, IDM_FILE};
    WinSendMsg(hwndMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(""));
    for (size_t i = 0; i < shownRecent.size(); ++i) {
        item = {MIT_END, MIS_TEXT, 0, static_cast<USHORT>(IDM_RECENT1 + i), IDM_FILE};
        const std::string text = MenuTextOfPath(static_cast<int>(i), shownRecent[i]);
        WinSendMsg(hwndMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text.c_str()));
    }
}

// ---- The Window menu ------------------------------------------------------------------------

// The tree window and the node windows inside the client, in the order they were opened.
std::vector<HWND> ChildFrames() {
    std::vector<HWND> frames(PmQueryChildFrames(appState.hwndClient, nullptr, 0));
    if (!frames.empty())
        frames.resize(PmQueryChildFrames(appState.hwndClient, frames.data(),
                                         static_cast<ULONG>(frames.size())));
    return frames;
}

// The same from the back to the front.
std::vector<HWND> ChildFramesBackToFront() {
    const std::vector<HWND> frames = ChildFrames();
    std::vector<HWND> ordered;
    for (HWND h = WinQueryWindow(appState.hwndClient, QW_BOTTOM); h; h = WinQueryWindow(h, QW_PREV))
        if (std::find(frames.begin(), frames.end(), h) != frames.end()) ordered.push_back(h);
    return ordered;
}

// What the menu listed when it last opened (nine at most): its entries choose these.
constexpr USHORT CWINDOWSLISTED = 9;
std::vector<HWND> listedFrames;

// "~N TITLE", the title's tildes doubled.
std::string WindowMenuText(size_t i, HWND hwndFrame) {
    char title[256] = {};
    WinQueryWindowText(hwndFrame, sizeof title, title);
    std::string text = "~" + std::to_string(i + 1) + " ";
    for (const char* p = title; *p; ++p) {
        text += *p;
        if (*p == '~') text += '~';
    }
    return text;
}

// Below Cascade and Tile, the windows inside, numbered 1 to 9, the one in front checked.
void FillWindowList(HWND hwndMenu) {
    for (USHORT i = 0; i < CWINDOWSLISTED; ++i)
        WinSendMsg(hwndMenu, MM_DELETEITEM, MPFROM2SHORT(IDM_WINDOW1 + i, TRUE), MPVOID);
    WinSendMsg(hwndMenu, MM_DELETEITEM, MPFROM2SHORT(IDM_WINDOWSEP, TRUE), MPVOID);
    listedFrames = ChildFrames();
    if (listedFrames.size() > CWINDOWSLISTED) listedFrames.resize(CWINDOWSLISTED);
    if (listedFrames.empty()) return;
    const std::vector<HWND> ordered = ChildFramesBackToFront();
    const HWND front = ordered.empty() ? NULLHANDLE : ordered.back();
    MENUITEM item = {MIT_END, MIS_SEPARATOR, 0, IDM_WINDOWSEP, IDM_WINDOW};
    WinSendMsg(hwndMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(""));
    for (size_t i = 0; i < listedFrames.size(); ++i) {
        const USHORT id = static_cast<USHORT>(IDM_WINDOW1 + i);
        item = {MIT_END, MIS_TEXT, 0, id, IDM_WINDOW};
        const std::string text = WindowMenuText(i, listedFrames[i]);
        WinSendMsg(hwndMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text.c_str()));
        WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                   MPFROM2SHORT(MIA_CHECKED, listedFrames[i] == front ? MIA_CHECKED : 0));
    }
}

// A minimized or maximized frame is given its own size back first.
void RestoreFrame(HWND hwndFrame) {
    SWP swp = {};
    WinQueryWindowPos(hwndFrame, &swp);
    if (swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE))
        WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
}

void OnChooseWindow(size_t i) {
    if (i >= listedFrames.size() || !WinIsWindow(0, listedFrames[i])) return;
    const HWND hwndFrame = listedFrames[i];
    SWP swp = {};
    WinQueryWindowPos(hwndFrame, &swp);
    if (swp.fl & SWP_MINIMIZE) WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
}

// Cascade: from the top left corner, each window CASCADE_STEP right of and below the one
// behind it, as large as leaves room for the steps (at least three fifths of the client); the
// window in front stays in front. Too many to step start again at the corner.
void OnCascade() {
    const std::vector<HWND> frames = ChildFramesBackToFront();
    if (frames.empty()) return;
    SWP client = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    const LONG W = client.cx, H = client.cy, n = static_cast<LONG>(frames.size());
    const LONG cx = std::max(W * 3 / 5, W - (n - 1) * CASCADE_STEP);
    const LONG cy = std::max(H * 3 / 5, H - (n - 1) * CASCADE_STEP);
    const LONG steps =
        std::max<LONG>(1, std::min((W - cx) / CASCADE_STEP, (H - cy) / CASCADE_STEP) + 1);
    for (LONG i = 0; i < n; ++i) {
        const LONG k = i % steps;
        RestoreFrame(frames[static_cast<size_t>(i)]);
        WinSetWindowPos(frames[static_cast<size_t>(i)], HWND_TOP, k * CASCADE_STEP,
                        H - cy - k * CASCADE_STEP, cx, cy, SWP_MOVE | SWP_SIZE | SWP_ZORDER);
    }
    WinSetWindowPos(frames.back(), HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
}

// Tile: the windows side by side in rows that fill the client, in the order they were
// opened from the top left; the last row's windows share its width.
void OnTile() {
    const std::vector<HWND> frames = ChildFrames();
    if (frames.empty()) return;
    SWP client = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    const LONG W = client.cx, H = client.cy, n = static_cast<LONG>(frames.size());
    LONG cols = 1;
    while (cols * cols < n)
        ++cols;
    const LONG rows = (n + cols - 1) / cols;
    const LONG h = H / rows;
    for (LONG i = 0; i < n; ++i) {
        const LONG r = i / cols, c = i % cols;
        const LONG inRow = r == rows - 1 ? n - r * cols : cols;
        const LONG w = W / inRow;
        const bool fLastRow = r == rows - 1; // takes what the rows above leave
        RestoreFrame(frames[static_cast<size_t>(i)]);
        WinSetWindowPos(frames[static_cast<size_t>(i)], NULLHANDLE, c * w,
                        fLastRow ? 0 : H - (r + 1) * h, c == inRow - 1 ? W - c * w : w,
                        fLastRow ? H - r * h : h, SWP_MOVE | SWP_SIZE);
    }
}

MRESULT OnInitMenu(HWND hwnd, MPARAM mp1) {
    TellHelpActive(hwnd, TRUE);
    if (SHORT1FROMMP(mp1) == IDM_FILE) {
        SetItemEnabled(IDM_IMPORT, pfnImportDocument != nullptr);
        SetItemEnabled(IDM_EXPORT, pfnExportDocument != nullptr && docState.pRoot);
        FillRecentDocuments(WinWindowFromID(MainFrame(), FID_MENU));
        return 0;
    }
    if (SHORT1FROMMP(mp1) == IDM_WINDOW) {
        FillWindowList(WinWindowFromID(MainFrame(), FID_MENU));
        return 0;
    }
    if (SHORT1FROMMP(mp1) != IDM_VIEW) return 0;
    bool fShown = docState.pRoot && (docState.pRoot->flNode & NF_STATISTICS);
    WinSendMsg(WinWindowFromID(MainFrame(), FID_MENU), MM_SETITEMTEXT, MPFROMSHORT(IDM_STATISTICS),
               MPFROMP(fShown ? "Hide ~Statistics " : "Show ~Statistics "));
    return 0;
}

void OnNew() {
    if (CloseDocument() == MBID_CANCEL) return;
    // Every font of the new document carries the code page new documents get.
    UseCodePage(ulNewDocumentCodePage);
    NodeRecord* pRoot = CreateNode(nullptr, NK_DOCUMENT, TRUE, TRUE);
    // The document's node count: the root alone. The root's own entry count means what it
    // means for every text node (no text stored yet).
    docState.cNodes = 1;
    docState.pRoot = pRoot;
    docState.pCurrent = pRoot;
    docState.fModified = FALSE;
    appState.fEditing = FALSE;
    pRoot->flNode = NF_ICONVIEW;
    docState.szFileName.clear();
    WinSetWindowText(MainFrame(), "PM Tavelin - ?");
    WinSetWindowText(TreeFrame(), ""); // the tree window no longer names the old file
    SetTreeFont(appState.hwndCnr, pRoot->pNodeData->fattrs, pRoot->pNodeData->sPointSize);
    SetTreeView(appState.hwndCnr, TRUE);
    // The new root is the current node: the highlight shows it.
    WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(static_cast<PRECORDCORE>(pRoot)),
               MPFROM2SHORT(TRUE, CRA_SELECTED));
    WinShowWindow(appState.hwndStats, FALSE);
    ShowCurrentInStatistics();
}

// A load that left no document: go on with a new one, so that every command keeps working.
// The tree frame no longer names the file that could not be read.
void NewAfterFailedLoad(HWND hwnd) {
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_NEW), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    WinSetWindowText(TreeFrame(), "");
}

// The lock of the document about to be opened at path, before the save question: the one held
// already when it is that document's own (taken back should the question be cancelled).
bool LockForOpening(const std::string& path, DocLock* pLock) {
    if (docLock.IsFor(path)) {
        *pLock = std::move(docLock);
        return true;
    }
    return TakeDocumentLock(appState.hwndTree, path, pLock);
}

// Reads path as the new document, with its lock (kept only while the document is that file).
void ReadWithLock(HWND hwnd, const std::string& path, DocLock&& lock) {
    if (ReadDocumentOrCutCopy(appState.hwndTree, path.c_str())) {
        if (docState.szFileName == path) {
            docLock = std::move(lock);
            NoteRecentDocument(path);
        }
        AfterDocumentRead();
    } else {
        lock.Release();
        NewAfterFailedLoad(hwnd);
    }
}

void OpenPath(HWND hwnd, const std::string& path);

void OnOpen(HWND hwnd) {
    EndNameEdit();
    if (!ChooseFile(hwnd, szOpenTitle, szOKButton, StartPattern())) return;
    // Kept now: a Yes to the save question may run Save as, which reuses the dialog record.
    OpenPath(hwnd, appState.fileDlg.szFullFile);
}

// One of the File menu's recent documents, opened as Open does once the file is chosen.
void OnOpenRecent(HWND hwnd, size_t i) {
    EndNameEdit();
    if (i >= shownRecent.size()) return;
    const std::string path = shownRecent[i];
    OpenPath(hwnd, path);
}

void OpenPath(HWND hwnd, const std::string& path) {
    // A file that cannot be read, or that the user leaves to the copy that has it open, is
    // refused while the document in hand is still there.
    if (!CheckDocumentFile(appState.hwndTree, path.c_str())) return;
    DocLock lock;
    if (!LockForOpening(path, &lock)) return;
    const bool fOwn = lock.IsFor(docState.szFileName) && !docState.szFileName.empty();
    if (CloseDocument() == MBID_CANCEL) {
        if (fOwn) docLock = std::move(lock);
        return;
    }
    docState.fModified = FALSE;
    appState.fEditing = FALSE;
    ReadWithLock(hwnd, path, std::move(lock));
}

// After Save as wrote path: the lock follows the document to its new file, where no other
// copy holds that one.
void MoveLockTo(const std::string& path) {
    if (docLock.IsFor(path)) return;
    DocLock lock;
    TakeDocumentLockQuietly(path, &lock);
    docLock = std::move(lock);
}

// The document is in its file: everything the windows showed too (the write stored them), so
// nothing of it is left to recover.
void Saved() {
    docState.fModified = FALSE;
    DiscardRecoveryCopy();
    TrashMergedConflictCopies(appState.hwndClient);
}

void OnSave(HWND hwnd) {
    if (docState.szFileName.empty()) {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SAVEAS), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return;
    }
    std::string path = docState.szFileName;
    switch (ConfirmReplacingChangedFile(hwnd, path)) {
    case MBID_NO:
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_SAVEAS), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return;
    case MBID_CANCEL:
        return;
    }
    if (!WriteDocument(hwnd, path.c_str())) return;
    Saved();
    NoteRecentDocument(path);
}

// Whether path names the document's own file.
bool IsOwnFile(const std::string& path) {
    struct stat st, own;
    return !docState.szFileName.empty() && ::stat(docState.szFileName.c_str(), &own) == 0 &&
           ::stat(path.c_str(), &st) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino;
}

void OnSaveAs(HWND hwnd) {
    std::string start = StartPattern();
    std::string path;
    for (;;) {
        if (!ChooseFile(hwnd, szSaveAsTitle, szSaveButton, start)) return;
        path = WithDocumentExtension(appState.fileDlg.szFullFile);
        start = path; // No: back to the dialog, at the name chosen
        if (IsOwnFile(path)) {
            // Saving over the document's own file is a Save, with its question.
            const ULONG ulAnswer = ConfirmReplacingChangedFile(hwnd, path);
            if (ulAnswer == MBID_CANCEL) return;
            if (ulAnswer == MBID_YES) break;
            continue;
        }
        if (!ReplacesAnotherFile(path) || AskReplace(hwnd, path)) break;
    }
    if (!WriteDocument(hwnd, path.c_str())) return;
    Saved();
    MoveLockTo(path);
    NoteRecentDocument(path);
}

// Before the document in hand goes for the file another program left at path: that file is
// read through to its end first. One that is no document, is damaged or is too big for memory
// leaves the document as it is, and the user is told why.
bool ChangedFileReadsWhole(HWND hwnd, const std::string& path) {
    const DocReadReport scan = ScanDocumentFile(path);
    if (scan.outcome == DocReadOutcome::Read) return true;
    std::string why = scan.reason;
    if (scan.outcome == DocReadOutcome::Damaged || scan.outcome == DocReadOutcome::NoMemory)
        why += " (byte " + std::to_string(scan.offDamage) + ")";
    const std::string name = PmUtf8ToCodePage(path.substr(path.rfind('/') + 1));
    const std::string text = name + " cannot be read again, so the document stays as it was." +
                             FailureText("", path, why);
    WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), "PM Tavelin ERROR", 0,
                  MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// The program became the active one: a file that another program changed is offered to be
// read again, when nothing unsaved would go with the document in hand.
void OnAppActivate(HWND hwnd) {
    const std::string path = docState.szFileName;
    if (path.empty() || !docState.pRoot || appState.fEditing || DocumentHasUnsavedChanges()) return;
    if (!AskReadingChangedFileAgain(hwnd, path)) return;
    if (!ChangedFileReadsWhole(hwnd, path)) return;
    DocLock lock = std::move(docLock); // the document stays this file: its lock stays too
    if (CloseDocument() == MBID_CANCEL) {
        docLock = std::move(lock);
        return;
    }
    docState.fModified = FALSE;
    appState.fEditing = FALSE;
    ReadWithLock(hwnd, path, std::move(lock));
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
    struct MarksAfter {
        ~MarksAfter() { ShowUnsavedMarks(); }
    } marksAfter;
    const USHORT id = SHORT1FROMMP(mp1);
    if (id >= IDM_WINDOW1 && id < IDM_WINDOW1 + CWINDOWSLISTED) {
        OnChooseWindow(id - IDM_WINDOW1);
        return 0;
    }
    if (id >= IDM_RECENT1 && id < IDM_RECENT1 + CRECENTDOCUMENTS) {
        OnOpenRecent(hwnd, id - IDM_RECENT1);
        return 0;
    }
    switch (id) {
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
    case IDM_IMPORT:
        if (pfnImportDocument) pfnImportDocument(hwnd);
        break;
    case IDM_EXPORT:
        if (pfnExportDocument && docState.pRoot) pfnExportDocument(hwnd);
        break;
    case IDM_CASCADE:
        OnCascade();
        break;
    case IDM_TILE:
        OnTile();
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

void (*pfnImportDocument)(HWND hwndClient) = nullptr;
void (*pfnExportDocument)(HWND hwndClient) = nullptr;

HWND MainFrame() {
    return WinQueryWindow(appState.hwndClient, QW_PARENT);
}

void ShowUnsavedMarks() {
    if (!appState.hwndClient) return;
    const HWND hwndTreeFrame = TreeFrame();
    for (HWND h = WinQueryWindow(appState.hwndClient, QW_TOP); h; h = WinQueryWindow(h, QW_NEXT)) {
        if (h == hwndTreeFrame || h == appState.hwndStats) continue;
        WinSetUnsavedMark(h, LONGFROMMR(WinSendMsg(h, WMU_QUERYCONTENT, MPVOID, MPVOID)) != 0);
    }
    WinSetUnsavedMark(MainFrame(), DocumentHasUnsavedChanges() ? TRUE : FALSE);
}

void AfterDocumentRead() {
    RestoreTreePlacement();
    KeepStatisticsInside();
    ShowCurrentInStatistics();
    OfferConflictMerges(appState.hwndClient);
}

void RestoreTreePlacement() {
    NodeData place = LastDocReadReport().placeTree;
    if (!place.hwndFrame || !place.cbContent) return;
    // ApplyPlacement falls back to a default place when the stored one does not fit; the
    // tree window keeps its own place instead.
    SWP parent = {};
    WinQueryWindowPos(appState.hwndClient, &parent);
    if (!PlacementFits(place.swpWindow, parent)) return;
    ApplyPlacement(&place);
    // Saved from a larger window, its title bar may lie below this one's edge.
    PmKeepTitleInReach(place.hwndFrame);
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
    case WM_TIMER:
        if (LONGFROMMP(mp1) == TID_RECOVERY) RecoveryTimerTick(hwnd);
        if (LONGFROMMP(mp1) == TID_UNSAVEDMARKS) ShowUnsavedMarks();
        return 0;
    case WMU_RECOVERYWRITTEN:
        RecoveryWriteDone(PVOIDFROMMP(mp1));
        return 0;
    case WM_APPACTIVATE:
        OfferConflictMerges(hwnd);
        OfferMergeOfChangedFile(hwnd);
        OnAppActivate(hwnd);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
