/*
 * Builds the program's windows, help, window classes and clipboard atoms, brings in the first
 * document, and takes things down again at the end. The steps share appState: CreateMainWindow
 * fills in the client's handle, and the placing steps read it together with the tree and
 * Statistics handles, so they must come later. The node window classes and the code page of new
 * documents are set before a document is read. The first document is a recovered one, else the one
 * named on the command line, else a New command that waits in the queue for the message loop.
 * ShutDown needs the message queue to exist still, as it destroys windows.
 */
#include "app/startup.h"

#include "state/appstate.h"
#include "app/client.h"
#include "app/recent.h"
#include "app/startopts.h"
#include "document/codepage.h"
#include "document/docfile.h"
#include "document/doclock.h"
#include "document/recovery.h"
#include "page/pagewnd.h"
#include "lists/addrwnd.h"
#include "lists/entrylist.h"
#include "lists/lst2wnd.h"
#include "lists/todownd.h"
#include "resources/ids.h"

#include <cstdio>

namespace {

constexpr ULONG FCF_MAINWINDOW = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER |
                                 FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST |
                                 FCF_NOBYTEALIGN | FCF_ICON; // 0x5C3F

// The order matters: AddFormatAtoms assigns the names by index to cfTree, cfAddr, cfToDo and
// cfLst2.
const char* const kFormatNames[4] = {"Wendrake ! Tree", "Wendrake ! Addr", "Wendrake ! ToDo",
                                     "Wendrake ! Lst2"};

} // namespace

HWND CreateMainWindow(HAB hab) {
    WinRegisterClass(hab, WC_MAINCLIENT, ClientWndProc, 0, 4);
    // The frame flags are passed by address, so the constant is copied into a variable first.
    ULONG flCreate = FCF_MAINWINDOW;
    return WinCreateStdWindow(HWND_DESKTOP, 0, &flCreate, WC_MAINCLIENT, "PM Tavelin", 0,
                              NULLHANDLE, ID_MAINWND, &appState.hwndClient);
}

void CreateHelp(HAB hab, HWND hwndFrame) {
    HELPINIT init = {};
    init.cb = 44;
    init.ulReturnCode = 0;
    init.pszTutorialName = nullptr;
    init.phtHelpTable = HELPTABLE_FROM_ID(ID_HELPTABLE);
    init.hmodHelpTableModule = NULLHANDLE;
    init.hmodAccelActionBarModule = NULLHANDLE;
    init.idAccelTable = 0;
    init.idActionBar = 0;
    init.pszHelpWindowTitle = "PM Tavelin Help";
    init.fShowPanelId = 0;
    init.pszHelpLibraryName = "qrv.hlp";
    HWND hwndHelp = WinCreateHelpInstance(hab, &init);
    if (!hwndHelp) {
        init.pszHelpLibraryName = "PMTavlin.hlp";
        hwndHelp = WinCreateHelpInstance(hab, &init);
    }
    // Stored even when both libraries failed; a null handle then means there is no help.
    appState.hwndHelp = hwndHelp;
    if (hwndHelp)
        WinAssociateHelpInstance(hwndHelp, hwndFrame);
    else
        WinAlarm(HWND_DESKTOP, WA_NOTE);
}

void PlaceMainWindow(HAB hab, HWND hwndFrame) {
    SWP swp = {};
    WinQueryTaskSizePos(hab, 0, &swp);
    WinSetWindowPos(hwndFrame, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW);
}

void PlaceTreeWindow() {
    SWP client = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    // PM counts y from the bottom, so y = q leaves the lowest quarter free. A client of 900 by 600
    // gives q = 150: the tree frame stands at 0, 150 and is 300 wide and 450 high.
    LONG q = client.cy / 4;
    WinSetWindowPos(WinQueryWindow(appState.hwndTree, QW_PARENT), HWND_TOP, 0, q, client.cx / 3,
                    q * 3, SWP_SIZE | SWP_MOVE | SWP_SHOW);
}

void PlaceStatistics() {
    SWP client = {};
    SWP stats = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    WinQueryWindowPos(appState.hwndStats, &stats);
    // SWP_MOVE alone leaves size and visibility as they are, and the zeros for the size are not
    // used. With a client 900 wide and a dialog 260 wide, x is 640; y = 0 is the bottom edge.
    WinSetWindowPos(appState.hwndStats, NULLHANDLE, client.cx - stats.cx, 0, 0, 0, SWP_MOVE);
}

void RegisterNodeWindowClasses(HAB hab) {
    WinRegisterClass(hab, WC_PAGEWND, PageWndProc, 0, 4);
    WinRegisterClass(hab, WC_ADDRWND, AddrWndProc, 0, CB_ENTRYLISTWORDS);
    WinRegisterClass(hab, WC_TODOWND, ToDoWndProc, 0, CB_ENTRYLISTWORDS);
    WinRegisterClass(hab, WC_LST2WND, Lst2WndProc, 0, CB_ENTRYLISTWORDS);
}

void AddFormatAtoms() {
    // The system atom table is shared by all programs, so another running copy gets the same atoms
    // for the same names and can exchange these formats.
    HATOMTBL table = WinQuerySystemAtomTable();
    appState.cfTree = WinAddAtom(table, kFormatNames[0]);
    appState.cfAddr = WinAddAtom(table, kFormatNames[1]);
    appState.cfToDo = WinAddAtom(table, kFormatNames[2]);
    appState.cfLst2 = WinAddAtom(table, kFormatNames[3]);
    appState.cfCodePage = WinAddAtom(table, "Wendrake ! CodePage");
}

// The document named on the command line, with its lock; FALSE when it could not be read or
// the user left it to the copy that has it open.
bool LoadNamedDocument(const char* pszPath) {
    if (!CheckDocumentFile(appState.hwndTree, pszPath)) return false;
    // The lock is held locally until the document has been read, so docLock is not touched when a
    // step fails.
    DocLock lock;
    if (!TakeDocumentLock(appState.hwndTree, pszPath, &lock)) return false;
    if (!ReadDocumentOrCutCopy(appState.hwndTree, pszPath)) return false;
    // Only when the document in hand carries the name given does the lock pass to docLock and the
    // name enter the recent list.
    if (docState.szFileName == pszPath) {
        docLock = std::move(lock);
        NoteRecentDocument(pszPath);
    }
    AfterDocumentRead();
    return true;
}

void LoadStartDocument(int argc, char** argv) {
    const StartOptions options = ParseStartOptions(argc, argv);
    if (!options.problem.empty()) std::fprintf(stderr, "pmtavelin: %s\n", options.problem.c_str());
    // Set before the first New can run, since that creates a document.
    ulNewDocumentCodePage = NewDocumentCodePageOf(options);
    // Text the document's code page lacks, typed or pasted, asks to convert the document.
    PmSetCodePageMissHandler(AskToConvertForCharacter);
    // A program that did not end properly left unsaved changes: they come first.
    if (OfferRecovery(appState.hwndTree)) {
        if (!docState.szFileName.empty()) TakeDocumentLockQuietly(docState.szFileName, &docLock);
        AfterDocumentRead();
        return;
    }
    if (!options.document.empty()) {
        if (LoadNamedDocument(options.document.c_str())) return;
        // The file could not be read and the error has been shown: start a new document,
        // and let the tree frame not name the file that was refused.
        WinSetWindowText(WinQueryWindow(appState.hwndTree, QW_PARENT), "");
    }
    // Posted, not sent: the command runs once main() has entered its message loop.
    WinPostMsg(appState.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_NEW),
               MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

void ShutDown(HWND hwndFrame) {
    WinDestroyHelpInstance(appState.hwndHelp);
    // Cleared before the windows go, so nothing that runs during their destruction finds the
    // destroyed help instance.
    appState.hwndHelp = NULLHANDLE;
    HATOMTBL table = WinQuerySystemAtomTable();
    // Each atom is deleted once, matching the one WinAddAtom in AddFormatAtoms; the table counts
    // uses.
    for (ULONG atom :
         {appState.cfTree, appState.cfAddr, appState.cfToDo, appState.cfLst2, appState.cfCodePage})
        WinDeleteAtom(table, atom);
    WinDestroyWindow(hwndFrame);
}
