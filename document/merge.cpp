// Merging two versions of one document (merge.h).
#include "document/merge.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace {

using Idx = long;

// ---- One version: its tree ---------------------------------------------------------------

struct Side {
    const InterDocument* d = nullptr;
    std::vector<Idx> parent;            // -1 at the top level
    std::vector<std::vector<Idx>> kids; // kids[size()] is the top level
    std::vector<size_t> pos;            // where each node stands among its siblings
    size_t size() const { return d ? d->nodes.size() : 0; }
    const InterNode& operator[](Idx i) const { return d->nodes[static_cast<size_t>(i)]; }
    const std::vector<Idx>& KidsOf(Idx i) const { return kids[i < 0 ? size() : size_t(i)]; }
};

// The parents follow from the levels, which are depths in a normalized document.
Side MakeSide(const InterDocument& d) {
    Side s;
    s.d = &d;
    const size_t n = d.nodes.size();
    s.parent.assign(n, -1);
    s.kids.resize(n + 1);
    s.pos.assign(n, 0);
    std::vector<Idx> stack; // the last node at each depth
    for (size_t i = 0; i < n; ++i) {
        const size_t lLevel = static_cast<size_t>(std::max<LONG>(d.nodes[i].lLevel, 0));
        if (stack.size() > lLevel) stack.resize(lLevel);
        s.parent[i] = stack.empty() ? -1 : stack.back();
        auto& siblings = s.kids[s.parent[i] < 0 ? n : static_cast<size_t>(s.parent[i])];
        s.pos[i] = siblings.size();
        siblings.push_back(static_cast<Idx>(i));
        stack.push_back(static_cast<Idx>(i));
    }
    return s;
}

// ---- What identifies a node ----------------------------------------------------------------

struct StampKey {
    uint64_t stamp;
    uint32_t kind;
    bool operator==(const StampKey&) const = default;
};
struct StampKeyHash {
    size_t operator()(const StampKey& k) const {
        return std::hash<uint64_t>()(k.stamp * 1000003u ^ k.kind);
    }
};

uint64_t StampBits(const DateStamp& d, const TimeStamp& t) {
    uint32_t a = 0, b = 0;
    std::memcpy(&a, &d, 4);
    std::memcpy(&b, &t, 4);
    return (uint64_t(a) << 32) | b;
}

StampKey KeyOf(const InterNode& n) {
    return {StampBits(n.dateCreate, n.timeCreate), n.ulKind};
}

// A stamp as a number that sorts in time.
uint64_t StampOrder(const DateStamp& d, const TimeStamp& t) {
    return ((((uint64_t(d.year) * 13 + d.month) * 32 + d.day) * 24 + t.hours) * 60 + t.minutes) *
               60 +
           t.seconds;
}
uint64_t WriteOrder(const InterNode& n) {
    return StampOrder(n.dateWrite, n.timeWrite);
}

bool SameContent(const InterNode& a, const InterNode& b) {
    return a.content.View() == b.content.View() && (a.content.empty() || a.cEntries == b.cEntries);
}
bool SameText(const InterNode& a, const InterNode& b) {
    return a.name == b.name && SameContent(a, b);
}

bool SameStamp(const DateStamp& a, const DateStamp& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameStamp(const TimeStamp& a, const TimeStamp& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Everything of a node beyond its name, content, place and the flag the tree works out.
bool SameDetails(const InterNode& a, const InterNode& b) {
    return (a.flNode & ~NF_HASCHILDREN) == (b.flNode & ~NF_HASCHILDREN) &&
           a.ulReserved == b.ulReserved && SameStamp(a.dateWrite, b.dateWrite) &&
           SameStamp(a.timeWrite, b.timeWrite) && SameStamp(a.dateAccess, b.dateAccess) &&
           SameStamp(a.timeAccess, b.timeAccess) && a.flState == b.flState &&
           a.ulSpare == b.ulSpare && std::memcmp(&a.swpWindow, &b.swpWindow, sizeof(SWP)) == 0 &&
           std::memcmp(&a.fattrs, &b.fattrs, sizeof(FATTRS)) == 0 && a.sPointSize == b.sPointSize &&
           a.lSplitBar == b.lSplitBar;
}

std::string TierKey(const std::string_view a, Idx parent) {
    std::string k(a);
    k.push_back('\0');
    k.append(reinterpret_cast<const char*>(&parent), sizeof parent);
    return k;
}

// Candidates of one tier: the A nodes under one key, taken in their order.
struct Bucket {
    std::vector<Idx> items;
    size_t next = 0;
};
Idx TakeFirst(std::unordered_map<std::string, Bucket>& tier, const std::string& key,
              const std::vector<Idx>& a2b) {
    auto it = tier.find(key);
    if (it == tier.end()) return -1;
    Bucket& b = it->second;
    while (b.next < b.items.size() && a2b[size_t(b.items[b.next])] >= 0)
        ++b.next;
    return b.next < b.items.size() ? b.items[b.next++] : -1;
}

struct Matching {
    std::vector<Idx> a2b, b2a;
};

// Pairs the nodes of A and B that stand for the same node; only nodes that the masks let in
// (none: all). The roots pair first; then nodes alone in A and B under their create stamp and
// kind; nodes that share a stamp and kind pair by name and place, then by name, then by content,
// and the last one left on each side under a key pairs with the other.
Matching Match(const Side& A, const Side& B, const std::vector<char>* pUseA = nullptr,
               const std::vector<char>* pUseB = nullptr) {
    Matching m;
    m.a2b.assign(A.size(), -1);
    m.b2a.assign(B.size(), -1);
    auto useA = [&](Idx i) { return !pUseA || (*pUseA)[size_t(i)]; };
    auto useB = [&](Idx i) { return !pUseB || (*pUseB)[size_t(i)]; };
    auto pair = [&](Idx a, Idx b) {
        m.a2b[size_t(a)] = b;
        m.b2a[size_t(b)] = a;
    };
    if (A.size() && B.size() && useA(0) && useB(0)) pair(0, 0);

    struct Group {
        std::vector<Idx> as, bs;
    };
    std::unordered_map<StampKey, size_t, StampKeyHash> groupOf;
    std::vector<Group> groups;
    auto groupFor = [&](const InterNode& n) -> Group& {
        auto [it, fNew] = groupOf.try_emplace(KeyOf(n), groups.size());
        if (fNew) groups.emplace_back();
        return groups[it->second];
    };
    for (size_t i = 0; i < A.size(); ++i)
        if (useA(Idx(i)) && m.a2b[i] < 0) groupFor(A[Idx(i)]).as.push_back(Idx(i));
    for (size_t i = 0; i < B.size(); ++i)
        if (useB(Idx(i)) && m.b2a[i] < 0) groupFor(B[Idx(i)]).bs.push_back(Idx(i));

    std::unordered_map<std::string, Bucket> byNamePlace, byName, byContent;
    for (size_t ig = 0; ig < groups.size(); ++ig) {
        Group& g = groups[ig];
        if (g.as.size() == 1 && g.bs.size() == 1) {
            pair(g.as[0], g.bs[0]);
            continue;
        }
        if (g.as.empty() || g.bs.empty()) continue;
        const std::string key = std::to_string(ig) + '\0';
        for (Idx a : g.as) {
            const InterNode& n = A[a];
            byNamePlace[TierKey(key + n.name, A.parent[size_t(a)])].items.push_back(a);
            byName[key + n.name].items.push_back(a);
            byContent[key + std::string(n.content.View())].items.push_back(a);
        }
    }
    // The tiers in turn, each over B in its order, so that a parent pairs before its children.
    for (int tier = 0; tier < 3; ++tier) {
        for (size_t ig = 0; ig < groups.size(); ++ig) {
            const Group& g = groups[ig];
            if (g.as.empty() || g.bs.empty() || (g.as.size() == 1 && g.bs.size() == 1)) continue;
            const std::string key = std::to_string(ig) + '\0';
            for (Idx b : g.bs) {
                if (m.b2a[size_t(b)] >= 0) continue;
                const InterNode& n = B[b];
                Idx a = -1;
                if (tier == 0) {
                    const Idx pb = B.parent[size_t(b)];
                    const Idx pa = pb < 0 ? -1 : m.b2a[size_t(pb)];
                    if (pb >= 0 && pa < 0) continue;
                    a = TakeFirst(byNamePlace, TierKey(key + n.name, pa), m.a2b);
                } else if (tier == 1) {
                    a = TakeFirst(byName, key + n.name, m.a2b);
                } else {
                    a = TakeFirst(byContent, key + std::string(n.content.View()), m.a2b);
                }
                if (a >= 0) pair(a, b);
            }
        }
    }
    for (Group& g : groups) {
        Idx aLeft = -1, bLeft = -1;
        int cA = 0, cB = 0;
        for (Idx a : g.as)
            if (m.a2b[size_t(a)] < 0) aLeft = a, ++cA;
        for (Idx b : g.bs)
            if (m.b2a[size_t(b)] < 0) bLeft = b, ++cB;
        if (cA == 1 && cB == 1) pair(aLeft, bLeft);
    }
    // Nodes whose create stamps differ (the same outline made twice, say): of one kind, by name
    // and place, then by a content that is not empty.
    std::unordered_map<std::string, Bucket> anyNamePlace, anyContent;
    auto kindKey = [](const InterNode& n) { return std::to_string(n.ulKind) + '\0'; };
    for (size_t a = 0; a < A.size(); ++a) {
        if (!useA(Idx(a)) || m.a2b[a] >= 0) continue;
        const InterNode& n = A[Idx(a)];
        anyNamePlace[TierKey(kindKey(n) + n.name, A.parent[a])].items.push_back(Idx(a));
        if (!n.content.empty())
            anyContent[kindKey(n) + std::string(n.content.View())].items.push_back(Idx(a));
    }
    if (anyNamePlace.empty()) return m;
    for (int tier = 0; tier < 2; ++tier) {
        for (size_t b = 0; b < B.size(); ++b) {
            if (!useB(Idx(b)) || m.b2a[b] >= 0) continue;
            const InterNode& n = B[Idx(b)];
            Idx a = -1;
            if (tier == 0) {
                const Idx pb = B.parent[b];
                const Idx pa = pb < 0 ? -1 : m.b2a[size_t(pb)];
                if (pb >= 0 && pa < 0) continue;
                a = TakeFirst(anyNamePlace, TierKey(kindKey(n) + n.name, pa), m.a2b);
            } else if (!n.content.empty()) {
                a = TakeFirst(anyContent, kindKey(n) + std::string(n.content.View()), m.a2b);
            }
            if (a >= 0) pair(a, Idx(b));
        }
    }
    return m;
}

// ---- Entries -----------------------------------------------------------------------------

struct EntryList {
    ULONG ulKind = 0;
    std::vector<EntryFields> entries;
    std::string_view titles[2];
};

bool DecodeEntries(const InterNode& n, EntryList* pList) {
    pList->ulKind = n.ulKind;
    if (n.content.empty()) return true;
    const BlobContents c = DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()),
                                      n.content.size(), n.cEntries);
    if (c.fDamaged || c.cbTrailing || c.entries.size() != n.cEntries) return false;
    pList->entries = c.entries;
    pList->titles[0] = c.titles[0];
    pList->titles[1] = c.titles[1];
    return true;
}

std::string EntryKey(ULONG ulKind, const EntryFields& e) {
    std::string k;
    for (int i = 0; i < EntryTextCount(ulKind); ++i) {
        k.append(e.text[i]);
        k.push_back('\0');
    }
    k.append(reinterpret_cast<const char*>(e.date), 4u * size_t(EntryDateCount(ulKind)));
    k.append(reinterpret_cast<const char*>(&e.ulDone), sizeof e.ulDone);
    return k;
}

bool SameEntry(ULONG ulKind, const EntryFields& a, const EntryFields& b) {
    return EntryKey(ulKind, a) == EntryKey(ulKind, b);
}

std::string FirstDate(const EntryFields& e) {
    return std::string(reinterpret_cast<const char*>(&e.date[0]), 4);
}
bool ZeroDate(const EntryFields& e) {
    return !e.date[0].day && !e.date[0].month && !e.date[0].year;
}

// Entries of A and B that stand for the same entry: equal ones, then the same first date and
// first text, then the same first date (a set one), then the same first text (a non-empty one).
Matching MatchEntries(const EntryList& A, const EntryList& B) {
    Matching m;
    m.a2b.assign(A.entries.size(), -1);
    m.b2a.assign(B.entries.size(), -1);
    const ULONG k = A.ulKind;
    for (int tier = 0; tier < 4; ++tier) {
        auto keyOf = [&](const EntryFields& e, std::string* pKey) {
            switch (tier) {
            case 0:
                *pKey = EntryKey(k, e);
                return true;
            case 1:
                *pKey = FirstDate(e) + std::string(e.text[0]);
                return true;
            case 2:
                *pKey = FirstDate(e);
                return !ZeroDate(e);
            default:
                *pKey = std::string(e.text[0]);
                return !e.text[0].empty();
            }
        };
        std::unordered_map<std::string, Bucket> tierMap;
        std::string key;
        for (size_t a = 0; a < A.entries.size(); ++a)
            if (m.a2b[a] < 0 && keyOf(A.entries[a], &key)) tierMap[key].items.push_back(Idx(a));
        for (size_t b = 0; b < B.entries.size(); ++b) {
            if (m.b2a[b] >= 0 || !keyOf(B.entries[b], &key)) continue;
            const Idx a = TakeFirst(tierMap, key, m.a2b);
            if (a < 0) continue;
            m.a2b[size_t(a)] = Idx(b);
            m.b2a[b] = a;
        }
    }
    return m;
}

// ---- The merge -----------------------------------------------------------------------------

struct Ent {
    Idx o = -1, t = -1, b = -1;
};

// One merged entity's place among its siblings: the entities that follow it there.
struct Placed {
    std::vector<Idx> after;
};

std::string FirstText(const EntryFields& e) {
    return std::string(e.text[0]);
}

// One second later, within the day; false at its last second.
bool BumpSecond(DateStamp&, TimeStamp& t) {
    if (t.seconds < 59)
        ++t.seconds;
    else if (t.minutes < 59)
        t.seconds = 0, ++t.minutes;
    else if (t.hours < 23)
        t.seconds = 0, t.minutes = 0, ++t.hours;
    else
        return false;
    return true;
}

// A write stamp one second after the later of two, for a node whose merged name or content
// neither side wrote: a later merge can then tell it from both.
void StampAfter(InterNode& n, const InterNode& a, const InterNode& b) {
    const InterNode& later = WriteOrder(a) >= WriteOrder(b) ? a : b;
    const DateStamp d = later.dateWrite;
    const TimeStamp t = later.timeWrite;
    n.dateWrite = d;
    n.timeWrite = t;
    BumpSecond(n.dateWrite, n.timeWrite);
}

class Merger {
  public:
    Merger(const InterDocument* pBase, const InterDocument& ours, const InterDocument& theirs)
        : O_(MakeSide(ours)), T_(MakeSide(theirs)) {
        if (pBase) B_ = MakeSide(*pBase);
        out_.fThreeWay = pBase != nullptr;
    }

    MergeOutcome Run() {
        Pair();
        Decide();
        KeepParents();
        BreakCycles();
        Emit();
        return std::move(out_);
    }

  private:
    bool ThreeWay() const { return B_.d != nullptr; }

    void Pair() {
        entO_.assign(O_.size(), -1);
        entT_.assign(T_.size(), -1);
        entB_.assign(B_.size(), -1);
        auto add = [&](Ent e) {
            const Idx i = Idx(ents_.size());
            ents_.push_back(e);
            if (e.o >= 0) entO_[size_t(e.o)] = i;
            if (e.t >= 0) entT_[size_t(e.t)] = i;
            if (e.b >= 0) entB_[size_t(e.b)] = i;
        };
        if (!ThreeWay()) {
            const Matching m = Match(O_, T_);
            for (size_t o = 0; o < O_.size(); ++o)
                add({Idx(o), m.a2b[o], -1});
            for (size_t t = 0; t < T_.size(); ++t)
                if (m.b2a[t] < 0) add({-1, Idx(t), -1});
            return;
        }
        const Matching mo = Match(B_, O_);
        const Matching mt = Match(B_, T_);
        std::vector<char> leftO(O_.size()), leftT(T_.size());
        for (size_t o = 0; o < O_.size(); ++o)
            leftO[o] = mo.b2a[o] < 0;
        for (size_t t = 0; t < T_.size(); ++t)
            leftT[t] = mt.b2a[t] < 0;
        const Matching m = Match(O_, T_, &leftO, &leftT);
        for (size_t b = 0; b < B_.size(); ++b)
            add({mo.a2b[b], mt.a2b[b], Idx(b)});
        for (size_t o = 0; o < O_.size(); ++o)
            if (leftO[o]) add({Idx(o), m.a2b[o], -1});
        for (size_t t = 0; t < T_.size(); ++t)
            if (leftT[t] && m.b2a[t] < 0) add({-1, Idx(t), -1});
    }

    Idx ParentEnt(const Side& s, const std::vector<Idx>& ent, Idx i) const {
        const Idx p = s.parent[size_t(i)];
        return p < 0 ? -1 : ent[size_t(p)];
    }

    void Note(MergeAction action, const std::string& node, std::string detail) {
        MergeNote n;
        n.action = action;
        n.node = node;
        n.detail = std::move(detail);
        if (action == MergeAction::KeptBoth) ++out_.cKeptBoth;
        out_.notes.push_back(std::move(n));
    }
    void NoteEntry(MergeAction action, const std::string& node, const std::string& entry,
                   std::string detail) {
        Note(action, node, std::move(detail));
        out_.notes.back().fEntry = true;
        out_.notes.back().entry = entry;
    }

    // Three ways of one value: ours unless only theirs changed it; fConflict when both did.
    template <typename T, typename Eq>
    static const T& Pick(const T& o, const T& t, const T* pb, Eq eq, bool* pFromTheirs,
                         bool* pConflict) {
        *pFromTheirs = false;
        *pConflict = false;
        if (eq(o, t)) return o;
        if (pb && eq(o, *pb)) {
            *pFromTheirs = true;
            return t;
        }
        if (pb && eq(t, *pb)) return o;
        *pConflict = true;
        return o;
    }

    // The entries of a node both sides hold: false when a blob does not read whole, and the
    // node is then merged as a whole.
    bool MergeEntryNode(Idx e, const InterNode& o, const InterNode& t, const InterNode* pb,
                        InterNode* pNode, bool* pTaken, bool* pTitleConflict) {
        EntryList lo, lt, lb;
        if (!DecodeEntries(o, &lo) || !DecodeEntries(t, &lt)) return false;
        bool fBase = pb && DecodeEntries(*pb, &lb);
        const ULONG k = o.ulKind;
        const std::string& name = o.name;
        *pTaken = false;
        *pTitleConflict = false;

        // Titles of a list, as one value.
        std::string_view titles[2] = {lo.titles[0], lo.titles[1]};
        if (k == NK_LIST) {
            auto pairOf = [](const EntryList& l) {
                return std::string(l.titles[0]) + '\0' + std::string(l.titles[1]);
            };
            const std::string so = pairOf(lo), st = pairOf(lt), sb = fBase ? pairOf(lb) : "";
            bool fT = false, fC = false;
            Pick(so, st, fBase ? &sb : nullptr, std::equal_to<std::string>(), &fT, &fC);
            if (fT) {
                titles[0] = lt.titles[0];
                titles[1] = lt.titles[1];
                *pTaken = true;
                Note(MergeAction::Taken, name, "column titles");
            }
            *pTitleConflict = fC && !(lo.entries.empty() && lt.entries.empty() &&
                                      o.content.empty() != t.content.empty());
        }

        // Each entry: which version stands (0 ours, 1 theirs, -1 none), and theirs beside it.
        const size_t cO = lo.entries.size(), cT = lt.entries.size();
        Matching mbo, mbt, mot;
        if (fBase) {
            mbo = MatchEntries(lb, lo);
            mbt = MatchEntries(lb, lt);
        }
        std::vector<char> keepO(cO, 1), keepT(cT, 0), besideT(cT, 0);
        std::vector<Idx> tOfO(cO, -1); // the entry of theirs an entry of ours stands for
        if (fBase) {
            for (size_t b = 0; b < lb.entries.size(); ++b) {
                const Idx io = mbo.a2b[b], it = mbt.a2b[b];
                const EntryFields& eb = lb.entries[b];
                const bool fChangedO = io >= 0 && !SameEntry(k, lo.entries[size_t(io)], eb);
                const bool fChangedT = it >= 0 && !SameEntry(k, lt.entries[size_t(it)], eb);
                if (io >= 0 && it >= 0) {
                    tOfO[size_t(io)] = it;
                    if (fChangedT && !fChangedO) {
                        keepO[size_t(io)] = 0;
                        keepT[size_t(it)] = 1;
                        *pTaken = true;
                        NoteEntry(MergeAction::Taken, name, FirstText(lt.entries[size_t(it)]),
                                  "changed");
                    } else if (fChangedT && fChangedO &&
                               !SameEntry(k, lo.entries[size_t(io)], lt.entries[size_t(it)])) {
                        besideT[size_t(it)] = 1;
                        *pTaken = true;
                        NoteEntry(MergeAction::KeptBoth, name, FirstText(lo.entries[size_t(io)]),
                                  "changed on both sides: theirs is a second entry");
                    }
                } else if (io >= 0) { // theirs deleted it
                    if (fChangedO) {
                        NoteEntry(MergeAction::Kept, name, FirstText(lo.entries[size_t(io)]),
                                  "deleted in theirs, changed in ours");
                    } else {
                        keepO[size_t(io)] = 0;
                        *pTaken = true;
                        NoteEntry(MergeAction::Deleted, name, FirstText(eb), "deleted in theirs");
                    }
                } else if (it >= 0 && fChangedT) { // ours deleted it, theirs changed it
                    keepT[size_t(it)] = 1;
                    *pTaken = true;
                    NoteEntry(MergeAction::Kept, name, FirstText(lt.entries[size_t(it)]),
                              "deleted in ours, changed in theirs");
                }
            }
        }
        // Entries not in the base (all of them without one): theirs alone are added; one both
        // added in different ways is kept both ways.
        {
            EntryList ro, rt;
            ro.ulKind = rt.ulKind = k;
            std::vector<Idx> fromO, fromT;
            for (size_t i = 0; i < cO; ++i)
                if (!fBase || mbo.b2a[i] < 0)
                    fromO.push_back(Idx(i)), ro.entries.push_back(lo.entries[i]);
            for (size_t i = 0; i < cT; ++i)
                if (!fBase || mbt.b2a[i] < 0)
                    fromT.push_back(Idx(i)), rt.entries.push_back(lt.entries[i]);
            mot = MatchEntries(ro, rt);
            for (size_t j = 0; j < fromT.size(); ++j) {
                const Idx it = fromT[j];
                const EntryFields& et = lt.entries[size_t(it)];
                const Idx jo = mot.b2a[j];
                if (jo < 0) {
                    keepT[size_t(it)] = 1;
                    *pTaken = true;
                    NoteEntry(MergeAction::Added, name, FirstText(et), "added");
                    continue;
                }
                const Idx io = fromO[size_t(jo)];
                tOfO[size_t(io)] = it;
                if (!SameEntry(k, lo.entries[size_t(io)], et)) {
                    besideT[size_t(it)] = 1;
                    *pTaken = true;
                    NoteEntry(MergeAction::KeptBoth, name, FirstText(lo.entries[size_t(io)]),
                              "differs on the two sides: theirs is a second entry");
                }
            }
        }

        // The order: theirs when ours kept the base's, else ours; what the other adds goes
        // after the entry it follows there.
        std::vector<Idx> oOfT(cT, -1);
        for (size_t i = 0; i < cO; ++i)
            if (tOfO[i] >= 0) oOfT[size_t(tOfO[i])] = Idx(i);
        bool fTheirOrder = false;
        if (fBase && !*pTitleConflict) {
            std::vector<Idx> seqO, seqB;
            for (size_t i = 0; i < cO; ++i)
                if (mbo.b2a[i] >= 0) seqO.push_back(mbo.b2a[i]);
            for (size_t b = 0; b < lb.entries.size(); ++b)
                if (mbo.a2b[b] >= 0) seqB.push_back(Idx(b));
            std::vector<Idx> seqT;
            for (size_t i = 0; i < cT; ++i)
                if (mbt.b2a[i] >= 0 && mbo.a2b[size_t(mbt.b2a[i])] >= 0) seqT.push_back(mbt.b2a[i]);
            fTheirOrder = seqO == seqB && seqT != seqB && cO == lb.entries.size();
        }
        std::vector<EntryFields> result;
        auto keepsPlace = [&](size_t it) { return keepT[it] || besideT[it]; };
        if (fTheirOrder) {
            // Theirs' order, each entry in the version that stands, ours' additions after the
            // entry they follow.
            std::vector<std::vector<Idx>> afterT(cT + 1);
            for (size_t i = 0; i < cO; ++i) {
                if (!keepO[i] || tOfO[i] >= 0) continue;
                Idx q = -1;
                for (size_t j = i; j-- > 0;)
                    if (tOfO[j] >= 0) {
                        q = tOfO[j];
                        break;
                    }
                afterT[q < 0 ? cT : size_t(q)].push_back(Idx(i));
            }
            for (Idx i : afterT[cT])
                result.push_back(lo.entries[size_t(i)]);
            for (size_t it = 0; it < cT; ++it) {
                const Idx io = oOfT[it];
                if (io >= 0 && keepO[size_t(io)]) result.push_back(lo.entries[size_t(io)]);
                if (keepsPlace(it)) result.push_back(lt.entries[it]);
                for (Idx i : afterT[it])
                    result.push_back(lo.entries[size_t(i)]);
            }
        } else {
            std::vector<std::vector<Idx>> afterO(cO + 1);
            for (size_t it = 0; it < cT; ++it) {
                if (!keepsPlace(it)) continue;
                if (oOfT[it] >= 0) {
                    afterO[size_t(oOfT[it])].push_back(Idx(it));
                    continue;
                }
                Idx q = -1;
                for (size_t j = it; j-- > 0;)
                    if (oOfT[j] >= 0) {
                        q = oOfT[j];
                        break;
                    }
                afterO[q < 0 ? cO : size_t(q)].push_back(Idx(it));
            }
            for (Idx it : afterO[cO])
                result.push_back(lt.entries[size_t(it)]);
            for (size_t io = 0; io < cO; ++io) {
                if (keepO[io]) result.push_back(lo.entries[io]);
                for (Idx it : afterO[io])
                    result.push_back(lt.entries[size_t(it)]);
            }
        }

        // The same as one side: that side's bytes as they were.
        auto equalsSide = [&](const EntryList& l, const InterNode& n) {
            if (l.entries.size() != result.size()) return false;
            if (k == NK_LIST && (l.titles[0] != titles[0] || l.titles[1] != titles[1]))
                return false;
            for (size_t i = 0; i < result.size(); ++i)
                if (!SameEntry(k, l.entries[i], result[i])) return false;
            return !n.content.empty() || result.empty();
        };
        if (equalsSide(lo, o)) {
            pNode->content = o.content;
            pNode->cEntries = o.cEntries;
        } else if (equalsSide(lt, t)) {
            pNode->content = t.content;
            pNode->cEntries = t.cEntries;
        } else {
            const std::vector<BYTE> blob = EncodeBlob(k, result, titles[0], titles[1]);
            pNode->content = InterBytes(std::string(blob.begin(), blob.end()));
            pNode->cEntries = ULONG(result.size());
            StampAfter(*pNode, o, t);
        }
        (void)e;
        return true;
    }

    // What each entity becomes: kept or not, its version, its parent, a copy of theirs.
    void Decide() {
        const size_t n = ents_.size();
        keep_.assign(n, 0);
        parent_.assign(n, -1);
        fromT_.assign(n, 0);
        copy_.assign(n, 0);
        node_.resize(n);
        deletedNote_.assign(n, -1);
        for (size_t i = 0; i < n; ++i) {
            const Ent& e = ents_[i];
            const InterNode* po = e.o >= 0 ? &O_[e.o] : nullptr;
            const InterNode* pt = e.t >= 0 ? &T_[e.t] : nullptr;
            const InterNode* pb = e.b >= 0 ? &B_[e.b] : nullptr;
            const Idx parO = po ? ParentEnt(O_, entO_, e.o) : -1;
            const Idx parT = pt ? ParentEnt(T_, entT_, e.t) : -1;
            const Idx parB = pb ? ParentEnt(B_, entB_, e.b) : -1;
            if (po && pt) {
                DecideBoth(Idx(i), *po, *pt, pb, parO, parT, parB);
            } else if (po) {
                parent_[i] = parO;
                node_[i] = *po;
                if (!pb) {
                    keep_[i] = 1; // added in ours
                } else if (!SameText(*po, *pb) || parO != parB) {
                    keep_[i] = 1;
                    Note(MergeAction::Kept, po->name, "deleted in theirs, changed in ours");
                } else {
                    Note(MergeAction::Deleted, po->name, "deleted in theirs");
                    deletedNote_[i] = Idx(out_.notes.size() - 1);
                }
            } else if (pt) {
                parent_[i] = parT;
                node_[i] = *pt;
                fromT_[i] = 1;
                if (!pb) {
                    keep_[i] = 1;
                    Note(MergeAction::Added, pt->name, "added in theirs");
                } else if (!SameText(*pt, *pb) || parT != parB) {
                    keep_[i] = 1;
                    Note(MergeAction::Kept, pt->name, "deleted in ours, changed in theirs");
                }
            }
        }
    }

    void DecideBoth(Idx i, const InterNode& o, const InterNode& t, const InterNode* pb, Idx parO,
                    Idx parT, Idx parB) {
        keep_[size_t(i)] = 1;
        InterNode& r = node_[size_t(i)];
        std::vector<std::string> taken;
        bool fConflict = false;

        // The details (stamps, font, placement, flags): from theirs when only theirs changed.
        const bool fDetailsT = pb && SameDetails(o, *pb) && !SameDetails(t, *pb);
        r = fDetailsT ? t : o;
        r.name = o.name;
        r.content = o.content;
        r.cEntries = o.cEntries;
        if (fDetailsT) taken.push_back("details");

        bool fT = false, fC = false;
        Pick(o.name, t.name, pb ? &pb->name : nullptr, std::equal_to<std::string>(), &fT, &fC);
        if (fT) r.name = t.name, taken.push_back("renamed");
        fConflict |= fC;

        bool fEntriesMerged = false;
        if (IsEntryKind(o.ulKind) && o.ulKind == t.ulKind) {
            bool fTaken = false, fTitleConflict = false;
            fEntriesMerged = MergeEntryNode(i, o, t, pb, &r, &fTaken, &fTitleConflict);
            if (fEntriesMerged && fTitleConflict) fConflict = true;
            if (fEntriesMerged && fTaken && !SameContent(r, o)) taken.push_back("entries");
        }
        if (!fEntriesMerged) {
            auto eq = [](const InterNode& a, const InterNode& b) { return SameContent(a, b); };
            Pick(o, t, pb, eq, &fT, &fC);
            if (fT) {
                r.content = t.content;
                r.cEntries = t.cEntries;
                taken.push_back(IsEntryKind(o.ulKind) ? "entries" : "text");
            }
            fConflict |= fC;
        }

        // The place: theirs when only theirs moved it.
        parent_[size_t(i)] = pb && parO == parB ? parT : parO;
        if (pb && parO == parB && parT != parB) taken.push_back("moved"), fromT_[size_t(i)] = 1;

        if (fConflict) {
            copy_[size_t(i)] = 1;
            Note(MergeAction::KeptBoth, r.name,
                 "changed on both sides: theirs beside it as \"" + t.name + MERGE_OTHER_COPY "\"");
        } else if (!taken.empty()) {
            std::string detail;
            for (const std::string& s : taken)
                detail += (detail.empty() ? "" : ", ") + s;
            Note(MergeAction::Taken, r.name, detail);
        }
    }

    // A node kept has its parent kept: a deletion gives way to what stays below it.
    void KeepParents() {
        for (size_t i = 0; i < ents_.size(); ++i) {
            if (!keep_[i]) continue;
            for (Idx p = parent_[i]; p >= 0 && !keep_[size_t(p)]; p = parent_[size_t(p)]) {
                keep_[size_t(p)] = 1;
                if (const Idx iNote = deletedNote_[size_t(p)]; iNote >= 0) {
                    MergeNote& note = out_.notes[size_t(iNote)];
                    note.action = MergeAction::Kept;
                    note.detail = "deleted in theirs, but nodes below it stay";
                }
                if (ents_[size_t(p)].o < 0 && ents_[size_t(p)].t >= 0)
                    Note(MergeAction::Kept, node_[size_t(p)].name,
                         "deleted in ours, but nodes below it stay");
            }
        }
    }

    // Moves on the two sides can make a node its own ancestor: such a node goes back to
    // ours' place.
    void BreakCycles() {
        const size_t n = ents_.size();
        for (;;) {
            std::vector<char> state(n, 0); // 1 on the walk, 2 done
            Idx fix = -1;
            for (size_t i = 0; i < n && fix < 0; ++i) {
                if (!keep_[i] || state[i]) continue;
                std::vector<Idx> walk;
                Idx p = Idx(i);
                while (p >= 0 && state[size_t(p)] == 0) {
                    state[size_t(p)] = 1;
                    walk.push_back(p);
                    p = parent_[size_t(p)];
                }
                if (p >= 0 && state[size_t(p)] == 1) {
                    // p is on a cycle: take the first of it that took theirs' place.
                    Idx q = p;
                    do {
                        if (fromT_[size_t(q)] && ents_[size_t(q)].o >= 0) {
                            fix = q;
                            break;
                        }
                        q = parent_[size_t(q)];
                    } while (q != p);
                    if (fix < 0) fix = p;
                }
                for (Idx w : walk)
                    state[size_t(w)] = 2;
            }
            if (fix < 0) return;
            const Ent& e = ents_[size_t(fix)];
            parent_[size_t(fix)] = e.o >= 0 ? ParentEnt(O_, entO_, e.o) : -1;
            fromT_[size_t(fix)] = 0;
        }
    }

    // The children of P in the merged tree, in order. Items >= 0 are entities; ~i is the
    // other copy of entity i.
    std::vector<Idx> ChildrenOf(Idx P, const std::vector<std::vector<Idx>>& members) {
        const std::vector<Idx>& mine = members[P < 0 ? ents_.size() : size_t(P)];
        std::vector<Idx> order;
        if (mine.empty() && !(P >= 0 && copy_[size_t(P)] && P == rootEnt_)) return order;
        const Ent* pe = P >= 0 ? &ents_[size_t(P)] : nullptr;
        const bool hasO = !pe || pe->o >= 0, hasT = !pe || pe->t >= 0,
                   hasB = ThreeWay() && (!pe || pe->b >= 0);
        auto seq = [&](const Side& s, const std::vector<Idx>& ent, Idx node) {
            std::vector<Idx> v;
            for (Idx k : s.KidsOf(node))
                v.push_back(ent[size_t(k)]);
            return v;
        };
        const Idx nodeO = pe ? pe->o : -1, nodeT = pe ? pe->t : -1, nodeB = pe ? pe->b : -1;
        std::vector<Idx> skeleton;
        if (hasO && hasT && hasB && seq(O_, entO_, nodeO) == seq(B_, entB_, nodeB))
            skeleton = seq(T_, entT_, nodeT);
        else if (hasO)
            skeleton = seq(O_, entO_, nodeO);
        else
            skeleton = seq(T_, entT_, nodeT);

        std::vector<char>& placed = placed_;
        std::vector<Idx> front;
        std::vector<Idx> skel;
        for (Idx c : skeleton)
            if (c >= 0 && keep_[size_t(c)] && parent_[size_t(c)] == P && !placed[size_t(c)]) {
                placed[size_t(c)] = 1;
                skel.push_back(c);
            }
        // The rest after the sibling they follow on their own side.
        auto placeFrom = [&](const Side& s, const std::vector<Idx>& ent, Idx node, bool fSide) {
            if (!fSide) return;
            const std::vector<Idx>& kids = s.KidsOf(node);
            for (size_t j = 0; j < kids.size(); ++j) {
                const Idx c = ent[size_t(kids[j])];
                if (c < 0 || !keep_[size_t(c)] || parent_[size_t(c)] != P || placed[size_t(c)])
                    continue;
                Idx q = -1;
                for (size_t k = j; k-- > 0;) {
                    const Idx s2 = ent[size_t(kids[k])];
                    if (s2 >= 0 && placed[size_t(s2)] && parent_[size_t(s2)] == P) {
                        q = s2;
                        break;
                    }
                }
                placed[size_t(c)] = 1;
                if (q < 0)
                    front.push_back(c);
                else
                    after_[size_t(q)].push_back(c);
            }
        };
        placeFrom(O_, entO_, nodeO, hasO);
        placeFrom(T_, entT_, nodeT, hasT);
        for (Idx c : mine) // anything left (none expected): at the end, in entity order
            if (!placed[size_t(c)]) placed[size_t(c)] = 1, skel.push_back(c);

        std::function<void(Idx)> flatten = [&](Idx x) {
            std::vector<Idx> stack{x};
            while (!stack.empty()) {
                const Idx y = stack.back();
                stack.pop_back();
                order.push_back(y);
                if (y < 0) continue; // another copy: nothing follows it of its own
                const std::vector<Idx>& a = after_[size_t(y)];
                for (auto it = a.rbegin(); it != a.rend(); ++it)
                    stack.push_back(*it);
                if (copy_[size_t(y)] && y != rootEnt_) stack.push_back(~y);
            }
        };
        if (P >= 0 && P == rootEnt_ && copy_[size_t(P)]) order.push_back(~P);
        for (Idx c : front)
            flatten(c);
        for (Idx c : skel)
            flatten(c);
        if (P < 0) { // the root stays first
            auto it = std::find(order.begin(), order.end(), rootEnt_);
            if (it != order.end()) std::rotate(order.begin(), it, it + 1);
        }
        return order;
    }

    void Emit() {
        const size_t n = ents_.size();
        rootEnt_ = O_.size() ? entO_[0] : (T_.size() ? entT_[0] : -1);
        std::vector<std::vector<Idx>> members(n + 1);
        for (size_t i = 0; i < n; ++i)
            if (keep_[i]) members[parent_[i] < 0 ? n : size_t(parent_[i])].push_back(Idx(i));
        placed_.assign(n, 0);
        after_.assign(n, {});

        InterDocument& doc = out_.doc;
        const InterDocument& hdr = O_.d->nodes.empty() && T_.d ? *T_.d : *O_.d;
        doc.ulVersion = hdr.ulVersion;
        doc.swpMain = hdr.swpMain;
        doc.swpTree = hdr.swpTree;
        doc.fattrsTree = hdr.fattrsTree;
        doc.sPointSizeTree = hdr.sPointSizeTree;
        doc.nodes.reserve(n);

        struct Item {
            Idx item;
            LONG lLevel;
        };
        std::unordered_set<StampKey, StampKeyHash> used;
        for (size_t i = 0; i < n; ++i)
            if (keep_[i]) used.insert(KeyOf(node_[i]));
        std::vector<Item> stack;
        {
            const std::vector<Idx> top = ChildrenOf(-1, members);
            for (auto it = top.rbegin(); it != top.rend(); ++it)
                stack.push_back({*it, 0});
        }
        while (!stack.empty()) {
            const Item it = stack.back();
            stack.pop_back();
            if (it.item < 0) {
                const Idx i = ~it.item;
                InterNode c = T_[ents_[size_t(i)].t];
                c.name += MERGE_OTHER_COPY;
                // A node of its own: a create stamp just after the later of the two writes
                // that no other node of its kind has.
                StampAfter(c, O_[ents_[size_t(i)].o], c);
                c.dateCreate = c.dateWrite;
                c.timeCreate = c.timeWrite;
                while (!used.insert(KeyOf(c)).second && BumpSecond(c.dateCreate, c.timeCreate)) {
                }
                c.dateWrite = T_[ents_[size_t(i)].t].dateWrite;
                c.timeWrite = T_[ents_[size_t(i)].t].timeWrite;
                c.lLevel = it.lLevel;
                c.flNode &= ~(NF_HASCHILDREN | NF_EXPANDED);
                doc.nodes.push_back(std::move(c));
                continue;
            }
            InterNode node = node_[size_t(it.item)];
            node.lLevel = it.lLevel;
            doc.nodes.push_back(std::move(node));
            const std::vector<Idx> kids = ChildrenOf(it.item, members);
            for (auto k = kids.rbegin(); k != kids.rend(); ++k)
                stack.push_back({*k, it.lLevel + 1});
        }
        for (size_t i = 0; i < doc.nodes.size(); ++i) {
            if (doc.HasChildren(i))
                doc.nodes[i].flNode |= NF_HASCHILDREN;
            else
                doc.nodes[i].flNode &= ~NF_HASCHILDREN;
        }
        doc.Link();
    }

    Side O_, T_, B_;
    std::vector<Ent> ents_;
    std::vector<Idx> entO_, entT_, entB_;
    std::vector<char> keep_, fromT_, copy_, placed_;
    std::vector<Idx> parent_;
    std::vector<InterNode> node_;
    std::vector<std::vector<Idx>> after_;
    std::vector<Idx> deletedNote_; // the note of a deletion, by entity
    Idx rootEnt_ = -1;
    MergeOutcome out_;
};

// Does v hold the changes that L made to P? The changes of one step (a save, a merge) are
// seen together or not at all, so v holds them unless it lacks more of them than it shows: a
// node L changed that v has as P had it, or a node L deleted that v still has, is lacked (v may
// have undone a change or two of L since). When L came from elsewhere (fFromElsewhere: read, or
// what a merge took in), a change to a node v deleted or changed otherwise, or a node L added
// that v does not have, tells nothing either way. When L was written here, all of them count
// as lacked: taking a version the other side never saw for the base would delete what it
// added and what it changed of nodes the other side deleted, and take its changes for ours.
bool HoldsChanges(const Side& P, const Side& L, const Side& V, bool fFromElsewhere) {
    const Matching pl = Match(P, L), lv = Match(L, V), pv = Match(P, V);
    size_t cHeld = 0, cLacked = 0;
    auto parentIn = [](const Side& s, const std::vector<Idx>& map, Idx i) {
        const Idx p = s.parent[size_t(i)];
        return p < 0 ? Idx(-1) : map[size_t(p)];
    };
    for (size_t l = 0; l < L.size(); ++l) {
        const Idx p = pl.b2a[l], v = lv.a2b[l];
        if (p >= 0) {
            const bool fMoved = parentIn(L, pl.b2a, Idx(l)) != P.parent[size_t(p)];
            const bool fChanged = !SameText(L[Idx(l)], P[p]);
            if (!fMoved && !fChanged) continue;
        }
        if (v < 0) { // added or changed in L, not in v
            cLacked += !fFromElsewhere;
            continue;
        }
        if (p < 0) {
            ++cHeld;
            continue;
        }
        if (parentIn(L, pl.b2a, Idx(l)) != P.parent[size_t(p)]) {
            const Idx vpInL = parentIn(V, lv.b2a, v);
            if (vpInL == L.parent[size_t(l)])
                ++cHeld;
            else if (!fFromElsewhere ||
                     (vpInL >= 0 && pl.b2a[size_t(vpInL)] == P.parent[size_t(p)]))
                ++cLacked; // still where P had it, or elsewhere
        }
        if (!SameText(L[Idx(l)], P[p])) {
            if (SameText(V[v], L[Idx(l)]))
                ++cHeld;
            else if (!fFromElsewhere || SameText(V[v], P[p]))
                ++cLacked; // still as P had it, or otherwise
        }
    }
    for (size_t p = 0; p < P.size(); ++p)
        if (pl.a2b[p] < 0 && pv.a2b[p] >= 0) ++cLacked; // deleted in L, still in v
    return cLacked == 0 || cHeld > cLacked;
}

} // namespace

MergeOutcome MergeDocuments(const InterDocument* pBase, const InterDocument& ours,
                            const InterDocument& theirs) {
    return Merger(pBase, ours, theirs).Run();
}

bool DescendsFrom(const InterDocument& base, const InterDocument& v) {
    const Side B = MakeSide(base), V = MakeSide(v);
    const Matching m = Match(B, V);
    for (size_t b = 0; b < B.size(); ++b) {
        const Idx i = m.a2b[b];
        if (i < 0) continue;
        const uint64_t wb = WriteOrder(B[Idx(b)]), wv = WriteOrder(V[i]);
        if (wv < wb) return false;
        if (wv == wb && !SameText(B[Idx(b)], V[i])) return false;
    }
    return true;
}

long ChooseMergeBase(const std::vector<KeptVersion>& kept, const InterDocument& ours, long iOurs,
                     const InterDocument& theirs, long iTheirs) {
    // The oldest version of the run of writes that led to kept[j]: the version read it began
    // with.
    auto runStart = [&](size_t j) {
        while (j + 1 < kept.size() && kept[j].kind != KeptVersion::Read)
            ++j;
        return j;
    };
    std::vector<Side> sides;
    sides.reserve(kept.size());
    for (const KeptVersion& k : kept)
        sides.push_back(MakeSide(*k.pDoc));
    // Whether v descends from kept[i], worked out from the oldest up: a version read came from
    // elsewhere; one written here, or a merge, only when v also descends from the one before.
    auto descendsAll = [&](const InterDocument& v, long j) {
        const Side V = MakeSide(v);
        std::vector<char> ok(kept.size(), 0);
        for (size_t i = kept.size(); i-- > 0;) {
            if (j >= 0 && i < size_t(j)) break; // kept after v was
            if (j >= 0 && i <= runStart(size_t(j))) {
                ok[i] = 1;
                continue;
            }
            if (!DescendsFrom(*kept[i].pDoc, v)) continue;
            if (i + 1 == kept.size()) {
                ok[i] = 1;
                continue;
            }
            const bool fElsewhere = kept[i].kind != KeptVersion::Written;
            if (!HoldsChanges(sides[i + 1], sides[i], V, fElsewhere)) continue;
            ok[i] = kept[i].kind == KeptVersion::Read || ok[i + 1];
        }
        return ok;
    };
    const std::vector<char> okOurs = descendsAll(ours, iOurs);
    const std::vector<char> okTheirs = descendsAll(theirs, iTheirs);
    for (size_t i = 0; i < kept.size(); ++i)
        if (okOurs[i] && okTheirs[i]) return long(i);
    return -1;
}

std::string MergeNoteText(const MergeNote& note) {
    static const char* const apszAction[] = {"taken", "kept both", "added", "deleted", "kept"};
    std::string s = apszAction[static_cast<int>(note.action)];
    s += ": ";
    if (note.fEntry) s += "entry \"" + note.entry + "\" of ";
    s += "\"" + note.node + "\"";
    if (!note.detail.empty()) s += " (" + note.detail + ")";
    return s;
}
