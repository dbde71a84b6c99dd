// The node tree model: creating nodes, their icons, stamps, names and contents.
#include "document/node.h"

#include "document/content.h"

#include "state/appstate.h"
#include "document/recjournal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Builds the nodes of the document tree as records of the container window and looks after what
// each one owns. AllocNode makes the bare record, and CreateNode or CreateReadNode completes it
// for a new node or one that gets its font from the caller. Names and contents are malloc blocks
// owned by the node, replaced through SetNodeName and AdoptNodeContent. The tree's shape is held
// by the container alone, so relatives are found by asking it. docState carries the name counter
// and the node total; creating or inserting a node leaves the total alone, which changes through
// CountNodesIn and CountNodesOut.
DocumentState docState;

namespace {

// Index into appState.hptrIcons: 256, 260, 261, ..., 266.
size_t KindIconIndex(ULONG ulKind) {
    // The kinds from NK_BOOK to NK_LIST must stay consecutive and in icon order: NK_BOOK gives
    // index 1, NK_BOOK + 2 gives 3. Any other kind falls back to index 0.
    if (ulKind >= NK_BOOK && ulKind <= NK_LIST) return ulKind - NK_BOOK + 1;
    return 0;
}

} // namespace

HPOINTER QueryKindIcon(ULONG ulKind) {
    return appState.hptrIcons[KindIconIndex(ulKind)];
}

// Either pointer may be null. Both halves come from one clock reading, so a date and time stored
// together cannot straddle midnight.
void StampNow(DateStamp* pDate, TimeStamp* pTime) {
    DATETIME dt = {};
    DosGetDateTime(&dt);
    if (pDate) {
        pDate->day = dt.day;
        pDate->month = dt.month;
        pDate->year = dt.year;
    }
    if (pTime) {
        pTime->hours = dt.hours;
        pTime->minutes = dt.minutes;
        pTime->seconds = dt.seconds;
    }
}

// The nominal size is in tenths of a point and the division drops the remainder: 120 gives 12, 85
// gives 8.
void QueryWindowFont(HWND hwnd, FATTRS* pfattrs, SHORT* psPointSize) {
    FONTMETRICS fm = {};
    HPS hps = WinGetPS(hwnd);
    GpiQueryFontMetrics(hps, sizeof(FONTMETRICS), &fm);
    WinReleasePS(hps);

    *pfattrs = FATTRS{};
    pfattrs->usRecordLength = sizeof(FATTRS);
    pfattrs->fsSelection = fm.fsSelection;
    pfattrs->lMatch = fm.lMatch;
    std::memcpy(pfattrs->szFacename, fm.szFacename, FACESIZE);
    pfattrs->szFacename[FACESIZE - 1] = '\0';
    pfattrs->idRegistry = fm.idRegistry;
    pfattrs->usCodePage = fm.usCodePage;
    pfattrs->lMaxBaselineExt = fm.lMaxBaselineExt;
    pfattrs->lAveCharWidth = fm.lAveCharWidth;
    pfattrs->fsType = fm.fsType;
    pfattrs->fsFontUse = 0;
    *psPointSize = static_cast<SHORT>(fm.sNominalPointSize / 10);
}

void SetFontPresParam(HWND hwnd, const FATTRS& fattrs, SHORT sPointSize) {
    char szText[8 + FACESIZE + 1];
    // The precision stops the read at FACESIZE bytes even without a terminator. Size 10 with face
    // Helv gives "10.Helv".
    std::snprintf(szText, sizeof szText, "%d.%.*s", sPointSize, FACESIZE, fattrs.szFacename);
    WinSetPresParam(hwnd, PP_FONTNAMESIZE, static_cast<ULONG>(std::strlen(szText) + 1), szText);
}

// Takes a length, so pch needs no terminator; a length of 0 gives an empty string, not null.
PSZ AllocNodeName(const char* pch, size_t cch) {
    PSZ psz = static_cast<PSZ>(std::malloc(cch + 1));
    if (cch) std::memcpy(psz, pch, cch);
    psz[cch] = '\0';
    return psz;
}

void SetNodeName(NodeRecord* pNode, const char* pszName) {
    // Copied before the old name is freed, so pszName may point into the node's present name.
    PSZ pszNew = AllocNodeName(pszName, std::strlen(pszName));
    std::free(pNode->pszTree);
    pNode->pszTree = pszNew;
    NoteNodeChanged(pNode);
}

void FreeNodeName(NodeRecord* pNode) {
    std::free(pNode->pszTree);
    pNode->pszTree = nullptr;
}

// Takes ownership of pb, which must come from malloc and must not be the block the node already
// holds, since that is freed first. With cb 0 the node ends up with null content and pb is freed
// here.
void AdoptNodeContent(NodeData* pData, BYTE* pb, ULONG cb) {
    std::free(pData->pContent);
    pData->pContent = cb ? pb : nullptr;
    pData->cbContent = cb;
    // Clearing pFile right after keeps a later replacement from removing the node from the same
    // file twice.
    if (pData->pFile) pData->pFile->RemoveNode();
    pData->pFile = nullptr;
    pData->offContent = 0;
    if (!cb) std::free(pb);
}

void SetNodeContent(NodeData* pData, const void* pb, ULONG cb) {
    BYTE* pNew = nullptr;
    if (cb) {
        pNew = static_cast<BYTE*>(std::malloc(cb));
        std::memcpy(pNew, pb, cb);
    }
    // The copy is complete by now, so pb may point into the old content that this call frees.
    AdoptNodeContent(pData, pNew, cb);
}

void FreeNodeContent(NodeData* pData) {
    AdoptNodeContent(pData, nullptr, 0);
}

// A null parent puts the node at the top level; either way it becomes the last of its siblings.
void InsertNodeRecord(NodeRecord* pNode, NodeRecord* pParent) {
    RECORDINSERT ri = {};
    ri.cb = sizeof(RECORDINSERT);
    ri.pRecordOrder = CMA_END_RECORD;
    ri.pRecordParent = pParent;
    ri.zOrder = CMA_TOP;
    ri.cRecordsInsert = 1;
    ri.fInvalidateRecord = TRUE;
    WinSendMsg(appState.hwndCnr, CM_INSERTRECORD, MPFROMP(static_cast<PRECORDCORE>(pNode)),
               MPFROMP(&ri));
}

namespace {

// Steps 1 to 3 of creating a node: the record, its kind and icon, its zeroed NodeData.
NodeRecord* AllocNode(ULONG ulKind) {
    PRECORDCORE precc = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
        appState.hwndCnr, CM_ALLOCRECORD, MPFROMLONG(CB_NODEOWNFIELDS), MPFROMSHORT(1))));
    if (!precc) return nullptr;
    NodeRecord* pNode = static_cast<NodeRecord*>(precc);
    pNode->ulKind = ulKind;
    pNode->hptrIcon = QueryKindIcon(ulKind);
    pNode->flRecordAttr = CRA_DROPONABLE;
    // Zeroed fields matter: AdoptNodeContent frees pContent and tests pFile even the first time.
    pNode->pNodeData = new NodeData{};
    return pNode;
}

} // namespace

NodeRecord* CreateReadNode(ULONG ulKind, const FATTRS& fattrs, SHORT sPointSize) {
    NodeRecord* pNode = AllocNode(ulKind);
    if (!pNode) return nullptr;
    // Advances the counter although no name is made here, so default names given later count past
    // the nodes read.
    docState.lNameCounter++;
    pNode->pNodeData->fattrs = fattrs;
    pNode->pNodeData->sPointSize = sPointSize;
    return pNode;
}

// Without fInit the name, stamps and font are left for the caller to fill in. With fInsert the
// parent is expanded, so the new node shows.
NodeRecord* CreateNode(NodeRecord* pParent, ULONG ulKind, BOOL fInsert, BOOL fInit) {
    NodeRecord* pNode = AllocNode(ulKind);
    if (!pNode) return nullptr;

    if (fInit) {
        StampNow(&pNode->dateCreate, &pNode->timeCreate);
        char szName[16];
        // Uses the counter before it advances: at 4 the node is named "#4" and the next gets "#5".
        std::snprintf(szName, sizeof szName, "#%ld", static_cast<long>(docState.lNameCounter));
        docState.lNameCounter++;
        SetNodeName(pNode, szName);
        QueryWindowFont(appState.hwndClient, &pNode->pNodeData->fattrs,
                        &pNode->pNodeData->sPointSize);
    }

    if (fInsert) {
        InsertNodeRecord(pNode, pParent);
        if (pParent)
            WinSendMsg(appState.hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(pParent)),
                       MPVOID);
    }
    return pNode;
}

namespace {

NodeRecord* QueryRelative(NodeRecord* pNode, USHORT cmd) {
    MRESULT mr =
        WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                   MPFROM2SHORT(cmd, CMA_ITEMORDER));
    return static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(mr)));
}

} // namespace

NodeRecord* QueryFirstChild(NodeRecord* pNode) {
    return QueryRelative(pNode, CMA_FIRSTCHILD);
}
NodeRecord* QueryNextSibling(NodeRecord* pNode) {
    return QueryRelative(pNode, CMA_NEXT);
}
NodeRecord* QueryParentNode(NodeRecord* pNode) {
    return QueryRelative(pNode, CMA_PARENT);
}

ULONG CountSubtreeNodes(NodeRecord* pNode) {
    if (!pNode) return 0;
    ULONG cNodes = 0;
    // An explicit stack instead of recursion, so a deep tree cannot exhaust the call stack. The
    // starting node counts too: a node with two childless children gives 3.
    std::vector<NodeRecord*> pending{pNode}; // nodes whose children are still to be counted
    while (!pending.empty()) {
        NodeRecord* p = pending.back();
        pending.pop_back();
        cNodes++;
        for (NodeRecord* pChild = QueryFirstChild(p); pChild; pChild = QueryNextSibling(pChild))
            pending.push_back(pChild);
    }
    return cNodes;
}

void CountNodesIn(ULONG cNodes) {
    // The total stops at the largest ULONG instead of wrapping: with room for 2, adding 5 adds 2.
    const ULONG cRoom = ~ULONG(0) - docState.cNodes;
    docState.cNodes += cNodes < cRoom ? cNodes : cRoom;
}

void CountNodesOut(ULONG cNodes) {
    // Stops at zero: taking 5 from 3 leaves 0.
    docState.cNodes -= cNodes < docState.cNodes ? cNodes : docState.cNodes;
}
