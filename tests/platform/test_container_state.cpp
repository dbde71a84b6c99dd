// The container's plain state: record links, emphasis, sort and columns, without a window.
#include "platform/container_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

namespace {

// Exercises a container's state object on its own: its record tree, selection, sorting, info
// block, columns and change serials. The fixture holds one state object and the strings its
// records point to, and its helpers allocate, insert and remove records, running the link check
// after an insert or a removal. Tests build a small tree, act on it, then compare its text form
// from Dump with an expected string. Named puts the record core first, so a core pointer and a
// Named pointer convert by a plain cast, and the tag lives in the extra bytes requested at
// allocation.
struct Named {
    RECORDCORE core;
    ULONG tag;
};

class CnrStateTest : public testing::Test {
  protected:
    // Checks the links after every change; a fault fails the test where it happened.
    void Check() { ASSERT_EQ(state.Verify(), ""); }

    // Gives a record that is allocated but not yet in the tree, for tests that need a loose one.
    // The record keeps a bare pointer to its text, so the string must outlive its use.
    Named* Alloc(const char* name) {
        auto* r = reinterpret_cast<Named*>(state.AllocRecord(sizeof(ULONG), 1));
        names.push_back(name);
        r->core.pszTree = const_cast<char*>(names.back().c_str());
        return r;
    }
    // With no order given the record becomes the last child of parent, or the last top-level
    // record when parent is null. To place it after a sibling, pass that sibling's core as order.
    Named* Insert(const char* name, Named* parent, PRECORDCORE order = CMA_END_RECORD) {
        Named* r = Alloc(name);
        // The fields are the size, the order record, the parent, the invalidate flag, the z-order
        // and the number of records.
        RECORDINSERT ri{
            sizeof(RECORDINSERT), order, parent ? &parent->core : nullptr, TRUE, CMA_TOP, 1};
        EXPECT_NE(state.InsertRecord(&r->core, ri), 0u) << name;
        Check();
        return r;
    }
    // The tree as text, children in parentheses: "a(b c) d".
    std::string Dump(PRECORDCORE parent = nullptr) {
        std::string out;
        // The first record of a level is asked for in two ways: by CMA_FIRSTCHILD for a parent, by
        // CMA_FIRST with no record for the top level. From there CMA_NEXT walks the siblings.
        PRECORDCORE r = parent ? state.QueryRecord(parent, CMA_FIRSTCHILD)
                               : state.QueryRecord(nullptr, CMA_FIRST);
        for (; r; r = state.QueryRecord(r, CMA_NEXT)) {
            if (!out.empty()) out += ' ';
            out += r->pszTree;
            // The recursion runs just when there is a child, so a leaf gets no empty parentheses.
            if (state.QueryRecord(r, CMA_FIRSTCHILD)) out += "(" + Dump(r) + ")";
        }
        return out;
    }
    // By default the record is freed too, so the caller's pointer must not be read afterwards.
    // Pass flags without CMA_FREE to keep it.
    void Remove(Named* r, ULONG flags = CMA_FREE | CMA_INVALIDATE) {
        PRECORDCORE p = &r->core;
        // A refusal is negative, while zero is a good result, as when the last record goes.
        EXPECT_GE(state.RemoveRecords(&p, 1, flags), 0);
        Check();
    }

    // Tests start with extended selection; one that needs another style sets it itself.
    pmcnr::CnrState state{CCS_EXTENDSEL};
    // A deque, because push_back leaves its existing strings where they are. A vector could move
    // short strings when it grows and leave pszTree dangling in earlier records.
    std::deque<std::string> names;
};

TEST_F(CnrStateTest, AllocatedRecordIsZeroedWithItsSize) {
    auto* r = reinterpret_cast<unsigned char*>(state.AllocRecord(64, 1));
    ASSERT_NE(r, nullptr);
    // The size field covers the core alone, not the 64 extra bytes.
    EXPECT_EQ(reinterpret_cast<PRECORDCORE>(r)->cb, sizeof(RECORDCORE));
    // Starts past cb, the leading ULONG, which is the one field that is not zero.
    for (size_t i = sizeof(ULONG); i < sizeof(RECORDCORE) + 64; ++i)
        ASSERT_EQ(r[i], 0) << i;
    EXPECT_TRUE(state.IsRecord(reinterpret_cast<PRECORDCORE>(r)));
    EXPECT_FALSE(state.IsInserted(reinterpret_cast<PRECORDCORE>(r)));
}

TEST_F(CnrStateTest, EachKindOfInsertPutsTheRecordInItsPlace) {
    Named* a = Insert("a", nullptr);
    Named* c = Insert("c", nullptr);
    EXPECT_EQ(Dump(), "a c");
    Insert("b", nullptr, &a->core); // after a given record
    EXPECT_EQ(Dump(), "a b c");
    Insert("first", nullptr, CMA_FIRST_RECORD);
    EXPECT_EQ(Dump(), "first a b c");
    Named* a1 = Insert("a1", a); // last child
    Insert("a2", a);
    Insert("a0", a, CMA_FIRST_RECORD); // first child
    Insert("a15", a, &a1->core);       // after a child
    Insert("c1", c);
    EXPECT_EQ(Dump(), "first a(a0 a1 a15 a2) b c(c1)");
    // The count takes in nested records: four at the top, four under a and one under c.
    EXPECT_EQ(state.RecordCount(), 9u);
}

TEST_F(CnrStateTest, RefusedInsertsLeaveTheTreeAlone) {
    Named* a = Insert("a", nullptr);
    Named* b = Insert("b", nullptr);
    Named* a1 = Insert("a1", a);
    // One insert block serves the four refusals below, and fields are changed between them so that
    // a single thing is wrong each time.
    RECORDINSERT ri{sizeof(RECORDINSERT), CMA_END_RECORD, nullptr, TRUE, CMA_TOP, 1};
    EXPECT_EQ(state.InsertRecord(&a1->core, ri), 0u) << "already inserted";
    Named* x = Alloc("x");
    ri.pRecordOrder = &a1->core;
    ri.pRecordParent = &b->core;
    EXPECT_EQ(state.InsertRecord(&x->core, ri), 0u) << "order record under another parent";
    pmcnr::CnrState other;
    PRECORDCORE stray = other.AllocRecord(0, 1);
    // The order goes back to a valid value, so the refusal can come only from the foreign record.
    ri.pRecordOrder = CMA_END_RECORD;
    ri.pRecordParent = nullptr;
    EXPECT_EQ(state.InsertRecord(stray, ri), 0u) << "another container's record";
    ri.pRecordParent = stray;
    EXPECT_EQ(state.InsertRecord(&x->core, ri), 0u) << "parent not the container's";
    Check();
    EXPECT_EQ(Dump(), "a(a1) b");
}

TEST_F(CnrStateTest, NavigationFollowsTheLinks) {
    Named* a = Insert("a", nullptr);
    Named* b = Insert("b", nullptr);
    Named* a1 = Insert("a1", a);
    Named* a2 = Insert("a2", a);
    struct Case {
        PRECORDCORE from;
        ULONG cmd;
        PRECORDCORE expect;
    } cases[] = {
        {nullptr, CMA_FIRST, &a->core},       {nullptr, CMA_LAST, &b->core},
        {&a->core, CMA_NEXT, &b->core},       {&b->core, CMA_NEXT, nullptr},
        {&b->core, CMA_PREV, &a->core},       {&a->core, CMA_FIRSTCHILD, &a1->core},
        {&a->core, CMA_LASTCHILD, &a2->core}, {&b->core, CMA_FIRSTCHILD, nullptr},
        {&a2->core, CMA_PARENT, &a->core},    {&a->core, CMA_PARENT, nullptr},
        {&a1->core, CMA_NEXT, &a2->core},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.QueryRecord(c.from, c.cmd), c.expect)
            << (c.from ? c.from->pszTree : "none") << " cmd " << c.cmd;
    // A loose record has no place among siblings, so asking for its next gives null rather than an
    // error value.
    Named* loose = Alloc("loose");
    EXPECT_EQ(state.QueryRecord(&loose->core, CMA_NEXT), nullptr) << "not inserted";
}

TEST_F(CnrStateTest, BottomUpRemovalWithFreeEmptiesTheTree) {
    // The order the document's destroy walk uses: a node after its subtree and after its
    // following siblings.
    Named* a = Insert("a", nullptr);
    Named* a1 = Insert("a1", a);
    Named* a11 = Insert("a11", a1);
    Named* a2 = Insert("a2", a);
    Named* b = Insert("b", nullptr);
    // Leaves and later siblings go first, so no pointer in the list has been freed through its
    // parent when its turn comes.
    for (Named* r : {b, a2, a11, a1})
        Remove(r);
    EXPECT_EQ(Dump(), "a");
    EXPECT_FALSE(state.IsRecord(&a2->core)) << "freed";
    Remove(a);
    EXPECT_EQ(Dump(), "");
    EXPECT_EQ(state.RecordCount(), 0u);
}

TEST_F(CnrStateTest, RemovingAParentTakesItsSubtree) {
    Named* a = Insert("a", nullptr);
    Named* a1 = Insert("a1", a);
    Insert("a11", a1);
    Insert("b", nullptr);
    // The child a11 leaves the tree along with a1, which brings the count from four to two.
    Remove(a1, CMA_INVALIDATE); // not freed: may go in again
    EXPECT_EQ(Dump(), "a b");
    EXPECT_EQ(state.RecordCount(), 2u);
    EXPECT_TRUE(state.IsRecord(&a1->core));
    RECORDINSERT ri{sizeof(RECORDINSERT), CMA_END_RECORD, nullptr, TRUE, CMA_TOP, 1};
    EXPECT_NE(state.InsertRecord(&a1->core, ri), 0u);
    Check();
    // a1 comes back without a11: its former child is not reattached by the new insert.
    EXPECT_EQ(Dump(), "a b a1");
    PRECORDCORE stale = &a1->core;
    // The result is the number of records left, here a and b, not the number removed.
    EXPECT_EQ(state.RemoveRecords(&stale, 1, CMA_FREE), 2);
    EXPECT_EQ(state.RemoveRecords(&stale, 1, CMA_FREE), -1) << "a freed record is refused";
    Check();
}

TEST_F(CnrStateTest, FreeTakesOnlyRecordsOutsideTheTree) {
    Named* a = Insert("a", nullptr);
    Named* loose = Alloc("loose");
    // The loose record stands first on purpose: code that freed as it went would have released it
    // before meeting a.
    PRECORDCORE both[2] = {&loose->core, &a->core};
    EXPECT_FALSE(state.FreeRecords(both, 2)) << "a is in the tree";
    EXPECT_TRUE(state.IsRecord(&loose->core)) << "a refusal frees nothing";
    EXPECT_TRUE(state.FreeRecords(both, 1));
    EXPECT_FALSE(state.IsRecord(&loose->core));
    EXPECT_FALSE(state.FreeRecords(both, 1)) << "already freed";
    Check();
    EXPECT_EQ(Dump(), "a");
}

TEST_F(CnrStateTest, EmphasisInItemOrderAndSingleSelection) {
    Named* a = Insert("a", nullptr);
    Named* a1 = Insert("a1", a);
    Named* b = Insert("b", nullptr);
    std::vector<pmcnr::EmphasisChange> changes;
    EXPECT_EQ(state.QueryEmphasis(nullptr, CRA_SELECTED), nullptr);
    // b is selected before a1, although a1 comes earlier in the tree, so the queries below can
    // tell item order from selection order.
    state.SetEmphasis(&b->core, true, CRA_SELECTED, &changes);
    state.SetEmphasis(&a1->core, true, CRA_SELECTED, &changes);
    Check();
    EXPECT_EQ(state.QueryEmphasis(nullptr, CRA_SELECTED), &a1->core) << "item order, not time";
    EXPECT_EQ(state.QueryEmphasis(&a1->core, CRA_SELECTED), &b->core);
    ASSERT_EQ(changes.size(), 2u) << "extended selection keeps the former";

    // The change of style leaves both selections standing; the next selection is what clears them.
    state.SetStyle(CCS_SINGLESEL);
    changes.clear();
    state.SetEmphasis(&a->core, true, CRA_SELECTED, &changes);
    Check();
    // Two records lose the selection and one gains it, so three changes are reported.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].record, &a1->core) << "deselections come first";
    EXPECT_EQ(changes[1].record, &b->core);
    EXPECT_EQ(changes[2].record, &a->core);
    EXPECT_EQ(changes[2].mask, CRA_SELECTED);
    EXPECT_EQ(state.QueryEmphasis(nullptr, CRA_SELECTED), &a->core);
    EXPECT_EQ(state.QueryEmphasis(&a->core, CRA_SELECTED), nullptr);

    changes.clear();
    state.SetEmphasis(&a->core, true, CRA_SELECTED, &changes);
    EXPECT_TRUE(changes.empty()) << "no change, no notice";
    Remove(a); // a selected record leaves with its count
    EXPECT_EQ(state.QueryEmphasis(nullptr, CRA_SELECTED), nullptr);
}

TEST_F(CnrStateTest, SortUsesTheExtraArgumentOnEveryLevel) {
    Named* b = Insert("b", nullptr);
    Insert("c", nullptr);
    Insert("a", nullptr);
    Insert("b2", b);
    Insert("b1", b);
    Insert("b3", b);
    // The comparator multiplies by this sign: for "a" against "c" strcmp is negative, the product
    // is positive, and c goes first. The sort gets its address, so it must live through the call.
    int descending = -1;
    state.Sort(
        [](PRECORDCORE p1, PRECORDCORE p2, PVOID arg) -> SHORT {
            int sign = *static_cast<int*>(arg);
            return static_cast<SHORT>(sign * std::strcmp(p1->pszTree, p2->pszTree));
        },
        &descending);
    Check();
    EXPECT_EQ(Dump(), "c b(b3 b2 b1) a");
}

TEST_F(CnrStateTest, SortKeepsEqualRecordsInOrder) {
    Named* x = Insert("x", nullptr);
    Named* y = Insert("y", nullptr);
    // x and y compare equal and z sorts below them, so the sort has to move z past both while x
    // stays ahead of y.
    x->tag = y->tag = 1;
    Insert("z", nullptr)->tag = 0;
    state.Sort(
        [](PRECORDCORE p1, PRECORDCORE p2, PVOID) -> SHORT {
            ULONG t1 = reinterpret_cast<Named*>(p1)->tag, t2 = reinterpret_cast<Named*>(p2)->tag;
            return static_cast<SHORT>(t1 < t2 ? -1 : t1 > t2);
        },
        nullptr);
    Check();
    EXPECT_EQ(Dump(), "z x y");
}

TEST_F(CnrStateTest, CnrInfoChangesOnlyFlaggedFields) {
    CNRINFO ci{};
    // Three fields are filled but one flag is passed, so the splitbar and title must keep their
    // zero values.
    ci.flWindowAttr = CV_TREE | CV_ICON;
    ci.xVertSplitbar = 120;
    ci.pszCnrTitle = const_cast<char*>("t");
    EXPECT_EQ(state.SetCnrInfo(ci, CMA_FLWINDOWATTR), ULONG(CMA_FLWINDOWATTR));
    CNRINFO back{};
    EXPECT_EQ(state.QueryCnrInfo(&back, sizeof back), sizeof(CNRINFO));
    EXPECT_EQ(back.flWindowAttr, CV_TREE | CV_ICON);
    EXPECT_EQ(back.xVertSplitbar, 0);
    EXPECT_EQ(back.pszCnrTitle, nullptr);
    EXPECT_EQ(state.SetCnrInfo(ci, CMA_FLWINDOWATTR), 0u) << "same value, no change";
    CNRINFO part{};
    // A marker value: the field lies beyond the first 8 bytes, so it shows whether the query wrote
    // past the length it was given.
    part.xVertSplitbar = -7;
    EXPECT_EQ(state.QueryCnrInfo(&part, 8), 8u) << "a short buffer gets its length only";
    EXPECT_EQ(part.xVertSplitbar, -7);
}

TEST_F(CnrStateTest, ColumnsComeInChainOrderAndQueryWalksThem) {
    PFIELDINFO f = state.AllocFields(3);
    ASSERT_NE(f, nullptr);
    // Both pointers are taken from the fresh chain before any insert, since f3 is later inserted
    // by itself.
    PFIELDINFO f2 = f->pNextFieldInfo, f3 = f2->pNextFieldInfo;
    ASSERT_NE(f3, nullptr);
    EXPECT_EQ(f3->pNextFieldInfo, nullptr);
    EXPECT_EQ(f->cb, sizeof(FIELDINFO));
    // The order field holds either a real column or a CMA_ constant cast to a pointer. The final 2
    // limits the insert to the first two of the chain.
    FIELDINFOINSERT fi{sizeof(FIELDINFOINSERT), reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, 2};
    EXPECT_EQ(state.InsertFields(f, fi), 2u) << "the third stays out";
    EXPECT_EQ(state.QueryField(nullptr, CMA_FIRST), f);
    EXPECT_EQ(state.QueryField(f, CMA_NEXT), f2);
    EXPECT_EQ(state.QueryField(f2, CMA_NEXT), nullptr);
    EXPECT_EQ(state.InsertFields(f, fi), 0u) << "already columns";
    fi.pFieldInfoOrder = f;
    fi.cFieldInfoInsert = 1;
    // The result is the total of columns, not the number added: one goes in and 3 comes back. The
    // order is now f, f3, f2.
    EXPECT_EQ(state.InsertFields(f3, fi), 3u);
    EXPECT_EQ(state.QueryField(f, CMA_NEXT), f3);
    CNRINFO ci{};
    ci.pFieldInfoLast = f3;
    state.SetCnrInfo(ci, CMA_PFIELDINFOLAST);
    // The index counts from zero in column order, so f3, standing after f, gives 1.
    EXPECT_EQ(state.LastLeftColumn(), 1);
    pmcnr::CnrState other;
    EXPECT_FALSE(state.IsField(other.AllocFields(1))) << "another container's column";
}

// The views rebuild their rows when the layout serial moves, and a details view fits its
// columns again only when records came in.
TEST_F(CnrStateTest, SerialsTellTheViewsWhatChanged) {
    const ULONG inserts = state.InsertSerial();
    Named* a = Insert("a", nullptr);
    Named* a1 = Insert("a1", a);
    Insert("b", nullptr);
    EXPECT_EQ(state.InsertSerial(), inserts + 3);
    ULONG layout = state.LayoutSerial();
    // Resets its baseline on every call, so each answer covers just the steps since the previous
    // call. A call left out would let one step's change be credited to the next.
    auto moved = [&] {
        const bool changed = state.LayoutSerial() != layout;
        layout = state.LayoutSerial();
        return changed;
    };
    EXPECT_TRUE(state.SetExpanded(&a->core, true));
    EXPECT_TRUE(moved()) << "expanded";
    state.Sort(
        [](PRECORDCORE p1, PRECORDCORE p2, PVOID) -> SHORT {
            // The arguments are swapped to sort in descending order, so a and b really change
            // places and the serial has a reason to move.
            return static_cast<SHORT>(std::strcmp(p2->pszTree, p1->pszTree) < 0 ? -1 : 1);
        },
        nullptr);
    EXPECT_TRUE(moved()) << "sorted";
    Remove(a1);
    EXPECT_TRUE(moved()) << "removed";
    EXPECT_EQ(state.InsertSerial(), inserts + 3) << "no record came in";
    // Null for the change list means the caller does not want the changes; the return value still
    // tells that something changed.
    EXPECT_TRUE(state.SetEmphasis(&a->core, true, CRA_SELECTED, nullptr));
    EXPECT_FALSE(moved()) << "a selection moves no row";
}

} // namespace

namespace {

TEST_F(CnrStateTest, MoveTreeTakesTheBranchAnywhereButIntoItself) {
    Named* a = Insert("a", nullptr);
    Named* b = Insert("b", a);
    Named* c = Insert("c", a);
    Insert("c1", c);
    Named* d = Insert("d", nullptr);
    ASSERT_EQ(Dump(), "a(b c(c1)) d");
    struct Case {
        Named* move;
        Named* parent;
        PRECORDCORE order;
        bool ok;
        const char* after;
    };
    // The rows build on one another: each move starts from the tree the previous row left, so
    // adding or reordering a row changes what the later ones must expect. A refused row repeats
    // the text of the row before it, and a move to the place already held succeeds with the same
    // text.
    const Case cases[] = {
        {c, a, CMA_FIRST_RECORD, true, "a(c(c1) b) d"},  // up among its siblings
        {c, a, &b->core, true, "a(b c(c1)) d"},          // and back down
        {c, d, CMA_END_RECORD, true, "a(b) d(c(c1))"},   // under another node, children too
        {c, nullptr, &a->core, true, "a(b) c(c1) d"},    // to the top level
        {c, a, CMA_END_RECORD, true, "a(b c(c1)) d"},    // the last of a parent
        {c, a, CMA_END_RECORD, true, "a(b c(c1)) d"},    // where it is already
        {a, c, CMA_END_RECORD, false, "a(b c(c1)) d"},   // into its own branch
        {a, a, CMA_FIRST_RECORD, false, "a(b c(c1)) d"}, // under itself
        {b, a, &b->core, false, "a(b c(c1)) d"},         // after itself
        {b, d, &c->core, false, "a(b c(c1)) d"},         // after a record of another parent
    };
    for (const Case& k : cases) {
        EXPECT_EQ(state.MoveTree(&k.move->core, k.parent ? &k.parent->core : nullptr, k.order),
                  k.ok)
            << k.after;
        Check();
        EXPECT_EQ(Dump(), k.after);
    }
    // Moves neither add nor lose records: a, b, c, c1 and d are still there.
    EXPECT_EQ(state.RecordCount(), 5u);
}

} // namespace
