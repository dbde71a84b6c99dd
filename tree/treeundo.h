// The tree window's history: what Undo takes back and Redo does again.
//
// Every change of the tree the window makes is one step: Add, Delete, Cut, Paste, Paste
// after, renaming, the icon toggle and the tree font. A step names the node it changed by its
// place (its index at the top level, then its index among its parent's children at each level
// down), never by its record: steps are undone newest first, so when a step is undone the
// tree stands as the step left it, and its place leads to the same node whatever records came
// and went meanwhile.
//
// A subtree out of the tree (deleted, cut, or added or pasted and taken back) is kept in its
// step as a tree clipboard block, so that Undo or Redo pastes it back as it was: names,
// stamps, contents and open windows.
//
// A merge replaces the whole document by another version of it: its step keeps the version
// that is not in the tree as the bytes of the document's file, and Undo or Redo reads that
// version in place of the one in hand (the one in hand is kept in its turn, with what its open
// windows show), keeping the document's name, lock and file, and the history around the step.
//
// The history belongs to the document: it is forgotten when the tree goes down (New, Open,
// closing), and it keeps at most 100 steps and 256 MB of kept subtrees; the oldest steps go
// first.
#pragma once

#include "document/node.h"
#include "document/ondisk.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A node's place: its index at the top level of the container (the root is 0), then its
// index among its parent's children at each level down.
typedef std::vector<ULONG> TreePlace;
TreePlace PlaceOfNode(NodeRecord* pNode);
NodeRecord* NodeAtPlace(const TreePlace& place); // none when the tree has no node there

// ---- Recording: the tree window tells of each change as it is made -------------------------

// pNode has just been added; fParentWasExpanded: its parent's branch was open before.
void RecordTreeAdd(NodeRecord* pNode, BOOL fParentWasExpanded);
// pNode and its subtree are about to be deleted (fCut: cut): they are kept for Undo. A branch
// too large to keep is deleted only when the user says so (a question owned by hwndOwner;
// not for a cut, whose branch is on the clipboard): FALSE when the user keeps it.
BOOL RecordTreeRemoval(HWND hwndOwner, NodeRecord* pNode, BOOL fCut);
// A paste has just put cPasted nodes in, pTop the first (fAfter: Paste after);
// fParentWasExpanded: the branch they went into was open before.
void RecordTreePaste(NodeRecord* pTop, BOOL fAfter, BOOL fParentWasExpanded, ULONG cPasted);
// A branch dropped with Ctrl has just been copied in, cCopied nodes with pTop the first.
void RecordTreeCopy(NodeRecord* pTop, BOOL fParentWasExpanded, ULONG cCopied);
// A name edit is about to store a new name into pNode (CN_REALLOCPSZ): the name and write
// stamp it has now are what Undo gives back. The step is made when the edit ends.
void BeginTreeRename(NodeRecord* pNode);
// The edit has ended (CN_ENDEDIT); pNode is none when its record has gone meanwhile.
void EndTreeRename(NodeRecord* pNode);
// The icon toggle has switched the icons from fIconsBefore.
void RecordTreeIcons(BOOL fIconsBefore);
// The root's font has just become what it holds now; before it was fattrsBefore/sPointSize.
void RecordTreeFont(const FATTRS& fattrsBefore, SHORT sPointSizeBefore);
// Moves pNode with its branch under pNewParent after pOrder (CMA_FIRST_RECORD, CMA_END_RECORD
// or a child of pNewParent) as one step: the new parent's branch opens, the document is
// modified. FALSE, with nothing changed, into pNode's own branch, for the root, or where it
// stands already.
BOOL MoveTreeNode(NodeRecord* pNode, NodeRecord* pNewParent, PRECORDCORE pOrder);
// A change the history cannot take back has been made: everything before it is forgotten.
void ForgetTreeHistory();
// The document's texts have gone from code page cpFrom to cpTo: the names the history keeps
// follow, the fonts it gives back carry cpTo, and a subtree kept
// out of the tree is converted when it goes back in. When a name has no place in cpTo the
// history is forgotten.
void RecodeTreeHistory(ULONG cpFrom, ULONG cpTo);

// ---- Another version of the whole document in place of the one in hand ---------------------

struct TreeVersionChange {
    std::string name;   // what the menus call it: Merge "NAME"
    std::string before; // the document in hand as its file would hold it (SnapshotDocument)
    bool fUnsavedBefore = false; // the document in hand had changes not saved
    std::string after;           // the version that takes its place
    // The document's file as the new version counts it: a merge of the file's own new version
    // has read it. Undo gives back the file the document counted before, and its modified
    // flag, unless the document was saved meanwhile (it is then modified).
    FileIdentity fileAfter;
    // Told when the new version has been put in (fIn: the change and its Redo) or taken back.
    std::function<void(bool fIn)> onChanged;
};
// Puts change.after in place of the document in hand as one step of the history; the document
// is then modified. FALSE after a message: the document in hand stays as it was, or, should
// the new version fail to read, is read back from change.before.
BOOL ChangeTreeVersion(HWND hwndOwner, TreeVersionChange change);

// ---- Undo and Redo -----------------------------------------------------------------------------

BOOL CanUndoTreeChange();
BOOL CanRedoTreeChange();
// The menu texts: "~Undo Delete \"Recipes\"\tCtrl+Z", or "~Undo\tCtrl+Z" with nothing to undo.
std::string TreeUndoText();
std::string TreeRedoText();

// Takes the newest change back, or does the change last taken back again. TRUE when done; the
// document is then modified. *ppShow is the node the change was about when it is in the tree
// afterwards, else the node standing nearest to where it was (none when the tree has none).
// A tree that no longer matches the history (it cannot happen through the window's commands)
// is said so in a message box owned by hwndOwner, and the history is forgotten.
BOOL UndoTreeChange(HWND hwndOwner, NodeRecord** ppShow);
BOOL RedoTreeChange(HWND hwndOwner, NodeRecord** ppShow);

// ---- For tests ---------------------------------------------------------------------------------

struct TreeHistoryState {
    size_t cUndo = 0;  // steps that can be undone
    size_t cRedo = 0;  // steps that can be redone
    size_t cbKept = 0; // bytes kept by the steps for nodes out of the tree
};
TreeHistoryState QueryTreeHistory();
// The bounds: 100 steps and 256 MB unless set otherwise.
#define TREE_HISTORY_STEPS 100u
#define TREE_HISTORY_BYTES (256u * 1024u * 1024u)
void SetTreeHistoryBounds(size_t cMaxSteps, size_t cbMaxKept);
