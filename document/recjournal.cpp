// The recovery journal: its bytes, its replay on a base, and the tree's changes it is made of.
#include "document/recjournal.h"

#include "state/appstate.h"
#include "document/docfile.h"
#include "document/interchange.h"
#include "document/walk.h"

#include <array>
#include <cstring>

// Records changes to the node tree as a log of bytes, and rebuilds a document from a base file and
// that log. Container notices and the two Note functions feed the tracker; MakeBatch turns what it
// gathered into operations, and Framed wraps them with a length and a check sum. In the other
// direction ReadJournal checks the head and splits off the batches, and ReplayJournal applies them
// in order to a tree made from the base. Both sides name nodes by number: 1 to n for the base's
// nodes in order, higher ones for nodes made later. TakeBase must run first; until then the
// tracker ignores what it is told.
JournalTracker journalTracker;

namespace {

const char szJournalMagic[] = "TVLJOURN";
constexpr size_t CB_JOURNALMAGIC = 8;
// ReadJournal accepts this value only, so a change to the layout of the head, the frames or the
// operations needs a new number here.
constexpr ULONG JOURNAL_VERSION = 1;
constexpr size_t CB_FRAME = 8;

// These values stand in the journal's bytes, so a kind keeps its number for as long as journals
// holding it are to be read.
enum : unsigned char { JOP_HEADER = 1, JOP_NODE = 2, JOP_REMOVE = 3 };

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            // Eight single-bit steps give the entry of one byte value. For i = 128 seven shifts
            // leave 1, and the eighth step, finding the low bit set, gives 0xEDB88320.
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

uint32_t Crc32(std::string_view bytes) {
    const auto& table = CrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Lowest byte first, whatever the machine's own order: 258 goes out as 02 01 00 00. Reader::U32
// depends on this order.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads little-endian fields from a view, each checked against its end.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - pos_; }
    bool U8(unsigned char* pv) {
        if (Left() < 1) return false;
        *pv = static_cast<unsigned char>(bytes_[pos_++]);
        return true;
    }
    // On failure neither the position nor *pv changes, as the length is checked before anything is
    // read.
    bool U32(uint32_t* pv) {
        if (Left() < 4) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= uint32_t(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        *pv = v;
        return true;
    }
    bool U64(uint64_t* pv) {
        uint32_t lo = 0, hi = 0;
        // The check for all 8 bytes comes first; without it, 4 to 7 bytes left would let the low
        // half be consumed before the high half failed.
        if (Left() < 8 || !U32(&lo) || !U32(&hi)) return false;
        *pv = uint64_t(hi) << 32 | lo;
        return true;
    }
    bool Bytes(size_t cb, std::string_view* pv) {
        // Compared with what is left rather than added to the position, so a huge length from a
        // damaged journal fails here and cannot wrap. The result is a view of the reader's bytes,
        // valid only as long as they are.
        if (Left() < cb) return false;
        *pv = bytes_.substr(pos_, cb);
        pos_ += cb;
        return true;
    }

  private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// Tells whether a node's record differs from the one last journaled. The values stay in the
// tracker's memory and never enter the journal.
uint64_t Fnv1a(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

// ---- Bytes ----------------------------------------------------------------------------------

std::string JournalHeadBytes(const JournalHead& head) {
    // Lays out 56 bytes: 8 of magic, version and flags of 4 each, four 8-byte fields of the base's
    // identity, 4 of nanoseconds and 4 of check sum. ReadJournal reads them in the same order.
    // fKnown is not written; a head that reads counts as known.
    std::string out(szJournalMagic, CB_JOURNALMAGIC);
    PutU32(out, JOURNAL_VERSION);
    PutU32(out, head.flags);
    PutU64(out, head.base.dev);
    PutU64(out, head.base.ino);
    PutU64(out, head.base.cb);
    PutU64(out, static_cast<uint64_t>(head.base.sec));
    PutU32(out, static_cast<uint32_t>(head.base.nsec));
    // The sum is taken before it is appended, so it covers everything in front of itself, just as
    // ReadJournal checks it.
    PutU32(out, Crc32(out));
    return out;
}

void JournalBatch::Header(std::string_view header) {
    payload_ += static_cast<char>(JOP_HEADER);
    PutU32(payload_, static_cast<uint32_t>(header.size()));
    payload_.append(header);
}

// Writes 17 bytes ahead of the record: the kind, three numbers and the record's size. An idParent
// of 0 means the top level, an idPrev of 0 the first place under the parent; ParseBatch reads the
// fields in this order.
void JournalBatch::Node(ULONG id, ULONG idParent, ULONG idPrev, std::string_view record) {
    payload_ += static_cast<char>(JOP_NODE);
    PutU32(payload_, id);
    PutU32(payload_, idParent);
    PutU32(payload_, idPrev);
    PutU32(payload_, static_cast<uint32_t>(record.size()));
    payload_.append(record);
}

void JournalBatch::Remove(ULONG id) {
    payload_ += static_cast<char>(JOP_REMOVE);
    PutU32(payload_, id);
}

// The frame lets ReadJournal find the end of a batch and tell whether it arrived whole. A batch of
// one removal has a payload of 5 bytes and becomes 13.
std::string JournalBatch::Framed() const {
    std::string out;
    out.reserve(CB_FRAME + payload_.size());
    PutU32(out, static_cast<uint32_t>(payload_.size()));
    PutU32(out, Crc32(payload_));
    out += payload_;
    return out;
}

JournalRead ReadJournal(std::string_view bytes) {
    JournalRead r;
    if (bytes.size() < CB_JOURNALHEAD || bytes.compare(0, CB_JOURNALMAGIC, szJournalMagic) != 0)
        return r;
    Reader head(bytes.substr(CB_JOURNALMAGIC, CB_JOURNALHEAD - CB_JOURNALMAGIC));
    uint32_t version = 0, flags = 0, nsec = 0, crc = 0;
    uint64_t dev = 0, ino = 0, cb = 0, sec = 0;
    if (!head.U32(&version) || !head.U32(&flags) || !head.U64(&dev) || !head.U64(&ino) ||
        !head.U64(&cb) || !head.U64(&sec) || !head.U32(&nsec) || !head.U32(&crc))
        return r;
    // The last 4 bytes of the head are the sum itself and are left out of it. Nanoseconds of a
    // whole second or more cannot belong to a file time. fHead is set only once all of this holds.
    if (version != JOURNAL_VERSION || crc != Crc32(bytes.substr(0, CB_JOURNALHEAD - 4)) ||
        nsec >= 1000000000u)
        return r;
    r.fHead = true;
    r.head.flags = flags;
    r.head.base = {true, dev, ino, cb, static_cast<int64_t>(sec), static_cast<long>(nsec)};
    Reader rest(bytes.substr(CB_JOURNALHEAD));
    while (rest.Left() > 0) {
        uint32_t cbPayload = 0, crcPayload = 0;
        std::string_view payload;
        if (!rest.U32(&cbPayload) || !rest.U32(&crcPayload) || !rest.Bytes(cbPayload, &payload)) {
            r.fTorn = true; // cut short in the middle of its append
            break;
        }
        // A bad sum in the last batch is what an interrupted append leaves behind; with more bytes
        // after it, the journal was damaged later. Either way reading stops, since later batches
        // build on this one, and the batches before it are kept.
        if (Crc32(payload) != crcPayload) {
            if (rest.Left() == 0)
                r.fTorn = true; // its bytes were not all on the disk yet
            else
                r.fDamaged = true;
            break;
        }
        r.batches.push_back(payload);
    }
    return r;
}

// ---- Replay ---------------------------------------------------------------------------------

namespace {

// The tree being replayed: node 0 stands above the top level.
struct ReplayNode {
    InterNode node;
    long parent = -1, first = -1, last = -1, prev = -1, next = -1;
    ULONG id = 0; // 0: gone
};

class ReplayTree {
  public:
    ReplayTree(InterDocument& base, bool fRead) {
        // One slot more than the base has nodes: base node i goes to slot i + 1 and gets that as
        // its number, leaving slot 0 for the node above the top level.
        nodes_.resize(base.nodes.size() + 1);
        // The flags as the file has them are set aside, because the last loop rewrites nodes in
        // place and still needs each parent's original flags.
        std::vector<ULONG> flFile(base.nodes.size());
        for (size_t i = 0; i < base.nodes.size(); i++)
            flFile[i] = base.nodes[i].flNode;
        for (size_t i = 0; i < base.nodes.size(); i++) {
            const long self = static_cast<long>(i + 1);
            nodes_[self].node = std::move(base.nodes[i]);
            nodes_[self].id = static_cast<ULONG>(self);
            const long parent = base.parent[i] < 0 ? 0 : base.parent[i] + 1;
            Link(self, parent, nodes_[parent].last);
        }
        // A base node that was read stands as the program reads it: expanded only where the
        // reader expands it (the root always).
        for (size_t i = 0; fRead && i < base.nodes.size(); i++) {
            const long parent = base.parent[i];
            const bool fExpanded =
                i == 0 || ReaderExpands(flFile[i], parent < 0 ? nullptr : &flFile[parent], false);
            InterNode& n = nodes_[i + 1].node;
            n.flNode = fExpanded ? n.flNode | NF_EXPANDED : n.flNode & ~NF_EXPANDED;
        }
        idBase_ = static_cast<ULONG>(base.nodes.size());
    }

    long Find(ULONG id) const {
        // Numbers up to idBase_ are slots themselves; higher ones go through made_. With a base of
        // 3 nodes, 2 is slot 2 and 7 is looked up. A removed base node has id 0 in its slot and so
        // is not found.
        if (id == 0) return -1;
        if (id <= idBase_) return nodes_[id].id == id ? static_cast<long>(id) : -1;
        auto it = made_.find(id);
        return it == made_.end() ? -1 : it->second;
    }

    // Makes or changes the node and puts it in its place; false when the place is not there.
    bool Place(ULONG id, ULONG idParent, ULONG idPrev, InterNode&& node) {
        // Expects an id other than 0, which ParseBatch ensures: 0 would pass the test for a
        // removed base node below and overwrite slot 0.
        const long parent = idParent == 0 ? 0 : Find(idParent);
        const long prev = idPrev == 0 ? -1 : Find(idPrev);
        // The sibling to follow must already stand under this very parent, or linking would join
        // two child lists. MakeBatch orders its nodes to meet this.
        if (parent < 0 || (idPrev != 0 && (prev < 0 || nodes_[prev].parent != parent)))
            return false;
        long self = Find(id);
        if (self < 0) {
            if (id <= idBase_ && nodes_[id].id == 0) {
                self = static_cast<long>(id); // a base node removed and put back
            } else {
                self = static_cast<long>(nodes_.size());
                nodes_.emplace_back();
                made_[id] = self;
            }
            // Clears what the slot held before: a base node that was removed still has links to
            // its former children, which must not come back with it.
            nodes_[self] = ReplayNode{};
            nodes_[self].id = id;
        } else {
            // Climbs from the new parent to the top. Moving node 2 under its own child 5 meets 2
            // on the way and is refused, as it would cut a ring off from the tree.
            for (long a = parent; a > 0; a = nodes_[a].parent)
                if (a == self) return false; // into its own subtree
            if (prev == self) return false;
            // Only the node's own place is undone; its first and last links stay, so its children
            // move along with it.
            Unlink(self);
        }
        nodes_[self].node = std::move(node);
        Link(self, parent, prev);
        return true;
    }

    void Remove(ULONG id) {
        const long top = Find(id);
        // An absent number is no error. When a child and then its parent were removed between two
        // batches, the parent's removal may be replayed first and take the child with it.
        if (top < 0) return;
        Unlink(top);
        // The numbers of its subtree are free again: a node put back is made anew.
        std::vector<long> stack{top};
        while (!stack.empty()) {
            const long n = stack.back();
            stack.pop_back();
            // The number is the key in made_, so it is erased before it is set to 0. The slot
            // itself stays in nodes_, as other slots are known by index, and its links still lead
            // the walk to its children.
            if (n <= static_cast<long>(idBase_))
                nodes_[n].id = 0;
            else
                made_.erase(nodes_[n].id), nodes_[n].id = 0;
            for (long c = nodes_[n].first; c >= 0; c = nodes_[c].next)
                stack.push_back(c);
        }
    }

    // Pre-order with levels, NF_HASCHILDREN as the shape gives it.
    void Flatten(InterDocument* pDoc) {
        pDoc->nodes.clear();
        struct Step {
            long n;
            LONG level;
        };
        std::vector<Step> stack;
        // Pushed from last to first, so that the first sibling is popped first and its whole
        // subtree comes out before the next sibling.
        for (long c = nodes_[0].last; c >= 0; c = nodes_[c].prev)
            stack.push_back({c, 0});
        while (!stack.empty()) {
            const Step s = stack.back();
            stack.pop_back();
            ReplayNode& r = nodes_[s.n];
            // The nodes are moved out, so the tree can be flattened only once.
            InterNode n = std::move(r.node);
            n.lLevel = s.level;
            n.flNode &= ~NF_HASCHILDREN;
            if (r.first >= 0) n.flNode |= NF_HASCHILDREN;
            pDoc->nodes.push_back(std::move(n));
            for (long c = r.last; c >= 0; c = nodes_[c].prev)
                stack.push_back({c, s.level + 1});
        }
        pDoc->Link();
    }

  private:
    void Link(long self, long parent, long prev) {
        ReplayNode& n = nodes_[self];
        ReplayNode& p = nodes_[parent];
        n.parent = parent;
        n.prev = prev;
        // The follower is read before either neighbour changes. Putting B after A in the list A, C
        // takes C as B's next, then sets A's next and C's prev to B.
        n.next = prev < 0 ? p.first : nodes_[prev].next;
        if (prev < 0)
            p.first = self;
        else
            nodes_[prev].next = self;
        if (n.next < 0)
            p.last = self;
        else
            nodes_[n.next].prev = self;
    }
    void Unlink(long self) {
        ReplayNode& n = nodes_[self];
        // Slot 0 and nodes already taken out have no parent, so there is nothing to undo.
        if (n.parent < 0) return;
        ReplayNode& p = nodes_[n.parent];
        if (n.prev < 0)
            p.first = n.next;
        else
            nodes_[n.prev].next = n.next;
        if (n.next < 0)
            p.last = n.prev;
        else
            nodes_[n.next].prev = n.prev;
        n.parent = n.prev = n.next = -1;
    }

    std::vector<ReplayNode> nodes_;
    std::unordered_map<ULONG, long> made_;
    ULONG idBase_ = 0;
};

// One record of the document file, read with the file's own reader behind the header.
bool ParseRecord(const std::string& header, std::string_view record, InterNode* pNode) {
    // The header in front makes the lone record a complete document of one node, so the file's
    // parser can read it. The buffer ends with this call, so nothing the node keeps may refer to
    // it.
    std::string bytes = header;
    bytes.append(record);
    InterDocument one;
    const InterReadResult r = ParseInterDocument(bytes.data(), bytes.size(), &one);
    if (r.outcome != InterReadResult::Read || one.nodes.size() != 1) return false;
    *pNode = std::move(one.nodes[0]);
    if (!pNode->content.empty()) pNode->content = InterBytes(pNode->content.str());
    return true;
}

struct ReplayOp {
    unsigned char op = 0;
    uint32_t id = 0, idParent = 0, idPrev = 0;
    std::string_view bytes;
};

// The batch's operations, every field checked against the batch's end, before any applies.
bool ParseBatch(std::string_view payload, std::vector<ReplayOp>* pOps, std::string* pReason) {
    Reader r(payload);
    while (r.Left() > 0) {
        ReplayOp o;
        uint32_t cb = 0;
        r.U8(&o.op);
        switch (o.op) {
        case JOP_HEADER:
            // The size must match exactly, because these bytes are later put in front of records
            // as a document header.
            if (!r.U32(&cb) || cb != CB_DOCHEADER || !r.Bytes(cb, &o.bytes)) {
                *pReason = "a header of the wrong size";
                return false;
            }
            break;
        case JOP_NODE:
            if (!r.U32(&o.id) || o.id == 0 || !r.U32(&o.idParent) || !r.U32(&o.idPrev) ||
                !r.U32(&cb) || !r.Bytes(cb, &o.bytes)) {
                *pReason = "a node record cut short";
                return false;
            }
            break;
        case JOP_REMOVE:
            if (!r.U32(&o.id)) {
                *pReason = "a removal cut short";
                return false;
            }
            break;
        // The length of an unknown operation is unknown too, so it cannot be stepped over and the
        // batch is refused.
        default:
            *pReason = "an operation of an unknown kind";
            return false;
        }
        pOps->push_back(o);
    }
    return true;
}

bool ApplyBatch(ReplayTree& tree, std::string& header, std::string_view payload,
                std::string* pReason) {
    std::vector<ReplayOp> ops;
    // A batch with a malformed field is refused before it touches the tree. A record that does not
    // read or a place that is not there is found only while applying, when the operations before
    // it have already taken effect.
    if (!ParseBatch(payload, &ops, pReason)) return false;
    for (const ReplayOp& o : ops) {
        switch (o.op) {
        case JOP_HEADER:
            // Records after this point are read behind the new header, which is why MakeBatch puts
            // a changed header first in its batch.
            header.assign(o.bytes);
            break;
        case JOP_NODE: {
            InterNode node;
            if (!ParseRecord(header, o.bytes, &node)) {
                *pReason = "a node record that does not read";
                return false;
            }
            if (!tree.Place(o.id, o.idParent, o.idPrev, std::move(node))) {
                *pReason = "a node placed where there is no such place";
                return false;
            }
            break;
        }
        case JOP_REMOVE:
            tree.Remove(o.id);
            break;
        }
    }
    return true;
}

} // namespace

bool ReplayJournal(std::string_view base, const JournalRead& journal, std::string* pOut,
                   std::string* pReason) {
    InterDocument doc;
    // The base's contents stay where they are: views of its bytes, which outlive the replay.
    const InterReadResult read = ParseInterDocument(base.data(), base.size(), &doc, true);
    if (read.outcome != InterReadResult::Read || base.size() < CB_DOCHEADER) {
        *pReason = "its base file cannot be read whole";
        return false;
    }
    std::string header(base.substr(0, CB_DOCHEADER));
    ReplayTree tree(doc, (journal.head.flags & JF_BASEREAD) != 0);
    bool fOk = true;
    // Each batch assumes the tree the earlier ones left, so the first failure ends the replay.
    // *pOut still gets the document as far as it came, and the result is false.
    for (std::string_view batch : journal.batches)
        if (!ApplyBatch(tree, header, batch, pReason)) {
            fOk = false;
            break;
        }
    InterDocument head;
    // The header as the last batch left it is parsed alone for the document's own fields; the
    // nodes come from the tree.
    ParseInterDocument(header.data(), header.size(), &head);
    head.nodes.clear();
    tree.Flatten(&head);
    *pOut = EncodeInterDocument(head);
    return fOk;
}

// ---- The tracker ----------------------------------------------------------------------------

namespace {

NodeRecord* QueryPrevSibling(NodeRecord* pNode) {
    MRESULT mr =
        WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                   MPFROM2SHORT(CMA_PREV, CMA_ITEMORDER));
    return static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(mr)));
}

} // namespace

// Keeps out records that were created but not inserted. The tracker holds bare pointers, and
// Removing, which drops them, is told only of nodes leaving the tree.
bool JournalTracker::IsInTree(NodeRecord* pNode) const {
    return pNode && appState.hwndCnr &&
           PmIsRecordInserted(appState.hwndCnr, static_cast<PRECORDCORE>(pNode));
}

void JournalTracker::TakeBase() {
    LoseBase();
    if (!docState.pRoot) return;
    ULONG id = 0;
    std::vector<NodeRecord*> shown;
    // Numbers the nodes 1, 2, 3 in the order of the walk. ReplayTree numbers the base's nodes by
    // their order in the file, so both orders must agree or changes would land on the wrong nodes.
    VisitTree(docState.pRoot, 0, [&](NodeRecord* pNode, LONG, bool) {
        pNode->ulJournalId = ++id;
        if (pNode->pNodeData && pNode->pNodeData->hwndFrame) shown.push_back(pNode);
    });
    // With 5 nodes in the base the next number is 6, above the replay's idBase_, so a later node
    // never takes a base slot.
    idNext_ = id + 1;
    fBase_ = true;
    for (NodeRecord* p : shown) { // windows open go on showing changes
        watched_.insert(p);
        Stored(p);
    }
}

// The hashes have to go because the next base gives the same numbers to other nodes. With header_
// empty, the next batch carries the header again. The numbers in the node records stay until
// TakeBase replaces them.
void JournalTracker::LoseBase() {
    fBase_ = false;
    fReshaped_ = false;
    dirty_.clear();
    watched_.clear();
    removed_.clear();
    written_.clear();
    header_.clear();
}

void JournalTracker::Changed(NodeRecord* pNode) {
    if (fBase_ && IsInTree(pNode)) dirty_.insert(pNode);
}

void JournalTracker::Watch(NodeRecord* pNode) {
    if (!fBase_ || !IsInTree(pNode) || !watched_.insert(pNode).second) return;
    Stored(pNode);
}

// What the journal holds of a node from now watched, when it has not changed since the last
// batch: its record as stored, so that a window showing no more than that writes nothing.
void JournalTracker::Stored(NodeRecord* pNode) {
    const ULONG id = pNode->ulJournalId;
    // Nothing to remember for a node without a number, as the journal does not hold it yet, nor
    // for a dirty one, which the next batch writes anyway.
    if (!id || dirty_.count(pNode) || written_.count(id)) return;
    const std::string record = NodeImageBytes(pNode, nullptr, false);
    if (!record.empty()) written_[id] = Fnv1a(record);
}

void JournalTracker::Inserted(NodeRecord* pNode) {
    if (!fBase_) return;
    dirty_.insert(pNode);
    // A node taken out and put back between two batches is journaled as placed. Since removals
    // come last in a batch, a leftover one would delete it on replay.
    if (pNode->ulJournalId) removed_.erase(pNode->ulJournalId);
}

// Has to run while the node still has its place, since it walks the children. Only the top number
// is noted, as replay removes the whole subtree with it; a node without a number was never
// journaled and needs no removal.
void JournalTracker::Removing(NodeRecord* pNode) {
    if (!fBase_) return;
    if (pNode->ulJournalId) removed_.insert(pNode->ulJournalId);
    if (dirty_.empty() && watched_.empty()) return;
    // What is kept of the subtree goes: its records may be freed once out of the tree.
    std::vector<NodeRecord*> stack{pNode};
    while (!stack.empty()) {
        NodeRecord* p = stack.back();
        stack.pop_back();
        dirty_.erase(p);
        watched_.erase(p);
        for (NodeRecord* c = QueryFirstChild(p); c; c = QueryNextSibling(c))
            stack.push_back(c);
    }
}

bool JournalTracker::MakeBatch(JournalBatch* pBatch) {
    *pBatch = JournalBatch{};
    if (!fBase_ || fReshaped_ || !docState.pRoot) return false;
    const std::string header = HeaderImageBytes();
    if (header.size() != CB_DOCHEADER) return false;
    if (header != header_) pBatch->Header(header);

    // Each node after its parent and the sibling it follows, so that replay finds both.
    std::unordered_set<NodeRecord*> pending = dirty_;
    for (NodeRecord* p : watched_)
        pending.insert(p);
    // The root is looked at for every batch, watched or not; the hash test below keeps it out when
    // its record is unchanged.
    pending.insert(docState.pRoot);
    std::unordered_set<NodeRecord*> done;
    std::unordered_map<ULONG, uint64_t> written;
    std::vector<NodeRecord*> stack;
    for (NodeRecord* pStart : pending) {
        stack.push_back(pStart);
        while (!stack.empty()) {
            NodeRecord* p = stack.back();
            // A node can be on the stack twice, once as a start and once as another node's parent
            // or sibling; the second time it is dropped.
            if (done.count(p)) {
                stack.pop_back();
                continue;
            }
            NodeRecord* pParent = QueryParentNode(p);
            NodeRecord* pPrev = QueryPrevSibling(p);
            // The node stays on the stack until those it depends on are done. For C under P and
            // behind B, all pending, the order written is P, B, C, as Place refuses a node whose
            // parent or sibling it cannot find.
            if (pParent && pending.count(pParent) && !done.count(pParent)) {
                stack.push_back(pParent);
                continue;
            }
            if (pPrev && pending.count(pPrev) && !done.count(pPrev)) {
                stack.push_back(pPrev);
                continue;
            }
            stack.pop_back();
            done.insert(p);
            const std::string record = NodeImageBytes(p);
            if (record.empty()) return false; // no memory for it: the next copy is whole
            const uint64_t hash = Fnv1a(record);
            // A dirty node is written even when its record is the same: it may only have moved,
            // and its parent and sibling numbers are not part of the hash.
            if (!dirty_.count(p) && p->ulJournalId) {
                // A watched node or the root: written when it differs from what was last.
                auto it = written_.find(p->ulJournalId);
                if (it != written_.end() && it->second == hash) continue;
            }
            if (!p->ulJournalId) p->ulJournalId = idNext_++;
            if (pParent && !pParent->ulJournalId) pParent->ulJournalId = idNext_++;
            if (pPrev && !pPrev->ulJournalId) pPrev->ulJournalId = idNext_++;
            // Collected apart from written_, so that giving up on a later node leaves the
            // tracker's hashes, header and pending changes as they were.
            written[p->ulJournalId] = hash;
            pBatch->Node(p->ulJournalId, pParent ? pParent->ulJournalId : 0,
                         pPrev ? pPrev->ulJournalId : 0, record);
        }
    }
    // Removals follow the placements. If node 5 moved from 3 to 2 and 3 was then removed, replay
    // must move 5 out first, or it would go with 3's subtree.
    for (ULONG id : removed_)
        pBatch->Remove(id);

    // From here the tracker counts the batch as journaled and forgets its changes, so the caller
    // has to append it or take a new base.
    header_ = header;
    for (const auto& [id, hash] : written)
        written_[id] = hash;
    dirty_.clear();
    removed_.clear();
    // A node whose window has closed is dropped only now, after this batch has compared its final
    // state.
    for (auto it = watched_.begin(); it != watched_.end();)
        it = (*it)->pNodeData && (*it)->pNodeData->hwndFrame ? std::next(it) : watched_.erase(it);
    return true;
}

void JournalContainerWatch(HWND hwndCnr, PRECORDCORE precc, ULONG ulChange) {
    // Other containers' records are not NodeRecords, so this test has to come before the cast.
    if (!hwndCnr || hwndCnr != appState.hwndCnr) return;
    auto* pNode = static_cast<NodeRecord*>(precc);
    switch (ulChange) {
    case CNRW_INSERTED:
        journalTracker.Inserted(pNode);
        break;
    case CNRW_REMOVING:
        journalTracker.Removing(pNode);
        break;
    case CNRW_MOVED:
    case CNRW_EXPANDED:
        journalTracker.Changed(pNode);
        break;
    // A sort names no single node that changed, so it is reported as a new shape; MakeBatch gives
    // no batch while fReshaped_ is set.
    case CNRW_SORTED:
        journalTracker.Reshaped();
        break;
    default:
        break;
    }
}

// Does nothing without a base or for a node outside the tree, so callers need not check either
// first.
void NoteNodeChanged(NodeRecord* pNode) {
    journalTracker.Changed(pNode);
}

void NoteNodeWatched(NodeRecord* pNode) {
    journalTracker.Watch(pNode);
}
