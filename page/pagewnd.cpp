// The page window procedure: loading the node's text into the editor, storing it back, Import,
// Font, the editing commands, the search, the menu states and the close prompt.
#include "page/pagewnd.h"

#include "state/appstate.h"
#include "document/content.h"
#include "document/node.h"
#include "document/placement.h"
#include "document/recjournal.h"
#include "page/search.h"
#include "resources/ids.h"
#include "state/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char szTitle[] = "PM Tavelin";
const char szErrorTitle[] = "PM Tavelin ERROR";
const char szModified[] = "This entry has been modified. Save changes ?";
const char szForeignText[] = "The text holds characters that this document cannot store.";
const char szNoMemory[] = "Not enough memory to hold the text.";
const char szCouldNotOpen[] = "Could not open file.";
const char szNotFound[] = "Text not found.";
CHAR szImportTitle[] = "Import";

NodeRecord* NodeOf(HWND hwnd) {
    return static_cast<NodeRecord*>(WinQueryWindowPtr(hwnd, 0));
}

NodeData* DataOf(HWND hwnd) {
    NodeRecord* pNode = NodeOf(hwnd);
    return pNode ? pNode->pNodeData : nullptr;
}

HWND FrameOf(HWND hwnd) {
    return WinQueryWindow(hwnd, QW_PARENT);
}

HWND EditorOf(HWND hwnd) {
    NodeData* pData = DataOf(hwnd);
    return pData ? pData->hwndContent : NULLHANDLE;
}

void ShowError(HWND hwnd, const std::string& text) {
    WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), szErrorTitle, 0, MB_OK | MB_ICONEXCLAMATION);
}

// The message and, on a second line, the file and the system's reason.
std::string FileError(const char* pszText, const char* pszPath, const char* pszReason) {
    return std::string(pszText) + "\n" + PmUtf8ToCodePage(pszPath) + ": " +
           PmUtf8ToCodePage(pszReason);
}

std::string FileError(const char* pszText, const char* pszPath, int err) {
    return FileError(pszText, pszPath, std::strerror(err));
}

void TellHelpActive(HWND hwnd, bool fActive) {
    const HWND frame = fActive ? FrameOf(hwnd) : NULLHANDLE;
    WinSendMsg(appState.hwndHelp, HM_SET_ACTIVE_WINDOW, MPFROMHWND(frame), MPFROMHWND(frame));
}

// The text goes into an editor through the transfer buffer, piece by piece. False when the
// editor could not take all of it (it ran out of memory), or the text could not be read.
bool LoadText(HWND hwndEditor, const NodeData* pData) {
    const NodeContentBytes text(pData);
    if (!text.ok()) return false;
    const ULONG cbText = text.size();
    std::unique_ptr<char[]> buffer(new char[CB_PAGETRANSFER]);
    WinSendMsg(hwndEditor, MLM_SETIMPORTEXPORT, MPFROMP(buffer.get()),
               MPFROMLONG(std::min(cbText, CB_PAGETRANSFER)));
    IPT ipt = 0;
    ULONG cbDone = 0;
    while (cbDone < cbText) {
        // A piece ends with a whole character (one cut by the transfer size goes next time).
        const char* pch = reinterpret_cast<const char*>(text.data()) + cbDone;
        ULONG cbPiece = std::min(cbText - cbDone, CB_PAGETRANSFER);
        if (cbDone + cbPiece < cbText) {
            const ULONG cbWhole = static_cast<ULONG>(PmWholeCharsLength(pch, cbPiece));
            if (cbWhole) cbPiece = cbWhole;
        }
        std::memcpy(buffer.get(), pch, cbPiece);
        const ULONG cbTaken =
            LONGFROMMR(WinSendMsg(hwndEditor, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(cbPiece)));
        if (cbTaken == 0) break;
        cbDone += cbTaken;
    }
    WinSendMsg(hwndEditor, MLM_SETIMPORTEXPORT, MPVOID, MPVOID);
    return cbDone == cbText;
}

const char kWordWrapKey[] = "wordwrap";

void CreateEditor(HWND hwnd, NodeData* pData) {
    const HWND hwndEditor = WinCreateWindow(hwnd, WC_MLE, "", MLS_HSCROLL | MLS_VSCROLL, 0, 0, 0, 0,
                                            hwnd, HWND_TOP, ID_PAGE_EDITOR, nullptr, nullptr);
    pData->hwndContent = hwndEditor;
    SWP swp = {};
    WinQueryWindowPos(hwnd, &swp);
    WinSetWindowPos(hwndEditor, HWND_TOP, 0, 0, swp.cx, swp.cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    WinSendMsg(hwndEditor, MLM_SETFONT, MPFROMP(&pData->fattrs), MPVOID);
    WinSendMsg(hwndEditor, MLM_SETTEXTLIMIT, MPFROMLONG(-1), MPVOID);
    WinSendMsg(hwndEditor, MLM_SETWRAP, MPFROMLONG(SettingFlag(kWordWrapKey, false)), MPVOID);
}

// Word wrap: a setting of the program, not of the document. The window's editor follows it
// at once, every page window opened later too.
void OnWordWrap(HWND hwnd) {
    const bool fWrap = !SettingFlag(kWordWrapKey, false);
    SetSettingFlag(kWordWrapKey, fWrap);
    WinSendMsg(EditorOf(hwnd), MLM_SETWRAP, MPFROMLONG(fWrap), MPVOID);
}

// The window ends without touching its node's text (it could not show it).
void GiveUp(HWND hwnd, NodeData* pData) {
    pData->hwndFrame = NULLHANDLE;
    pData->hwndContent = NULLHANDLE;
    WinSetWindowPtr(hwnd, 0, nullptr);
    WinDestroyWindow(FrameOf(hwnd));
}

// ---- Message handlers -----------------------------------------------------------------

MRESULT OnLoadNode(HWND hwnd, MPARAM mp1) {
    auto* pNode = static_cast<NodeRecord*>(PVOIDFROMMP(mp1));
    if (!pNode || !pNode->pNodeData || NodeOf(hwnd)) return 0;
    NodeData* pData = pNode->pNodeData;
    WinSetWindowPtr(hwnd, 0, pNode);
    ApplyPlacement(pData);
    CreateEditor(hwnd, pData);
    if (!LoadText(pData->hwndContent, pData)) {
        // Showing part of the text would let a later store cut the rest off.
        ShowError(hwnd, szNoMemory);
        GiveUp(hwnd, pData);
        return 0;
    }
    WinSendMsg(pData->hwndContent, MLM_SETCHANGED, MPFROMLONG(FALSE), MPVOID);
    WinSetFocus(HWND_DESKTOP, pData->hwndContent);
    pData->pSearch = CreateSearchRequest(hwnd);
    pData->flState |= NS_WINDOWOPEN;
    pData->fModified = 0;
    return 0;
}

// The editor's text as the node keeps it (one byte a character, one LF a line break) in a new
// malloc'd block (none for an empty text); false when there is no memory for it.
bool ExportText(HWND hwndEditor, BYTE** ppb, ULONG* pcb) {
    WinSendMsg(hwndEditor, MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS), MPVOID);
    const ULONG cchText = LONGFROMMR(WinSendMsg(hwndEditor, MLM_QUERYTEXTLENGTH, MPVOID, MPVOID));
    const ULONG cbText = LONGFROMMR(
        WinSendMsg(hwndEditor, MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(0), MPFROMLONG(cchText)));
    BYTE* pNew = cbText ? static_cast<BYTE*>(std::malloc(cbText)) : nullptr;
    if (cbText && !pNew) {
        WinSendMsg(hwndEditor, MLM_FORMAT, MPFROMSHORT(MLFIE_CFTEXT), MPVOID);
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[CB_PAGETRANSFER]);
    WinSendMsg(hwndEditor, MLM_SETIMPORTEXPORT, MPFROMP(buffer.get()), MPFROMLONG(CB_PAGETRANSFER));
    IPT ipt = 0;
    ULONG cbDone = 0;
    while (cbDone < cbText) {
        ULONG cbPiece = std::min(cbText - cbDone, CB_PAGETRANSFER);
        const ULONG cbWritten =
            LONGFROMMR(WinSendMsg(hwndEditor, MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&cbPiece)));
        if (cbWritten == 0) break;
        std::memcpy(pNew + cbDone, buffer.get(), cbWritten);
        cbDone += cbWritten;
    }
    WinSendMsg(hwndEditor, MLM_SETIMPORTEXPORT, MPVOID, MPVOID);
    WinSendMsg(hwndEditor, MLM_FORMAT, MPFROMSHORT(MLFIE_CFTEXT), MPVOID);
    *ppb = pNew;
    *pcb = cbDone;
    return true;
}

MRESULT OnStoreNode(HWND hwnd) {
    NodeRecord* pNode = NodeOf(hwnd);
    NodeData* pData = DataOf(hwnd);
    if (!pData || !pData->hwndContent) return 0;
    const HWND hwndEditor = pData->hwndContent;
    // The new content is made whole before the old one goes, so that nothing is lost when
    // there is no memory for it.
    BYTE* pNew = nullptr;
    ULONG cbDone = 0;
    if (!ExportText(hwndEditor, &pNew, &cbDone)) {
        ShowError(hwnd, szNoMemory);
        return 0;
    }
    AdoptNodeContent(pData, pNew, cbDone);
    pData->cEntries = 1;
    StampNow(&pNode->dateWrite, &pNode->timeWrite);
    CapturePlacement(pData);
    docState.fModified = TRUE;
    WinSendMsg(hwndEditor, MLM_SETCHANGED, MPFROMLONG(FALSE), MPVOID);
    pData->fModified = 0;
    // The Statistics dialog shows the current node's size and write stamp: they changed. It is
    // told at once, since a document being closed may take the node down before a posted
    // message arrives.
    if (pNode == docState.pCurrent && appState.hwndStats)
        WinSendMsg(appState.hwndStats, WMU_LOADNODE, MPFROMP(pNode), MPVOID);
    return 0;
}

// What the editor shows, for the recovery copy, without storing it: nothing of the node or of
// the editor's changed flag changes. Without memory for the copy, the node's own text stands.
MRESULT OnQueryContent(HWND hwnd, MPARAM mp1) {
    const NodeData* pData = DataOf(hwnd);
    if (!pData || !pData->hwndContent ||
        !LONGFROMMR(WinSendMsg(pData->hwndContent, MLM_QUERYCHANGED, MPVOID, MPVOID)))
        return MRFROMLONG(FALSE);
    auto* pCopy = static_cast<NodeContentCopy*>(PVOIDFROMMP(mp1));
    if (!pCopy) return MRFROMLONG(TRUE);
    BYTE* pb = nullptr;
    ULONG cb = 0;
    if (!ExportText(pData->hwndContent, &pb, &cb)) return MRFROMLONG(FALSE);
    pCopy->pContent = pb;
    pCopy->cbContent = cb;
    pCopy->cEntries = 1;
    return MRFROMLONG(TRUE);
}

// A match found in the whole document: selected, with the cursor at its end in view (in the
// middle of the view when it was out of it).
MRESULT OnShowMatch(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    const HWND hwndEditor = EditorOf(hwnd);
    if (!hwndEditor || SHORT1FROMMP(mp2) != DSF_TEXT) return 0;
    const ULONG offMatch = LONGFROMMP(mp1);
    WinSendMsg(hwndEditor, MLM_SETSEL, MPFROMLONG(offMatch),
               MPFROMLONG(offMatch + SHORT2FROMMP(mp2)));
    // The window comes to the front as the active one, with the editor's focus.
    WinSetWindowPos(FrameOf(hwnd), HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
    WinSetFocus(HWND_DESKTOP, hwndEditor);
    return 0;
}

// Reads the file into the editor at its cursor. Nothing changes when it cannot be read.
bool ImportFile(HWND hwnd, HWND hwndEditor, const char* pszPath) {
    const int fd = ::open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Said as opening a document says it: a FIFO or a device is not a regular file.
        const int err = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
        if (fd >= 0) ::close(fd);
        ShowError(hwnd, err ? FileError(szCouldNotOpen, pszPath, err)
                            : FileError(szCouldNotOpen, pszPath, "Not a regular file"));
        return false;
    }
    char buffer[CB_PAGEIMPORT];
    WinSendMsg(hwndEditor, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(sizeof buffer));
    const IPT iptStart = static_cast<IPT>(
        LONGFROMMR(WinSendMsg(hwndEditor, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL), MPVOID)));
    const BOOL fWasChanged =
        LONGFROMMR(WinSendMsg(hwndEditor, MLM_QUERYCHANGED, MPVOID, MPVOID)) ? TRUE : FALSE;
    IPT ipt = iptStart;
    int err = 0;
    bool fFull = false;
    size_t cbCarry = 0; // the start of a character that the last read cut, at the buffer's start
    for (;;) {
        ssize_t cb = ::read(fd, buffer + cbCarry, sizeof buffer - cbCarry);
        if (cb < 0 && errno == EINTR) continue;
        if (cb < 0) {
            err = errno;
            break;
        }
        if (cb == 0 && cbCarry == 0) break;
        cb += static_cast<ssize_t>(cbCarry);
        const bool fEnd = static_cast<size_t>(cb) == cbCarry; // the file ended: the rest goes
        cbCarry = 0;
        if (!fEnd) {
            const size_t cbWhole = PmWholeCharsLength(buffer, static_cast<size_t>(cb));
            if (cbWhole) {
                cbCarry = static_cast<size_t>(cb) - cbWhole;
                cb = static_cast<ssize_t>(cbWhole);
            }
        }
        ULONG cbLeft = static_cast<ULONG>(cb);
        while (cbLeft > 0) { // the editor may take a piece in more than one go
            std::memmove(buffer, buffer + (cb - cbLeft), cbLeft);
            const ULONG cbTaken =
                LONGFROMMR(WinSendMsg(hwndEditor, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(cbLeft)));
            if (cbTaken == 0) break;
            cbLeft -= cbTaken;
        }
        if (cbLeft > 0) {
            fFull = true;
            break;
        }
        if (cbCarry) std::memmove(buffer, buffer + cb, cbCarry);
    }
    ::close(fd);
    WinSendMsg(hwndEditor, MLM_SETIMPORTEXPORT, MPVOID, MPVOID);
    if (err || fFull) {
        // Take out what came in, so that the page is as it was.
        WinSendMsg(hwndEditor, MLM_DELETE, MPFROMLONG(iptStart), MPFROMLONG(ipt - iptStart));
        WinSendMsg(hwndEditor, MLM_SETCHANGED, MPFROMLONG(fWasChanged), MPVOID);
        ShowError(hwnd, fFull ? std::string(szNoMemory) : FileError(szCouldNotOpen, pszPath, err));
        return false;
    }
    return true;
}

void OnImport(HWND hwnd) {
    NodeData* pData = DataOf(hwnd);
    if (!pData || !pData->hwndContent) return;
    FILEDLG& dlg = appState.fileDlg;
    dlg.pszTitle = szImportTitle;
    dlg.fl = FDS_OPEN_DIALOG | FDS_CENTER;
    std::strcpy(dlg.szFullFile, "*.*");
    if (!WinFileDlg(HWND_DESKTOP, hwnd, &dlg) || dlg.lReturn != DID_OK) return;
    if (!ImportFile(hwnd, pData->hwndContent, dlg.szFullFile)) return;
    WinSendMsg(pData->hwndContent, MLM_SETCHANGED, MPFROMLONG(TRUE), MPVOID);
    docState.fModified = TRUE;
    pData->fModified = 1;
}

void OnFont(HWND hwnd) {
    NodeData* pData = DataOf(hwnd);
    if (!pData || !RunFontDialog(hwnd, &pData->fattrs, &pData->sPointSize)) return;
    // The font is the node's at once: the document holds a change to save.
    docState.fModified = TRUE;
    if (pData->hwndContent)
        WinSendMsg(pData->hwndContent, MLM_SETFONT, MPFROMP(&pData->fattrs), MPVOID);
}

SearchRequest* SearchOf(HWND hwnd) {
    NodeData* pData = DataOf(hwnd);
    return pData ? static_cast<SearchRequest*>(pData->pSearch) : nullptr;
}

// The page's last search, from the editor's cursor to the end of its text: the match becomes
// the selection, or the user is told there is none (the selection stays).
MRESULT OnFind(HWND hwnd) {
    const SearchRequest* pSearch = SearchOf(hwnd);
    const HWND hwndEditor = EditorOf(hwnd);
    if (!pSearch || !pSearch->pszText || !hwndEditor) return 0;
    MLE_SEARCHDATA search{};
    search.cb = sizeof search;
    search.pchFind = pSearch->pszText;
    search.cchFind = static_cast<SHORT>(std::min<size_t>(std::strlen(pSearch->pszText), 0x7FFF));
    search.iptStart = -1;
    search.iptStop = -1;
    ULONG style = MLFSEARCH_SELECTMATCH;
    if (pSearch->fCaseSensitive == 1) style |= MLFSEARCH_CASESENSITIVE;
    WinSendMsg(hwndEditor, MLM_SEARCH, MPFROMLONG(style), MPFROMP(&search));
    if (search.cchFound == 0)
        WinMessageBox(HWND_DESKTOP, hwnd, szNotFound, szTitle, 0, MB_OK | MB_ERROR);
    return 0;
}

// Whether the selection is the search text (the case as the search has it).
bool SelectionIsMatch(HWND hwndEditor, const SearchRequest* pSearch, size_t cchFind) {
    const ULONG ulMin =
        LONGFROMMR(WinSendMsg(hwndEditor, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MINSEL), MPVOID));
    const ULONG ulMax =
        LONGFROMMR(WinSendMsg(hwndEditor, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MAXSEL), MPVOID));
    if (ulMax - ulMin != cchFind) return false;
    MLE_SEARCHDATA search{};
    search.cb = sizeof search;
    search.pchFind = pSearch->pszText;
    search.cchFind = static_cast<SHORT>(cchFind);
    search.iptStart = static_cast<IPT>(ulMin);
    search.iptStop = static_cast<IPT>(ulMax);
    const ULONG style = pSearch->fCaseSensitive == 1 ? MLFSEARCH_CASESENSITIVE : 0;
    return LONGFROMMR(WinSendMsg(hwndEditor, MLM_SEARCH, MPFROMLONG(style), MPFROMP(&search))) &&
           search.iptStart == static_cast<IPT>(ulMin);
}

// Replace: a selected match gives way to the replacement, and the next match from there is
// selected. Replace all: every match in the page, one change that one Undo takes back, and
// the user is told how many.
MRESULT OnReplace(HWND hwnd, bool fAll) {
    const SearchRequest* pSearch = SearchOf(hwnd);
    const HWND hwndEditor = EditorOf(hwnd);
    if (!pSearch || !pSearch->pszText || !hwndEditor) return 0;
    const size_t cchFind = std::strlen(pSearch->pszText);
    if (cchFind == 0 || cchFind > 0x7FFF) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return 0;
    }
    const char* pszWith = pSearch->pszReplace ? pSearch->pszReplace : "";
    if (fAll) {
        MLE_SEARCHDATA search{};
        search.cb = sizeof search;
        search.pchFind = pSearch->pszText;
        search.cchFind = static_cast<SHORT>(cchFind);
        search.pchReplace = const_cast<PCHAR>(pszWith);
        search.cchReplace = static_cast<SHORT>(std::min<size_t>(std::strlen(pszWith), 0x7FFF));
        search.iptStart = 0;
        search.iptStop = -1;
        ULONG style = MLFSEARCH_CHANGEALL;
        if (pSearch->fCaseSensitive == 1) style |= MLFSEARCH_CASESENSITIVE;
        const ULONG cReplaced =
            LONGFROMMR(WinSendMsg(hwndEditor, MLM_SEARCH, MPFROMLONG(style), MPFROMP(&search)));
        if (cReplaced == 0 && search.iptStart == -1)
            ShowError(hwnd, szNoMemory);
        else if (cReplaced == 0)
            WinMessageBox(HWND_DESKTOP, hwnd, szNotFound, szTitle, 0, MB_OK | MB_ERROR);
        else
            WinMessageBox(HWND_DESKTOP, hwnd,
                          ("Replaced " + std::to_string(cReplaced) +
                           (cReplaced == 1 ? " occurrence." : " occurrences."))
                              .c_str(),
                          szTitle, 0, MB_OK | MB_INFORMATION);
        return 0;
    }
    if (SelectionIsMatch(hwndEditor, pSearch, cchFind) &&
        !LONGFROMMR(WinSendMsg(hwndEditor, MLM_INSERT, MPFROMP(pszWith), MPVOID))) {
        ShowError(hwnd, szNoMemory);
        return 0;
    }
    return OnFind(hwnd);
}

MRESULT OnCommand(HWND hwnd, MPARAM mp1) {
    const HWND hwndEditor = EditorOf(hwnd);
    switch (SHORT1FROMMP(mp1)) {
    case IDM_PAGE_IMPORT:
        OnImport(hwnd);
        break;
    case IDM_PAGE_SAVE:
        WinSendMsg(hwnd, WMU_STORENODE, MPVOID, MPVOID);
        break;
    case IDM_PAGE_FONT:
        OnFont(hwnd);
        break;
    case IDM_PAGE_CUT:
        WinSendMsg(hwndEditor, MLM_CUT, MPVOID, MPVOID);
        break;
    case IDM_PAGE_COPY:
        WinSendMsg(hwndEditor, MLM_COPY, MPVOID, MPVOID);
        break;
    case IDM_PAGE_PASTE:
        WinSendMsg(hwndEditor, MLM_PASTE, MPVOID, MPVOID);
        break;
    case IDM_PAGE_CLEAR:
        WinSendMsg(hwndEditor, MLM_CLEAR, MPVOID, MPVOID);
        break;
    case IDM_PAGE_FIND:
        if (SearchRequest* pSearch = SearchOf(hwnd)) OpenSearchDialog(hwnd, pSearch);
        break;
    case IDM_PAGE_FINDNEXT:
        WinPostMsg(hwnd, WMU_FIND, MPVOID, MPVOID);
        break;
    case IDM_PAGE_REPLACE:
        if (SearchRequest* pSearch = SearchOf(hwnd)) OpenReplaceDialog(hwnd, pSearch);
        break;
    case IDM_PAGE_WRAP:
        OnWordWrap(hwnd);
        break;
    }
    return 0;
}

// The editor tells of the user's changes and of a paste it refused.
MRESULT OnControl(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    if (SHORT1FROMMP(mp1) != ID_PAGE_EDITOR) return 0;
    switch (SHORT2FROMMP(mp1)) {
    case MLN_CHANGE:
        // Typing marks the document, so that closing asks to save and writing stores it.
        if (NodeData* pData = DataOf(hwnd)) {
            docState.fModified = TRUE;
            pData->fModified = 1;
        }
        break;
    case MLN_CLPBDFAIL:
        ShowError(hwnd, LONGFROMMP(mp2) == MLPF_FOREIGNTEXT ? szForeignText : szNoMemory);
        break;
    }
    return 0;
}

void SetItemDisabled(HWND hwndMenu, USHORT id, bool fDisabled) {
    WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, fDisabled ? MIA_DISABLED : 0));
}

MRESULT OnInitMenu(HWND hwnd, MPARAM mp1) {
    TellHelpActive(hwnd, true);
    const HWND hwndMenu = WinWindowFromID(FrameOf(hwnd), FID_MENU);
    if (SHORT1FROMMP(mp1) == IDM_PAGE_VIEW) {
        const bool fWrap = LONGFROMMR(WinSendMsg(EditorOf(hwnd), MLM_QUERYWRAP, MPVOID, MPVOID));
        WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_PAGE_WRAP, TRUE),
                   MPFROM2SHORT(MIA_CHECKED, fWrap ? MIA_CHECKED : 0));
        return 0;
    }
    if (SHORT1FROMMP(mp1) != IDM_PAGE_EDIT) return 0;
    const HWND hwndEditor = EditorOf(hwnd);
    const ULONG ulMin =
        LONGFROMMR(WinSendMsg(hwndEditor, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MINSEL), MPVOID));
    const ULONG ulMax =
        LONGFROMMR(WinSendMsg(hwndEditor, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MAXSEL), MPVOID));
    const bool fNoSelection = ulMin == ulMax;
    SetItemDisabled(hwndMenu, IDM_PAGE_PASTE, !HasClipboardFormat(hwnd, CF_TEXT));
    SetItemDisabled(hwndMenu, IDM_PAGE_CUT, fNoSelection);
    SetItemDisabled(hwndMenu, IDM_PAGE_COPY, fNoSelection);
    SetItemDisabled(hwndMenu, IDM_PAGE_CLEAR, fNoSelection);
    NodeData* pData = DataOf(hwnd);
    const auto* pSearch = pData ? static_cast<const SearchRequest*>(pData->pSearch) : nullptr;
    SetItemDisabled(hwndMenu, IDM_PAGE_FINDNEXT,
                    !pSearch || !pSearch->pszText || !*pSearch->pszText);
    return 0;
}

MRESULT OnSize(HWND hwnd, MPARAM mp2) {
    const HWND hwndEditor = EditorOf(hwnd);
    if (!hwndEditor) return 0;
    WinSetWindowPos(hwndEditor, HWND_TOP, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                    SWP_MOVE | SWP_SIZE | SWP_SHOW);
    return 0;
}

MRESULT OnClose(HWND hwnd) {
    NodeData* pData = DataOf(hwnd);
    const HWND hwndEditor = EditorOf(hwnd);
    if (hwndEditor && LONGFROMMR(WinSendMsg(hwndEditor, MLM_QUERYCHANGED, MPVOID, MPVOID))) {
        const ULONG answer = WinMessageBox(HWND_DESKTOP, hwnd, szModified, szTitle, 0,
                                           MB_YESNOCANCEL | MB_ICONQUESTION);
        // The window may have gone while the question was up (its node deleted).
        if (!WinIsWindow(WinQueryAnchorBlock(hwnd), hwnd)) return 0;
        if (answer != MBID_YES && answer != MBID_NO) return 0; // kept open, edits and all
        if (answer == MBID_YES) WinSendMsg(hwnd, WMU_STORENODE, MPVOID, MPVOID);
        pData = DataOf(hwnd);
    }
    if (pData) {
        pData->flState &= ~NS_WINDOWOPEN;
        pData->hwndFrame = NULLHANDLE;
        pData->hwndContent = NULLHANDLE;
        pData->fModified = 0;
    }
    WinDestroyWindow(FrameOf(hwnd));
    return 0;
}

// However the window ends (closed, its node deleted, its document closed), its search request
// goes with it, and first the Search dialogs that fill it.
MRESULT OnDestroy(HWND hwnd) {
    CloseSearchDialogs(hwnd);
    NodeData* pData = DataOf(hwnd);
    if (!pData) return 0;
    FreeSearchRequest(static_cast<SearchRequest*>(pData->pSearch));
    pData->pSearch = nullptr;
    pData->hwndContent = NULLHANDLE;
    WinSetWindowPtr(hwnd, 0, nullptr);
    return 0;
}

} // namespace

MRESULT PageWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        return 0;
    case WMU_LOADNODE:
        NoteNodeWatched(static_cast<NodeRecord*>(PVOIDFROMMP(mp1)));
        return OnLoadNode(hwnd, mp1);
    case WMU_STORENODE:
        return OnStoreNode(hwnd);
    case WMU_QUERYCONTENT:
        return OnQueryContent(hwnd, mp1);
    case WMU_FIND:
        return OnFind(hwnd); // the page's own request, whoever posted it
    case WMU_REPLACE:
        return OnReplace(hwnd, LONGFROMMP(mp2) != 0);
    case WMU_SHOWMATCH:
        return OnShowMatch(hwnd, mp1, mp2);
    case WM_SIZE:
        return OnSize(hwnd, mp2);
    case WM_ACTIVATE:
        TellHelpActive(hwnd, SHORT1FROMMP(mp1) != 0);
        return 0;
    case WM_INITMENU:
        return OnInitMenu(hwnd, mp1);
    case WM_COMMAND:
        return OnCommand(hwnd, mp1);
    case WM_CONTROL:
        return OnControl(hwnd, mp1, mp2);
    case WM_CLOSE:
        return OnClose(hwnd);
    case WM_DESTROY:
        return OnDestroy(hwnd);
    case WM_ERASEBACKGROUND:
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
