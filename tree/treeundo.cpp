// The tree window's history of changes, and Undo and Redo over it.
#include "tree/treeundo.h"

#include "app/appstate.h"
#include "document/walk.h"
#include "tree/treewnd.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// ---- Places -------------------------------------------------------------------------------------

NodeRecord* QueryRecord(NodeRecord* pNode, USHORT cmd) {
    return static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(
        WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                   MPFROM2SHORT(cmd, CMA_ITEMORDER)))));
}

NodeRecord* FirstAtTopLevel() {
    return QueryRecord(nullptr, CMA_FIRST);
}

// The child of pParent (none: the top level) at index i, or none.
NodeRecord* ChildAt(NodeRecord* pParent, ULONG i) {
    NodeRecord* p = pParent ? QueryFirstChild(pParent) : FirstAtTopLevel();
    for (; p && i; --i)
        p = QueryNextSibling(p);
    return p;
}

ULONG CountChildren(NodeRecord* pParent) {
    ULONG c = 0;
    for (NodeRecord* p = pParent ? QueryFirstChild(pParent) : FirstAtTopLevel(); p;
         p = QueryNextSibling(p))
        ++c;
    return c;
}

// Where a node goes in at a place: its parent (none: the top level) and the record it follows
// (CMA_FIRST for the first place). False when the place's parent is missing or has fewer
// children than the place needs.
bool InsertionPoint(const TreePlace& place, NodeRecord** ppParent, PRECORDCORE* ppOrder) {
    if (place.empty()) return false;
    NodeRecord* pParent = nullptr;
    if (place.size() > 1) {
        pParent = NodeAtPlace(TreePlace(place.begin(), place.end() - 1));
        if (!pParent) return false;
    }
    const ULONG i = place.back();
    if (i > CountChildren(pParent)) return false;
    *ppParent = pParent;
    *ppOrder = i == 0 ? CMA_FIRST_RECORD : ChildAt(pParent, i - 1);
    return true;
}

bool IsExpanded(const NodeRecord* pNode) {
    return pNode && (pNode->flRecordAttr & CRA_EXPANDED);
}

void SetExpanded(NodeRecord* pNode, BOOL fExpanded) {
    if (!pNode || IsExpanded(pNode) == static_cast<bool>(fExpanded)) return;
    WinSendMsg(appState.hwndCnr, fExpanded ? CM_EXPANDTREE : CM_COLLAPSETREE,
               MPFROMP(static_cast<PRECORDCORE>(pNode)), MPVOID);
}

std::string NameOf(const NodeRecord* pNode) {
    return pNode && pNode->pszTree ? pNode->pszTree : "";
}

// ---- Nodes kept out of the tree ------------------------------------------------------------

// A node taken out of the tree, kept to be put back as it was: its record's fields, its name,
// its data and content, and whether its window was open.
struct KeptNode {
    bool fHeld = false;
    ULONG ulKind = 0;
    ULONG flNode = 0;
    ULONG ulReserved = 0;
    DateStamp dateCreate = {}, dateWrite = {}, dateAccess = {};
    TimeStamp timeCreate = {}, timeWrite = {}, timeAccess = {};
    ULONG flRecordAttr = 0;
    std::string name;
    NodeData data = {}; // no window handles, no content pointer
    std::vector<BYTE> content;
    bool fWindowOpen = false;

    size_t Bytes() const { return fHeld ? sizeof *this + name.size() + content.size() : 0; }
};

// Copies pNode into *pKept, its open window's content first. Only a node without children
// can be kept so (an added node taken back is one).
bool KeepNode(NodeRecord* pNode, KeptNode* pKept) {
    NodeData* pData = pNode->pNodeData;
    if (!pData || QueryFirstChild(pNode)) return false;
    if (pData->hwndFrame) WinSendMsg(pData->hwndFrame, WMU_STORENODE, MPVOID, MPVOID);
    KeptNode kept;
    kept.fHeld = true;
    kept.ulKind = pNode->ulKind;
    kept.flNode = pNode->flNode;
    kept.ulReserved = pNode->ulReserved;
    kept.dateCreate = pNode->dateCreate;
    kept.timeCreate = pNode->timeCreate;
    kept.dateWrite = pNode->dateWrite;
    kept.timeWrite = pNode->timeWrite;
    kept.dateAccess = pNode->dateAccess;
    kept.timeAccess = pNode->timeAccess;
    kept.flRecordAttr = pNode->flRecordAttr;
    kept.name = NameOf(pNode);
    kept.data = *pData;
    kept.data.hwndFrame = NULLHANDLE;
    kept.data.hwndContent = NULLHANDLE;
    kept.data.pSearch = nullptr;
    kept.data.pDateDlg = nullptr;
    kept.data.fModified = 0;
    kept.data.pContent = nullptr;
    kept.content.assign(pData->pContent, pData->pContent + pData->cbContent);
    kept.fWindowOpen = pData->hwndFrame != NULLHANDLE;
    *pKept = std::move(kept);
    return true;
}

// Puts a kept node back at the insertion point, its window open again if it was.
NodeRecord* PutBackNode(const KeptNode& kept, NodeRecord* pParent, PRECORDCORE pOrder) {
    NodeRecord* pNode = CreateNode(nullptr, kept.ulKind, FALSE, FALSE);
    if (!pNode) return nullptr;
    pNode->flNode = kept.flNode;
    pNode->ulReserved = kept.ulReserved;
    pNode->dateCreate = kept.dateCreate;
    pNode->timeCreate = kept.timeCreate;
    pNode->dateWrite = kept.dateWrite;
    pNode->timeWrite = kept.timeWrite;
    SetNodeName(pNode, kept.name.c_str());
    NodeData* pData = pNode->pNodeData;
    *pData = kept.data;
    SetNodeContent(pData, kept.content.data(), static_cast<ULONG>(kept.content.size()));

    RECORDINSERT ri = {};
    ri.cb = sizeof(RECORDINSERT);
    ri.pRecordOrder = pOrder;
    ri.pRecordParent = pParent;
    ri.zOrder = CMA_TOP;
    ri.cRecordsInsert = 1;
    ri.fInvalidateRecord = TRUE;
    WinSendMsg(appState.hwndCnr, CM_INSERTRECORD, MPFROMP(static_cast<PRECORDCORE>(pNode)),
               MPFROMP(&ri));
    CountNodesIn(1);
    if (kept.flRecordAttr & CRA_EXPANDED) SetExpanded(pNode, TRUE);
    if (kept.fWindowOpen)
        WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                   MPVOID);
    // Opening the window stamps an access; the node comes back as it went.
    pNode->dateAccess = kept.dateAccess;
    pNode->timeAccess = kept.timeAccess;
    return pNode;
}

// Takes pNode and its subtree out of the tree, as Delete does: windows closed without a
// question, the records gone, the document's node count lowered.
void TakeOutSubtree(NodeRecord* pNode) {
    const ULONG cNodes = CountSubtreeNodes(pNode);
    WalkTree(pNode, -1, WALK_DESTROY, nullptr);
    CountNodesOut(cNodes);
}

// ---- Steps -----------------------------------------------------------------------------------

enum StepKind { SK_ADD, SK_RENAME, SK_ICONS, SK_FONT };

struct TreeStep {
    StepKind kind = SK_ADD;
    TreePlace place;  // the node the step is about
    ULONG ulKind = 0; // its kind
    std::string name; // its name: as added (Add); before the step (Rename)
    // Rename: the name the step gave, and the write stamps either side.
    std::string nameAfter;
    DateStamp dateWriteBefore = {}, dateWriteAfter = {};
    TimeStamp timeWriteBefore = {}, timeWriteAfter = {};
    // Add: whether the parent's branch was open before; the node while it is out of the tree.
    BOOL fParentExpandedBefore = FALSE;
    KeptNode kept;
    // Icons: the state before the step.
    BOOL fIconsBefore = FALSE;
    // Font: the root's font either side.
    FATTRS fattrsBefore = {}, fattrsAfter = {};
    SHORT sPointSizeBefore = 0, sPointSizeAfter = 0;

    size_t Bytes() const { return kept.Bytes(); }
};

struct History {
    std::vector<TreeStep> steps; // [0, iNext) can be undone, [iNext, end) redone
    size_t iNext = 0;
    size_t cbKept = 0;
    size_t cMaxSteps = TREE_HISTORY_STEPS;
    size_t cbMaxKept = TREE_HISTORY_BYTES;
};
History history;

void CountKept() {
    history.cbKept = 0;
    for (const TreeStep& s : history.steps)
        history.cbKept += s.Bytes();
}

// Keeps the history inside its bounds: the oldest steps go first; when only steps to redo
// are left, the one that would be redone last goes.
void Trim() {
    CountKept();
    while (!history.steps.empty() &&
           (history.steps.size() > history.cMaxSteps || history.cbKept > history.cbMaxKept)) {
        if (history.iNext > 0) {
            history.cbKept -= history.steps.front().Bytes();
            history.steps.erase(history.steps.begin());
            --history.iNext;
        } else {
            history.cbKept -= history.steps.back().Bytes();
            history.steps.pop_back();
        }
    }
}

// A new change: what was undone before it can no longer be redone.
void Push(TreeStep step) {
    history.steps.erase(history.steps.begin() + static_cast<std::ptrdiff_t>(history.iNext),
                        history.steps.end());
    history.steps.push_back(std::move(step));
    history.iNext = history.steps.size();
    Trim();
}

// The text a name has in a menu: short enough for the menu, its tildes doubled so that
// they show, and no tab or line break to break the item.
std::string MenuName(const std::string& name) {
    const size_t cchMax = 40;
    std::string shown;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == cchMax) {
            shown += "...";
            break;
        }
        const char c = name[i];
        if (c == '~')
            shown += "~~";
        else if (static_cast<unsigned char>(c) < 0x20)
            shown += ' ';
        else
            shown += c;
    }
    return shown;
}

// What a step is called in the menu: "Delete \"Recipes\"". fUndo: as Undo would take it
// back (a rename is named by the name it gave), else as Redo would do it again.
std::string StepText(const TreeStep& s, bool fUndo) {
    switch (s.kind) {
    case SK_ADD:
        return "Add \"" + MenuName(s.name) + "\"";
    case SK_RENAME:
        return "Rename \"" + MenuName(fUndo ? s.nameAfter : s.name) + "\"";
    case SK_ICONS:
        return s.fIconsBefore ? "Hide Icons" : "Show Icons";
    case SK_FONT:
        return "Font";
    }
    return {};
}

// The node a step names must stand at its place, of its kind and with the name it has there.
NodeRecord* NodeAsRecorded(const TreeStep& s, const std::string& name) {
    NodeRecord* pNode = NodeAtPlace(s.place);
    if (!pNode || pNode->ulKind != s.ulKind || NameOf(pNode) != name) return nullptr;
    return pNode;
}

void SetName(NodeRecord* pNode, const std::string& name, const DateStamp& date,
             const TimeStamp& time) {
    SetNodeName(pNode, name.c_str());
    pNode->dateWrite = date;
    pNode->timeWrite = time;
    // The record's text is the name itself: the view draws the new one.
    WinSendMsg(appState.hwndCnr, CM_INVALIDATERECORD, MPVOID, MPVOID);
    ShowNodeName(pNode);
}

void SetIcons(BOOL fIcons) {
    NodeRecord* pRoot = docState.pRoot;
    if (fIcons)
        pRoot->flNode |= NF_ICONVIEW;
    else
        pRoot->flNode &= ~NF_ICONVIEW;
    SetTreeView(appState.hwndCnr, fIcons);
}

void SetFont(const FATTRS& fattrs, SHORT sPointSize) {
    NodeData* pData = docState.pRoot->pNodeData;
    pData->fattrs = fattrs;
    pData->sPointSize = sPointSize;
    SetTreeFont(appState.hwndCnr, fattrs, sPointSize);
}

// The node nearest to a place that is empty now: the node before it, else its parent, else
// the first node of the tree.
NodeRecord* NearestTo(const TreePlace& place) {
    NodeRecord* pParent = nullptr;
    PRECORDCORE pOrder = nullptr;
    if (InsertionPoint(place, &pParent, &pOrder) && pOrder != CMA_FIRST_RECORD)
        return static_cast<NodeRecord*>(pOrder);
    return pParent ? pParent : FirstAtTopLevel();
}

enum class Outcome { Done, OutOfStep, NoMemory };

// The change of the step taken back (fUndo) or done again. The tree must stand as the step
// needs it; *ppShow gets the node to show.
Outcome Apply(TreeStep& s, bool fUndo, NodeRecord** ppShow) {
    *ppShow = nullptr;
    NodeRecord* pRoot = docState.pRoot;
    if (!pRoot || !pRoot->pNodeData) return Outcome::OutOfStep;
    switch (s.kind) {
    case SK_ADD: {
        if (fUndo) {
            NodeRecord* pNode = NodeAsRecorded(s, s.name);
            if (!pNode) return Outcome::OutOfStep;
            KeptNode kept;
            if (!KeepNode(pNode, &kept)) return Outcome::OutOfStep;
            NodeRecord* pParent = QueryParentNode(pNode);
            TakeOutSubtree(pNode);
            SetExpanded(pParent, s.fParentExpandedBefore);
            s.kept = std::move(kept);
            *ppShow = NearestTo(s.place);
            return Outcome::Done;
        }
        NodeRecord* pParent = nullptr;
        PRECORDCORE pOrder = nullptr;
        if (!s.kept.fHeld || !InsertionPoint(s.place, &pParent, &pOrder)) return Outcome::OutOfStep;
        NodeRecord* pNode = PutBackNode(s.kept, pParent, pOrder);
        if (!pNode) return Outcome::NoMemory;
        SetExpanded(pParent, TRUE); // as Add opens the parent's branch
        s.kept = KeptNode{};
        *ppShow = pNode;
        return Outcome::Done;
    }
    case SK_RENAME: {
        NodeRecord* pNode = NodeAsRecorded(s, fUndo ? s.nameAfter : s.name);
        if (!pNode) return Outcome::OutOfStep;
        if (fUndo)
            SetName(pNode, s.name, s.dateWriteBefore, s.timeWriteBefore);
        else
            SetName(pNode, s.nameAfter, s.dateWriteAfter, s.timeWriteAfter);
        *ppShow = pNode;
        return Outcome::Done;
    }
    case SK_ICONS: {
        const BOOL fIcons = fUndo ? s.fIconsBefore : !s.fIconsBefore;
        SetIcons(fIcons);
        return Outcome::Done;
    }
    case SK_FONT:
        if (fUndo)
            SetFont(s.fattrsBefore, s.sPointSizeBefore);
        else
            SetFont(s.fattrsAfter, s.sPointSizeAfter);
        return Outcome::Done;
    }
    return Outcome::OutOfStep;
}

BOOL Run(HWND hwndOwner, bool fUndo, NodeRecord** ppShow) {
    NodeRecord* pShow = nullptr;
    if (ppShow) *ppShow = nullptr;
    if (fUndo ? !CanUndoTreeChange() : !CanRedoTreeChange()) return FALSE;
    TreeStep& s = history.steps[fUndo ? history.iNext - 1 : history.iNext];
    switch (Apply(s, fUndo, &pShow)) {
    case Outcome::Done:
        break;
    case Outcome::NoMemory:
        WinMessageBox(HWND_DESKTOP, hwndOwner,
                      fUndo ? "Not enough memory to undo the change."
                            : "Not enough memory to redo the change.",
                      "PM Tavelin ERROR", 0, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    case Outcome::OutOfStep:
        ForgetTreeHistory();
        WinMessageBox(HWND_DESKTOP, hwndOwner,
                      "The tree is no longer as the change left it: it cannot be undone or "
                      "redone. The list of changes has been cleared.",
                      "PM Tavelin ERROR", 0, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    history.iNext += fUndo ? -1 : 1;
    Trim();
    docState.fModified = TRUE;
    if (ppShow) *ppShow = pShow;
    return TRUE;
}

// The name edit in progress: what the node had before the new name was stored.
struct PendingRename {
    NodeRecord* pNode = nullptr;
    TreePlace place;
    std::string name;
    DateStamp dateWrite = {};
    TimeStamp timeWrite = {};
};
PendingRename pendingRename;

} // namespace

TreePlace PlaceOfNode(NodeRecord* pNode) {
    TreePlace place;
    for (NodeRecord* p = pNode; p; p = QueryParentNode(p)) {
        ULONG i = 0;
        for (NodeRecord* q = QueryRecord(p, CMA_PREV); q; q = QueryRecord(q, CMA_PREV))
            ++i;
        place.push_back(i);
    }
    std::reverse(place.begin(), place.end());
    return place;
}

NodeRecord* NodeAtPlace(const TreePlace& place) {
    NodeRecord* pNode = nullptr;
    for (ULONG i : place) {
        pNode = ChildAt(pNode, i);
        if (!pNode) return nullptr;
    }
    return pNode;
}

void RecordTreeAdd(NodeRecord* pNode, BOOL fParentWasExpanded) {
    if (!pNode) return;
    TreeStep s;
    s.kind = SK_ADD;
    s.place = PlaceOfNode(pNode);
    s.ulKind = pNode->ulKind;
    s.name = NameOf(pNode);
    s.fParentExpandedBefore = fParentWasExpanded;
    Push(std::move(s));
}

void BeginTreeRename(NodeRecord* pNode) {
    if (!pNode || pendingRename.pNode == pNode) return;
    pendingRename.pNode = pNode;
    pendingRename.place = PlaceOfNode(pNode);
    pendingRename.name = NameOf(pNode);
    pendingRename.dateWrite = pNode->dateWrite;
    pendingRename.timeWrite = pNode->timeWrite;
}

void EndTreeRename(NodeRecord* pNode) {
    PendingRename pending = std::move(pendingRename);
    pendingRename = PendingRename{};
    if (!pNode || pending.pNode != pNode) return;
    TreeStep s;
    s.kind = SK_RENAME;
    s.place = std::move(pending.place);
    s.ulKind = pNode->ulKind;
    s.name = std::move(pending.name);
    s.dateWriteBefore = pending.dateWrite;
    s.timeWriteBefore = pending.timeWrite;
    s.nameAfter = NameOf(pNode);
    s.dateWriteAfter = pNode->dateWrite;
    s.timeWriteAfter = pNode->timeWrite;
    if (s.nameAfter == s.name && std::memcmp(&s.dateWriteAfter, &s.dateWriteBefore, 4) == 0 &&
        std::memcmp(&s.timeWriteAfter, &s.timeWriteBefore, 4) == 0)
        return; // the new name was not stored after all
    Push(std::move(s));
}

void RecordTreeIcons(BOOL fIconsBefore) {
    TreeStep s;
    s.kind = SK_ICONS;
    s.fIconsBefore = fIconsBefore ? TRUE : FALSE;
    Push(std::move(s));
}

void RecordTreeFont(const FATTRS& fattrsBefore, SHORT sPointSizeBefore) {
    const NodeData* pData = docState.pRoot ? docState.pRoot->pNodeData : nullptr;
    if (!pData) return;
    if (std::memcmp(&pData->fattrs, &fattrsBefore, sizeof fattrsBefore) == 0 &&
        pData->sPointSize == sPointSizeBefore)
        return; // the same font chosen again: nothing changed
    TreeStep s;
    s.kind = SK_FONT;
    s.fattrsBefore = fattrsBefore;
    s.sPointSizeBefore = sPointSizeBefore;
    s.fattrsAfter = pData->fattrs;
    s.sPointSizeAfter = pData->sPointSize;
    Push(std::move(s));
}

void ForgetTreeHistory() {
    history.steps.clear();
    history.iNext = 0;
    history.cbKept = 0;
    pendingRename = PendingRename{};
}

BOOL CanUndoTreeChange() {
    return history.iNext > 0;
}

BOOL CanRedoTreeChange() {
    return history.iNext < history.steps.size();
}

std::string TreeUndoText() {
    if (!CanUndoTreeChange()) return "~Undo\tCtrl+Z";
    return "~Undo " + StepText(history.steps[history.iNext - 1], true) + "\tCtrl+Z";
}

std::string TreeRedoText() {
    if (!CanRedoTreeChange()) return "~Redo\tCtrl+Y";
    return "~Redo " + StepText(history.steps[history.iNext], false) + "\tCtrl+Y";
}

BOOL UndoTreeChange(HWND hwndOwner, NodeRecord** ppShow) {
    return Run(hwndOwner, true, ppShow);
}

BOOL RedoTreeChange(HWND hwndOwner, NodeRecord** ppShow) {
    return Run(hwndOwner, false, ppShow);
}

TreeHistoryState QueryTreeHistory() {
    TreeHistoryState state;
    state.cUndo = history.iNext;
    state.cRedo = history.steps.size() - history.iNext;
    state.cbKept = history.cbKept;
    return state;
}

void SetTreeHistoryBounds(size_t cMaxSteps, size_t cbMaxKept) {
    history.cMaxSteps = cMaxSteps;
    history.cbMaxKept = cbMaxKept;
    Trim();
}
