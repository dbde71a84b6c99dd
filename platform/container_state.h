// The container's records, columns and settings as plain data, without any drawing.
//
// Every record the container hands out carries a hidden header in front of its RECORDCORE
// with the links of the tree (parent, first and last child, previous and next sibling), so
// that inserting at the end of a parent, as a first child or after a sibling, finding the
// parent, first child or next sibling, and removing a record all take constant time.
//
// Records are cut from the container's own slabs; freed records are kept there for reuse, so
// that a stale record pointer reads as a dead record: the container refuses it instead of
// following it.
#pragma once

#include "platform/pm_cnr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace pmcnr {

class CnrState;

struct Node {
    ULONG magic = 0;
    ULONG blockSize = 0; // header, RECORDCORE and own fields
    ULONG serial = 0;    // new with every allocation: a reused block is another record
    ULONG viewRow = 0;   // the record's row in the tree view, valid when viewBuild matches
    ULONG viewBuild = 0;
    bool inserted = false;
    CnrState* owner = nullptr;
    Node* parent = nullptr;
    Node* first = nullptr;
    Node* last = nullptr;
    Node* prev = nullptr;
    Node* next = nullptr;
    ULONG cKids = 0;
    Node* selPrev = nullptr; // the records with CRA_SELECTED
    Node* selNext = nullptr;

    inline PRECORDCORE Record();
    // Bytes of the RECORDCORE and the caller's own fields behind it.
    inline ULONG RecordBytes() const;
};

// A plain header: freeing a record only marks it (magic 0) and keeps its block.
static_assert(std::is_trivially_destructible_v<Node>);

constexpr ULONG kRecordMagic = 0x52434E43u; // a live record of some container
// The record follows its header at a 16-byte boundary.
constexpr size_t kNodeHeaderSize = (sizeof(Node) + 15) & ~size_t(15);

PRECORDCORE Node::Record() {
    return reinterpret_cast<PRECORDCORE>(reinterpret_cast<char*>(this) + kNodeHeaderSize);
}

ULONG Node::RecordBytes() const {
    return blockSize - static_cast<ULONG>(kNodeHeaderSize);
}

// One change of a record's emphasis, in the order it happened.
struct EmphasisChange {
    PRECORDCORE record;
    ULONG mask;
};

class CnrState {
  public:
    explicit CnrState(ULONG style = 0);
    ~CnrState();
    CnrState(const CnrState&) = delete;
    CnrState& operator=(const CnrState&) = delete;

    // Every message that takes a record checks it: these stay inline.
    static Node* NodeOf(PRECORDCORE record) {
        return reinterpret_cast<Node*>(reinterpret_cast<char*>(record) - kNodeHeaderSize);
    }
    // The record was allocated by this container and has not been freed.
    bool IsRecord(PRECORDCORE record) const {
        const auto address = reinterpret_cast<uintptr_t>(record);
        if (address < 0x10000 || address % alignof(RECORDCORE) != 0) return false;
        const Node* n = NodeOf(record);
        return n->magic == kRecordMagic && n->owner == this && n != &root;
    }
    bool IsInserted(PRECORDCORE record) const {
        return IsRecord(record) && NodeOf(record)->inserted;
    }

    // ---- Records --------------------------------------------------------------------
    // count zeroed records with cbExtra own bytes each, chained by preccNextRecord.
    PRECORDCORE AllocRecord(ULONG cbExtra, ULONG count);
    // Inserts record (and the records chained behind it, cRecordsInsert in all). Returns
    // the number of records in the container, 0 when refused.
    ULONG InsertRecord(PRECORDCORE record, const RECORDINSERT& ins);
    // Removes the records (each with its children); CMA_FREE frees them. Returns the
    // number of records left, -1 when one of them is not in the container.
    LONG RemoveRecords(PRECORDCORE* records, ULONG count, ULONG flags);
    // Moves an inserted record with its subtree under parent (null: the top level) after
    // order (CMA_FIRST, CMA_END or a child of parent). Refused into its own subtree.
    bool MoveTree(PRECORDCORE record, PRECORDCORE parent, PRECORDCORE order);
    // Frees records that are not in the container (never inserted, or removed without
    // CMA_FREE). Refuses all when one of them is inserted or not the container's.
    bool FreeRecords(PRECORDCORE* records, ULONG count);
    // CMA_FIRST, CMA_LAST, CMA_NEXT, CMA_PREV, CMA_FIRSTCHILD, CMA_LASTCHILD, CMA_PARENT.
    PRECORDCORE QueryRecord(PRECORDCORE record, ULONG cmd) const;
    ULONG RecordCount() const { return cRecords; }

    // First record in item order after `after` (null: from the start) that has every bit
    // of emphasis in its flRecordAttr.
    PRECORDCORE QueryEmphasis(PRECORDCORE after, ULONG emphasis) const;
    // Sets or clears emphasis bits; single selection drops the former selected record.
    // Appends the changes, deselections first, to *changes.
    bool SetEmphasis(PRECORDCORE record, bool on, ULONG attr, std::vector<EmphasisChange>* changes);
    // Sets or clears CRA_EXPANDED.
    bool SetExpanded(PRECORDCORE record, bool expanded);
    // The record with CRA_CURSORED, or null; there is one at most. The view moves it without
    // telling the owner (only selection changes are notified).
    Node* Cursored() const { return cursored; }
    void SetCursored(Node* node);
    // The selected records, newest first, linked by selNext.
    Node* FirstInSelectionList() const { return selFirst; }
    ULONG SelectedCount() const { return cSelected; }
    // Changes with every change of any record's CRA_SELECTED.
    ULONG SelectionSerial() const { return selectionSerial; }
    // Changes with every change of what a tree view shows as rows: links, order, expansion.
    ULONG LayoutSerial() const { return layoutSerial; }
    // Changes with every insertion of records.
    ULONG InsertSerial() const { return insertSerial; }
    // Sorts every level with the caller's comparison; equal records keep their order.
    void Sort(PFNCNRSORT compare, PVOID arg);
    // The next record after node in item order (pre-order), or null.
    static Node* NextInItemOrder(Node* node);
    Node* Root() { return &root; }
    const Node* Root() const { return &root; }

    // ---- Settings -------------------------------------------------------------------
    // Copies the flagged fields; returns the flags of fields whose value changed.
    ULONG SetCnrInfo(const CNRINFO& info, ULONG flags);
    ULONG QueryCnrInfo(CNRINFO* info, ULONG cb) const;
    const CNRINFO& Info() const { return cnrInfo; }
    void SetLineSpacing(LONG cy) { cnrInfo.cyLineSpacing = cy; }
    void SetSplitbar(LONG x) { cnrInfo.xVertSplitbar = x; }
    ULONG Style() const { return style; }
    void SetStyle(ULONG s) { style = s; }

    // ---- Columns --------------------------------------------------------------------
    PFIELDINFO AllocFields(ULONG count);
    bool IsField(PFIELDINFO field) const;
    // The chain's first cFieldInfoInsert entries become columns, in chain order. Returns
    // the number of columns, 0 when refused.
    ULONG InsertFields(PFIELDINFO first, const FIELDINFOINSERT& ins);
    PFIELDINFO QueryField(PFIELDINFO field, ULONG cmd) const;
    const std::vector<PFIELDINFO>& Columns() const { return columns; }
    int ColumnIndex(PFIELDINFO field) const; // -1 when not a column
    // Index of the last column of the left pane, -1 for a single pane.
    int LastLeftColumn() const;

    // Checks every link of the record tree; returns a description of the first fault.
    std::string Verify() const;

  private:
    void Link(Node* node, Node* parent, Node* after);
    void Unlink(Node* node);
    void FreeNode(Node* node);
    void NoteSelected(Node* node, bool on);

    ULONG style = 0;
    Node root;
    Node* cursored = nullptr;
    ULONG layoutSerial = 1;
    ULONG insertSerial = 0;
    ULONG selectionSerial = 1;
    ULONG nextSerial = 1;
    ULONG cRecords = 0;
    ULONG cSelected = 0;
    Node* selFirst = nullptr;
    CNRINFO cnrInfo{};
    std::vector<PFIELDINFO> columns;
    std::vector<void*> fieldBlocks; // every CM_ALLOCDETAILFIELDINFO block
    // Records are cut from slabs, one size to a slab; a freed record stays in its slab and
    // is kept for reuse by its size, so that a stale pointer still reads as a dead record
    // rather than as memory of someone else. The slabs go with the container.
    struct SizeClass {
        std::vector<void*> free; // freed records of this size
        char* next = nullptr;    // the current slab's room: [next, end)
        char* end = nullptr;
        size_t cbSlabs = 0; // the slabs made for this size so far
    };
    SizeClass& ClassOf(ULONG size);
    void* NewBlock(SizeClass& sc, ULONG size);
    std::unordered_map<ULONG, SizeClass> classes;
    std::vector<void*> slabs;
    ULONG lastSize = 0; // the class used last, as most records share one size
    SizeClass* lastClass = nullptr;
};

} // namespace pmcnr
