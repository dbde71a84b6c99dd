// The save question, and the open node windows that writing and reading meet.
#include "tests/common/doc_fixture.h"

#include <cstring>

namespace {

// Checks what closing a modified document does for each answer to the save question, and how
// writing and reading treat open node windows. SetUp leaves three differing states: the file and
// the node hold the stored text, while the window shows newer text. A test scripts its answer
// before it calls CloseDocument, then compares the file, the tree, the window and the modified
// flag with what that answer should leave.
class CloseTest : public DocTest {
  protected:
    // A saved document with a page whose open window shows text it has not stored yet.
    void SetUp() override {
        DocTest::SetUp();
        fixtureWindows.fOpen = true;
        NodeRecord* pRoot = NewDocument();
        pPage = Add(pRoot, NK_PAGE, "Page", "stored text");
        path = TempPath("doc.TVL");
        // Written before the window opens, so savedBytes is the file without the typed text and
        // shows later whether a close wrote anything.
        WriteClean(path);
        savedBytes = ReadFileBytes(path);
        // The message parameter carries a bare pointer, so the record is cast to the base type
        // first.
        WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(pPage)), 0);
        PmProcessPending();
        hwndPage = pPage->pNodeData->hwndFrame;
        ASSERT_NE(hwndPage, NULLHANDLE);
        fixtureWindows.text[hwndPage] = "typed but not stored";
        // The typed text exists only in the fixture, so the flag that brings up the question is
        // set by hand.
        docState.fModified = TRUE;
    }
    void ExpectQuestion() {
        auto shown = PmScriptShown();
        // A failed ASSERT leaves this helper but not the test that called it. The count of one
        // also means no other box may have been shown.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "This tavelin has been modified. Save changes ?");
        EXPECT_EQ(shown[0].title, "PM Tavelin");
        EXPECT_EQ(shown[0].style, ULONG(MB_YESNOCANCEL | MB_ICONQUESTION));
        EXPECT_EQ(shown[0].owner, appState.hwndClient);
    }
    NodeRecord* pPage = nullptr;
    HWND hwndPage = 0;
    std::string path, savedBytes;
};

TEST_F(CloseTest, YesSavesWhatTheWindowsShowThenDestroysTheTree) {
    PmScriptExpectMessageBox(MBID_YES);
    EXPECT_EQ(CloseDocument(), ULONG(MBID_YES));
    ExpectQuestion();
    EXPECT_EQ(fixtureWindows.cSaves, 1);
    EXPECT_TRUE(fixtureWindows.fSaveResult);
    EXPECT_NE(ReadFileBytes(path).find("typed but not stored"), std::string::npos);
    EXPECT_EQ(docState.pRoot, nullptr);
    EXPECT_TRUE(AllNodes().empty());
    EXPECT_FALSE(WinIsWindow(hab, hwndPage));
}

// Yes whose Save wrote nothing keeps the document, its window and what the window shows, as
// Cancel does: Save as cancelled (no file name), or a file that cannot be written.
TEST_F(CloseTest, YesKeepsTheDocumentWhenSaveWroteNothing) {
    // Both rounds use the same document, which must survive the first one. The flag and the save
    // counter are therefore set again at the start of each.
    for (bool fUnwritable : {false, true}) {
        SCOPED_TRACE(fUnwritable ? "a folder where the file should be" : "Save as cancelled");
        docState.fModified = TRUE;
        fixtureWindows.cSaves = 0;
        docState.szFileName = fUnwritable ? tempDir : std::string();
        const std::string before = Outline();
        PmScriptExpectMessageBox(MBID_YES);
        if (fUnwritable) PmScriptExpectMessageBox(MBID_OK, "Could not open file.");
        // The answer was Yes, but the result is that of Cancel, so a caller can tell from it that
        // the document is still there.
        EXPECT_EQ(CloseDocument(), ULONG(MBID_CANCEL));
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(fixtureWindows.cSaves, 1);
        EXPECT_EQ(ReadFileBytes(path), savedBytes);
        EXPECT_TRUE(docState.fModified);
        EXPECT_EQ(Outline(), before);
        EXPECT_TRUE(WinIsWindow(hab, hwndPage));
        EXPECT_EQ(fixtureWindows.text[hwndPage], "typed but not stored");
        PmScriptClear();
    }
}

TEST_F(CloseTest, NoDropsWhatTheWindowsHaveNotStored) {
    PmScriptExpectMessageBox(MBID_NO);
    EXPECT_EQ(CloseDocument(), ULONG(MBID_NO));
    ExpectQuestion();
    EXPECT_FALSE(docState.fModified);
    EXPECT_EQ(fixtureWindows.cSaves, 0);
    EXPECT_TRUE(fixtureWindows.stored.empty()) << "the window's closing store does not run";
    EXPECT_EQ(ReadFileBytes(path), savedBytes);
    EXPECT_TRUE(AllNodes().empty());
    EXPECT_FALSE(WinIsWindow(hab, hwndPage));
}

TEST_F(CloseTest, CancelChangesNothing) {
    const std::string before = Outline();
    PmScriptExpectMessageBox(MBID_CANCEL);
    EXPECT_EQ(CloseDocument(), ULONG(MBID_CANCEL));
    ExpectQuestion();
    EXPECT_TRUE(docState.fModified);
    EXPECT_EQ(Outline(), before);
    EXPECT_TRUE(WinIsWindow(hab, hwndPage));
    EXPECT_EQ(fixtureWindows.cSaves, 0);
}

TEST_F(CloseTest, UnmodifiedDocumentClosesWithoutAQuestion) {
    docState.fModified = FALSE;
    // The result equals that of a declined save, although nothing was asked.
    EXPECT_EQ(CloseDocument(), ULONG(MBID_NO));
    EXPECT_TRUE(PmScriptShown().empty());
    EXPECT_TRUE(AllNodes().empty());
}

TEST_F(CloseTest, WritingStoresOpenWindowsAndRenewsOnlyTheirWriteStamps) {
    NodeRecord* pOther = Add(docState.pRoot, NK_PAGE, "Other", "other text");
    const DateStamp zero = {};
    // SetUp has already written this page once with no window open, and its stamp is still zero.
    // So it is the storing of a window that renews the stamp, not the writing.
    ASSERT_EQ(std::memcmp(&pPage->dateWrite, &zero, 4), 0);
    WriteClean(path);
    EXPECT_EQ(fixtureWindows.stored, std::vector<NodeRecord*>{pPage});
    EXPECT_NE(pPage->dateWrite.year, 0);
    EXPECT_EQ(std::memcmp(&pOther->dateWrite, &zero, 4), 0);
}

TEST_F(CloseTest, OpenWindowsComeBackWhereTheyWereAndEmptyOnesDoNot) {
    NodeRecord* pEmpty = Add(docState.pRoot, NK_BOOK, "Empty");
    WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(pEmpty)), 0);
    PmProcessPending();
    ASSERT_NE(pEmpty->pNodeData->hwndFrame, NULLHANDLE);
    WinSetWindowPos(hwndPage, HWND_TOP, 30, 40, 250, 150, SWP_MOVE | SWP_SIZE);
    WriteClean(path);
    EXPECT_EQ(pEmpty->pNodeData->cbContent, 0u) << "its window showed no text";

    docState.fModified = FALSE;
    CloseDocument();
    // The list still holds the openings made before the close, which would spoil the comparison
    // after reading.
    fixtureWindows.opened.clear();
    ReadClean(path);
    auto nodes = AllNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(fixtureWindows.opened, std::vector<NodeRecord*>{nodes[1]})
        << "only the page with content is reopened";
    NodeRecord* pPageRead = nodes[1];
    EXPECT_NE(pPageRead->dateAccess.year, 0) << "reopening renews the access stamp";
    // Pending messages run first, so that the placement asked for below is the settled one.
    PmProcessPending();
    SWP swp = {};
    WinQueryWindowPos(pPageRead->pNodeData->hwndFrame, &swp);
    EXPECT_EQ(swp.x, 30);
    EXPECT_EQ(swp.y, 40);
    EXPECT_EQ(swp.cx, 250);
    EXPECT_EQ(swp.cy, 150);
    EXPECT_FALSE(docState.fModified) << "reading neither sets nor clears the flag";
}

} // namespace
