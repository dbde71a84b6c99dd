// Creating nodes: names, stamps, icons, fonts, insertion.
#include "tests/common/doc_fixture.h"

#include <cstring>

namespace {

using NodeTest = DocTest;

TEST_F(NodeTest, NewNodesAreNamedFromTheCounterAndStampedAtCreation) {
    NodeRecord* pRoot = NewDocument();
    NodeRecord* pBook = Add(pRoot, NK_BOOK);
    EXPECT_EQ(std::string(pRoot->pszTree), "#0");
    EXPECT_EQ(std::string(pBook->pszTree), "#1");
    // The counter holds the next number to give: the root took 0 and the book 1.
    EXPECT_EQ(docState.lNameCounter, 2);

    // Read after the nodes were made, so midnight may fall between the two. The day is therefore
    // only checked to be set.
    DATETIME now = {};
    DosGetDateTime(&now);
    EXPECT_EQ(pBook->dateCreate.year, now.year);
    EXPECT_EQ(pBook->dateCreate.month, now.month);
    EXPECT_NE(pBook->dateCreate.day, 0);
    EXPECT_EQ(pBook->timeCreate.ucSpare, 0);
    // Creation fills the create stamp alone; zero bytes mark a stamp that has not been set.
    const UCHAR zero[8] = {};
    EXPECT_EQ(std::memcmp(&pBook->dateWrite, zero, 8), 0) << "write stamp never set";
    EXPECT_EQ(std::memcmp(&pBook->dateAccess, zero, 8), 0) << "access stamp never set";
    EXPECT_EQ(pBook->flRecordAttr & CRA_DROPONABLE, CRA_DROPONABLE);
    EXPECT_EQ(pBook->ulKind, NK_BOOK);
    EXPECT_EQ(pBook->flNode, 0u);
    EXPECT_EQ(pBook->ulReserved, 0u);
    EXPECT_NE(pBook->pNodeData, nullptr);
    EXPECT_EQ(pBook->pNodeData->cbContent, 0u);
    EXPECT_EQ(pBook->pNodeData->hwndFrame, NULLHANDLE);
}

TEST_F(NodeTest, NewNodeTakesTheMainClientsFont) {
    NodeRecord* pRoot = NewDocument();
    FONTMETRICS fm = {};
    HPS hps = WinGetPS(appState.hwndClient);
    GpiQueryFontMetrics(hps, sizeof fm, &fm);
    WinReleasePS(hps);
    const FATTRS& fa = pRoot->pNodeData->fattrs;
    EXPECT_EQ(fa.usRecordLength, sizeof(FATTRS));
    EXPECT_EQ(std::strncmp(fa.szFacename, fm.szFacename, FACESIZE), 0);
    EXPECT_EQ(fa.lMaxBaselineExt, fm.lMaxBaselineExt);
    EXPECT_EQ(fa.lAveCharWidth, fm.lAveCharWidth);
    EXPECT_EQ(fa.fsFontUse, 0);
    // The font metrics give the nominal size in tenths of a point, so 120 is stored as 12.
    EXPECT_EQ(pRoot->pNodeData->sPointSize, fm.sNominalPointSize / 10);
    // Rules out a match of two zeros, which the line above would accept.
    EXPECT_GT(pRoot->pNodeData->sPointSize, 0);
}

TEST_F(NodeTest, NodeAddedUnderACollapsedNodeIsShownAtOnce) {
    NodeRecord* pRoot = NewDocument();
    NodeRecord* pBook = Add(pRoot, NK_BOOK);
    // The last argument keeps this first child from expanding the book, which sets up the
    // collapsed parent the test needs.
    Add(pBook, NK_PAGE, nullptr, {}, false);
    ASSERT_EQ(pBook->flRecordAttr & CRA_EXPANDED, 0u);
    NodeRecord* pLast = Add(pBook, NK_LIST);
    EXPECT_EQ(pBook->flRecordAttr & CRA_EXPANDED, CRA_EXPANDED);
    EXPECT_EQ(QueryParentNode(pLast), pBook);
    EXPECT_EQ(QueryNextSibling(QueryFirstChild(pBook)), pLast) << "goes in as the last child";
}

TEST_F(NodeTest, NodeNotInsertedStaysOutOfTheContainer) {
    NewDocument();
    // With neither initialization nor insertion asked for, the node takes no name and uses up no
    // number: the counter stays at 1, after the root's #0.
    NodeRecord* pLoose = CreateNode(nullptr, NK_PAGE, FALSE, FALSE);
    EXPECT_EQ(pLoose->pszTree, nullptr) << "without fInit: no name";
    EXPECT_EQ(pLoose->dateCreate.year, 0);
    EXPECT_EQ(docState.lNameCounter, 1);
    EXPECT_EQ(AllNodes().size(), 1u);
    // The record holds the pointer to its data, so the data goes first. The container does not own
    // a record that was never inserted, so the test must free both.
    delete pLoose->pNodeData;
    PRECORDCORE ap[1] = {pLoose};
    WinSendMsg(appState.hwndCnr, CM_FREERECORD, MPFROMP(ap), MPFROMSHORT(1));
}

TEST_F(NodeTest, KindIconsAreTheTreeWindowsIcons) {
    for (int i = 0; i < 8; i++)
        appState.hptrIcons[i] = 0x500 + i;
    const struct {
        ULONG kind;
        HPOINTER icon;
    } cases[] = {{NK_DOCUMENT, 0x500}, {NK_BOOK, 0x501}, {NK_CHAPTER, 0x502},
                 {NK_SECTION, 0x503},  {NK_PAGE, 0x504}, {NK_ADDRBOOK, 0x505},
                 {NK_TODOLIST, 0x506}, {NK_LIST, 0x507}, {0, 0x500},
                 {259, 0x500},         {267, 0x500},     {0xffffffffu, 0x500}};
    // A kind outside the table must not index past the eight icons. The numbers 0, 259, which lies
    // between the document's 258 and the book's 260, and 0xffffffff all get the document's icon.
    for (auto c : cases)
        EXPECT_EQ(QueryKindIcon(c.kind), c.icon) << c.kind;
}

TEST_F(NodeTest, StampNowFillsWhatItIsGivenAndKeepsTheSpareByte) {
    DateStamp d = {};
    // 99 is no valid hour, so a field left unwritten would show, while 42 in the spare byte must
    // survive.
    TimeStamp t = {99, 99, 99, 42};
    StampNow(&d, &t);
    EXPECT_NE(d.year, 0);
    EXPECT_LT(t.hours, 24);
    EXPECT_EQ(t.ucSpare, 42);
    TimeStamp only = {99, 99, 99, 0};
    // Either pointer may be null; the other stamp is still filled.
    StampNow(nullptr, &only);
    EXPECT_LT(only.minutes, 60);
    DateStamp dOnly = {};
    StampNow(&dOnly, nullptr);
    EXPECT_NE(dOnly.month, 0);
}

} // namespace
