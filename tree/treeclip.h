// The tree clipboard: a subtree of the node tree as one block in the private format
// "Wendrake ! Tree", which running copies of the program exchange through the desktop's
// clipboard, and as a plain text outline for every other program.
//
// The block, little-endian, without gaps, length or count:
//   for every node of the subtree in pre-order
//     a 48-byte node header: level (i32; 0 for the copied node, 1 for its children, ...),
//       kind, flags (NF_HASCHILDREN and NF_EXPANDED worked out from the tree), reserved word,
//       the create, write and access stamps (date and time, 4 bytes each), name length (its
//       NUL included), content size;
//     the name and its NUL;
//     when the content size is not 0: a 108-byte content header (window placement SWP,
//       FATTRS, point size i16, 2 bytes of padding, state flags, spare word, entry count)
//       and the content bytes;
//   an end record: a node header whose level is -1 (the rest repeats the copied node's).
#pragma once

#include "document/node.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#define CB_TREEHEADER 48u
#define CB_TREECONTENTHEADER 108u

// One node of a block, as read from it. Views point into the block.
struct TreeBlockNode {
    size_t offHeader = 0; // where its header starts in the block
    LONG lLevel = 0;
    ULONG ulKind = 0;
    ULONG flNode = 0;
    ULONG ulReserved = 0;
    DateStamp dateCreate = {};
    TimeStamp timeCreate = {};
    DateStamp dateWrite = {};
    TimeStamp timeWrite = {};
    DateStamp dateAccess = {};
    TimeStamp timeAccess = {};
    std::string_view name; // name-length bytes, as they stand (normally ending in the NUL)
    ULONG cbContent = 0;
    // Only with content:
    SWP swpWindow = {};
    FATTRS fattrs = {};
    SHORT sPointSize = 0;
    ULONG flState = 0;
    ULONG ulSpare = 0;
    ULONG cEntries = 0;
    const BYTE* pContent = nullptr;
    // Where it goes: the index of its parent node in the block, or -1 for the first node (it
    // goes where the paste puts it) and for a later node of level 0 (the tree's top level).
    long iParent = -1;
};

// A whole block, checked against its size before anything is made of it.
struct TreeBlockContents {
    std::vector<TreeBlockNode> nodes; // the nodes read whole, in block order
    bool fDamaged = false;            // a piece runs past the end, a level has no parent,
                                      // or the end record is missing
    size_t offDamage = 0;             // where the damage was found
    std::string reason;               // why, in a few words
    size_t cbUsed = 0;                // bytes up to and including the end record
};
TreeBlockContents DecodeTreeBlock(const void* pb, size_t cb);

// A block built by Copy: malloc'd bytes, the end record included.
class TreeBlock {
  public:
    TreeBlock() = default;
    TreeBlock(const TreeBlock&) = delete;
    TreeBlock& operator=(const TreeBlock&) = delete;
    ~TreeBlock();
    const BYTE* Data() const { return pb_; }
    size_t Size() const { return cb_; }
    void Adopt(BYTE* pb, size_t cb); // frees what it held

  private:
    BYTE* pb_ = nullptr;
    size_t cb_ = 0;
};

// The block of pNode and its subtree, in two walks (WALK_COPY) into malloc'd memory: the
// measure, for which open windows of those nodes tell what they show without storing it (no
// node, flag or stamp changes), and the writing into exactly that many bytes. False when it
// ran out of memory or the block would exceed 4 GB.
bool BuildTreeBlock(NodeRecord* pNode, TreeBlock* pBlock);

// The subtree as text for other programs: an indented outline of the names (two blanks a
// level), under each name its page text, or its entries as tab-separated lines with the
// column titles first. Bytes of the code page with LF line ends, no NUL.
std::string TreeBlockText(const TreeBlockContents& contents);
// The same from a block's bytes: the clipboard's text, made when another program asks for it.
std::string RenderTreeText(const void* pb, size_t cb);

// Copy: places the subtree of pNode on the clipboard as "Wendrake ! Tree" and as text (made
// when first asked for), leaving the other formats there. TRUE when the block is on the clipboard;
// without memory for it, "Could not get memory for clipboard." (owned by hwndOwner) and nothing is
// placed.
BOOL CopyTreeToClipboard(HWND hwndOwner, NodeRecord* pNode);

// Rebuilds the nodes of a block of cb bytes in the container: the first node goes under
// pParent (none: the top level) at pOrder (CMA_FIRST_RECORD, or the node it follows), the
// others under their parents, and pParent is expanded. Windows open at the copy open again. The
// block is checked whole first: a damaged one pastes nothing and says "The clipboard data is
// damaged.". TRUE when pasted; the document is then modified and counts the new nodes. The
// block's texts are in code page cpBlock (0: the document's own); they are converted into the
// document's, or, where it lacks a character, the user is asked to convert the document to
// UTF-8 and the paste is refused whole on No.
BOOL PasteTreeBlock(HWND hwndCnr, const void* pb, ULONG cb, NodeRecord* pParent,
                    PRECORDCORE pOrder, ULONG cpBlock = 0);

// Paste and Paste after: the block on the clipboard, if there is one, through PasteTreeBlock.
BOOL PasteTreeFromClipboard(HWND hwnd, NodeRecord* pParent, PRECORDCORE pOrder);
