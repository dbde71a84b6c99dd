// The recovery journal: what changed in the document since a file that holds it as it was (its
// base), so that a recovery copy costs what changed instead of the whole document.
//
// The base is the document's file as last read or saved, or a whole copy the recovery keeps
// beside the journal (ID.TVL). Each node that the base holds has its place in the base's
// pre-order as its number (1 for the first record); nodes made since get the numbers after
// them as they are first written. The journal names its base by device, inode, size and
// modification time, and is replayed only on a file that is still that one.
//
// Journal file (little-endian, no padding):
//   head, 56 bytes:
//     "TVLJOURN"                magic
//     u32 version               1
//     u32 flags                 JF_BASECOPY: the base is ID.TVL beside the journal, else the
//                               document's file named in ID.info; JF_BASECHANGED: the
//                               document's file was changed by another program while the
//                               document was open, and the base is the whole copy made then;
//                               JF_BASEREAD: the base is the file as the program read it
//                               (its nodes stand expanded only where the reader expands
//                               them), else as it wrote it
//     u64 dev, u64 ino, u64 size, i64 mtime seconds, u32 mtime nanoseconds    of the base
//     u32 CRC-32 of the 52 bytes before it
//   then batches, one for each copy, each framed:
//     u32 payload length, u32 CRC-32 of the payload, the payload: operations, each a byte of
//     its kind and its fields:
//       JOP_HEADER  u32 length, the document file's header as a save would write it
//       JOP_NODE    u32 number, u32 parent's number (0: the top level), u32 number of the
//                   sibling it follows (0: the first child), u32 length, the node's record as
//                   the document file holds it (level 0; NF_HASCHILDREN is the shape's): the
//                   node is made or changed, and put in that place with its subtree
//       JOP_REMOVE  u32 number: the node goes with its subtree
//   A batch is one copy's worth: one cut short at the end of the file (a program killed in the
//   middle of an append) is left out and everything before it applies; a batch that fails its
//   checksum with bytes after it is damage, and replay stops there too. Every field of a
//   batch is read before any of it applies.
#pragma once

#include "document/node.h"
#include "document/ondisk.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#define JF_BASECOPY 0x1u
#define JF_BASECHANGED 0x2u
#define JF_BASEREAD 0x4u

constexpr size_t CB_JOURNALHEAD = 56;

struct JournalHead {
    ULONG flags = 0;
    FileIdentity base; // fKnown is true for any head read
};

std::string JournalHeadBytes(const JournalHead& head);

// One batch being made; Framed() gives its bytes as the file holds them.
class JournalBatch {
  public:
    void Header(std::string_view header);
    void Node(ULONG id, ULONG idParent, ULONG idPrev, std::string_view record);
    void Remove(ULONG id);
    bool empty() const { return payload_.empty(); }
    size_t size() const { return payload_.size(); }
    std::string Framed() const;

  private:
    std::string payload_;
};

// What a journal's bytes hold.
struct JournalRead {
    bool fHead = false; // the head is sound
    JournalHead head;
    std::vector<std::string_view> batches; // the payloads, in order; views of the bytes
    bool fTorn = false;                    // the last batch was cut short and is left out
    bool fDamaged = false;                 // a batch failed its check with more bytes after it
};
JournalRead ReadJournal(std::string_view bytes);

// The document file's bytes that the base and the journal's batches give. FALSE with a reason
// when the base cannot be read whole (*pOut empty) or a batch does not fit the tree it applies
// to (*pOut then holds what the batches before it and the part of it that fitted give).
bool ReplayJournal(std::string_view base, const JournalRead& journal, std::string* pOut,
                   std::string* pReason);

// ---- Following the tree's changes (window thread) ---------------------------------------------

// What changed in the tree since the last batch: the nodes made, moved, expanded, collapsed,
// renamed or otherwise changed, those removed, and the nodes whose windows were opened (looked
// at again at each batch, as their windows store and show changes). Kept from the moment a
// base is taken; without one nothing is kept.
class JournalTracker {
  public:
    // The tree now is the base's: numbers its nodes in pre-order and forgets what was kept.
    void TakeBase();
    // No base: the tree is no file's (closed, or a document never saved).
    void LoseBase();
    bool HasBase() const { return fBase_; }
    // A change that is not followed node by node (a sort, a conversion of the whole document):
    // the next copy is a whole one.
    void Reshaped() { fReshaped_ = true; }
    bool IsReshaped() const { return fReshaped_; }

    void Changed(NodeRecord* pNode);
    void Watch(NodeRecord* pNode);
    // The container's shape watch, for the tree's container.
    void Inserted(NodeRecord* pNode);
    void Removing(NodeRecord* pNode);

    // The batch of everything changed since the last one, and what it leaves behind: true with
    // an empty batch when nothing changed. After it the tracker starts again from the tree as
    // it now is; a batch that is then not written must be followed by Reshaped().
    bool MakeBatch(JournalBatch* pBatch);

  private:
    bool IsInTree(NodeRecord* pNode) const;
    void Stored(NodeRecord* pNode);
    bool fBase_ = false;
    bool fReshaped_ = false;
    ULONG idNext_ = 1;
    std::unordered_set<NodeRecord*> dirty_;
    std::unordered_set<NodeRecord*> watched_;
    std::unordered_set<ULONG> removed_;
    std::unordered_map<ULONG, uint64_t> written_; // a watched node's record as last written
    std::string header_;                          // the header as last written
};

extern JournalTracker journalTracker;

// The tree's container watch (PmSetContainerWatch) that feeds journalTracker.
void JournalContainerWatch(HWND hwndCnr, PRECORDCORE precc, ULONG ulChange);
// A node changed in a way that its record shows (a store, a stamp, a font): it is written in
// the next batch. Nodes outside the tree are left alone.
void NoteNodeChanged(NodeRecord* pNode);
// A node's window opened: from now on each batch looks at it.
void NoteNodeWatched(NodeRecord* pNode);
