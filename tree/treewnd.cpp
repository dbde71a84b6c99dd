// The tree window: shows the node tree in its container, adds, renames and deletes nodes,
// moves subtrees through the clipboard, switches the icons, chooses the tree's font and opens
// node windows.
#include "tree/treewnd.h"

#include "state/appstate.h"
#include "document/codepage.h"
#include "document/docfile.h"
#include "document/node.h"
#include "document/recjournal.h"
#include "document/walk.h"
#include "resources/ids.h"
#include "tree/finddlg.h"
#include "tree/treeclip.h"
#include "tree/treeundo.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

char szCnrTitle[] = "My ConTainer";

// Frame creation flags of a node window.
constexpr ULONG FCF_NODEWINDOW = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER |
                                 FCF_MINBUTTON | FCF_MAXBUTTON | FCF_NOBYTEALIGN | FCF_ICON |
                                 FCF_ACCELTABLE; // 0xD03F

const ULONG kIconIds[8] = {IDP_PROGRAM, IDP_BOOK,     IDP_CHAPTER,  IDP_SECTION,
                           IDP_PAGE,    IDP_ADDRBOOK, IDP_TODOLIST, IDP_LIST};

HWND FrameOf(HWND hwnd) {
    return WinQueryWindow(hwnd, QW_PARENT);
}

void TellHelpActive(HWND hwnd, BOOL fActive) {
    HWND frame = fActive ? FrameOf(hwnd) : NULLHANDLE;
    WinSendMsg(WinQueryHelpInstance(hwnd), HM_SET_ACTIVE_WINDOW, MPFROMHWND(frame),
               MPFROMHWND(frame));
}

// The Statistics dialog is fed from the queue, once for a burst of selection changes: a
// selection of thousands of rows tells the tree window of each, and the dialog showing every
// one of them in turn kept the program busy for seconds.
#define WMU_STATSDUE (WM_USER + 40) // to the tree window itself: feed the dialog now

#define WMU_NAMEREFUSED (WM_USER + 41) // to the tree window itself: say why an edit was refused

// What the code page had lost in conversions when the current name edit began: more by the
// time the typed name arrives means it holds a character the document cannot store.
ULONG cLossesAtEditStart = 0;

NodeRecord* pStatsNode = nullptr;
HWND hwndStatsDue = NULLHANDLE; // the tree window the feed is queued for, if one is

void PostToStatistics(NodeRecord* pNode) {
    pStatsNode = pNode;
    if (hwndStatsDue && hwndStatsDue == appState.hwndTree && WinIsWindow(0, hwndStatsDue)) return;
    hwndStatsDue = WinPostMsg(appState.hwndTree, WMU_STATSDUE, MPVOID, MPVOID) ? appState.hwndTree
                                                                               : NULLHANDLE;
    if (!hwndStatsDue) WinPostMsg(appState.hwndStats, WMU_LOADNODE, MPFROMP(pNode), MPVOID);
}

MRESULT OnStatsDue() {
    hwndStatsDue = NULLHANDLE;
    WinPostMsg(appState.hwndStats, WMU_LOADNODE, MPFROMP(pStatsNode), MPVOID);
    return 0;
}

// The current node is always one the highlight shows. A selection change makes the record
// that gained the selection current at once; once the burst of changes is over, the record
// the container's cursor is on takes over when it is selected (a Ctrl+A keeps the node the
// user was on, a Shift+Up that shrinks a range moves back with the cursor), else the first
// selected record; with nothing selected any more, the current node is selected again.
#define WMU_CURRENTDUE (WM_USER + 42) // to the tree window itself: settle the current node

// Node windows opened again by Undo, Redo or a paste take the keyboard when they load, from
// the queue; the tree window takes it back after them, so that the next Ctrl+Z is the tree's.
#define WMU_KEYSBACK (WM_USER + 43) // to the tree window itself

HWND hwndCurrentDue = NULLHANDLE; // the tree window the check is queued for, if one is

void QueueCurrentCheck() {
    if (hwndCurrentDue && hwndCurrentDue == appState.hwndTree && WinIsWindow(0, hwndCurrentDue))
        return;
    hwndCurrentDue = WinPostMsg(appState.hwndTree, WMU_CURRENTDUE, MPVOID, MPVOID)
                         ? appState.hwndTree
                         : NULLHANDLE;
}

NodeRecord* FirstWithEmphasis(ULONG flEmphasis) {
    return static_cast<NodeRecord*>(
        PVOIDFROMMR(WinSendMsg(appState.hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST_RECORD),
                               MPFROMSHORT(flEmphasis))));
}

void MakeCurrent(NodeRecord* pNode) {
    if (pNode == docState.pCurrent) return;
    docState.pCurrent = pNode;
    PostToStatistics(pNode);
}

MRESULT OnCurrentDue() {
    hwndCurrentDue = NULLHANDLE;
    NodeRecord* pCursored = FirstWithEmphasis(CRA_CURSORED);
    NodeRecord* pNode = pCursored && (pCursored->flRecordAttr & CRA_SELECTED)
                            ? pCursored
                            : FirstWithEmphasis(CRA_SELECTED);
    if (pNode) {
        MakeCurrent(pNode);
        return 0;
    }
    if (docState.pCurrent)
        WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(docState.pCurrent),
                   MPFROM2SHORT(TRUE, CRA_SELECTED));
    return 0;
}

// Brings an open node window to the front, or asks for a new one.
void OpenOrRaise(HWND hwnd, NodeRecord* pNode) {
    HWND frame = pNode->pNodeData ? pNode->pNodeData->hwndFrame : NULLHANDLE;
    if (frame) {
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW);
        return;
    }
    WinPostMsg(hwnd, WMU_OPENNODE, MPFROMP(pNode), MPVOID);
}

void SetMenuItemEnabled(HWND hwndMenu, USHORT id, bool fEnabled) {
    WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, fEnabled ? 0 : MIA_DISABLED));
}

// Selects pNode alone and makes it current.
void SelectOnly(NodeRecord* pNode) {
    for (NodeRecord* p = FirstWithEmphasis(CRA_SELECTED); p;) {
        auto* pNext = static_cast<NodeRecord*>(PVOIDFROMMR(
            WinSendMsg(appState.hwndCnr, CM_QUERYRECORDEMPHASIS,
                       MPFROMP(static_cast<PRECORDCORE>(p)), MPFROMSHORT(CRA_SELECTED))));
        if (p != pNode)
            WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(static_cast<PRECORDCORE>(p)),
                       MPFROM2SHORT(FALSE, CRA_SELECTED));
        p = pNext;
    }
    WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(static_cast<PRECORDCORE>(pNode)),
               MPFROM2SHORT(TRUE, CRA_SELECTED));
    MakeCurrent(pNode);
}

// While a name is being typed, Ctrl+Z and Ctrl+Y undo and redo the typing: the frame's
// accelerator table is set aside until the edit ends.
void SetTreeKeys(HWND hwnd, bool fOn) {
    HAB hab = WinQueryAnchorBlock(hwnd);
    WinSetAccelTable(hab, fOn ? WinLoadAccelTable(hab, NULLHANDLE, ID_TREEWND) : NULLHANDLE,
                     FrameOf(hwnd));
}

// ---- Messages --------------------------------------------------------------------------------

MRESULT OnCreate(HWND hwnd) {
    pfnDocumentClosed = ForgetTreeHistory; // the history belongs to the document
    PmSetContainerWatch(JournalContainerWatch);
    appState.hwndCnr =
        WinCreateWindow(hwnd, WC_CONTAINER, nullptr, WS_VISIBLE | CCS_EXTENDSEL | CCS_AUTOPOSITION,
                        0, 0, 0, 0, hwnd, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    CNRINFO info = {};
    info.cb = sizeof info;
    info.pszCnrTitle = szCnrTitle;
    info.flWindowAttr = CV_TREE | CV_ICON | CA_TREELINE;
    WinSendMsg(appState.hwndCnr, CM_SETCNRINFO, MPFROMP(&info),
               MPFROMLONG(CMA_CNRTITLE | CMA_FLWINDOWATTR));
    CNRINFO current = {};
    WinSendMsg(appState.hwndCnr, CM_QUERYCNRINFO, MPFROMP(&current), MPFROMLONG(sizeof current));
    appState.cyHit = current.cyLineSpacing;
    for (int i = 0; i < 8; ++i)
        appState.hptrIcons[i] = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kIconIds[i]);
    return 0;
}

MRESULT OnSize(MPARAM mp2) {
    WinSetWindowPos(appState.hwndCnr, NULLHANDLE, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                    SWP_SIZE | SWP_MOVE);
    return 0;
}

MRESULT OnButton1Down(MPARAM mp1) {
    LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
    LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    QUERYRECFROMRECT query = {};
    query.cb = sizeof query;
    query.rect = {x, y, x + appState.cyHit, y + appState.cyHit};
    query.fsSearch = CMA_PARTIAL | CMA_ITEMORDER;
    auto* pRecord = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
        appState.hwndCnr, CM_QUERYRECORDFROMRECT, MPFROMLONG(CMA_FIRST), MPFROMP(&query))));
    if (!pRecord) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return 0;
    }
    WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(pRecord),
               MPFROM2SHORT(TRUE, CRA_SELECTED));
    return 0;
}

NodeRecord* PreviousSibling(NodeRecord* pNode) {
    if (!pNode) return nullptr;
    return static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(
        WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                   MPFROM2SHORT(CMA_PREV, CMA_ITEMORDER)))));
}

MRESULT OnInitMenu(HWND hwnd, MPARAM mp1) {
    TellHelpActive(hwnd, TRUE);
    HWND menu = WinWindowFromID(FrameOf(hwnd), FID_MENU);
    NodeRecord* pRoot = docState.pRoot;
    switch (SHORT1FROMMP(mp1)) {
    case IDM_TREE_EDIT: {
        bool fPaste = HasClipboardFormat(hwnd, appState.cfTree);
        bool fNotRoot = docState.pCurrent != pRoot;
        SetMenuItemEnabled(menu, IDM_TREE_PASTE, fPaste);
        SetMenuItemEnabled(menu, IDM_TREE_PASTEAFTER, fPaste);
        SetMenuItemEnabled(menu, IDM_TREE_CUT, fNotRoot);
        SetMenuItemEnabled(menu, IDM_TREE_COPY, fNotRoot);
        SetMenuItemEnabled(menu, IDM_TREE_DELETE, fNotRoot);
        SetMenuItemEnabled(menu, IDM_TREE_DETAIL, true);
        SetMenuItemEnabled(menu, IDM_TREE_MOVEUP, fNotRoot && PreviousSibling(docState.pCurrent));
        SetMenuItemEnabled(menu, IDM_TREE_MOVEDOWN,
                           fNotRoot && docState.pCurrent && QueryNextSibling(docState.pCurrent));
        WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_TREE_UNDO),
                   MPFROMP(TreeUndoText().c_str()));
        WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_TREE_REDO),
                   MPFROMP(TreeRedoText().c_str()));
        SetMenuItemEnabled(menu, IDM_TREE_UNDO, CanUndoTreeChange());
        SetMenuItemEnabled(menu, IDM_TREE_REDO, CanRedoTreeChange());
        SetMenuItemEnabled(menu, IDM_TREE_FINDDOC, true);
        break;
    }
    case IDM_TREE_VIEW: {
        bool fIcons = pRoot && (pRoot->flNode & NF_ICONVIEW);
        WinSendMsg(menu, MM_SETITEMTEXT, MPFROMSHORT(IDM_TREE_ICON),
                   MPFROMP(fIcons ? "Hide ~Icons " : "Show ~Icons "));
        break;
    }
    }
    return 0;
}

void OnAdd(ULONG ulKind) {
    NodeRecord* pParent = docState.pCurrent;
    const BOOL fWasExpanded = pParent && (pParent->flRecordAttr & CRA_EXPANDED) ? TRUE : FALSE;
    NodeRecord* pNode = CreateNode(pParent, ulKind, TRUE, TRUE);
    if (!pNode) return;
    RecordTreeAdd(pNode, fWasExpanded);
    CountNodesIn(1);
    docState.fModified = TRUE;
    // The root's node count has changed: the dialog showing it must too.
    if (docState.pCurrent) PostToStatistics(docState.pCurrent);
}

// A Cut sends Delete once its block is on the clipboard: the history names it a cut.
bool fCutting = false;

void OnDelete(HWND hwnd) {
    const bool fCut = fCutting;
    fCutting = false;
    NodeRecord* pNode = docState.pCurrent;
    if (!pNode || pNode == docState.pRoot) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    // A name being typed is kept (the node may stay, if the edit is elsewhere) and its end
    // reaches the tree window before the records go.
    EndNameEdit();
    // Kept for Undo, with what its open windows show; one too large to keep goes only when
    // the user says so.
    if (!RecordTreeRemoval(hwnd, pNode, fCut ? TRUE : FALSE)) return;
    const ULONG cRemoved = CountSubtreeNodes(pNode);
    WalkTree(pNode, -1, WALK_DESTROY, nullptr);
    docState.pCurrent = static_cast<NodeRecord*>(
        PVOIDFROMMR(WinSendMsg(appState.hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST_RECORD),
                               MPFROMSHORT(CRA_SELECTED))));
    CountNodesOut(cRemoved);
    // Unlike the other tree changes this one was once forgotten: a deletion must be saved.
    docState.fModified = TRUE;
    // The dialog showed the node that is gone; without a current node it shows the root,
    // whose node count has changed.
    PostToStatistics(docState.pCurrent ? docState.pCurrent : docState.pRoot);
}

void OnDetail(HWND hwnd) {
    if (!docState.pCurrent) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    OpenOrRaise(hwnd, docState.pCurrent);
}

// Cut, Copy, Paste and Paste after move subtrees through the clipboard (tree/treeclip). Without
// a current node there is nothing to act on.
bool HaveCurrent() {
    if (docState.pCurrent) return true;
    WinAlarm(HWND_DESKTOP, WA_NOTE);
    return false;
}

// Copy and Cut take the name as the user sees it: an edit in place ends first.
void OnCopy(HWND hwnd) {
    if (!HaveCurrent()) return;
    EndNameEdit();
    CopyTreeToClipboard(hwnd, docState.pCurrent);
}

// The subtree goes only once its block is on the clipboard.
void OnCut(HWND hwnd) {
    if (!HaveCurrent()) return;
    EndNameEdit();
    if (!CopyTreeToClipboard(hwnd, docState.pCurrent)) return;
    fCutting = true;
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_TREE_DELETE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

// Paste puts the subtree in as the current node's first child, Paste after right after it.
void OnPaste(HWND hwnd, bool fAfter) {
    if (!HaveCurrent()) return;
    NodeRecord* pCurrent = docState.pCurrent;
    NodeRecord* pParent = fAfter ? QueryParentNode(pCurrent) : pCurrent;
    PRECORDCORE pOrder = fAfter ? static_cast<PRECORDCORE>(pCurrent) : CMA_FIRST_RECORD;
    const BOOL fWasExpanded = pParent && (pParent->flRecordAttr & CRA_EXPANDED) ? TRUE : FALSE;
    const ULONG cBefore = docState.cNodes;
    if (!PasteTreeFromClipboard(hwnd, pParent, pOrder)) return;
    NodeRecord* pTop = fAfter ? QueryNextSibling(pCurrent) : QueryFirstChild(pCurrent);
    RecordTreePaste(pTop, fAfter ? TRUE : FALSE, fWasExpanded, docState.cNodes - cBefore);
    WinPostMsg(hwnd, WMU_KEYSBACK, MPVOID, MPVOID);
    // The root's node count has changed: the dialog showing it must too.
    PostToStatistics(pCurrent);
}

void OnIconToggle() {
    NodeRecord* pRoot = docState.pRoot;
    if (!pRoot) return;
    RecordTreeIcons((pRoot->flNode & NF_ICONVIEW) ? TRUE : FALSE);
    CNRINFO info = {};
    WinSendMsg(appState.hwndCnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
    if (pRoot->flNode & NF_ICONVIEW) {
        info.flWindowAttr = CV_TREE | CV_TEXT | CA_TREELINE;
        pRoot->flNode &= ~NF_ICONVIEW;
    } else {
        info.flWindowAttr = CV_TREE | CV_ICON | CA_TREELINE;
        pRoot->flNode |= NF_ICONVIEW;
    }
    WinSendMsg(appState.hwndCnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    docState.fModified = TRUE;
}

void OnFont(HWND hwnd) {
    NodeRecord* pRoot = docState.pRoot;
    if (!pRoot || !pRoot->pNodeData) return;
    NodeData* pData = pRoot->pNodeData;
    const FATTRS fattrsBefore = pData->fattrs;
    const SHORT sPointSizeBefore = pData->sPointSize;
    if (!RunFontDialog(hwnd, &pData->fattrs, &pData->sPointSize)) return;
    SetTreeFont(appState.hwndCnr, pData->fattrs, pData->sPointSize);
    RecordTreeFont(fattrsBefore, sPointSizeBefore);
}

// Move up and Move down: the current node changes places with its previous or next sibling,
// and stays the current one.
void OnMoveAmongSiblings(HWND hwnd, bool fUp) {
    NodeRecord* pNode = docState.pCurrent;
    NodeRecord* pPrev = PreviousSibling(pNode);
    NodeRecord* pNext = pNode ? QueryNextSibling(pNode) : nullptr;
    if (!pNode || pNode == docState.pRoot || (fUp ? !pPrev : !pNext)) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    EndNameEdit();
    PRECORDCORE pOrder = nullptr;
    if (fUp) {
        NodeRecord* pBefore = PreviousSibling(pPrev);
        pOrder = pBefore ? static_cast<PRECORDCORE>(pBefore) : CMA_FIRST_RECORD;
    } else {
        pOrder = pNext;
    }
    if (!MoveTreeNode(pNode, QueryParentNode(pNode), pOrder)) return;
    WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(static_cast<PRECORDCORE>(pNode)),
               MPFROM2SHORT(TRUE, CRA_CURSORED));
    WinPostMsg(hwnd, WMU_KEYSBACK, MPVOID, MPVOID);
}

// Undo and Redo: the node the change was about becomes the current one, so that the user
// sees what came back, changed or went.
void OnUndoRedo(HWND hwnd, bool fUndo) {
    EndNameEdit(); // a name being typed is the newest change
    if (fUndo ? !CanUndoTreeChange() : !CanRedoTreeChange()) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    NodeRecord* pShow = nullptr;
    const BOOL fDone = fUndo ? UndoTreeChange(hwnd, &pShow) : RedoTreeChange(hwnd, &pShow);
    if (fDone && pShow) {
        docState.pCurrent = nullptr; // it may have been taken out with the change
        SelectOnly(pShow);
    }
    if (fDone) WinPostMsg(hwnd, WMU_KEYSBACK, MPVOID, MPVOID);
    PostToStatistics(docState.pCurrent ? docState.pCurrent : docState.pRoot);
}

MRESULT OnCommand(HWND hwnd, MPARAM mp1) {
    USHORT id = SHORT1FROMMP(mp1);
    switch (id) {
    case IDM_ADD_BOOK:
    case IDM_ADD_CHAPTER:
    case IDM_ADD_SECTION:
    case IDM_ADD_PAGE:
    case IDM_ADD_ADDRBOOK:
    case IDM_ADD_TODOLIST:
    case IDM_ADD_LIST:
        OnAdd(id);
        break;
    case IDM_TREE_CUT:
        OnCut(hwnd);
        break;
    case IDM_TREE_COPY:
        OnCopy(hwnd);
        break;
    case IDM_TREE_PASTE:
        OnPaste(hwnd, false);
        break;
    case IDM_TREE_PASTEAFTER:
        OnPaste(hwnd, true);
        break;
    case IDM_TREE_DELETE:
        OnDelete(hwnd);
        break;
    case IDM_TREE_DETAIL:
        OnDetail(hwnd);
        break;
    case IDM_TREE_ICON:
        OnIconToggle();
        break;
    case IDM_TREE_FONT:
        OnFont(hwnd);
        break;
    case IDM_TREE_UNDO:
        OnUndoRedo(hwnd, true);
        break;
    case IDM_TREE_REDO:
        OnUndoRedo(hwnd, false);
        break;
    case IDM_TREE_FINDDOC:
        OpenFindDocDialog(hwnd);
        break;
    case IDM_TREE_MOVEUP:
    case IDM_TREE_MOVEDOWN:
        OnMoveAmongSiblings(hwnd, id == IDM_TREE_MOVEUP);
        break;
    }
    return 0;
}

// ---- Container notifications -------------------------------------------------------------

MRESULT OnEmphasis(MPARAM mp2) {
    auto* pNotify = static_cast<PNOTIFYRECORDEMPHASIS>(PVOIDFROMMP(mp2));
    if (!pNotify || !pNotify->pRecord || !(pNotify->fEmphasisMask & CRA_SELECTED)) return 0;
    auto* pNode = static_cast<NodeRecord*>(pNotify->pRecord);
    if (pNode->flRecordAttr & CRA_SELECTED) MakeCurrent(pNode);
    QueueCurrentCheck();
    return 0;
}

MRESULT OnEnter(HWND hwnd, MPARAM mp2) {
    auto* pNotify = static_cast<PNOTIFYRECORDENTER>(PVOIDFROMMP(mp2));
    if (pNotify && !pNotify->pRecord && !pNotify->fKey) {
        WinAlarm(HWND_DESKTOP, WA_NOTE); // a double click on empty space opens nothing
        return MRFROMLONG(TRUE);
    }
    NodeRecord* pNode = pNotify && pNotify->pRecord ? static_cast<NodeRecord*>(pNotify->pRecord)
                                                    : docState.pCurrent;
    if (!pNode) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return MRFROMLONG(TRUE);
    }
    PostToStatistics(pNode);
    if (appState.fEditing) {
        WinSendMsg(appState.hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID);
        return MRFROMLONG(TRUE);
    }
    OpenOrRaise(hwnd, pNode);
    return MRFROMLONG(TRUE);
}

MRESULT OnContextMenu(HWND hwnd, MPARAM mp2) {
    static HWND hwndPopup = NULLHANDLE; // the last context menu, destroyed with the next one
    auto* pNode = static_cast<NodeRecord*>(PVOIDFROMMP(mp2));
    if (!pNode) return 0;
    docState.pCurrent = pNode;
    WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(pNode),
               MPFROM2SHORT(TRUE, CRA_SELECTED));
    if (hwndPopup) WinDestroyWindow(hwndPopup);
    hwndPopup = WinLoadMenu(hwnd, NULLHANDLE, ID_TREEWND);
    POINTL pt = {};
    WinQueryPointerPos(HWND_DESKTOP, &pt);
    WinMapWindowPoints(HWND_DESKTOP, hwnd, &pt, 1);
    WinPopupMenu(hwnd, hwnd, hwndPopup, pt.x, pt.y, 0,
                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD);
    return MRFROMLONG(TRUE);
}

MRESULT OnBeginEdit(HWND hwnd) {
    appState.fEditing = TRUE;
    SetTreeKeys(hwnd, false);
    cLossesAtEditStart = PmQueryCodePageLossCount();
    return MRFROMLONG(TRUE);
}

MRESULT OnReallocPsz(HWND hwnd, MPARAM mp2) {
    auto* pEdit = static_cast<PCNREDITDATA>(PVOIDFROMMP(mp2));
    if (!pEdit || !pEdit->pRecord) return MRFROMLONG(FALSE);
    if (PmQueryCodePageLossCount() != cLossesAtEditStart) {
        // Stored, the name would read '?' where the user typed something else: it stays as
        // it was. The message waits until the edit is over.
        cLossesAtEditStart = PmQueryCodePageLossCount();
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        WinPostMsg(hwnd, WMU_NAMEREFUSED, MPVOID, MPVOID);
        return MRFROMLONG(FALSE);
    }
    auto* pNode = static_cast<NodeRecord*>(pEdit->pRecord);
    BeginTreeRename(pNode); // the name and stamp it has now are what Undo gives back
    size_t cb = pEdit->cbText ? pEdit->cbText : 1;
    auto* psz = static_cast<PSZ>(std::realloc(pNode->pszTree, cb));
    if (!psz) return MRFROMLONG(FALSE); // the old name stays; the edit is dropped
    psz[cb - 1] = '\0';
    pNode->pszTree = psz;
    if (pEdit->ppszText) *pEdit->ppszText = psz;
    docState.fModified = TRUE;
    StampNow(&pNode->dateWrite, &pNode->timeWrite);
    NoteNodeChanged(pNode);
    return MRFROMLONG(TRUE);
}

MRESULT OnEndEdit(HWND hwnd, MPARAM mp2) {
    appState.fEditing = FALSE;
    SetTreeKeys(hwnd, true);
    auto* pEdit = static_cast<PCNREDITDATA>(PVOIDFROMMP(mp2));
    // Without a text pointer the record has left the container: nothing of it is touched.
    if (!pEdit || !pEdit->pRecord || !pEdit->ppszText) {
        EndTreeRename(nullptr);
        return MRFROMLONG(TRUE);
    }
    auto* pNode = static_cast<NodeRecord*>(pEdit->pRecord);
    EndTreeRename(pNode);
    ShowNodeName(pNode);
    // Renaming renewed the write stamp the dialog shows for the current node.
    if (pNode == docState.pCurrent) PostToStatistics(pNode);
    return MRFROMLONG(TRUE);
}

// ---- Dragging branches ----------------------------------------------------------------------

// Any node but the root can be dragged; the container carries the drag.
MRESULT OnInitDrag(MPARAM mp2) {
    auto* pInit = static_cast<PCNRDRAGINIT>(PVOIDFROMMP(mp2));
    if (!pInit || !pInit->pRecord || pInit->pRecord == docState.pRoot) return 0;
    EndNameEdit();
    return MRFROMLONG(TRUE);
}

// Where a drop puts the branch: onto a node, as its last child; before or after one, among
// its siblings. Nothing goes beside the root, and a move to where the branch stands is none.
struct DropPlace {
    bool fValid = false;
    NodeRecord* pParent = nullptr;
    PRECORDCORE pOrder = nullptr; // CMA_FIRST_RECORD or the child it follows
};

NodeRecord* LastChild(NodeRecord* pParent) {
    NodeRecord* pLast = nullptr;
    for (NodeRecord* p = QueryFirstChild(pParent); p; p = QueryNextSibling(p))
        pLast = p;
    return pLast;
}

DropPlace DropPlaceOf(const CNRDRAGTARGET* pDrag) {
    DropPlace place;
    if (!pDrag || !pDrag->pRecord || !pDrag->pTarget || pDrag->pRecord == docState.pRoot)
        return place;
    auto* pNode = static_cast<NodeRecord*>(pDrag->pRecord);
    auto* pTarget = static_cast<NodeRecord*>(pDrag->pTarget);
    // The container refuses its own branch already; a tree that changed meanwhile may not.
    for (NodeRecord* p = pTarget; p; p = QueryParentNode(p))
        if (p == pNode && (p != pTarget || pDrag->fsWhere == CDW_ONTO)) return place;
    switch (pDrag->fsWhere) {
    case CDW_ONTO: {
        place.pParent = pTarget;
        NodeRecord* pLast = LastChild(pTarget);
        place.pOrder = pLast ? static_cast<PRECORDCORE>(pLast) : CMA_FIRST_RECORD;
        break;
    }
    case CDW_BEFORE: {
        if (pTarget == docState.pRoot) return place;
        place.pParent = QueryParentNode(pTarget);
        NodeRecord* pPrev = PreviousSibling(pTarget);
        place.pOrder = pPrev ? static_cast<PRECORDCORE>(pPrev) : CMA_FIRST_RECORD;
        break;
    }
    case CDW_AFTER:
        if (pTarget == docState.pRoot) return place;
        place.pParent = QueryParentNode(pTarget);
        place.pOrder = pTarget;
        break;
    default:
        return place;
    }
    if (!pDrag->fCopy) {
        // The branch beside itself, or after the sibling it already follows, stays put.
        if (place.pOrder == pNode) return place;
        if (QueryParentNode(pNode) == place.pParent &&
            (place.pOrder == CMA_FIRST_RECORD
                 ? !PreviousSibling(pNode)
                 : QueryNextSibling(static_cast<NodeRecord*>(place.pOrder)) == pNode))
            return place;
    }
    place.fValid = true;
    return place;
}

// A copy dropped: the branch's block pasted at the place (the clipboard is not used), one
// step of the history.
BOOL CopyBranchTo(HWND hwnd, NodeRecord* pNode, const DropPlace& place) {
    TreeBlock block;
    if (!BuildTreeBlock(pNode, &block)) {
        WinMessageBox(HWND_DESKTOP, hwnd, "Not enough memory to copy the branch.",
                      "PM Tavelin ERROR", 0, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    const BOOL fWasExpanded = (place.pParent->flRecordAttr & CRA_EXPANDED) ? TRUE : FALSE;
    const ULONG cBefore = docState.cNodes;
    if (!PasteTreeBlock(appState.hwndCnr, block.Data(), static_cast<ULONG>(block.Size()),
                        place.pParent, place.pOrder))
        return FALSE;
    NodeRecord* pTop = place.pOrder == CMA_FIRST_RECORD
                           ? QueryFirstChild(place.pParent)
                           : QueryNextSibling(static_cast<NodeRecord*>(place.pOrder));
    RecordTreeCopy(pTop, fWasExpanded, docState.cNodes - cBefore);
    SelectOnly(pTop);
    return TRUE;
}

MRESULT OnDrop(HWND hwnd, MPARAM mp2) {
    auto* pDrag = static_cast<PCNRDRAGTARGET>(PVOIDFROMMP(mp2));
    const DropPlace place = DropPlaceOf(pDrag);
    if (!place.fValid) return 0;
    auto* pNode = static_cast<NodeRecord*>(pDrag->pRecord);
    EndNameEdit();
    if (pDrag->fCopy) {
        if (!CopyBranchTo(hwnd, pNode, place)) return 0;
    } else {
        if (!MoveTreeNode(pNode, place.pParent, place.pOrder)) return 0;
        SelectOnly(pNode);
    }
    WinPostMsg(hwnd, WMU_KEYSBACK, MPVOID, MPVOID);
    PostToStatistics(docState.pCurrent ? docState.pCurrent : docState.pRoot);
    return MRFROMLONG(TRUE);
}

MRESULT OnControl(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    if (SHORT1FROMMP(mp1) != ID_CONTAINER) return 0;
    switch (SHORT2FROMMP(mp1)) {
    case CN_EMPHASIS:
        return OnEmphasis(mp2);
    case CN_ENTER:
        return OnEnter(hwnd, mp2);
    case CN_CONTEXTMENU:
        return OnContextMenu(hwnd, mp2);
    case CN_BEGINEDIT:
        return OnBeginEdit(hwnd);
    case CN_REALLOCPSZ:
        return OnReallocPsz(hwnd, mp2);
    case CN_ENDEDIT:
        return OnEndEdit(hwnd, mp2);
    case CN_INITDRAG:
        return OnInitDrag(mp2);
    case CN_DRAGOVER:
        return MRFROMLONG(DropPlaceOf(static_cast<PCNRDRAGTARGET>(PVOIDFROMMP(mp2))).fValid);
    case CN_DROP:
        return OnDrop(hwnd, mp2);
    }
    return 0;
}

MRESULT OnNameRefused(HWND hwnd) {
    WinMessageBox(HWND_DESKTOP, hwnd, "The name holds characters that this document cannot store.",
                  "PM Tavelin ERROR", 0, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

MRESULT OnOpenNode(MPARAM mp1) {
    auto* pNode = static_cast<NodeRecord*>(PVOIDFROMMP(mp1));
    if (!pNode || !pNode->pNodeData) return 0;
    NodeWindowKind kind = NodeWindowKindOf(pNode->ulKind);
    ULONG flCreate = FCF_NODEWINDOW;
    HWND frame = WinCreateStdWindow(appState.hwndClient, 0, &flCreate, kind.pszClass,
                                    pNode->pszTree ? pNode->pszTree : "", 0, NULLHANDLE,
                                    kind.idResources, nullptr);
    pNode->pNodeData->hwndFrame = frame;
    WinPostMsg(frame, WMU_LOADNODE, MPFROMP(pNode), MPVOID);
    StampNow(&pNode->dateAccess, &pNode->timeAccess);
    NoteNodeChanged(pNode);
    NoteNodeWatched(pNode);
    return 0;
}

} // namespace

NodeWindowKind NodeWindowKindOf(ULONG ulKind) {
    switch (ulKind) {
    case NK_ADDRBOOK:
        return {"VOVudAddr", ID_ADDRWND};
    case NK_TODOLIST:
        return {"VOVudToDo", ID_TODOWND};
    case NK_LIST:
        return {"VOVudLst2", ID_LST2WND};
    }
    return {"VOVudPage", ID_PAGEWND};
}

void ShowNodeName(NodeRecord* pNode) {
    const char* pszName = pNode->pszTree ? pNode->pszTree : "";
    if (pNode->pNodeData && pNode->pNodeData->hwndFrame)
        WinSetWindowText(pNode->pNodeData->hwndFrame, pszName);
    if (pNode == docState.pRoot) {
        std::string title = std::string("PM Tavelin - ") + pszName;
        WinSetWindowText(WinQueryWindow(appState.hwndClient, QW_PARENT), title.c_str());
    }
}

void SetTreeFont(HWND hwndCnr, const FATTRS& fattrs, SHORT sPointSize) {
    SetFontPresParam(hwndCnr, fattrs, sPointSize);
}

void SetTreeView(HWND hwndCnr, BOOL fIcons) {
    CNRINFO info = {};
    info.cb = sizeof info;
    info.flWindowAttr = CV_TREE | (fIcons ? CV_ICON : CV_TEXT) | CA_TREELINE;
    WinSendMsg(hwndCnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
}

MRESULT TreeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        return OnCreate(hwnd);
    case WM_SIZE:
        return OnSize(mp2);
    case WM_ACTIVATE:
        TellHelpActive(hwnd, SHORT1FROMMP(mp1) != 0);
        return 0;
    case WM_BUTTON1DOWN:
        return OnButton1Down(mp1);
    case WM_INITMENU:
        return OnInitMenu(hwnd, mp1);
    case WM_COMMAND:
        return OnCommand(hwnd, mp1);
    case WM_CONTROL:
        return OnControl(hwnd, mp1, mp2);
    case WMU_OPENNODE:
        return OnOpenNode(mp1);
    case WMU_STATSDUE:
        return OnStatsDue();
    case WMU_NAMEREFUSED:
        return OnNameRefused(hwnd);
    case WMU_CURRENTDUE:
        return OnCurrentDue();
    case WMU_KEYSBACK:
        WinSetFocus(HWND_DESKTOP, appState.hwndCnr);
        return 0;
    case WMU_RECODE:
        RecodeTreeHistory(LONGFROMMP(mp1), LONGFROMMP(mp2));
        return 0;
    case WM_ERASEBACKGROUND:
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
