// Conflict copies that a sync tool leaves beside the open document: their names, the offer to
// merge one at open and on activation, and the trash it goes to after the next save.
#include "document/conflictcopy.h"
#include "document/docfile.h"
#include "document/recovery.h"
#include "document/interchange.h"
#include "tests/common/program_fixture.h"
#include "tree/treeundo.h"

#include <gtest/gtest.h>

namespace {

TEST(ConflictCopyName, TheNamesOfTheSyncToolsAreKnownAndNothingElse) {
    const struct {
        const char* name;
        const char* when; // nullptr: not a conflict copy of notes.TVL
    } cases[] = {
        {"notes.sync-conflict-20260104-091530-LAPTOP7.TVL", "2026-01-04 09:15:30"},
        {"notes.sync-conflict-20260104-091530-LAPTOP7.tvl", "2026-01-04 09:15:30"},
        {"notes (conflicted copy 2026-01-04 091530).TVL", "2026-01-04 09:15:30"},
        {"notes_conflict-20260104-091530.TVL", "2026-01-04 09:15:30"},
        {"notes (Ann's conflicted copy 2026-01-04).TVL", "2026-01-04"},
        {"notes (Ann Smith's conflicted copy 2026-01-04 (1)).TVL", "2026-01-04"},
        {"notes.TVL", nullptr},
        {"notes.TVL~", nullptr},
        {"notes2.sync-conflict-20260104-091530-X.TVL", nullptr},
        {"other.sync-conflict-20260104-091530-X.TVL", nullptr},
        {"notes.sync-conflict-2026014-091530-X.TVL", nullptr},
        {"notes.sync-conflict-20260104-091530-X.txt", nullptr},
        {"notes (conflicted copy).TVL", nullptr},
        {"notes_conflict-20260104.TVL", nullptr},
    };
    for (const auto& c : cases) {
        std::string when;
        EXPECT_EQ(IsConflictCopyName("notes.TVL", c.name, &when), c.when != nullptr) << c.name;
        if (c.when) {
            EXPECT_EQ(when, c.when) << c.name;
        }
    }
}

InterNode Node(LONG lLevel, ULONG ulKind, const std::string& name, const std::string& text,
               int id) {
    InterNode n;
    n.lLevel = lLevel;
    n.ulKind = ulKind;
    n.name = name;
    n.content = InterBytes(text);
    n.cEntries = text.empty() ? 0 : 1;
    n.dateCreate = n.dateWrite = {4, 1, 2026};
    n.timeCreate = n.timeWrite = {9, 0, UCHAR(id), 0};
    return n;
}

std::vector<unsigned char> Bytes(std::vector<InterNode> nodes) {
    InterDocument doc;
    doc.nodes = std::move(nodes);
    for (size_t i = 0; i < doc.nodes.size(); ++i)
        if (doc.HasChildren(i)) doc.nodes[i].flNode |= NF_HASCHILDREN | NF_EXPANDED;
    doc.Link();
    const std::string s = EncodeInterDocument(doc);
    return {s.begin(), s.end()};
}

class ConflictMergeTest : public ProgramTest {
  protected:
    // Root { Plan "a", Old }, and the copy a laptop saved: Plan changed, Old deleted, Trip
    // added.
    void MakeFiles() {
        doc = WriteFile("notes.TVL",
                        Bytes({Node(0, NK_DOCUMENT, "Notes", "", 1),
                               Node(1, NK_PAGE, "Plan", "a", 2), Node(1, NK_PAGE, "Old", "", 3)}));
        InterNode plan = Node(1, NK_PAGE, "Plan", "a, laptop", 2);
        plan.timeWrite.minutes = 10; // written on the laptop later
        copy = WriteFile(copyName, Bytes({Node(0, NK_DOCUMENT, "Notes", "", 1), plan,
                                          Node(1, NK_PAGE, "Trip", "", 9)}));
    }
    static std::string Question() {
        return "Another copy of notes.TVL was saved on another machine (2026-01-04 09:15:30). "
               "Merge its changes into this document?";
    }
    // The copy appears while the program runs; activation offers it, answered so.
    void CopyAppearsAndIsAnswered(ULONG ulAnswer) {
        const std::vector<unsigned char> bytes = FileBytes(copy);
        std::filesystem::remove(copy);
        Start({doc});
        WriteFile(copyName, bytes);
        PmScriptExpectMessageBox(ulAnswer, Question());
        WinSendMsg(appState.hwndClient, WM_APPACTIVATE, MPFROMSHORT(TRUE), MPVOID);
        PmProcessPending();
        EXPECT_EQ(PmScriptPending(), 0u);
    }
    // The document in hand as its file would hold it, with the frames' places.
    static std::string Image() {
        DocumentImage image;
        EXPECT_TRUE(SnapshotDocument(&image));
        return {reinterpret_cast<const char*>(image.pb.get()), image.cb};
    }
    std::string doc, copy;
    const std::string copyName = "notes.sync-conflict-20260104-091530-LAPTOP.TVL";
};

TEST_F(ConflictMergeTest, AMergedCopyGoesToTheTrashAfterTheNextSave) {
    MakeFiles();
    PmScriptExpectMessageBox(MBID_YES, Question());
    Start({doc});
    EXPECT_EQ(PmScriptPending(), 0u);
    ASSERT_TRUE(docState.pRoot);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Trip"}));
    EXPECT_TRUE(docState.fModified);
    EXPECT_EQ(docState.szFileName, doc);
    EXPECT_TRUE(std::filesystem::exists(copy)); // not before the save

    MainCommand(IDM_SAVE);
    EXPECT_FALSE(docState.fModified);
    EXPECT_FALSE(std::filesystem::exists(copy));
    const std::filesystem::path trash = dir / "data" / "Trash";
    EXPECT_TRUE(std::filesystem::exists(trash / "files" / copyName));
    std::ifstream info(trash / "info" / (copyName + ".trashinfo"));
    const std::string text((std::istreambuf_iterator<char>(info)), {});
    EXPECT_EQ(text.rfind("[Trash Info]\nPath=", 0), 0u) << text;
    EXPECT_NE(text.find("notes.sync-conflict-20260104-091530-LAPTOP.TVL\nDeletionDate=20"),
              std::string::npos)
        << text;
    // The file holds the merge.
    InterDocument saved;
    const std::vector<unsigned char> b = FileBytes(doc);
    ASSERT_EQ(ParseInterDocument(b.data(), b.size(), &saved).outcome, InterReadResult::Read);
    ASSERT_EQ(saved.nodes.size(), 3u);
    EXPECT_EQ(saved.nodes[1].content.str(), "a, laptop");
}

TEST_F(ConflictMergeTest, ADeclinedCopyIsAskedAboutAgainOnlyWhenAnotherAppears) {
    MakeFiles();
    PmScriptExpectMessageBox(MBID_NO, Question());
    Start({doc});
    EXPECT_EQ(PmScriptPending(), 0u);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Old"}));
    EXPECT_FALSE(docState.fModified);
    WinSendMsg(appState.hwndClient, WM_APPACTIVATE, MPFROMSHORT(TRUE), MPVOID);
    PmProcessPending(); // no question: the script would fail on one
    // Another machine's copy appears.
    WriteFile("notes (conflicted copy 2026-01-05 101112).TVL",
              Bytes({Node(0, NK_DOCUMENT, "Notes", "", 1), Node(1, NK_PAGE, "Plan", "a", 2),
                     Node(1, NK_PAGE, "Old", "", 3), Node(1, NK_BOOK, "New book", "", 20)}));
    PmScriptExpectMessageBox(MBID_YES, "Another copy of notes.TVL was saved on another machine "
                                       "(2026-01-05 10:11:12). Merge its changes into this "
                                       "document?");
    WinSendMsg(appState.hwndClient, WM_APPACTIVATE, MPFROMSHORT(TRUE), MPVOID);
    PmProcessPending();
    EXPECT_EQ(PmScriptPending(), 0u);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Old", "New book"}));
    EXPECT_TRUE(docState.fModified);
}

TEST_F(ConflictMergeTest, AFileReplacedUnderUnsavedChangesIsOfferedToBeMerged) {
    MakeFiles();
    std::filesystem::remove(copy);
    Start({doc});
    ASSERT_TRUE(docState.pRoot);
    // A change here, not saved; meanwhile the sync tool puts the laptop's version in place.
    NodeRecord* pOld = NextSibling(FirstChild(docState.pRoot));
    SetNodeName(pOld, "Old, renamed here");
    docState.fModified = TRUE;
    InterNode plan = Node(1, NK_PAGE, "Plan", "a, laptop", 2);
    plan.timeWrite.minutes = 10;
    WriteFile("notes.TVL.new",
              Bytes({Node(0, NK_DOCUMENT, "Notes", "", 1), plan, Node(1, NK_PAGE, "Old", "", 3),
                     Node(1, NK_PAGE, "Trip", "", 9)}));
    std::filesystem::rename(Path("notes.TVL.new"), doc);
    PmScriptExpectMessageBox(MBID_YES, "notes.TVL was changed by another program while this "
                                       "document has changes that are not saved. Merge its "
                                       "changes into this document?");
    WinSendMsg(appState.hwndClient, WM_APPACTIVATE, MPFROMSHORT(TRUE), MPVOID);
    PmProcessPending();
    EXPECT_EQ(PmScriptPending(), 0u);
    EXPECT_EQ(ChildNames(docState.pRoot),
              (std::vector<std::string>{"Plan", "Old, renamed here", "Trip"}));
    EXPECT_TRUE(docState.fModified);
    // The file's version is in the document: Save asks nothing.
    MainCommand(IDM_SAVE);
    EXPECT_EQ(PmScriptPending(), 0u);
    EXPECT_FALSE(docState.fModified);
    InterDocument saved;
    const std::vector<unsigned char> b = FileBytes(doc);
    ASSERT_EQ(ParseInterDocument(b.data(), b.size(), &saved).outcome, InterReadResult::Read);
    ASSERT_EQ(saved.nodes.size(), 4u);
    EXPECT_EQ(saved.nodes[1].content.str(), "a, laptop");
}

// Undo of a merge is one step of the tree's history: the document comes back exactly as it
// was, with the steps before the merge still there, and Redo does the merge again.
TEST_F(ConflictMergeTest, UndoTakesAMergeBackAsOneStepAndRedoDoesItAgain) {
    MakeFiles();
    const std::vector<unsigned char> laptop = FileBytes(copy);
    std::filesystem::remove(copy);
    Start({doc});
    ASSERT_TRUE(docState.pRoot);
    NodeRecord* pOld = NextSibling(FirstChild(docState.pRoot));
    ASSERT_TRUE(MoveTreeNode(pOld, docState.pRoot, CMA_FIRST_RECORD));
    const std::string beforeMerge = Image();
    WriteFile(copyName, laptop);
    PmScriptExpectMessageBox(MBID_YES, Question());
    WinSendMsg(appState.hwndClient, WM_APPACTIVATE, MPFROMSHORT(TRUE), MPVOID);
    PmProcessPending();
    ASSERT_EQ(PmScriptPending(), 0u);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Trip"}));
    const std::string afterMerge = Image();
    EXPECT_EQ(TreeUndoText().rfind("~Undo Merge \"notes.sync-conflict-", 0), 0u) << TreeUndoText();

    TreeCommand(IDM_TREE_UNDO);
    EXPECT_EQ(Image(), beforeMerge);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Old", "Plan"}));
    EXPECT_EQ(docState.szFileName, doc);
    EXPECT_TRUE(docState.fModified); // the move before it is not saved
    TreeCommand(IDM_TREE_UNDO);      // the move, from before the merge
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Old"}));
    TreeCommand(IDM_TREE_REDO);
    TreeCommand(IDM_TREE_REDO);
    EXPECT_EQ(Image(), afterMerge);
    EXPECT_TRUE(docState.fModified);
    EXPECT_FALSE(CanRedoTreeChange());
    EXPECT_EQ(PmScriptPending(), 0u);
}

// A merge taken back leaves the document unmodified when it was so before, and its copy is
// not trashed by a save that does not hold its changes; done again, it is.
TEST_F(ConflictMergeTest, AMergeTakenBackIsNotSavedAndItsCopyStays) {
    MakeFiles();
    CopyAppearsAndIsAnswered(MBID_YES);
    ASSERT_TRUE(docState.fModified);
    TreeCommand(IDM_TREE_UNDO);
    EXPECT_FALSE(docState.fModified);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Old"}));
    MainCommand(IDM_SAVE);
    EXPECT_TRUE(std::filesystem::exists(copy));

    TreeCommand(IDM_TREE_REDO);
    EXPECT_TRUE(docState.fModified); // the file holds the version without the merge
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Trip"}));
    MainCommand(IDM_SAVE);
    EXPECT_FALSE(std::filesystem::exists(copy));
    // Taken back after the save that holds it: the document differs from its file.
    TreeCommand(IDM_TREE_UNDO);
    EXPECT_TRUE(docState.fModified);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Old"}));
}

// The merge of the document's own replaced file counts that file as read; taken back, the
// file is again one changed by another program, and Save asks before it replaces it.
TEST_F(ConflictMergeTest, AMergeOfTheReplacedFileTakenBackAsksAgainAtSave) {
    MakeFiles();
    std::filesystem::remove(copy);
    Start({doc});
    ASSERT_TRUE(docState.pRoot);
    SetNodeName(FirstChild(docState.pRoot), "Plan, renamed here");
    docState.fModified = TRUE;
    WriteFile("notes.TVL.new",
              Bytes({Node(0, NK_DOCUMENT, "Notes", "", 1), Node(1, NK_PAGE, "Plan", "a", 2),
                     Node(1, NK_PAGE, "Old", "", 3), Node(1, NK_PAGE, "Trip", "", 9)}));
    std::filesystem::rename(Path("notes.TVL.new"), doc);
    const std::vector<unsigned char> onDisk = FileBytes(doc);
    PmScriptExpectMessageBox(MBID_YES, "notes.TVL was changed by another program while this "
                                       "document has changes that are not saved. Merge its "
                                       "changes into this document?");
    WinSendMsg(appState.hwndClient, WM_APPACTIVATE, MPFROMSHORT(TRUE), MPVOID);
    PmProcessPending();
    ASSERT_EQ(PmScriptPending(), 0u);
    EXPECT_EQ(ChildNames(docState.pRoot),
              (std::vector<std::string>{"Plan, renamed here", "Old", "Trip"}));

    TreeCommand(IDM_TREE_UNDO);
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan, renamed here", "Old"}));
    EXPECT_TRUE(docState.fModified);
    PmScriptExpectMessageBox(MBID_CANCEL, "notes.TVL was changed by another program since it "
                                          "was opened. Replace it with this version?");
    MainCommand(IDM_SAVE);
    EXPECT_EQ(PmScriptPending(), 0u);
    EXPECT_EQ(FileBytes(doc), onDisk);

    TreeCommand(IDM_TREE_REDO);
    MainCommand(IDM_SAVE); // no question: the script would fail on one
    EXPECT_FALSE(docState.fModified);
    EXPECT_NE(FileBytes(doc), onDisk);
}

// The recovery copy follows the document across a merge, a change after it, and the merge's
// Undo: what it would recover is the document in hand each time.
TEST_F(ConflictMergeTest, TheRecoveryCopyHoldsTheMergeAndItsUndo) {
    MakeFiles();
    CopyAppearsAndIsAnswered(MBID_YES);
    const auto expectRecovered = [](const char* when) {
        ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient)) << when;
        WaitForRecoveryWrite();
        std::string recovered;
        ASSERT_TRUE(RecoveryCopyImage(&recovered)) << when;
        EXPECT_EQ(recovered, Image()) << when;
    };
    expectRecovered("after the merge");
    TreeCommand(IDM_ADD_BOOK);
    expectRecovered("after a change after it");
    TreeCommand(IDM_TREE_UNDO);
    TreeCommand(IDM_TREE_UNDO);
    ASSERT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{"Plan", "Old"}));
    SetNodeName(FirstChild(docState.pRoot), "Plan, renamed"); // the merge undone, a change
    docState.fModified = TRUE;
    expectRecovered("after the merge was undone");
}

} // namespace
