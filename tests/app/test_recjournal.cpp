// The recovery copy as a journal over the document's file: what a recovery replays gives the
// document the user had, as a whole copy would, through random edits with the tree's own
// commands and the page windows; a journal cut in the middle of an append; a file another
// program changed; damaged journals.
#include "tests/common/page_fixture.h"

#include "document/docfile.h"
#include "document/interchange.h"
#include "document/recjournal.h"
#include "document/recovery.h"
#include "document/walk.h"
#include "tests/common/random_doc.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Snapshot() {
    DocumentImage image;
    if (!SnapshotDocument(&image)) return {};
    return std::string(reinterpret_cast<const char*>(image.pb.get()), image.cb);
}

// The nodes of the tree now, in pre-order.
std::vector<NodeRecord*> Nodes() {
    std::vector<NodeRecord*> nodes;
    VisitTree(docState.pRoot, 0, [&](NodeRecord* p, LONG, bool) { nodes.push_back(p); });
    return nodes;
}

size_t FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        i++;
    return i;
}

class RecoveryJournal : public PageWindow {
  protected:
    void SetUp() override {
        PageWindow::SetUp();
        folder = RecoveryFolder();
        ASSERT_FALSE(folder.empty());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder);
        doc = Path("doc.TVL");
    }

    // The copy written now, and what a recovery from it gives against the document itself.
    void CopyAndCompare(const std::string& what) {
        ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient)) << what;
        WaitForRecoveryWrite();
        std::string recovered;
        ASSERT_TRUE(RecoveryCopyImage(&recovered)) << what;
        const std::string expected = Snapshot();
        ASSERT_EQ(recovered.size(), expected.size()) << what;
        ASSERT_TRUE(recovered == expected)
            << what << " first difference at " << FirstDifference(recovered, expected) << "\n"
            << ::testing::PrintToString(
                   recovered.substr(FirstDifference(recovered, expected) - 40, 80))
            << "\n"
            << ::testing::PrintToString(
                   expected.substr(FirstDifference(recovered, expected) - 40, 80));
    }

    void Rename(NodeRecord* pNode, const std::string& name) {
        CNREDITDATA edit = {};
        edit.cb = sizeof edit;
        edit.hwndCnr = appState.hwndCnr;
        edit.pRecord = pNode;
        edit.ppszText = &pNode->pszTree;
        edit.cbText = static_cast<ULONG>(name.size() + 1);
        Notify(CN_BEGINEDIT, &edit);
        if (name != pNode->pszTree && LONGFROMMR(Notify(CN_REALLOCPSZ, &edit)))
            std::memcpy(*edit.ppszText, name.c_str(), edit.cbText);
        Notify(CN_ENDEDIT, &edit);
    }

    // One of the user's changes, chosen at random.
    void RandomEdit(std::mt19937& rng, std::string* pWhat) {
        const std::vector<NodeRecord*> nodes = Nodes();
        NodeRecord* p = nodes[rng() % nodes.size()];
        const bool fRoot = p == docState.pRoot;
        static const USHORT commands[] = {IDM_ADD_PAGE,    IDM_ADD_BOOK,      IDM_TREE_CUT,
                                          IDM_TREE_COPY,   IDM_TREE_PASTE,    IDM_TREE_PASTEAFTER,
                                          IDM_TREE_DELETE, IDM_TREE_UNDO,     IDM_TREE_REDO,
                                          IDM_TREE_MOVEUP, IDM_TREE_MOVEDOWN, IDM_TREE_ICON};
        const unsigned kind = rng() % 16;
        if (kind < 12) {
            const USHORT id = commands[kind];
            if (fRoot && (id == IDM_TREE_CUT || id == IDM_TREE_DELETE)) return;
            *pWhat += " cmd" + std::to_string(id);
            Select(p);
            TreeCommand(id);
        } else if (kind == 12) {
            *pWhat += " rename";
            Rename(p, "renamed " + std::to_string(rng() % 1000));
        } else if (kind == 13) {
            *pWhat += " expand";
            WinSendMsg(appState.hwndCnr, (rng() & 1) ? CM_EXPANDTREE : CM_COLLAPSETREE,
                       MPFROMP(static_cast<PRECORDCORE>(p)), MPVOID);
        } else if (kind == 14) {
            // Typing into the node's window, opened for it; stored now and then.
            *pWhat += " type";
            if (IsEntryKind(p->ulKind)) {
                // An entry window opened: what it shows is asked at each copy.
                Select(p);
                TreeCommand(IDM_TREE_DETAIL);
                return;
            }
            if (!p->pNodeData->hwndFrame) Open(p);
            Type(p, "typed" + QString::number(rng() % 100) + " ");
            if (rng() % 3 == 0) PageCommand(p, IDM_PAGE_SAVE);
        } else {
            // A window closed: what it holds unstored is kept or dropped.
            *pWhat += " close";
            if (!p->pNodeData->hwndFrame) return;
            if (!IsEntryKind(p->ulKind) && EditorMsg(p, MLM_QUERYCHANGED))
                PmScriptExpectMessageBox((rng() & 1) ? MBID_YES : MBID_NO,
                                         "This entry has been modified. Save changes ?");
            Close(p);
        }
    }

    std::string folder, doc;
};

// Random documents and random edits: after each copy, a recovery replays the journal on the
// file and gives the bytes a whole copy of the document would hold.
TEST_F(RecoveryJournal, ReplayGivesWhatAWholeCopyHoldsThroughRandomEdits) {
    for (uint32_t seed = 1; seed <= 16; seed++) {
        RandomDocOptions options;
        options.cNodes = 25;
        options.fOutlineOnly = seed <= 12; // then every kind, entry blobs and all bytes too
        WriteText(doc, EncodeInterDocument(RandomDocument(seed, options)));
        Start({doc});
        ASSERT_TRUE(docState.pRoot) << seed;
        std::mt19937 rng(seed);
        std::string what = "seed " + std::to_string(seed) + ":";
        for (int step = 0; step < 60; step++) {
            RandomEdit(rng, &what);
            ASSERT_EQ(PmScriptPending(), 0u) << what;
            if (rng() % 4 == 0) {
                if (!docState.fModified && !DocumentHasUnsavedChanges()) continue;
                CopyAndCompare(what);
                if (HasFailure()) return;
            }
        }
        if (DocumentHasUnsavedChanges()) CopyAndCompare(what);
        if (HasFailure()) return;
        std::string copyFile = RecoveryCopyFile();
        if (!copyFile.empty()) {
            struct stat st;
            ASSERT_EQ(stat(copyFile.c_str(), &st), 0);
            EXPECT_EQ(copyFile.substr(copyFile.size() - 4), ".jnl") << what;
        }
        Stop();
        PmScriptClear();
    }
}

// A program killed in the middle of an append leaves the batch cut short: a recovery leaves it
// out and applies every batch before it; a batch damaged inside with batches after it stops
// the replay there and is told as damage.
TEST_F(RecoveryJournal, ABatchCutShortIsLeftOutAndEverythingBeforeItApplies) {
    RandomDocOptions options;
    options.cNodes = 20;
    options.fOutlineOnly = true;
    WriteText(doc, EncodeInterDocument(RandomDocument(7, options)));
    Start({doc});
    std::vector<std::pair<size_t, std::string>> copies; // the journal's size and the document
    NodeRecord* page = nullptr;
    for (int i = 0; i < 5; i++) {
        Select(docState.pRoot);
        TreeCommand(IDM_ADD_PAGE);
        if (!page) page = Nodes().back();
        Rename(Nodes().back(), "page " + std::to_string(i));
        ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
        WaitForRecoveryWrite();
        copies.push_back({FileText(RecoveryCopyFile()).size(), Snapshot()});
    }
    const std::string journal = FileText(RecoveryCopyFile());
    ASSERT_EQ(journal.size(), copies.back().first);
    const std::string cut = Path("cut.jnl"), none = Path("none.TVL");
    for (size_t k = 1; k < copies.size(); k++) {
        // Every length inside batch k: the frame, the payload, its last byte missing.
        const size_t from = copies[k - 1].first, to = copies[k].first;
        for (size_t len : {from + 1, from + 7, from + 8, (from + to) / 2, to - 1}) {
            WriteText(cut, journal.substr(0, len));
            const LeftCopyImage left = ReadLeftCopy(none, cut, doc);
            ASSERT_EQ(left.outcome, LeftCopyImage::Replayed) << k << " " << len;
            EXPECT_TRUE(left.image == copies[k - 1].second) << k << " " << len;
        }
        WriteText(cut, journal.substr(0, to));
        const LeftCopyImage whole = ReadLeftCopy(none, cut, doc);
        ASSERT_EQ(whole.outcome, LeftCopyImage::Replayed);
        EXPECT_TRUE(whole.image == copies[k].second) << k;
    }
    // A byte changed in the second batch, with three after it.
    std::string damaged = journal;
    damaged[copies[1].first + 20] ^= 0x55;
    WriteText(cut, damaged);
    const LeftCopyImage left = ReadLeftCopy(none, cut, doc);
    EXPECT_EQ(left.outcome, LeftCopyImage::Damaged);
    EXPECT_TRUE(left.image == copies[1].second) << "the batches before the damage apply";
    // A head that does not check, and none at all: nothing to replay, no copy to fall to.
    damaged = journal;
    damaged[12] ^= 1;
    WriteText(cut, damaged);
    EXPECT_EQ(ReadLeftCopy(none, cut, doc).outcome, LeftCopyImage::None);
    WriteText(cut, "");
    EXPECT_EQ(ReadLeftCopy(none, cut, doc).outcome, LeftCopyImage::None);
}

// Batches whose fields do not fit (a node placed under a number never given, a length past the
// batch's end, an operation of no kind) stop the replay without a crash.
TEST_F(RecoveryJournal, BatchesThatDoNotFitTheTreeStopTheReplay) {
    WriteText(doc, EncodeInterDocument(RandomDocument(3, {10, true, false, 1000})));
    const std::string base = FileText(doc);
    InterDocument parsed;
    ASSERT_EQ(ParseInterDocument(base.data(), base.size(), &parsed).outcome, InterReadResult::Read);
    // A record of one node as the file holds it.
    InterDocument one;
    one.nodes.push_back(InterNode{});
    one.nodes[0].name = "n";
    const std::string record = EncodeInterDocument(one).substr(CB_DOCHEADER);
    ASSERT_GT(parsed.nodes.size(), 2u);
    ASSERT_EQ(parsed.parent[1], 0) << "the second node is the root's child";
    struct Case {
        const char* what;
        std::function<void(JournalBatch&)> make;
    } cases[] = {
        {"a parent never given", [&](JournalBatch& b) { b.Node(500, 400, 0, record); }},
        {"a node under itself", [&](JournalBatch& b) { b.Node(1, 1, 0, record); }},
        {"a sibling of another parent", [&](JournalBatch& b) { b.Node(600, 0, 2, record); }},
        {"a record that does not read", [](JournalBatch& b) { b.Node(99, 0, 0, "short"); }},
        {"a header of another size", [](JournalBatch& b) { b.Header("VOVUD"); }},
    };
    for (const Case& c : cases) {
        JournalBatch batch;
        c.make(batch);
        JournalHead head;
        head.base = IdentityOfPath(doc);
        const std::string bytes = JournalHeadBytes(head) + batch.Framed();
        const JournalRead jr = ReadJournal(bytes);
        ASSERT_EQ(jr.batches.size(), 1u) << c.what;
        std::string out, reason;
        EXPECT_FALSE(ReplayJournal(base, jr, &out, &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
    }
    // A frame whose payload length runs past the end, and an unknown operation.
    JournalHead head;
    std::string bytes = JournalHeadBytes(head);
    bytes += std::string("\xff\xff\xff\x7f\0\0\0\0", 8);
    EXPECT_TRUE(ReadJournal(bytes).fTorn);
    std::string out, reason;
    JournalRead unknown;
    unknown.fHead = true;
    const std::string op = "\x09";
    unknown.batches.push_back(op);
    EXPECT_FALSE(ReplayJournal(base, unknown, &out, &reason));
    EXPECT_EQ(reason, "an operation of an unknown kind");
}

// Another program rewrites the open document's file: the next copy is whole and a recovery
// from it says so; a change after the last copy leaves the journal nothing to apply to, and
// the user is told, the journal kept aside.
TEST_F(RecoveryJournal, AFileAnotherProgramChangedFallsBackToTheWholeCopyWithANotice) {
    WriteText(doc, EncodeInterDocument(RandomDocument(5, {12, true, false, 1000})));
    Start({doc});
    Select(docState.pRoot);
    TreeCommand(IDM_ADD_PAGE);
    CopyAndCompare("first");
    EXPECT_EQ(RecoveryCopyFile().substr(RecoveryCopyFile().size() - 4), ".jnl");
    EXPECT_FALSE(std::filesystem::exists(
        folder + "/" + std::filesystem::path(RecoveryInfoFile()).stem().string() + ".TVL"))
        << "a journal over the file, no whole copy";

    const std::string theirs = EncodeInterDocument(RandomDocument(6, {8, true, false, 1000}));
    WriteText(doc + ".other", theirs);
    ASSERT_EQ(rename((doc + ".other").c_str(), doc.c_str()), 0);
    TreeCommand(IDM_ADD_PAGE);
    CopyAndCompare("after the file changed");
    const std::string id = std::filesystem::path(RecoveryInfoFile()).stem().string();
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + id + ".TVL")) << "a whole copy now";

    // One more change, journaled over the whole copy.
    Select(docState.pRoot);
    TreeCommand(IDM_ADD_BOOK);
    CopyAndCompare("over the whole copy");
    const std::string expected = Snapshot();
    const std::vector<std::string> namesBefore = ChildNames(docState.pRoot);

    // The program ends without a word: its files stay as they are (linked aside over the
    // normal end, which takes them, and back), and the next start replays them.
    const std::string kept = Path("kept");
    std::filesystem::create_directories(kept);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        std::filesystem::create_hard_link(e.path(), kept + "/" + e.path().filename().string());
    docState.fModified = FALSE;
    Stop();
    PmScriptClear();
    for (const auto& e : std::filesystem::directory_iterator(kept))
        std::filesystem::create_hard_link(e.path(), folder + "/" + e.path().filename().string());
    std::filesystem::remove_all(kept);
    PmScriptExpectMessageBox(MBID_YES, "PM Tavelin did not end properly. Recover the unsaved "
                                       "changes of doc.TVL from ");
    PmScriptExpectMessageBox(MBID_OK, "doc.TVL was changed by another program while PM Tavelin "
                                      "had it open. The recovered document is PM Tavelin's own "
                                      "copy of it");
    Start();
    EXPECT_SCRIPT_DONE();
    // The copy read is what the program had (the reader then expands as it always does).
    EXPECT_TRUE(FileText(folder + "/" + id + ".TVL") == expected);
    EXPECT_EQ(ChildNames(docState.pRoot), namesBefore);
    EXPECT_EQ(FileText(doc), theirs) << "the other program's file is left as it is";
}

// A document read from another file and then named as the document's own (as a merge or a
// cut save's copy does) has no base a recovery would find: its copy is whole, and recovers.
TEST_F(RecoveryJournal, ADocumentReadFromAnotherFileIsCopiedWhole) {
    WriteText(doc, EncodeInterDocument(RandomDocument(11, {8, true, false, 1000})));
    const std::string other = Path("other.TVL");
    WriteText(other, EncodeInterDocument(RandomDocument(12, {8, true, false, 1000})));
    Start({other});
    docState.szFileName = doc;
    Select(docState.pRoot);
    TreeCommand(IDM_ADD_PAGE);
    CopyAndCompare("read from another file");
    const std::string info = RecoveryInfoFile();
    const std::string stem = info.substr(0, info.size() - 5);
    const LeftCopyImage left = ReadLeftCopy(stem + ".TVL", stem + ".jnl", doc);
    ASSERT_EQ(left.outcome, LeftCopyImage::Replayed);
    EXPECT_TRUE(left.flags & JF_BASECOPY) << "over the whole copy, not over the file read";
    EXPECT_TRUE(left.image == Snapshot());
}

// The figure the journal is for: a change of one page of a large document writes about the
// page's size, not the document's.
TEST_F(RecoveryJournal, AnEditOfOnePageWritesWhatChanged) {
    std::string text(200000, 'x');
    InterDocument d = RandomDocument(9, {40, true, false, 1000});
    for (InterNode& n : d.nodes) {
        n.flState = 0; // no window opens with the document
        if (!IsEntryKind(n.ulKind)) n.content = InterBytes(text), n.cEntries = 1;
    }
    WriteText(doc, EncodeInterDocument(d));
    Start({doc});
    NodeRecord* page = Nodes()[5];
    Open(page);
    Type(page, "one word ");
    PageCommand(page, IDM_PAGE_SAVE);
    CopyAndCompare("the first copy");
    const size_t cbFirst = FileText(RecoveryCopyFile()).size();
    Type(page, "and another ");
    CopyAndCompare("the second copy");
    const size_t cbSecond = FileText(RecoveryCopyFile()).size() - cbFirst;
    // The page's record (its text unstored in the window), the root and the header.
    EXPECT_LT(cbSecond, 2 * (text.size() + 40) + 4096);
    EXPECT_GT(cbSecond, text.size());
    EXPECT_LT(FileText(RecoveryCopyFile()).size(), FileText(doc).size() / 10);
}

} // namespace
