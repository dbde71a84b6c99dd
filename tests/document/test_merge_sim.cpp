// One document on two machines: two folders kept alike by a copier that behaves as Syncthing
// does (the newest version wins, and a change made on both sides since the last sync leaves
// the other as NAME.sync-conflict-DATE-TIME-DEVICE.TVL beside it), two writers that make
// random edits of every kind between syncs, each reading and saving as the program does (so
// that the base copies are kept), and a merge of every conflict copy. After each round the
// result is checked against the log of the edits of both sides.
#include "document/basecopy.h"
#include "document/merge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Seconds since the first day: the one clock both machines go by.
DateStamp DateAt(uint32_t s) {
    return {UCHAR(1 + s / 86400 % 28), UCHAR(1 + s / (86400 * 28) % 12), 2026};
}
TimeStamp TimeAt(uint32_t s) {
    return {UCHAR(s / 3600 % 24), UCHAR(s / 60 % 60), UCHAR(s % 60), 0};
}
uint32_t SecondsOf(const DateStamp& d, const TimeStamp& t) {
    return ((uint32_t(d.month) - 1) * 28 + (uint32_t(d.day) - 1)) * 86400 + t.hours * 3600u +
           t.minutes * 60u + t.seconds;
}
uint32_t IdOf(const InterNode& n) {
    return SecondsOf(n.dateCreate, n.timeCreate);
}

// A tree that edits in place: nodes by index, the root at 0.
struct TreeNode {
    InterNode n;
    long parent = -1;
    std::vector<long> kids;
    bool fAlive = true;
};
struct Tree {
    std::vector<TreeNode> t;
};

Tree TreeOf(const InterDocument& doc) {
    Tree tree;
    std::vector<long> stack;
    for (const InterNode& n : doc.nodes) {
        const size_t lLevel = size_t(n.lLevel);
        stack.resize(std::min(stack.size(), lLevel));
        TreeNode tn;
        tn.n = n;
        tn.parent = stack.empty() ? -1 : stack.back();
        const long i = long(tree.t.size());
        if (tn.parent >= 0) tree.t[size_t(tn.parent)].kids.push_back(i);
        tree.t.push_back(std::move(tn));
        stack.push_back(i);
    }
    return tree;
}

InterDocument DocOf(const Tree& tree) {
    InterDocument doc;
    std::vector<std::pair<long, LONG>> stack{{0, 0}};
    while (!stack.empty()) {
        auto [i, lLevel] = stack.back();
        stack.pop_back();
        const TreeNode& tn = tree.t[size_t(i)];
        InterNode n = tn.n;
        n.lLevel = lLevel;
        n.flNode = tn.kids.empty() ? 0 : NF_HASCHILDREN | NF_EXPANDED;
        doc.nodes.push_back(std::move(n));
        for (auto it = tn.kids.rbegin(); it != tn.kids.rend(); ++it)
            stack.push_back({*it, lLevel + 1});
    }
    // Nodes the merge left beside the root stay at the top level.
    doc.Link();
    return doc;
}

std::string Encode(const Tree& tree) {
    return EncodeInterDocument(DocOf(tree));
}

struct Entry {
    std::string c1, c2;
    DateStamp date;
};
std::vector<Entry> EntriesOf(const InterNode& n) {
    std::vector<Entry> out;
    const BlobContents c = DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()),
                                      n.content.size(), n.cEntries);
    for (const EntryFields& e : c.entries)
        out.push_back({std::string(e.text[0]), std::string(e.text[1]), e.date[0]});
    return out;
}
void SetEntries(InterNode& n, const std::vector<Entry>& entries) {
    std::vector<EntryFields> fields(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        fields[i].text[0] = entries[i].c1;
        fields[i].text[1] = entries[i].c2;
        fields[i].date[0] = entries[i].date;
    }
    const std::vector<BYTE> blob = EncodeBlob(NK_LIST, fields, "Name", "Value");
    n.content = InterBytes(std::string(blob.begin(), blob.end()));
    n.cEntries = ULONG(entries.size());
}
std::set<std::string> EntryKeys(const InterNode& n) {
    std::set<std::string> keys;
    for (const Entry& e : EntriesOf(n))
        keys.insert(e.c1 + "=" + e.c2);
    return keys;
}

// What one side did to a node in one round, from its log.
enum class Op { Add, Rename, Delete, Move, Text, AddEntry, ChangeEntry, DeleteEntry };
struct Edit {
    Op op;
    uint32_t id;
    std::string value; // the name, the text, the entry
};

class Writer {
  public:
    Writer(uint32_t seed, char device) : rng_(seed), device_(device) {}

    // A few random edits of the tree, each logged.
    void Edit(Tree& tree, uint32_t& clock, std::vector<::Edit>& log) {
        const int cEdits = 1 + int(U(4));
        for (int k = 0; k < cEdits; ++k)
            EditOnce(tree, clock, log);
    }

  private:
    uint32_t U(uint32_t n) {
        return n ? std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_) : 0;
    }

    std::vector<long> Alive(const Tree& tree, bool fRoot) {
        std::vector<long> v;
        for (size_t i = fRoot ? 0 : 1; i < tree.t.size(); ++i)
            if (tree.t[i].fAlive && tree.t[i].parent >= -1 && Reachable(tree, long(i)))
                v.push_back(long(i));
        return v;
    }
    static bool Reachable(const Tree& tree, long i) {
        while (i > 0)
            i = tree.t[size_t(i)].parent;
        return i == 0;
    }
    static bool Below(const Tree& tree, long i, long top) { // i in top's subtree
        for (; i >= 0; i = tree.t[size_t(i)].parent)
            if (i == top) return true;
        return false;
    }
    void Detach(Tree& tree, long i) {
        auto& kids = tree.t[size_t(tree.t[size_t(i)].parent)].kids;
        kids.erase(std::find(kids.begin(), kids.end(), i));
    }
    void Attach(Tree& tree, long i, long parent) {
        auto& kids = tree.t[size_t(parent)].kids;
        kids.insert(kids.begin() + long(U(uint32_t(kids.size()) + 1)), i);
        tree.t[size_t(i)].parent = parent;
    }
    void Touch(InterNode& n, uint32_t clock) {
        n.dateWrite = DateAt(clock);
        n.timeWrite = TimeAt(clock);
    }
    std::string Fresh(const char* pszWhat) {
        return std::string(1, device_) + pszWhat + std::to_string(++counter_);
    }

    void EditOnce(Tree& tree, uint32_t& clock, std::vector<::Edit>& log) {
        ++clock;
        const std::vector<long> all = Alive(tree, true), nodes = Alive(tree, false);
        std::vector<long> texts, lists;
        for (long i : all)
            (tree.t[size_t(i)].n.ulKind == NK_LIST ? lists : texts).push_back(i);
        const uint32_t r = U(100);
        if (r < 25 || nodes.size() < 4) { // add
            InterNode n;
            n.ulKind = U(4) == 0 ? NK_LIST : (U(2) ? NK_PAGE : NK_BOOK);
            n.dateCreate = n.dateWrite = DateAt(clock);
            n.timeCreate = n.timeWrite = TimeAt(clock);
            n.name = Fresh("n");
            if (n.ulKind == NK_LIST)
                SetEntries(n, {{Fresh("e"), "v", DateAt(clock)}});
            else if (U(2))
                n.content = InterBytes(Fresh("t")), n.cEntries = 1;
            tree.t.push_back({n, -1, {}, true});
            Attach(tree, long(tree.t.size()) - 1, all[U(uint32_t(all.size()))]);
            log.push_back({Op::Add, clock, n.name});
            return;
        }
        const long x = nodes[U(uint32_t(nodes.size()))];
        InterNode& n = tree.t[size_t(x)].n;
        if (r < 40) {
            n.name = Fresh("r");
            Touch(n, clock);
            log.push_back({Op::Rename, IdOf(n), n.name});
        } else if (r < 50) {
            log.push_back({Op::Delete, IdOf(n), {}});
            Detach(tree, x);
            tree.t[size_t(x)].fAlive = false;
        } else if (r < 65) {
            std::vector<long> targets;
            for (long p : all)
                if (!Below(tree, p, x)) targets.push_back(p);
            const long p = targets[U(uint32_t(targets.size()))];
            Detach(tree, x);
            Attach(tree, x, p);
            log.push_back({Op::Move, IdOf(n), {}});
        } else if (r < 80 || lists.empty()) {
            const long y = texts[U(uint32_t(texts.size()))];
            InterNode& m = tree.t[size_t(y)].n;
            m.content = InterBytes(Fresh("t"));
            m.cEntries = 1;
            Touch(m, clock);
            log.push_back({Op::Text, IdOf(m), m.content.str()});
        } else {
            const long y = lists[U(uint32_t(lists.size()))];
            InterNode& m = tree.t[size_t(y)].n;
            std::vector<Entry> entries = EntriesOf(m);
            const uint32_t what = entries.empty() ? 0 : U(3);
            if (what == 0) {
                entries.insert(entries.begin() + long(U(uint32_t(entries.size()) + 1)),
                               {Fresh("e"), "v", DateAt(clock)});
                log.push_back({Op::AddEntry, IdOf(m), entries.back().c1});
            } else {
                Entry& e = entries[U(uint32_t(entries.size()))];
                if (what == 1) {
                    e.c2 = Fresh("v");
                    log.push_back({Op::ChangeEntry, IdOf(m), e.c1 + "=" + e.c2});
                } else {
                    log.push_back({Op::DeleteEntry, IdOf(m), e.c1 + "=" + e.c2});
                    entries.erase(std::find_if(entries.begin(), entries.end(), [&](const Entry& f) {
                        return f.c1 == e.c1 && f.c2 == e.c2;
                    }));
                }
            }
            SetEntries(m, entries);
            Touch(m, clock);
        }
    }

    std::mt19937 rng_;
    char device_;
    unsigned counter_ = 0;
};

// The nodes of a document by their create stamps; the other copies a merge made have stamps
// of their own.
struct Index {
    std::map<uint32_t, size_t> at;
    std::vector<long> parent;
    const InterDocument* doc;
    explicit Index(const InterDocument& d) : doc(&d) {
        parent.assign(d.nodes.size(), -1);
        std::vector<long> stack;
        for (size_t i = 0; i < d.nodes.size(); ++i) {
            stack.resize(std::min(stack.size(), size_t(d.nodes[i].lLevel)));
            parent[i] = stack.empty() ? -1 : stack.back();
            stack.push_back(long(i));
            at[IdOf(d.nodes[i])] = i;
        }
    }
    const InterNode* Find(uint32_t id) const {
        auto it = at.find(id);
        return it == at.end() ? nullptr : &doc->nodes[it->second];
    }
    long ParentId(uint32_t id) const {
        auto it = at.find(id);
        if (it == at.end() || parent[it->second] < 0) return -1;
        return long(IdOf(doc->nodes[size_t(parent[it->second])]));
    }
    bool Below(uint32_t id, uint32_t top) const {
        for (long p = long(id); p >= 0; p = ParentId(uint32_t(p)))
            if (uint32_t(p) == top) return true;
        return false;
    }
    bool HasKids(uint32_t id) const {
        auto it = at.find(id);
        return it != at.end() && doc->HasChildren(it->second);
    }
    // The texts a node's other copies carry, by the name they were given.
    std::vector<const InterNode*> Copies(const InterNode& n) const {
        std::vector<const InterNode*> v;
        for (const InterNode& m : doc->nodes)
            if (m.ulKind == n.ulKind && m.name.size() > sizeof MERGE_OTHER_COPY &&
                m.name.ends_with(MERGE_OTHER_COPY) && &m != &n)
                v.push_back(&m);
        return v;
    }
};

// The checks of one round: every edit of either side is in the result, and nothing that
// neither side deleted is missing.
// With an older base than the version both sides began the round with (or none), a deletion
// or a move may not come through: what was deleted stays and a node may stay where it was,
// but nothing is lost, and every other edit is there.
void CheckRound(const InterDocument& common, const InterDocument& a, const InterDocument& b,
                const std::vector<Edit>& logA, const std::vector<Edit>& logB,
                const InterDocument& result, bool fExactBase, int round) {
    const Index C(common), A(a), B(b), R(result);
    SCOPED_TRACE("round " + std::to_string(round));
    // Nothing lost: a node both sides still hold, and a node either side added, is there.
    for (const auto& [id, i] : A.at)
        if (B.Find(id) || !C.Find(id)) {
            EXPECT_TRUE(R.Find(id)) << "node " << id << " lost";
        }
    for (const auto& [id, i] : B.at)
        if (!C.Find(id)) {
            EXPECT_TRUE(R.Find(id)) << "node " << id << " added by B lost";
        }

    auto check = [&](const Index& mine, const Index& other, const std::vector<Edit>& log,
                     char who) {
        std::set<uint32_t> seen;
        for (auto it = log.rbegin(); it != log.rend(); ++it) { // the last edit of a kind counts
            const Edit& e = *it;
            const InterNode* pMine = mine.Find(e.id);
            const InterNode* pBase = C.Find(e.id);
            const InterNode* pOther = other.Find(e.id);
            const InterNode* pR = R.Find(e.id);
            const std::string what = std::string(1, who) + " op " + std::to_string(int(e.op)) +
                                     " on " + std::to_string(e.id);
            if (!pMine) { // deleted by this side, at once or later in the round
                if (e.op != Op::Delete || !pBase || !fExactBase) continue;
                if (!pR) continue;
                // Kept: the other side changed it, or something stays below it.
                const bool fChanged = pOther && (pOther->name != pBase->name ||
                                                 pOther->content.View() != pBase->content.View() ||
                                                 other.ParentId(e.id) != C.ParentId(e.id));
                EXPECT_TRUE(fChanged || R.HasKids(e.id)) << what << ": deletion lost";
                continue;
            }
            if (!pR) {
                // Gone: the other side deleted it, and this side's edits left it as it was
                // (a new order among its siblings is no change that keeps a node).
                const bool fUnchanged = pBase && pMine->name == pBase->name &&
                                        pMine->content.View() == pBase->content.View() &&
                                        mine.ParentId(e.id) == C.ParentId(e.id);
                EXPECT_TRUE(!pOther && fUnchanged) << what << ": node missing";
                continue;
            }
            const int kind = int(e.op) * 2;
            if (!seen.insert(e.id * 16 + uint32_t(kind)).second) continue;
            switch (e.op) {
            case Op::Add:
            case Op::Delete:
                break;
            case Op::Rename: {
                if (pMine->name != e.value) break; // renamed again later
                bool fFound = pR->name == e.value;
                for (const InterNode* c : R.Copies(*pR))
                    fFound |= c->name == e.value + MERGE_OTHER_COPY;
                EXPECT_TRUE(fFound)
                    << what << ": name " << e.value << " missing, have " << pR->name;
                break;
            }
            case Op::Text: {
                if (pMine->content.View() != e.value) break;
                bool fFound = pR->content.View() == e.value;
                for (const InterNode* c : R.Copies(*pR))
                    fFound |= c->content.View() == e.value;
                EXPECT_TRUE(fFound) << what << ": text " << e.value << " missing";
                break;
            }
            case Op::Move: {
                const long want = mine.ParentId(e.id);
                if (want == C.ParentId(e.id) || !fExactBase) break; // moved back
                const long got = R.ParentId(e.id);
                const bool fOtherMoved = pOther && other.ParentId(e.id) != C.ParentId(e.id);
                const bool fLoop = want >= 0 && R.Below(uint32_t(want), e.id);
                EXPECT_TRUE(got == want || (fOtherMoved && got == other.ParentId(e.id)) || fLoop)
                    << what << ": not moved";
                break;
            }
            case Op::AddEntry:
            case Op::ChangeEntry:
            case Op::DeleteEntry: {
                const std::set<std::string> mineKeys = EntryKeys(*pMine);
                const std::set<std::string> baseKeys =
                    pBase ? EntryKeys(*pBase) : std::set<std::string>();
                std::set<std::string> resultKeys = EntryKeys(*pR);
                for (const InterNode* c : R.Copies(*pR))
                    for (const std::string& k : EntryKeys(*c))
                        resultKeys.insert(k);
                for (const std::string& k : mineKeys) {
                    if (!baseKeys.count(k)) {
                        EXPECT_TRUE(resultKeys.count(k)) << what << ": entry " << k << " missing";
                    }
                }
                if (pOther && pBase && fExactBase) {
                    const std::set<std::string> otherKeys = EntryKeys(*pOther);
                    const std::set<std::string> mainKeys = EntryKeys(*pR);
                    for (const std::string& k : baseKeys) {
                        if (!mineKeys.count(k) && otherKeys.count(k)) {
                            EXPECT_FALSE(mainKeys.count(k))
                                << what << ": entry " << k << " came back";
                        }
                    }
                }
                break;
            }
            }
        }
    };
    check(A, B, logA, 'A');
    check(B, A, logB, 'B');
}

class SyncSimulation : public testing::Test {
  protected:
    // Thousands of small files: in memory where the machine has a folder for it, with a state
    // folder of the run's own for the base copies.
    void SetUp() override {
        const fs::path tmp =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        root_ = tmp / ("tavelin-sync-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "A");
        fs::create_directories(root_ / "B");
        fs::create_directories(root_ / "state");
        if (const char* psz = std::getenv("XDG_STATE_HOME")) savedState_ = psz;
        setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_STATE_HOME", savedState_.c_str(), 1);
        fs::remove_all(root_);
    }
    std::string savedState_;

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    fs::path root_;
};

struct Machine {
    fs::path file;
    char device;
    std::string held;   // the bytes the program last read or wrote
    uint32_t mtime = 0; // when the file was last written here
};

TEST_F(SyncSimulation, EveryEditOfEitherSideSurvivesAThousandRoundsOfConflicts) {
    Machine m[2] = {{root_ / "A" / "notes.TVL", 'A'}, {root_ / "B" / "notes.TVL", 'B'}};
    Writer writers[2] = {Writer(11, 'A'), Writer(23, 'B')};
    uint32_t clock = 8 * 3600;
    Tree start;
    InterNode root;
    root.ulKind = NK_DOCUMENT;
    root.name = "Notes";
    start.t.push_back({root, -1, {}, true});
    std::string synced = Encode(start);
    for (Machine& x : m)
        SyncSimulation::Write(x.file, synced);

    int cConflicts = 0, cThreeWay = 0, cExact = 0;
    for (int round = 0; round < 1000; ++round) {
        // Each program reads what the copier brought.
        const std::string commonBytes = Read(m[0].file);
        ASSERT_EQ(commonBytes, Read(m[1].file));
        InterDocument common;
        ASSERT_EQ(ParseInterDocument(commonBytes.data(), commonBytes.size(), &common).outcome,
                  InterReadResult::Read);
        for (Machine& x : m)
            if (x.held != commonBytes) {
                KeepBaseCopy(x.file.string(), commonBytes, BaseCopyKind::Read);
                x.held = commonBytes;
            }
        // Both sides edit and save, now and then twice, while the copier waits.
        std::vector<Edit> logs[2];
        InterDocument finals[2] = {common, common};
        for (int w = 0; w < 2; ++w) {
            if (round % 7 == w) continue; // now and then one side is idle
            Tree tree = TreeOf(common);
            const int cSaves = round % 5 == 0 ? 2 : 1;
            for (int s = 0; s < cSaves; ++s) {
                writers[w].Edit(tree, clock, logs[w]);
                const std::string bytes = Encode(tree);
                Write(m[w].file, bytes);
                KeepBaseCopy(m[w].file.string(), bytes, BaseCopyKind::Written);
                m[w].held = bytes;
                m[w].mtime = clock;
            }
            finals[w] = DocOf(tree);
        }
        // The copier: one side changed, it goes across; both, the newest wins and the other
        // is left beside it as a conflict copy, on both sides.
        const std::string a = Read(m[0].file), b = Read(m[1].file);
        std::string result = a;
        if (a != synced && b != synced && a != b) {
            ++cConflicts;
            const int win = m[1].mtime > m[0].mtime ? 1 : 0;
            const std::string& winner = win ? b : a;
            const std::string& loser = win ? a : b;
            char szTime[32];
            std::snprintf(szTime, sizeof szTime, "20260101-%02u%02u%02u", clock / 3600 % 24,
                          clock / 60 % 60, clock % 60);
            const std::string conflictName =
                std::string("notes.sync-conflict-") + szTime + "-" + m[1 - win].device + ".TVL";
            for (Machine& x : m) {
                Write(x.file, winner);
                Write(x.file.parent_path() / conflictName, loser);
            }
            // The program on one side reads the file again, notices the conflict copy and
            // merges it in with the base it kept, saves, and the conflict copy goes.
            Machine& x = m[round % 2];
            if (x.held != winner) {
                KeepBaseCopy(x.file.string(), winner, BaseCopyKind::Read);
                x.held = winner;
            }
            InterDocument ours, theirs;
            ASSERT_EQ(ParseInterDocument(winner.data(), winner.size(), &ours).outcome,
                      InterReadResult::Read);
            ASSERT_EQ(ParseInterDocument(loser.data(), loser.size(), &theirs).outcome,
                      InterReadResult::Read);
            std::vector<BaseCopy> copies;
            LoadBaseCopies(x.file.string(), &copies);
            std::vector<InterDocument> kept(copies.size());
            std::vector<KeptVersion> pkept;
            long iOurs = -1, iTheirs = -1;
            for (size_t i = 0; i < copies.size(); ++i) {
                ParseInterDocument(copies[i].bytes.data(), copies[i].bytes.size(), &kept[i]);
                pkept.push_back({&kept[i], static_cast<KeptVersion::Kind>(copies[i].kind)});
                if (iOurs < 0 && copies[i].bytes == winner) iOurs = long(i);
                if (iTheirs < 0 && copies[i].bytes == loser) iTheirs = long(i);
            }
            const long iBase = ChooseMergeBase(pkept, ours, iOurs, theirs, iTheirs);
            const bool fExactBase = iBase >= 0 && copies[size_t(iBase)].bytes == commonBytes;
            cThreeWay += iBase >= 0;
            cExact += fExactBase;
            const MergeOutcome merged =
                MergeDocuments(iBase >= 0 ? &kept[size_t(iBase)] : nullptr, ours, theirs);
            result = EncodeInterDocument(merged.doc);
            Write(x.file, result);
            KeepBaseCopy(x.file.string(), result, BaseCopyKind::Merged);
            x.held = result;
            x.mtime = ++clock;
            for (Machine& y : m)
                fs::remove(y.file.parent_path() / conflictName);
            CheckRound(common, finals[0], finals[1], logs[0], logs[1], merged.doc, fExactBase,
                       round);
            // Stamps the merge gave out are taken.
            for (const InterNode& n : merged.doc.nodes)
                clock = std::max({clock, SecondsOf(n.dateCreate, n.timeCreate) + 1,
                                  SecondsOf(n.dateWrite, n.timeWrite) + 1});
        } else {
            result = a != synced ? a : b;
        }
        for (Machine& x : m)
            if (Read(x.file) != result) Write(x.file, result);
        synced = result;
        if (HasFatalFailure() || ::testing::Test::HasFailure()) {
            ADD_FAILURE() << "stopped at round " << round;
            return;
        }
    }
    EXPECT_GT(cConflicts, 500);
    // The kept versions served as the base of every merge, and nearly always the one both
    // sides began with was found.
    EXPECT_EQ(cThreeWay, cConflicts);
    EXPECT_GT(cExact, cConflicts * 95 / 100) << cExact << " of " << cConflicts;
    std::printf("%d conflicts, %d merged with the version both began with\n", cConflicts, cExact);
}

} // namespace
