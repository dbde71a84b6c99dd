// The tree walk: visits a node, its subtree and (unless started at level -1) the siblings
// that follow it, doing one mode's work on each node before its subtree and the mode's
// closing work after its subtree and its following siblings.
#pragma once

#include "document/node.h"

#include <functional>

#define WALK_WRITE 1u   // write each node's record to the document file
#define WALK_DESTROY 2u // destroy each node's window, data and record
#define WALK_COPY 5u    // append each node's record to the tree clipboard block

// The tree clipboard supplies the per-node work of WALK_COPY; the walk passes its hFile
// argument through as the block being built, and tells whether the node has a first child.
// Until a handler is set, WALK_COPY visits nothing.
struct WalkCopyHandler {
    void (*pfnNode)(NodeRecord* pNode, LONG lLevel, bool fHasChild, PVOID pBlock) = nullptr;
    void (*pfnClose)(NodeRecord* pNode, PVOID pBlock) = nullptr; // after subtree and siblings
};
extern WalkCopyHandler walkCopyHandler;

// lLevel is pNode's level (-1: pNode and its subtree only). hFile is the document writer for
// WALK_WRITE and the clipboard block for WALK_COPY. Any other mode returns at once.
void WalkTree(NodeRecord* pNode, LONG lLevel, ULONG ulMode, PVOID hFile);

// Visits the same nodes in the same order as WalkTree, doing nothing to them: fn is told each
// node's level and whether it has a first child, before the node's subtree. fn must leave the
// tree as it is.
void VisitTree(NodeRecord* pNode, LONG lLevel,
               const std::function<void(NodeRecord* pNode, LONG lLevel, bool fHasChild)>& fn);
