// The tree walk, iterative: an explicit stack of frames stands for the nested calls, so no
// tree, however deep or wide, can exhaust the call stack. For every node, in this order:
// ask for its first child, do the mode's work, visit the first child and its siblings,
// ask for its next sibling and visit it (not at level -1), do the closing work.
#include "document/walk.h"

#include "state/appstate.h"
#include "document/docfile.h"

#include <cstdlib>
#include <vector>

WalkCopyHandler walkCopyHandler;

namespace {

void DestroyNodeWork(NodeRecord* pNode) {
    NodeData* pData = pNode->pNodeData;
    if (!pData) return;
    if (pData->hwndFrame) WinDestroyWindow(pData->hwndFrame);
    FreeNodeContent(pData);
    delete pData;
    pNode->pNodeData = nullptr;
}

void DestroyNodeClose(NodeRecord* pNode) {
    PSZ pszName = pNode->pszTree;
    PRECORDCORE apRecords[1] = {pNode};
    WinSendMsg(appState.hwndCnr, CM_REMOVERECORD, MPFROMP(apRecords),
               MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
    std::free(pszName);
}

void NodeWork(NodeRecord* pNode, LONG lLevel, ULONG ulMode, NodeRecord* pFirstChild, PVOID hFile) {
    switch (ulMode) {
    case WALK_WRITE:
        WriteNodeWork(pNode, lLevel, pFirstChild != nullptr, hFile);
        break;
    case WALK_DESTROY:
        DestroyNodeWork(pNode);
        break;
    case WALK_COPY:
        walkCopyHandler.pfnNode(pNode, lLevel, pFirstChild != nullptr, hFile);
        break;
    }
}

void ClosingWork(NodeRecord* pNode, ULONG ulMode, PVOID hFile) {
    switch (ulMode) {
    case WALK_DESTROY:
        DestroyNodeClose(pNode);
        break;
    case WALK_COPY:
        if (walkCopyHandler.pfnClose) walkCopyHandler.pfnClose(pNode, hFile);
        break;
    }
}

struct Frame {
    NodeRecord* pNode;
    LONG lLevel;
    enum { Enter, Children, Close } step;
};

// The walk itself: onNode(node, level, first child) before the node's subtree, onClose(node)
// after its subtree and its following siblings.
template <typename OnNode, typename OnClose>
void Walk(NodeRecord* pNode, LONG lLevel, OnNode onNode, OnClose onClose) {
    std::vector<Frame> stack;
    stack.push_back({pNode, lLevel, Frame::Enter});
    while (!stack.empty()) {
        Frame& f = stack.back();
        switch (f.step) {
        case Frame::Enter: {
            NodeRecord* pFirst = QueryFirstChild(f.pNode);
            onNode(f.pNode, f.lLevel, pFirst);
            f.step = Frame::Children;
            if (pFirst) {
                LONG lChild = f.lLevel + 1;
                stack.push_back({pFirst, lChild, Frame::Enter}); // f is stale from here
            }
            break;
        }
        case Frame::Children: {
            f.step = Frame::Close;
            NodeRecord* pNext = QueryNextSibling(f.pNode);
            if (pNext && f.lLevel != -1) {
                LONG lSibling = f.lLevel;
                stack.push_back({pNext, lSibling, Frame::Enter});
            }
            break;
        }
        case Frame::Close: {
            Frame done = f;
            stack.pop_back();
            onClose(done.pNode);
            break;
        }
        }
    }
}

} // namespace

void WalkTree(NodeRecord* pNode, LONG lLevel, ULONG ulMode, PVOID hFile) {
    if (ulMode != WALK_WRITE && ulMode != WALK_DESTROY && ulMode != WALK_COPY) return;
    if (ulMode == WALK_COPY && !walkCopyHandler.pfnNode) return;
    if (!pNode) return;
    Walk(
        pNode, lLevel,
        [&](NodeRecord* pNode, LONG lLevel, NodeRecord* pFirst) {
            NodeWork(pNode, lLevel, ulMode, pFirst, hFile);
        },
        [&](NodeRecord* pNode) { ClosingWork(pNode, ulMode, hFile); });
}

void VisitTree(NodeRecord* pNode, LONG lLevel,
               const std::function<void(NodeRecord* pNode, LONG lLevel, bool fHasChild)>& fn) {
    if (!pNode) return;
    Walk(
        pNode, lLevel,
        [&](NodeRecord* pNode, LONG lLevel, NodeRecord* pFirst) { fn(pNode, lLevel, pFirst); },
        [](NodeRecord*) {});
}
