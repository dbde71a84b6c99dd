// The tree walk's order of work, its level -1, destroying, and trees too deep to recurse.
#include "tests/common/doc_fixture.h"

#include <string>

namespace {

// Holds "name@level" at a node's work step, with "+" added when it has a child, and "/name" at its
// closing step. It is a global that outlives each test, so SetUp empties it.
std::vector<std::string> trail;
std::vector<std::string> removed; // records the container was told to remove, in order
PFNWP pfnCnrProc = nullptr;

// Logs each removal, then passes the message on to the container's own procedure. The name has to
// be read first, because CMA_FREE lets the container free the record. Only the first array element
// is read, which is enough while the count in the low half of mp2 is 1, as checked here.
MRESULT SpyCnrProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == CM_REMOVERECORD) {
        const NodeRecord* p = static_cast<NodeRecord*>(static_cast<PRECORDCORE*>(mp1)[0]);
        removed.push_back(p->pszTree ? p->pszTree : "?");
        EXPECT_EQ(LONGFROMMP(mp2), ULONG(1 | ((CMA_FREE | CMA_INVALIDATE) << 16)));
    }
    return pfnCnrProc(hwnd, msg, mp1, mp2);
}

void CopyNode(NodeRecord* pNode, LONG lLevel, bool fHasChild, PVOID pBlock) {
    trail.push_back(std::string(pNode->pszTree) + "@" + std::to_string(lLevel) +
                    (fHasChild ? "+" : ""));
}
void CopyClose(NodeRecord* pNode, PVOID pBlock) {
    trail.push_back("/" + std::string(pNode->pszTree));
}

class WalkTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        trail.clear();
        removed.clear();
        // The container must exist by now, so the base SetUp runs first.
        pfnCnrProc = WinSubclassWindow(appState.hwndCnr, SpyCnrProc);
        walkCopyHandler = {CopyNode, CopyClose};
        // R { A { A1, A2 }, B }, and T beside R at the top level.
        pR = NewDocument();
        SetNodeName(pR, "R");
        pA = Add(pR, NK_BOOK, "A");
        pA1 = Add(pA, NK_PAGE, "A1");
        pA2 = Add(pA, NK_PAGE, "A2");
        pB = Add(pR, NK_BOOK, "B");
        pT = CreateNode(nullptr, NK_LIST, TRUE, TRUE);
        SetNodeName(pT, "T");
    }
    void TearDown() override {
        walkCopyHandler = {};
        DocTest::TearDown();
    }
    NodeRecord *pR, *pA, *pA1, *pA2, *pB, *pT;
};

TEST_F(WalkTest, WorkComesBeforeTheSubtreeAndClosingAfterTheFollowingSiblings) {
    // The expected order is that of work on a node, then its children, then its next sibling, then
    // its close. So A closes only after B, and R only after T.
    WalkTree(pR, 0, WALK_COPY, nullptr);
    EXPECT_EQ(trail, (std::vector<std::string>{"R@0+", "A@1+", "A1@2", "A2@2", "/A2", "/A1", "B@1",
                                               "/B", "/A", "T@0", "/T", "/R"}));
}

TEST_F(WalkTest, LevelMinusOneVisitsTheSubtreeOnly) {
    // Siblings are left out at level -1, so B is missing although it follows A. The children of A
    // count from 0.
    WalkTree(pA, -1, WALK_COPY, nullptr);
    EXPECT_EQ(trail, (std::vector<std::string>{"A@-1+", "A1@0", "A2@0", "/A2", "/A1", "/A"}));
}

TEST_F(WalkTest, UnknownModesVisitNothing) {
    for (ULONG mode : {0u, 3u, 4u, 6u}) {
        PmSpyStart();
        WalkTree(pR, 0, mode, nullptr);
        PmSpyStop();
        EXPECT_TRUE(PmSpyMessages(appState.hwndCnr).empty()) << mode;
    }
    EXPECT_TRUE(trail.empty());
}

TEST_F(WalkTest, DeleteAtLevelMinusOneLeavesTheSiblings) {
    WalkTree(pA, -1, WALK_DESTROY, nullptr);
    EXPECT_EQ(removed, (std::vector<std::string>{"A2", "A1", "A"}));
    EXPECT_EQ(Outline(), "258 R cb=0 n=0 +\n  260 B cb=0 n=0\n266 T cb=0 n=0\n");
}

TEST_F(WalkTest, DestroyingFromTheRootTakesTheTopLevelBesideIt) {
    fixtureWindows.fOpen = true;
    // Opened in an order other than pre-order, so that the check on closing order below can't pass
    // by merely repeating it.
    for (NodeRecord* p : {pB, pA1, pR, pT})
        WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(p)), 0);
    PmProcessPending();
    // The handles are copied now because the walk frees the nodes that hold them.
    const HWND hwndR = pR->pNodeData->hwndFrame, hwndA1 = pA1->pNodeData->hwndFrame,
               hwndB = pB->pNodeData->hwndFrame, hwndT = pT->pNodeData->hwndFrame;
    ASSERT_TRUE(hwndR && hwndA1 && hwndB && hwndT);

    WalkTree(pR, 0, WALK_DESTROY, nullptr);
    EXPECT_EQ(removed, (std::vector<std::string>{"A2", "A1", "B", "A", "T", "R"}))
        << "records leave from the bottom up";
    EXPECT_EQ(fixtureWindows.destroyed, (std::vector<HWND>{hwndR, hwndA1, hwndB, hwndT}))
        << "windows close in pre-order";
    EXPECT_FALSE(WinIsWindow(hab, hwndR));
    EXPECT_TRUE(AllNodes().empty());
    // These would still point at freed records when TearDown runs.
    docState.pRoot = docState.pCurrent = nullptr;
}

TEST_F(WalkTest, DeepAndWideTreesDoNotExhaustTheStack) {
    const int cDeep = 100000;
    // Two shapes are tried: a chain 100,000 levels deep under B and 100,000 siblings under A2.
    // Siblings matter too, since a node's close waits for all those after it.
    NodeRecord* p = pB;
    for (int i = 0; i < cDeep; i++)
        p = CreateNode(p, NK_PAGE, TRUE, FALSE);
    for (int i = 0; i < cDeep; i++)
        CreateNode(pA2, NK_PAGE, TRUE, FALSE);
    long cVisited = 0;
    // The count travels through the block pointer, and the closing handler is left null. Six nodes
    // from SetUp plus 2 * 100,000 gives 200,006 visits.
    walkCopyHandler = {[](NodeRecord*, LONG, bool, PVOID pCount) { ++*static_cast<long*>(pCount); },
                       nullptr};
    WalkTree(pR, 0, WALK_COPY, &cVisited);
    EXPECT_EQ(cVisited, 6 + 2 * cDeep);
    WalkTree(pR, 0, WALK_DESTROY, nullptr);
    EXPECT_TRUE(AllNodes().empty());
    docState.pRoot = nullptr;
}

} // namespace
