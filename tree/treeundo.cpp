// The tree window's history of changes, and Undo and Redo over it.
#include "tree/treeundo.h"

#include "state/appstate.h"
#include "document/basecopy.h"
#include "document/docfile.h"
#include "document/doclock.h"
#include "document/interchange.h"
#include "document/savefile.h"
#include "document/walk.h"
#include "tree/treeclip.h"
#include "tree/treewnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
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
    PRECORDCORE pOrder = i == 0 ? CMA_FIRST_RECORD : ChildAt(pParent, i - 1);
    if (!pOrder) return false; // fewer children than the place needs
    *ppParent = pParent;
    *ppOrder = pOrder;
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

// ---- Subtrees kept out of the tree -----------------------------------------------------------

// A subtree taken out of the tree, kept to be put back as it was: its tree clipboard block
// (names, stamps, flags, fonts, placements, contents, which windows were open) and, node by
// node in pre-order, what a block does not carry.
struct KeptSubtree {
    struct Extra {
        LONG lSplitBar = 0;
        DateStamp dateAccess = {}; // opening a window again stamps an access
        TimeStamp timeAccess = {};
    };
    std::unique_ptr<TreeBlock> block;
    std::vector<Extra> extras;
    ULONG cp = 0; // the code page of the block's texts

    bool Held() const { return block != nullptr; }
    size_t Bytes() const { return block ? block->Size() + extras.size() * sizeof(Extra) : 0; }
};

// pTop and its subtree in pre-order, children in container order: the order of a block.
std::vector<NodeRecord*> PreOrder(NodeRecord* pTop) {
    std::vector<NodeRecord*> order;
    std::vector<NodeRecord*> pending{pTop};
    while (!pending.empty()) {
        NodeRecord* p = pending.back();
        pending.pop_back();
        order.push_back(p);
        const size_t cBefore = pending.size();
        for (NodeRecord* c = QueryFirstChild(p); c; c = QueryNextSibling(c))
            pending.push_back(c);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(cBefore), pending.end());
    }
    return order;
}

// Copies pNode's subtree into *pKept; open windows store what they show first. False when
// the memory for it could not be had.
bool KeepSubtree(NodeRecord* pNode, KeptSubtree* pKept) {
    KeptSubtree kept;
    kept.block = std::make_unique<TreeBlock>();
    if (!BuildTreeBlock(pNode, kept.block.get())) return false;
    kept.cp = PmQueryCodePage();
    for (NodeRecord* p : PreOrder(pNode)) {
        KeptSubtree::Extra extra;
        extra.lSplitBar = p->pNodeData ? p->pNodeData->lSplitBar : 0;
        extra.dateAccess = p->dateAccess;
        extra.timeAccess = p->timeAccess;
        kept.extras.push_back(extra);
    }
    *pKept = std::move(kept);
    return true;
}

// Puts a kept subtree back at the insertion point, its open windows open again; the top node
// of it, or none when the paste said why it could not be done.
NodeRecord* PutBackSubtree(const KeptSubtree& kept, NodeRecord* pParent, PRECORDCORE pOrder) {
    if (!kept.Held() || kept.block->Size() > ~ULONG(0)) return nullptr;
    if (!PasteTreeBlock(appState.hwndCnr, kept.block->Data(),
                        static_cast<ULONG>(kept.block->Size()), pParent, pOrder, kept.cp))
        return nullptr;
    NodeRecord* pTop = pOrder != CMA_FIRST_RECORD
                           ? QueryNextSibling(static_cast<NodeRecord*>(pOrder))
                       : pParent ? QueryFirstChild(pParent)
                                 : FirstAtTopLevel();
    if (!pTop) return nullptr;
    // The windows opened again load their nodes from the queue, so the split bars are back
    // before they are read.
    const std::vector<NodeRecord*> nodes = PreOrder(pTop);
    for (size_t i = 0; i < nodes.size() && i < kept.extras.size(); ++i) {
        const KeptSubtree::Extra& extra = kept.extras[i];
        if (nodes[i]->pNodeData) nodes[i]->pNodeData->lSplitBar = extra.lSplitBar;
        nodes[i]->dateAccess = extra.dateAccess;
        nodes[i]->timeAccess = extra.timeAccess;
    }
    return pTop;
}

// Takes pNode and its subtree out of the tree, as Delete does: windows closed without a
// question, the records gone, the document's node count lowered.
void TakeOutSubtree(NodeRecord* pNode) {
    const ULONG cNodes = CountSubtreeNodes(pNode);
    WalkTree(pNode, -1, WALK_DESTROY, nullptr);
    CountNodesOut(cNodes);
}

// ---- Steps -----------------------------------------------------------------------------------

enum StepKind {
    SK_ADD,
    SK_PASTE,
    SK_PASTEAFTER,
    SK_COPY, // a branch dropped with Ctrl: in as a paste is
    SK_DELETE,
    SK_CUT,
    SK_RENAME,
    SK_ICONS,
    SK_FONT,
    SK_MOVE,
    SK_VERSION
};

// Add and the pastes put a subtree in; Delete and Cut take one out.
bool PutsIn(StepKind kind) {
    return kind == SK_ADD || kind == SK_PASTE || kind == SK_PASTEAFTER || kind == SK_COPY;
}
bool TakesOut(StepKind kind) {
    return kind == SK_DELETE || kind == SK_CUT;
}

struct TreeStep {
    StepKind kind = SK_ADD;
    TreePlace place;  // the node the step is about; of a subtree, its top node
    ULONG ulKind = 0; // its kind
    std::string name; // its name: as the step found or made it (before, for Rename)
    // Rename: the name the step gave, and the write stamps either side.
    std::string nameAfter;
    DateStamp dateWriteBefore = {}, dateWriteAfter = {};
    TimeStamp timeWriteBefore = {}, timeWriteAfter = {};
    // A subtree put in or taken out: whether its parent's branch was open before, and the
    // subtree while it is out of the tree.
    BOOL fParentExpandedBefore = FALSE;
    KeptSubtree kept;
    // Move: where the node stood before (place is where the move put it).
    TreePlace placeBefore;
    // Icons: the state before the step.
    BOOL fIconsBefore = FALSE;
    // Font: the root's font either side.
    FATTRS fattrsBefore = {}, fattrsAfter = {};
    SHORT sPointSizeBefore = 0, sPointSizeAfter = 0;
    // Another version of the document: the version not in the tree (the one before the step
    // while it stands, else the one it made), the modified flag before it, the document's file
    // as each version counts it, and who is told when it comes and goes.
    std::string version;
    bool fUnsavedBefore = false;
    FileIdentity fileBefore, fileAfter;
    std::function<void(bool fIn)> onChanged;

    size_t Bytes() const { return kept.Bytes() + version.size(); }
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
    const std::string name = "\"" + MenuName(s.name) + "\"";
    switch (s.kind) {
    case SK_ADD:
        return "Add " + name;
    case SK_PASTE:
        return "Paste " + name;
    case SK_PASTEAFTER:
        return "Paste after " + name;
    case SK_COPY:
        return "Copy " + name;
    case SK_DELETE:
        return "Delete " + name;
    case SK_CUT:
        return "Cut " + name;
    case SK_RENAME:
        return "Rename \"" + MenuName(fUndo ? s.nameAfter : s.name) + "\"";
    case SK_ICONS:
        return s.fIconsBefore ? "Hide Icons" : "Show Icons";
    case SK_FONT:
        return "Font";
    case SK_MOVE:
        return "Move " + name;
    case SK_VERSION:
        return "Merge " + name;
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

bool MoveBranch(NodeRecord* pNode, NodeRecord* pParent, PRECORDCORE pOrder) {
    TREEMOVE move = {pNode, pParent, pOrder, FALSE};
    return LONGFROMMR(WinSendMsg(appState.hwndCnr, CM_MOVETREE, MPFROMP(&move), MPVOID)) != 0;
}

// pNode moved to stand at place. On its way it waits at the end of the top level, where it
// changes no other node's place: the place's parent and index then mean what they meant
// when the place was taken.
bool MoveToPlace(NodeRecord* pNode, const TreePlace& place) {
    const TreePlace from = PlaceOfNode(pNode);
    if (!MoveBranch(pNode, nullptr, CMA_END_RECORD)) return false;
    NodeRecord* pParent = nullptr;
    PRECORDCORE pOrder = nullptr;
    if (InsertionPoint(place, &pParent, &pOrder) && MoveBranch(pNode, pParent, pOrder)) {
        SetExpanded(pParent, TRUE);
        return true;
    }
    if (InsertionPoint(from, &pParent, &pOrder)) MoveBranch(pNode, pParent, pOrder);
    return false;
}

enum class Outcome {
    Done,
    OutOfStep, // the tree does not stand as the step needs it
    NoMemory,  // what the step would keep could not be had
    Said,      // the paste could not be done and said why
};

// The step's subtree out of the tree, kept in the step. fRestoreParent: the parent's branch
// goes back to what it was before the step (an Add or a paste opened it).
Outcome TakeOut(TreeStep& s, bool fRestoreParent, NodeRecord** ppShow) {
    NodeRecord* pNode = NodeAsRecorded(s, s.name);
    if (!pNode) return Outcome::OutOfStep;
    KeptSubtree kept;
    if (!KeepSubtree(pNode, &kept)) return Outcome::NoMemory;
    NodeRecord* pParent = QueryParentNode(pNode);
    // Shown afterwards: the node before it, else its parent, else the first of the tree.
    NodeRecord* pBefore = QueryRecord(pNode, CMA_PREV);
    TakeOutSubtree(pNode);
    if (fRestoreParent) SetExpanded(pParent, s.fParentExpandedBefore);
    s.kept = std::move(kept);
    *ppShow = pBefore ? pBefore : pParent ? pParent : FirstAtTopLevel();
    return Outcome::Done;
}

// The step's kept subtree back at its place. fRestoreParent: the parent's branch goes back
// to what it was before the step (a Delete left it as it was; the paste opens it).
Outcome PutIn(TreeStep& s, bool fRestoreParent, NodeRecord** ppShow) {
    NodeRecord* pParent = nullptr;
    PRECORDCORE pOrder = nullptr;
    if (!s.kept.Held() || !InsertionPoint(s.place, &pParent, &pOrder)) return Outcome::OutOfStep;
    NodeRecord* pTop = PutBackSubtree(s.kept, pParent, pOrder);
    if (!pTop) return Outcome::Said;
    if (fRestoreParent) SetExpanded(pParent, s.fParentExpandedBefore);
    s.kept = KeptSubtree{};
    *ppShow = pTop;
    return Outcome::Done;
}

// ---- Versions of the whole document ---------------------------------------------------------

// The document as its file would hold it, with what its open windows show; false without
// the memory for it.
bool DocumentBytes(std::string* pBytes, bool* pfUnsaved) {
    EndEntryEdits(); // what is being typed into a cell is part of the version
    DocumentImage image;
    if (!SnapshotDocument(&image)) return false;
    pBytes->assign(reinterpret_cast<const char*>(image.pb.get()), image.cb);
    *pfUnsaved = image.fUnsaved;
    return true;
}

// Opening a window again stamps an access: the stamps go back to what the version holds.
void KeepAccessStamps(const std::string& bytes) {
    InterDocument doc;
    if (ParseInterDocument(bytes.data(), bytes.size(), &doc, true).outcome != InterReadResult::Read)
        return;
    size_t i = 0;
    VisitTree(docState.pRoot, 0, [&](NodeRecord* pNode, LONG, bool) {
        if (i >= doc.nodes.size()) return;
        pNode->dateAccess = doc.nodes[i].dateAccess;
        pNode->timeAccess = doc.nodes[i].timeAccess;
        ++i;
    });
}

// The document in hand closed and bytes read in its place through a file of their own in the
// state folder; no history is forgotten here (the caller's is put back). False after a
// message; *pfChanged: the document in hand is gone.
bool ReadInPlace(HWND hwndOwner, const std::string& bytes, bool* pfChanged) {
    const std::string folder = BaseCopyFolder();
    const std::string temp =
        folder.empty() ? std::string() : folder + "/version-" + std::to_string(::getpid()) + ".TVL";
    const int fd = temp.empty() || !MakeFolders(folder)
                       ? -1
                       : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = 0;
    const bool fWritten = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size(), &err);
    if (fd >= 0) ::close(fd);
    if (!fWritten) {
        if (!temp.empty()) ::unlink(temp.c_str());
        WinMessageBox(HWND_DESKTOP, hwndOwner,
                      ("The document could not be changed: there is no room for its other "
                       "version in " +
                       PmUtf8ToCodePage(folder.empty() ? std::string("the state folder") : folder) +
                       ".")
                          .c_str(),
                      "PM Tavelin ERROR", 0, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    *pfChanged = true;
    docState.fModified = FALSE; // everything unsaved is in a version kept by the caller
    CloseDocument();
    appState.fEditing = FALSE;
    const BOOL fRead = ReadDocument(hwndOwner, temp.c_str());
    std::remove(BaseCopyFileOf(temp).c_str());
    ::unlink(temp.c_str());
    if (!fRead || !docState.pRoot || LastDocReadReport().outcome != DocReadOutcome::Read)
        return false;
    KeepAccessStamps(bytes);
    return true;
}

// bytes in place of the document in hand, which keeps its name, lock, file and history.
// Should they not read, fallback (the document in hand) is read back: Said when that worked,
// OutOfStep when the document in hand is lost.
Outcome PutVersionInPlace(HWND hwndOwner, const std::string& bytes, const std::string& fallback) {
    const std::string path = docState.szFileName;
    const FileIdentity file = docFileIdentity;
    const std::string cutCopy = docCutCopyTaken;
    DocLock lock = std::move(docLock);
    History keptHistory = std::move(history);
    history = History{};
    bool fChanged = false;
    bool fDone = ReadInPlace(hwndOwner, bytes, &fChanged);
    bool fBack = !fChanged;
    if (!fDone && fChanged && !fallback.empty()) {
        bool fClosedAgain = false;
        fBack = ReadInPlace(hwndOwner, fallback, &fClosedAgain);
    }
    history = std::move(keptHistory);
    docLock = std::move(lock);
    if (!fDone && !fBack) return Outcome::OutOfStep;
    docState.szFileName = path;
    WinSetWindowText(WinQueryWindow(appState.hwndTree, QW_PARENT), PmUtf8ToCodePage(path).c_str());
    docFileIdentity = file;
    docCutCopyTaken = cutCopy;
    return fDone ? Outcome::Done : Outcome::Said;
}

// The version the step keeps in place of the one in hand, which the step keeps in its turn.
// Undo gives back the document's file and modified flag as they were before the step, unless
// the document was saved since.
Outcome SwapVersion(HWND hwndOwner, TreeStep& s, bool fUndo, NodeRecord** ppShow) {
    std::string now;
    bool fUnsavedNow = false;
    if (!DocumentBytes(&now, &fUnsavedNow)) return Outcome::NoMemory;
    const FileIdentity fileNow = docFileIdentity;
    const Outcome outcome = PutVersionInPlace(hwndOwner, s.version, now);
    if (outcome == Outcome::Said) docState.fModified = fUnsavedNow ? TRUE : FALSE;
    if (outcome != Outcome::Done) return outcome;
    s.version = std::move(now);
    docState.fModified = TRUE;
    if (fUndo && fileNow == s.fileAfter) {
        docFileIdentity = s.fileBefore;
        docState.fModified = s.fUnsavedBefore ? TRUE : FALSE;
    } else if (!fUndo && fileNow == s.fileBefore) {
        docFileIdentity = s.fileAfter;
    }
    if (s.onChanged) s.onChanged(!fUndo);
    *ppShow = docState.pRoot;
    return Outcome::Done;
}

// The change of the step taken back (fUndo) or done again. The tree must stand as the step
// needs it; *ppShow gets the node to show.
Outcome Apply(HWND hwndOwner, TreeStep& s, bool fUndo, NodeRecord** ppShow) {
    *ppShow = nullptr;
    NodeRecord* pRoot = docState.pRoot;
    if (!pRoot || !pRoot->pNodeData) return Outcome::OutOfStep;
    if (PutsIn(s.kind)) return fUndo ? TakeOut(s, true, ppShow) : PutIn(s, false, ppShow);
    if (TakesOut(s.kind)) return fUndo ? PutIn(s, true, ppShow) : TakeOut(s, false, ppShow);
    switch (s.kind) {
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
    case SK_ICONS:
        SetIcons(fUndo ? s.fIconsBefore : !s.fIconsBefore);
        return Outcome::Done;
    case SK_MOVE: {
        // The node stands where the move put it (to undo) or where it was before (to redo).
        NodeRecord* pNode = NodeAtPlace(fUndo ? s.place : s.placeBefore);
        NodeRecord* pParentAfter = pNode ? QueryParentNode(pNode) : nullptr;
        if (!pNode || pNode->ulKind != s.ulKind || NameOf(pNode) != s.name ||
            !MoveToPlace(pNode, fUndo ? s.placeBefore : s.place))
            return Outcome::OutOfStep;
        // The move opened the branch it went into: taken back, the branch is as it was.
        if (fUndo && pParentAfter != QueryParentNode(pNode))
            SetExpanded(pParentAfter, s.fParentExpandedBefore);
        *ppShow = pNode;
        return Outcome::Done;
    }
    case SK_FONT:
        if (fUndo)
            SetFont(s.fattrsBefore, s.sPointSizeBefore);
        else
            SetFont(s.fattrsAfter, s.sPointSizeAfter);
        return Outcome::Done;
    case SK_VERSION:
        return SwapVersion(hwndOwner, s, fUndo, ppShow);
    default:
        return Outcome::OutOfStep;
    }
}

BOOL Run(HWND hwndOwner, bool fUndo, NodeRecord** ppShow) {
    NodeRecord* pShow = nullptr;
    if (ppShow) *ppShow = nullptr;
    if (fUndo ? !CanUndoTreeChange() : !CanRedoTreeChange()) return FALSE;
    TreeStep& s = history.steps[fUndo ? history.iNext - 1 : history.iNext];
    switch (Apply(hwndOwner, s, fUndo, &pShow)) {
    case Outcome::Done:
        break;
    case Outcome::Said:
        return FALSE;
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
    const bool fVersion = s.kind == SK_VERSION; // it sets the modified flag itself
    history.iNext += fUndo ? -1 : 1;
    Trim();
    if (!fVersion) docState.fModified = TRUE;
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

BOOL RecordTreeRemoval(HWND hwndOwner, NodeRecord* pNode, BOOL fCut) {
    if (!pNode) return TRUE;
    TreeStep s;
    s.kind = fCut ? SK_CUT : SK_DELETE;
    s.place = PlaceOfNode(pNode);
    s.ulKind = pNode->ulKind;
    s.name = NameOf(pNode);
    s.fParentExpandedBefore = IsExpanded(QueryParentNode(pNode));
    if (KeepSubtree(pNode, &s.kept) && s.kept.Bytes() <= history.cbMaxKept) {
        Push(std::move(s));
        return TRUE;
    }
    // Gone for good, unless the user keeps it; a cut branch is on the clipboard still.
    if (!fCut &&
        WinMessageBox(HWND_DESKTOP, hwndOwner,
                      "This branch is too large to be kept for Undo: once deleted, it cannot be "
                      "brought back. Delete it all the same?",
                      "PM Tavelin", 0, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != MBID_YES)
        return FALSE;
    ForgetTreeHistory(); // the changes before it named places the removal shifts
    return TRUE;
}

namespace {

void RecordPasteStep(StepKind kind, NodeRecord* pTop, BOOL fParentWasExpanded, ULONG cPasted);

} // namespace

void RecordTreePaste(NodeRecord* pTop, BOOL fAfter, BOOL fParentWasExpanded, ULONG cPasted) {
    RecordPasteStep(fAfter ? SK_PASTEAFTER : SK_PASTE, pTop, fParentWasExpanded, cPasted);
}

void RecordTreeCopy(NodeRecord* pTop, BOOL fParentWasExpanded, ULONG cCopied) {
    RecordPasteStep(SK_COPY, pTop, fParentWasExpanded, cCopied);
}

namespace {

void RecordPasteStep(StepKind kind, NodeRecord* pTop, BOOL fParentWasExpanded, ULONG cPasted) {
    // A block of several branches (a later node at the top level) pastes more than one
    // subtree: that cannot be taken back as one, and the places before it shift.
    if (!pTop || CountSubtreeNodes(pTop) != cPasted) {
        ForgetTreeHistory();
        return;
    }
    TreeStep s;
    s.kind = kind;
    s.place = PlaceOfNode(pTop);
    s.ulKind = pTop->ulKind;
    s.name = NameOf(pTop);
    s.fParentExpandedBefore = fParentWasExpanded;
    Push(std::move(s));
}

} // namespace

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

BOOL MoveTreeNode(NodeRecord* pNode, NodeRecord* pNewParent, PRECORDCORE pOrder) {
    if (!pNode || pNode == docState.pRoot) return FALSE;
    TreeStep s;
    s.kind = SK_MOVE;
    s.placeBefore = PlaceOfNode(pNode);
    s.ulKind = pNode->ulKind;
    s.name = NameOf(pNode);
    s.fParentExpandedBefore = IsExpanded(pNewParent);
    if (!MoveBranch(pNode, pNewParent, pOrder)) return FALSE;
    s.place = PlaceOfNode(pNode);
    if (s.place == s.placeBefore) return FALSE;
    SetExpanded(pNewParent, TRUE);
    Push(std::move(s));
    docState.fModified = TRUE;
    return TRUE;
}

void ForgetTreeHistory() {
    history.steps.clear();
    history.iNext = 0;
    history.cbKept = 0;
    pendingRename = PendingRename{};
}

namespace {

bool Recode(ULONG cpFrom, ULONG cpTo, std::string* pText) {
    std::string out;
    if (!PmConvertText(cpFrom, cpTo, pText->data(), pText->size(), &out, nullptr)) return false;
    *pText = std::move(out);
    return true;
}

} // namespace

void RecodeTreeHistory(ULONG cpFrom, ULONG cpTo) {
    if (cpFrom == cpTo) return;
    // A version of the whole document kept by a merge's step is in the code page it had: the
    // history cannot give it back in another.
    for (const TreeStep& s : history.steps)
        if (s.kind == SK_VERSION) {
            ForgetTreeHistory();
            return;
        }
    // Every name is converted into a copy first, so that a name without a place in cpTo
    // leaves no step half converted.
    std::vector<std::string> names;
    names.reserve(2 * history.steps.size());
    for (const TreeStep& s : history.steps) {
        names.push_back(s.name);
        names.push_back(s.nameAfter);
    }
    for (std::string& name : names)
        if (!Recode(cpFrom, cpTo, &name)) {
            ForgetTreeHistory();
            return;
        }
    for (size_t i = 0; i < history.steps.size(); ++i) {
        TreeStep& s = history.steps[i];
        s.name = std::move(names[2 * i]);
        s.nameAfter = std::move(names[2 * i + 1]);
        // A font given back marks the document's code page as it now is.
        if (s.kind == SK_FONT)
            s.fattrsBefore.usCodePage = s.fattrsAfter.usCodePage = static_cast<USHORT>(cpTo);
    }
}

BOOL ChangeTreeVersion(HWND hwndOwner, TreeVersionChange change) {
    if (!docState.pRoot) return FALSE;
    EndNameEdit();
    pendingRename = PendingRename{};
    const FileIdentity fileBefore = docFileIdentity;
    switch (PutVersionInPlace(hwndOwner, change.after, change.before)) {
    case Outcome::Done:
        break;
    case Outcome::OutOfStep:
        ForgetTreeHistory();
        return FALSE;
    default:
        docState.fModified = change.fUnsavedBefore ? TRUE : FALSE;
        return FALSE;
    }
    docFileIdentity = change.fileAfter;
    docState.fModified = TRUE;
    TreeStep s;
    s.kind = SK_VERSION;
    s.name = change.name;
    s.version = std::move(change.before);
    s.fUnsavedBefore = change.fUnsavedBefore;
    s.fileBefore = fileBefore;
    s.fileAfter = change.fileAfter;
    s.onChanged = std::move(change.onChanged);
    std::function<void(bool)> onChanged = s.onChanged;
    Push(std::move(s));
    if (onChanged) onChanged(true);
    return TRUE;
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
