// The container's plain state: records and their links, emphasis, settings and columns.
#include "platform/container_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace pmcnr {

namespace {

// Keeps the tree of records, the column list and the settings, and hands out the memory for
// records and columns. Calls that take a caller's record or column check it first through the
// hidden header in front of it. Changes then go through Link and Unlink for the tree, NoteSelected
// for the selection and SetCursored for the cursor, so that counts, lists and serials move
// together with the flags. A removed record leaves the tree, the selection list and the cursor
// before its block may be reused. Blocks stay with the container until it is destroyed, and Verify
// rechecks these agreements.
constexpr ULONG kFieldMagic = 0x444C4946u;

constexpr size_t kHeaderSize = kNodeHeaderSize;

// Sits in front of a FIELDINFO as Node sits in front of a RECORDCORE. The owner is kept beside the
// magic so that a column allocated by another container is refused.
struct FieldHeader {
    ULONG magic;
    const CnrState* owner;
};
// Rounded up to a multiple of 16, so that the FIELDINFO behind the header keeps the alignment of
// the block itself: a header of 16 bytes stays 16, one of 20 would take 32.
constexpr size_t kFieldHeaderSize = (sizeof(FieldHeader) + 15) & ~size_t(15);

// Plain pointer arithmetic without a check: the result is a header just when the field came from
// AllocFields.
FieldHeader* FieldHeaderOf(PFIELDINFO field) {
    return reinterpret_cast<FieldHeader*>(reinterpret_cast<char*>(field) - kFieldHeaderSize);
}

// An order argument holds either a record pointer or a CMA_ mark in the same pointer-sized value.
// It is compared as a number, so a mark is not followed as an address.
bool IsOrderMark(PRECORDCORE order, ULONG mark) {
    return reinterpret_cast<uintptr_t>(order) == mark;
}

} // namespace

// The root is a bare Node with no RECORDCORE behind it, so Record() must not be used on it. It
// counts as inserted and owns the top-level records through the same links as other parents, which
// spares Link and Unlink a special case.
CnrState::CnrState(ULONG s) : style(s) {
    root.magic = kRecordMagic;
    root.owner = this;
    root.inserted = true;
    cnrInfo.cb = sizeof(CNRINFO);
}

// Frees whole slabs, and with them the records cut from them, inserted or not. Nodes need no
// destructor call, being trivially destructible. Record and column pointers held by the caller are
// invalid from here on.
CnrState::~CnrState() {
    for (void* slab : slabs)
        std::free(slab);
    for (void* block : fieldBlocks)
        std::free(block);
}

// ---- Records ---------------------------------------------------------------------------

CnrState::SizeClass& CnrState::ClassOf(ULONG size) {
    // The last class is remembered to skip the hash lookup in runs of one size. The kept pointer
    // survives the adding of other sizes, because an unordered_map does not move its elements when
    // it rehashes; erasing a class would break this.
    if (size != lastSize || !lastClass) {
        lastClass = &classes[size];
        lastSize = size;
    }
    return *lastClass;
}

// A zeroed block of the size: a freed one, else the next one of the current slab, else the
// first of a new slab (each new slab a quarter of what the size has so far, from 16 KB to
// 4 MB, so that a few records take little and a million few slabs).
void* CnrState::NewBlock(SizeClass& sc, ULONG size) {
    // The block freed last is taken first. It still holds the old header and record, so it is
    // cleared here; room in a slab is already zero from calloc.
    if (!sc.free.empty()) {
        void* mem = sc.free.back();
        sc.free.pop_back();
        std::memset(mem, 0, size);
        return mem;
    }
    // Blocks are laid out in steps of 16 bytes, so each header and the record behind it stay
    // aligned: a size of 200 takes a stride of 208.
    const size_t stride = (static_cast<size_t>(size) + 15) & ~size_t(15);
    if (static_cast<size_t>(sc.end - sc.next) < stride) {
        const size_t want = std::clamp<size_t>(sc.cbSlabs / 4, 16 * 1024, 4 * 1024 * 1024);
        // The slab is a whole number of strides, so no tail is left over when the next one is
        // begun. With a stride of 208 and 16384 wanted, 78 blocks fit and the slab is 16224 bytes.
        // A stride larger than the wanted size gives a quotient of 0, and max then makes a slab of
        // one block.
        const size_t cb = std::max(stride, want / stride * stride);
        char* slab = static_cast<char*>(std::calloc(1, cb));
        if (!slab) return nullptr;
        slabs.push_back(slab);
        sc.next = slab;
        sc.end = slab + cb;
        sc.cbSlabs += cb;
    }
    void* mem = sc.next;
    sc.next += stride;
    return mem;
}

// Returns the head of the chain, or null for a count outside 1 to 65535, for too large a cbExtra,
// or when not even one block could be had. If memory runs out midway the chain is shorter than
// asked, and its last record has a null preccNextRecord. The records are not in the tree yet;
// InsertRecord puts them there.
PRECORDCORE CnrState::AllocRecord(ULONG cbExtra, ULONG count) {
    if (count == 0 || count > 0xFFFF) return nullptr;
    PRECORDCORE first = nullptr;
    PRECORDCORE prevRecord = nullptr;
    // Keeps the sum two lines down from wrapping round in a ULONG, which would give a tiny block
    // for a huge request.
    if (cbExtra > 0xFFFF0000u - kHeaderSize - sizeof(RECORDCORE)) return nullptr;
    const ULONG size = static_cast<ULONG>(kHeaderSize + sizeof(RECORDCORE) + cbExtra);
    SizeClass& sc = ClassOf(size);
    for (ULONG i = 0; i < count; ++i) {
        void* mem = NewBlock(sc, size);
        if (!mem) break; // what was allocated so far is still the container's
        // Constructing the Node resets the links and flags of the header; the RECORDCORE behind it
        // is left as the zeroes from NewBlock.
        Node* n = new (mem) Node;
        n->magic = kRecordMagic;
        n->blockSize = size;
        // A block used again keeps its address but gets a new serial, so address and serial
        // together tell the new record from the old one.
        n->serial = nextSerial++;
        n->owner = this;
        PRECORDCORE rec = n->Record();
        rec->cb = sizeof(RECORDCORE);
        if (prevRecord)
            prevRecord->preccNextRecord = rec;
        else
            first = rec;
        prevRecord = rec;
    }
    return first;
}

// Puts n behind the sibling after, or first when after is null. The node must be unlinked, and
// after must be a child of parent, since neither is checked here. It counts children but not
// cRecords, so that MoveTree can unlink and link without changing the total.
void CnrState::Link(Node* n, Node* parent, Node* after) {
    n->parent = parent;
    n->prev = after;
    // Read before the neighbours are changed: with children A, B and after = A, next becomes B,
    // then B points back to n and A forward to n.
    n->next = after ? after->next : parent->first;
    if (n->next)
        n->next->prev = n;
    else
        parent->last = n;
    if (after)
        after->next = n;
    else
        parent->first = n;
    n->inserted = true;
    ++parent->cKids;
    ++layoutSerial;
}

// Takes n out of its sibling list and leaves its own children attached, so a whole branch can be
// moved by its top. The caller adjusts cRecords, the selection and the cursor where the record
// really leaves.
void CnrState::Unlink(Node* n) {
    Node* parent = n->parent;
    if (n->prev)
        n->prev->next = n->next;
    else
        parent->first = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        parent->last = n->prev;
    n->parent = n->prev = n->next = nullptr;
    n->inserted = false;
    --parent->cKids;
    ++layoutSerial;
}

// Works in two passes: the first one checks the chain, the second links it. The return value is
// the total in the container, not the number just added; inserting 2 records into a container of 5
// returns 7.
ULONG CnrState::InsertRecord(PRECORDCORE record, const RECORDINSERT& ins) {
    if (ins.cRecordsInsert == 0) return 0;
    Node* parent = &root;
    if (ins.pRecordParent) {
        if (!IsInserted(ins.pRecordParent)) return 0;
        parent = NodeOf(ins.pRecordParent);
    }
    Node* after = nullptr; // null: first child
    if (IsOrderMark(ins.pRecordOrder, CMA_END)) {
        after = parent->last;
    } else if (!IsOrderMark(ins.pRecordOrder, CMA_FIRST)) {
        if (!IsInserted(ins.pRecordOrder)) return 0;
        after = NodeOf(ins.pRecordOrder);
        // A record to follow that is not a child of the parent gives its own parent.
        if (!ins.pRecordParent) parent = after->parent;
        // A sibling under another parent would tie two child lists together, so the call is
        // refused when parent and order do not match.
        if (after->parent != parent) return 0;
    }
    // Check the whole chain first, so a refusal leaves the container as it was.
    PRECORDCORE rec = record;
    for (ULONG i = 0; i < ins.cRecordsInsert; ++i) {
        // A chain shorter than cRecordsInsert ends in a null pointer, which IsRecord refuses, so
        // nothing is inserted for a count that is too high.
        if (!IsRecord(rec) || NodeOf(rec)->inserted) return 0;
        rec = rec->preccNextRecord;
    }
    rec = record;
    for (ULONG i = 0; i < ins.cRecordsInsert; ++i) {
        Node* n = NodeOf(rec);
        if (n->inserted) break; // the chain came round to a record already placed
        Link(n, parent, after);
        // The next record of the chain goes behind this one, which keeps chain order even when
        // inserting at the front.
        after = n;
        ++cRecords;
        // A record may arrive with the flag already set, for instance after removal without
        // CMA_FREE. It has to enter the list here, or cSelected and the flags would disagree.
        if (rec->flRecordAttr & CRA_SELECTED) NoteSelected(n, true);
        if (rec->flRecordAttr & CRA_CURSORED) {
            // The cursor passes through SetCursored, so that the former holder loses its flag. Of
            // several records in the chain with the flag, the last one ends up as the cursor.
            rec->flRecordAttr &= ~CRA_CURSORED;
            SetCursored(n);
        }
        rec = rec->preccNextRecord;
    }
    cnrInfo.cRecords = cRecords;
    ++insertSerial;
    return cRecords;
}

// The node must already be out of the tree and out of the selection list, since its next user
// overwrites these links. The block keeps its size class through blockSize.
void CnrState::FreeNode(Node* n) {
    n->magic = 0; // a stale pointer to it reads as no record
    ClassOf(n->blockSize).free.push_back(n);
}

// The checks come before the first change, so a refusal leaves the tree untouched. Counts,
// selection and cursor stay as they are, because the branch does not leave the container. Unlike
// in InsertRecord, a null parent means the top level even when order names a record.
bool CnrState::MoveTree(PRECORDCORE record, PRECORDCORE parentRecord, PRECORDCORE order) {
    if (!IsInserted(record)) return false;
    Node* n = NodeOf(record);
    Node* parent = &root;
    if (parentRecord) {
        if (!IsInserted(parentRecord)) return false;
        parent = NodeOf(parentRecord);
    }
    // Walks from the new parent up to the root. Meeting n on the way, or as the parent itself,
    // would detach the branch into a ring that the root no longer reaches.
    for (const Node* p = parent; p; p = p->parent)
        if (p == n) return false; // into its own branch
    Node* after = nullptr;
    if (IsOrderMark(order, CMA_END)) {
        // When n is already the last child, it cannot serve as its own predecessor. With children
        // A, B, n the anchor is B, and n returns to its place.
        after = parent->last == n ? n->prev : parent->last;
    } else if (!IsOrderMark(order, CMA_FIRST)) {
        if (!IsInserted(order) || order == record) return false;
        after = NodeOf(order);
        if (after->parent != parent) return false;
    }
    Unlink(n);
    Link(n, parent, after);
    return true;
}

// Refuses the whole list when one entry is not inserted. A record named together with its ancestor
// is allowed. Without CMA_FREE the records stay allocated but come apart into single records: the
// subtree is not kept for a later insertion.
LONG CnrState::RemoveRecords(PRECORDCORE* records, ULONG count, ULONG flags) {
    if (!records || count == 0) return -1;
    for (ULONG i = 0; i < count; ++i)
        if (!IsInserted(records[i])) return -1;
    for (ULONG i = 0; i < count; ++i) {
        Node* top = NodeOf(records[i]);
        // Reading the node is still valid after a CMA_FREE earlier in this loop, because FreeNode
        // leaves the block in its slab.
        if (!top->inserted) continue; // went with an earlier record's subtree
        Unlink(top);
        // The record's children go with it: walk the subtree, freeing bottom-up.
        Node* n = top;
        // Goes down to the first leaf, detaches it and returns to its parent. For a top with
        // children B and C the order is B, C, top. It needs neither recursion nor a stack, so
        // depth costs nothing.
        for (;;) {
            while (n->first)
                n = n->first;
            Node* up = n == top ? nullptr : n->parent;
            if (up) {
                up->first = n->next;
                if (n->next)
                    n->next->prev = nullptr;
                else
                    up->last = nullptr;
                --up->cKids;
                ++layoutSerial;
            }
            n->parent = n->prev = n->next = nullptr;
            n->inserted = false;
            // Cursor and selection are settled before FreeNode, since both still touch this node.
            // The cursor flag is cleared from the record, while CRA_SELECTED stays in its
            // attributes and counts again if the record is inserted later.
            if (n == cursored) SetCursored(nullptr);
            --cRecords;
            if (n->Record()->flRecordAttr & CRA_SELECTED) NoteSelected(n, false);
            // The parent is taken over first, so the walk does not depend on a node handed back
            // for reuse.
            Node* done = n;
            n = up;
            if (flags & CMA_FREE) FreeNode(done);
            if (!n) break;
        }
    }
    cnrInfo.cRecords = cRecords;
    return static_cast<LONG>(cRecords);
}

bool CnrState::FreeRecords(PRECORDCORE* records, ULONG count) {
    if (!records || count == 0) return false;
    for (ULONG i = 0; i < count; ++i)
        if (!IsRecord(records[i]) || NodeOf(records[i])->inserted) return false;
    // The second check is what makes a duplicate harmless: the first FreeNode clears the magic,
    // and the same pointer then fails IsRecord instead of entering the free list twice.
    for (ULONG i = 0; i < count; ++i)
        if (IsRecord(records[i])) FreeNode(NodeOf(records[i])); // (a record listed twice)
    return true;
}

// CMA_FIRST and CMA_LAST mean the top level and ignore record; the other commands need an inserted
// one. A null result covers both a bad record or command and the absence of a neighbour.
PRECORDCORE CnrState::QueryRecord(PRECORDCORE record, ULONG cmd) const {
    const Node* n = nullptr;
    if (cmd == CMA_FIRST || cmd == CMA_LAST) {
        n = cmd == CMA_FIRST ? root.first : root.last;
    } else {
        if (!IsInserted(record)) return nullptr;
        const Node* self = NodeOf(record);
        switch (cmd) {
        case CMA_NEXT:
            n = self->next;
            break;
        case CMA_PREV:
            n = self->prev;
            break;
        case CMA_FIRSTCHILD:
            n = self->first;
            break;
        case CMA_LASTCHILD:
            n = self->last;
            break;
        case CMA_PARENT:
            // The root has no record to return, so a top-level record answers with null.
            n = self->parent == &root ? nullptr : self->parent;
            break;
        default:
            return nullptr;
        }
    }
    return n ? const_cast<Node*>(n)->Record() : nullptr;
}

// Goes down first, then to the nearest following sibling of the node or of an ancestor. For A with
// child A1, followed by B, the order is A, A1, B. After the last record the climb passes the root,
// which has neither sibling nor parent, and gives null. Closed branches are visited too.
Node* CnrState::NextInItemOrder(Node* n) {
    if (n->first) return n->first;
    while (n && !n->next)
        n = n->parent;
    return n ? n->next : nullptr;
}

// Passing the previous result back as after goes through the matches in turn. An emphasis of 0
// matches the first record looked at.
PRECORDCORE CnrState::QueryEmphasis(PRECORDCORE after, ULONG emphasis) const {
    Node* n;
    if (!after) {
        n = root.first;
    } else {
        if (!IsInserted(after)) return nullptr;
        n = NextInItemOrder(NodeOf(after));
    }
    // The shortcuts answer common questions without walking the tree. The one for selection needs
    // exactly one selected record: the list is ordered by time of selection, not by item order, so
    // with two or more it cannot tell which comes first.
    if (emphasis == CRA_CURSORED && !after) return cursored ? cursored->Record() : nullptr;
    if (emphasis == CRA_SELECTED && cSelected == 0) return nullptr;
    if (emphasis == CRA_SELECTED && cSelected == 1 && !after &&
        (selFirst->Record()->flRecordAttr & CRA_SELECTED))
        return selFirst->Record();
    for (; n && n != &root; n = NextInItemOrder(n))
        if ((n->Record()->flRecordAttr & emphasis) == emphasis) return n->Record();
    return nullptr;
}

// Returns false for a record not inserted or when no settable bit remains after masking. A request
// that changes nothing succeeds and adds no entry to changes.
bool CnrState::SetEmphasis(PRECORDCORE record, bool on, ULONG attr,
                           std::vector<EmphasisChange>* changes) {
    if (!IsInserted(record)) return false;
    attr &= CRA_SELECTED | CRA_CURSORED | CRA_INUSE | CRA_TARGET;
    if (attr == 0) return false;
    if (on && (attr & CRA_SELECTED) && (style & CCS_SINGLESEL) &&
        !(record->flRecordAttr & CRA_SELECTED)) {
        // Single selection: the former selected record loses its selection first.
        while (Node* former = selFirst) {
            former->Record()->flRecordAttr &= ~CRA_SELECTED;
            NoteSelected(former, false);
            if (changes) changes->push_back({former->Record(), CRA_SELECTED});
        }
    }
    // Taken before the cursor moves, so that a cursor change of this record shows up in the mask.
    // The record that lost the cursor gets no entry.
    ULONG before = record->flRecordAttr;
    if (attr & CRA_CURSORED) {
        // One cursored record: the former one loses it (quietly, as the view's cursor moves).
        if (on)
            SetCursored(NodeOf(record));
        else if (cursored == NodeOf(record))
            SetCursored(nullptr);
        attr &= ~CRA_CURSORED;
    }
    if (on)
        record->flRecordAttr |= attr;
    else
        record->flRecordAttr &= ~attr;
    ULONG changed = before ^ record->flRecordAttr;
    if (changed & CRA_SELECTED) NoteSelected(NodeOf(record), on);
    if (changed && changes) changes->push_back({record, changed});
    return true;
}

// Must be called once for each real change of the flag. A second call with on would link a node to
// itself, and a second call without it would take cSelected one too low.
void CnrState::NoteSelected(Node* n, bool on) {
    ++selectionSerial;
    if (on) {
        n->selPrev = nullptr;
        n->selNext = selFirst;
        if (selFirst) selFirst->selPrev = n;
        selFirst = n;
        ++cSelected;
        return;
    }
    if (n->selPrev)
        n->selPrev->selNext = n->selNext;
    else
        selFirst = n->selNext;
    if (n->selNext) n->selNext->selPrev = n->selPrev;
    n->selPrev = n->selNext = nullptr;
    --cSelected;
}

// A record without children takes the flag too. The layout serial moves just on a real change, so
// a repeated call does not make a view rebuild its rows.
bool CnrState::SetExpanded(PRECORDCORE record, bool expanded) {
    if (!IsInserted(record)) return false;
    const ULONG before = record->flRecordAttr;
    if (expanded)
        record->flRecordAttr |= CRA_EXPANDED;
    else
        record->flRecordAttr &= ~CRA_EXPANDED;
    if (before != record->flRecordAttr) ++layoutSerial;
    return true;
}

// Null takes the cursor away. The old flag is cleared before the new one is set, which keeps
// CRA_CURSORED on one record at a time; the node passed in must be live.
void CnrState::SetCursored(Node* node) {
    if (node == cursored) return;
    if (cursored) cursored->Record()->flRecordAttr &= ~CRA_CURSORED;
    cursored = node;
    if (node) node->Record()->flRecordAttr |= CRA_CURSORED;
}

// Uses its own stack of parents instead of recursion, so a deep tree does not use up the call
// stack. The comparison must give a consistent order, as std::stable_sort requires, and must not
// change the tree, whose nodes are held in kids meanwhile.
void CnrState::Sort(PFNCNRSORT compare, PVOID arg) {
    if (!compare) return;
    std::vector<Node*> stack{&root};
    std::vector<Node*> kids;
    while (!stack.empty()) {
        Node* parent = stack.back();
        stack.pop_back();
        kids.clear();
        for (Node* k = parent->first; k; k = k->next)
            kids.push_back(k);
        if (kids.size() > 1) {
            std::stable_sort(kids.begin(), kids.end(), [&](Node* a, Node* b) {
                return compare(a->Record(), b->Record(), arg) < 0;
            });
            Node* prevKid = nullptr;
            // The parent links and child counts stay right, so just the sibling chain is rebuilt.
            // The last node still points to its old neighbour afterwards and is closed by hand.
            for (Node* k : kids) {
                k->prev = prevKid;
                if (prevKid) prevKid->next = k;
                prevKid = k;
            }
            kids.back()->next = nullptr;
            parent->first = kids.front();
            parent->last = kids.back();
            ++layoutSerial;
        }
        for (Node* k : kids)
            if (k->first) stack.push_back(k);
    }
}

// ---- Settings ----------------------------------------------------------------------------

ULONG CnrState::SetCnrInfo(const CNRINFO& info, ULONG flags) {
    ULONG changed = 0;
    if ((flags & CMA_CNRTITLE) && cnrInfo.pszCnrTitle != info.pszCnrTitle) {
        cnrInfo.pszCnrTitle = info.pszCnrTitle;
        changed |= CMA_CNRTITLE;
    }
    if ((flags & CMA_FLWINDOWATTR) && cnrInfo.flWindowAttr != info.flWindowAttr) {
        cnrInfo.flWindowAttr = info.flWindowAttr;
        changed |= CMA_FLWINDOWATTR;
    }
    if ((flags & CMA_PFIELDINFOLAST) && cnrInfo.pFieldInfoLast != info.pFieldInfoLast) {
        cnrInfo.pFieldInfoLast = info.pFieldInfoLast;
        changed |= CMA_PFIELDINFOLAST;
    }
    if ((flags & CMA_XVERTSPLITBAR) && cnrInfo.xVertSplitbar != info.xVertSplitbar) {
        cnrInfo.xVertSplitbar = info.xVertSplitbar;
        changed |= CMA_XVERTSPLITBAR;
    }
    if ((flags & CMA_LINESPACING) && cnrInfo.cyLineSpacing != info.cyLineSpacing) {
        cnrInfo.cyLineSpacing = info.cyLineSpacing;
        changed |= CMA_LINESPACING;
    }
    return changed;
}

// Copies at most cb bytes, so a caller with a shorter structure gets the leading part: with cb = 8
// the first 8 bytes are written and 8 is returned. The counts are filled in fresh, since the
// column count is not kept up to date in cnrInfo.
ULONG CnrState::QueryCnrInfo(CNRINFO* info, ULONG cb) const {
    if (!info) return 0;
    CNRINFO copy = cnrInfo;
    copy.cb = sizeof(CNRINFO);
    copy.cRecords = cRecords;
    copy.cFields = static_cast<ULONG>(columns.size());
    ULONG n = std::min<ULONG>(cb, sizeof(CNRINFO));
    std::memcpy(info, &copy, n);
    return n;
}

// ---- Columns -------------------------------------------------------------------------------

PFIELDINFO CnrState::AllocFields(ULONG count) {
    if (count == 0 || count > 0xFFFF) return nullptr;
    PFIELDINFO first = nullptr;
    PFIELDINFO prevField = nullptr;
    for (ULONG i = 0; i < count; ++i) {
        void* mem = std::calloc(1, kFieldHeaderSize + sizeof(FIELDINFO));
        if (!mem) break;
        fieldBlocks.push_back(mem);
        auto* h = static_cast<FieldHeader*>(mem);
        h->magic = kFieldMagic;
        h->owner = this;
        auto* f = reinterpret_cast<PFIELDINFO>(static_cast<char*>(mem) + kFieldHeaderSize);
        f->cb = sizeof(FIELDINFO);
        if (prevField)
            prevField->pNextFieldInfo = f;
        else
            first = f;
        prevField = f;
    }
    return first;
}

// The range and alignment tests come first, so that null, small marks and odd addresses are
// refused before the header is read.
bool CnrState::IsField(PFIELDINFO field) const {
    if (!field || reinterpret_cast<uintptr_t>(field) < 0x10000) return false;
    if (reinterpret_cast<uintptr_t>(field) % alignof(FIELDINFO) != 0) return false;
    const FieldHeader* h = FieldHeaderOf(field);
    return h->magic == kFieldMagic && h->owner == this;
}

int CnrState::ColumnIndex(PFIELDINFO field) const {
    auto it = std::find(columns.begin(), columns.end(), field);
    return it == columns.end() ? -1 : static_cast<int>(it - columns.begin());
}

// The columns live in a vector, so pNextFieldInfo is read here to collect the chain and has no
// meaning for their order later. The insertion comes after the last check, and a refusal changes
// nothing.
ULONG CnrState::InsertFields(PFIELDINFO first, const FIELDINFOINSERT& ins) {
    if (ins.cFieldInfoInsert == 0) return 0;
    std::vector<PFIELDINFO> add;
    PFIELDINFO f = first;
    for (ULONG i = 0; i < ins.cFieldInfoInsert; ++i) {
        if (!IsField(f) || ColumnIndex(f) >= 0) return 0;
        // A chain that loops back on itself is refused here, because its fields are not columns
        // yet and the test above would let them through.
        if (std::find(add.begin(), add.end(), f) != add.end()) return 0;
        add.push_back(f);
        f = f->pNextFieldInfo;
    }
    auto order = reinterpret_cast<uintptr_t>(ins.pFieldInfoOrder);
    size_t at;
    if (order == CMA_FIRST) {
        at = 0;
    } else if (order == CMA_END) {
        at = columns.size();
    } else {
        int idx = ColumnIndex(ins.pFieldInfoOrder);
        if (idx < 0) return 0;
        // The new columns go behind the named one: with columns A, B and order A, at is 1 and the
        // result is A, new, B.
        at = static_cast<size_t>(idx) + 1;
    }
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
    return static_cast<ULONG>(columns.size());
}

// The field is ignored for CMA_FIRST and CMA_LAST. For the neighbours it must be a column; a field
// allocated but not inserted gives null, as do both ends.
PFIELDINFO CnrState::QueryField(PFIELDINFO field, ULONG cmd) const {
    if (columns.empty()) return nullptr;
    if (cmd == CMA_FIRST) return columns.front();
    if (cmd == CMA_LAST) return columns.back();
    int idx = ColumnIndex(field);
    if (idx < 0) return nullptr;
    if (cmd == CMA_NEXT)
        return static_cast<size_t>(idx) + 1 < columns.size() ? columns[idx + 1] : nullptr;
    if (cmd == CMA_PREV) return idx > 0 ? columns[idx - 1] : nullptr;
    return nullptr;
}

// A pFieldInfoLast that is set but not among the columns also gives -1, so the caller then sees a
// single pane.
int CnrState::LastLeftColumn() const {
    if (!cnrInfo.pFieldInfoLast) return -1;
    return ColumnIndex(cnrInfo.pFieldInfoLast);
}

// Walks the tree from the root, then the selection list, then the blocks kept for reuse, and stops
// at the first disagreement. It changes nothing.
std::string CnrState::Verify() const {
    ULONG seen = 0;
    ULONG selected = 0;
    ULONG cursors = 0;
    std::vector<const Node*> stack{&root};
    while (!stack.empty()) {
        const Node* parent = stack.back();
        stack.pop_back();
        const Node* prevKid = nullptr;
        ULONG kids = 0;
        for (const Node* k = parent->first; k; k = k->next) {
            ++kids;
            // Bounds the walk: in a ring of siblings the count soon exceeds cRecords, and the
            // check returns instead of running on.
            if (++seen > cRecords) return "more records linked than counted (a cycle?)";
            if (k->magic != kRecordMagic || k->owner != this) return "a linked record is not live";
            if (!k->inserted) return "a linked record is not marked inserted";
            if (k->parent != parent) return "a child's parent link is wrong";
            if (k->prev != prevKid) return "a previous-sibling link is wrong";
            const ULONG attr = const_cast<Node*>(k)->Record()->flRecordAttr;
            if (attr & CRA_SELECTED) ++selected;
            if (attr & CRA_CURSORED) {
                ++cursors;
                if (k != cursored)
                    return "a record is cursored that the container does not know as such";
            }
            if (k->first && k->first->prev) return "a first child has a previous sibling";
            if (!k->first != !k->last) return "first and last child disagree";
            prevKid = k;
            if (k->first) stack.push_back(k);
        }
        if (parent->last != prevKid) return "a last-child link is wrong";
        if (parent->cKids != kids) return "a count of children is wrong";
    }
    if (seen != cRecords) return "fewer records linked than counted";
    // With a cursor set, the walk must have met exactly one flagged record, the cursor itself.
    // None means that it points outside the tree.
    if (cursored && cursors != 1) return "the cursored record is not in the container";
    if (selected != cSelected) return "the count of selected records is wrong";
    ULONG listed = 0;
    for (const Node* n = selFirst; n; n = n->selNext) {
        // The same bound for the selection list, whose length must equal the number of flagged
        // records found in the tree.
        if (++listed > cSelected) return "the list of selected records is too long";
        if (!(const_cast<Node*>(n)->Record()->flRecordAttr & CRA_SELECTED))
            return "the list of selected records holds an unselected one";
        if (n->selNext && n->selNext->selPrev != n) return "the list of selected records is broken";
    }
    if (listed != cSelected) return "the list of selected records is too short";
    for (const auto& [size, sc] : classes)
        for (const void* block : sc.free)
            if (static_cast<const Node*>(block)->magic == kRecordMagic)
                return "a record kept for reuse is still live";
    return {};
}

} // namespace pmcnr
