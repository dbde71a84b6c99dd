// The snapshot of the document for its recovery copy: the file a save would write, made in
// memory without storing anything; and when the copy is due.
#include "document/content.h"
#include "tests/common/doc_fixture.h"

#include "document/recovery.h"

#include <cstring>

namespace {

// SetUp builds the same tree for every test here: the root, Book under it, Page under Book, and
// List beside Book. The order matters, because a test that reads a copy back finds the page again
// by its position in AllNodes().
class SnapshotTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        NodeRecord* pRoot = NewDocument();
        pBook = Add(pRoot, NK_BOOK, "Book", "the book's own text");
        pPage = Add(pBook, NK_PAGE, "Page", "stored text");
        Add(pRoot, NK_LIST, "List");
    }
    // Opens the page's window, showing what the page holds.
    HWND OpenPage() {
        fixtureWindows.fOpen = true;
        WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(pPage)), 0);
        // The frame handle is read only after the queue has been worked off, so that whatever
        // opening the node posted has been handled by then.
        PmProcessPending();
        HWND hwnd = pPage->pNodeData->hwndFrame;
        // This is the same text that SetUp gave the page, so the window starts with nothing
        // unstored. A test imitates typing by changing this map entry.
        fixtureWindows.text[hwnd] = "stored text";
        return hwnd;
    }
    // Every node's stamps, flags and content, to see that nothing changed.
    std::string State() {
        // All is joined into one string so that a single comparison covers the whole document. Of
        // the placement it takes the width, of the write time the seconds. Two calls are
        // comparable only if the test itself changes nothing between them.
        std::string s = Outline();
        for (NodeRecord* p : AllNodes()) {
            const NodeData* d = p->pNodeData;
            s += std::to_string(p->flNode) + " " + std::to_string(d->flState) + " " +
                 std::to_string(d->fModified) + " " + std::to_string(p->timeWrite.seconds) + " " +
                 std::string(NodeContentBytes(d).view()) + " " + std::to_string(d->swpWindow.cx) +
                 "\n";
        }
        return s + (docState.fModified ? "modified" : "saved") + " " +
               std::to_string(docState.ulVersion);
    }
    // The length is passed explicitly, so NULs inside the image are kept and the comparison covers
    // all cb bytes.
    static std::string Bytes(const DocumentImage& image) {
        return std::string(reinterpret_cast<const char*>(image.pb.get()), image.cb);
    }
    // These point into the document SetUp made. After CloseDocument a test must look its nodes up
    // again with AllNodes().
    NodeRecord* pBook = nullptr;
    NodeRecord* pPage = nullptr;
};

TEST_F(SnapshotTest, WithoutOpenWindowsItIsByteForByteWhatASaveWrites) {
    for (BOOL fModified : {FALSE, TRUE}) {
        docState.fModified = fModified;
        DocumentImage image;
        ASSERT_TRUE(SnapshotDocument(&image));
        // The loop's own value is compared, not docState.fModified, so the check does not depend
        // on what the snapshot leaves in the flag.
        EXPECT_EQ(image.fUnsaved, fModified != FALSE) << "unsaved is what the flag says";
        WriteClean(TempPath("saved.TVL"));
        EXPECT_EQ(Bytes(image), ReadFileBytes(TempPath("saved.TVL")));
    }
}

TEST_F(SnapshotTest, WhatAWindowShowsIsInTheImageAndNothingIsStored) {
    const HWND hwnd = OpenPage();
    // State() includes the version, so a snapshot that raised the 7 in docState would be noticed
    // below, although the image itself carries the writer's version.
    docState.ulVersion = 7; // as read from an older file
    DocumentImage image;
    ASSERT_TRUE(SnapshotDocument(&image));
    EXPECT_FALSE(image.fUnsaved) << "the window shows what the page holds";

    fixtureWindows.text[hwnd] = "typed, not stored";
    WinSetWindowPos(hwnd, NULLHANDLE, 30, 40, 333, 222, SWP_MOVE | SWP_SIZE);
    // Taken after the typing and the move, so that any difference from here on can only come from
    // the snapshot.
    const std::string before = State();
    ASSERT_TRUE(SnapshotDocument(&image));
    EXPECT_TRUE(image.fUnsaved);
    EXPECT_EQ(State(), before) << "no content, stamp, flag, placement or version changed";
    EXPECT_TRUE(fixtureWindows.stored.empty());

    // Read back, the page has the text its window showed, and its window's placement.
    const std::string copy = TempPath("copy.TVL");
    WriteFileBytes(copy, Bytes(image));
    // With the flag down, the document is closed as one that is not marked modified.
    docState.fModified = FALSE;
    CloseDocument();
    fixtureWindows.fOpen = false;
    ReadClean(copy);
    // A parent comes before its children, and these before its next sibling: root 0, Book 1, Page
    // 2, List 3. The name check stops the test if that order does not hold, before wrong content
    // is compared.
    NodeRecord* pRead = AllNodes()[2];
    ASSERT_STREQ(pRead->pszTree, "Page");
    const NodeData* d = pRead->pNodeData;
    EXPECT_EQ(std::string(NodeContentBytes(d).view()), "typed, not stored");
    EXPECT_EQ(d->cEntries, 1u);
    EXPECT_TRUE(d->flState & NS_WINDOWOPEN);
    EXPECT_EQ(d->swpWindow.cx, 333);
    EXPECT_EQ(d->swpWindow.cy, 222);
    // The copy reports 101 although docState held 7 when it was made: the new version goes into
    // the image only.
    EXPECT_EQ(LastDocReadReport().ulVersion, 101u);
}

TEST_F(SnapshotTest, AWindowWhoseTextWasAllDeletedGivesANodeWithoutContent) {
    const HWND hwnd = OpenPage();
    // The page still has its 11 stored bytes, so a snapshot that fell back on them when a window
    // is empty would show up as a cbContent of 11.
    fixtureWindows.text[hwnd] = "";
    DocumentImage image;
    ASSERT_TRUE(SnapshotDocument(&image));
    const std::string copy = TempPath("copy.TVL");
    WriteFileBytes(copy, Bytes(image));
    docState.fModified = FALSE;
    CloseDocument();
    fixtureWindows.fOpen = false;
    // Cleared after closing, so that what is recorded here comes from reading the copy and not
    // from OpenPage.
    fixtureWindows.opened.clear();
    ReadClean(copy);
    EXPECT_EQ(AllNodes()[2]->pNodeData->cbContent, 0u);
    EXPECT_TRUE(fixtureWindows.opened.empty()) << "a node without content keeps no open window";
}

TEST_F(SnapshotTest, UnsavedChangesAreTheFlagOrAWindowsUnstoredText) {
    EXPECT_FALSE(DocumentHasUnsavedChanges());
    docState.fModified = TRUE;
    EXPECT_TRUE(DocumentHasUnsavedChanges());
    // The flag goes down again before the window part, so that the last TRUE can only come from
    // the text in the window.
    docState.fModified = FALSE;
    const HWND hwnd = OpenPage();
    EXPECT_FALSE(DocumentHasUnsavedChanges());
    fixtureWindows.text[hwnd] = "typed";
    EXPECT_TRUE(DocumentHasUnsavedChanges());
    EXPECT_TRUE(fixtureWindows.stored.empty());
}

TEST_F(SnapshotTest, NoDocumentNoSnapshot) {
    docState.fModified = FALSE;
    CloseDocument();
    DocumentImage image;
    EXPECT_FALSE(SnapshotDocument(&image));
    // A refused snapshot leaves the image without bytes, so a caller has nothing to write out by
    // mistake.
    EXPECT_EQ(image.cb, 0u);
}

// When a copy is due: a few seconds after the input stops, at the latest after the longest
// wait while it goes on, never while the last copy is written.
TEST(RecoverySchedule, ACopyComesWhenTheUserPausesOrAfterTheLongestWait) {
    constexpr uint64_t Q = RecoverySchedule::kmsQuiet, L = RecoverySchedule::kmsLongest;
    static_assert(Q < 5000 && L + Q <= 30000, "changes reach a copy within 30 seconds");
    // One call of Tick and its expected answer. cInputs is a running count, not the inputs since
    // the last call: in the second case it stays at 5 while the time moves on, and that is what
    // makes a pause.
    struct Step {
        ULONG cInputs;
        uint64_t ms;
        bool fWriting;
        bool fDue;
    };
    // Each case starts with the one copy that a new schedule asks for after Q even without input.
    // In the typing case the count rises at every step, so there is no pause. The input at 3000
    // starts the long wait, which ends at 3000 + L; the next input, at 3000 + L + 1000, starts
    // another, due at 3000 + 2 * L + 1000.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"nothing happens: never",
         {{0, 0, false, false}, {0, Q, false, true}, {0, 10 * L, false, false}}},
        {"a pause after typing",
         {{0, 0, false, false},
          {0, Q, false, true},
          {5, 1000, false, false},
          {5, 1000 + Q - 1, false, false},
          {5, 1000 + Q, false, true},
          {5, 1000 + 2 * Q, false, false}}},
        {"typing that goes on: at the longest wait",
         {{0, 0, false, false},
          {0, Q, false, true},
          {1, 3000, false, false},
          {2, 3000 + L / 2, false, false},
          {3, 3000 + L - 1, false, false},
          {4, 3000 + L, false, true},
          {5, 3000 + L + 1000, false, false},
          {6, 3000 + 2 * L, false, false},
          {7, 3000 + 2 * L + 1000, false, true}}},
        {"a write still going on: due once it is through",
         {{0, 0, false, false},
          {0, Q, false, true},
          {1, 5000, false, false},
          {1, 5000 + Q, true, false},
          {1, 5000 + 5 * Q, true, false},
          {1, 5000 + 5 * Q + 1, false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Tick remembers earlier calls, so each case needs a fresh schedule and its steps in order
        // of time.
        RecoverySchedule schedule;
        for (const Step& s : c.steps)
            EXPECT_EQ(schedule.Tick(s.cInputs, s.ms, s.fWriting), s.fDue) << "at " << s.ms;
    }
    RecoverySchedule schedule;
    // Gets the first copy out of the way. It may come at Q or, if the first call only starts the
    // clock, at 2 * Q; the second call is made only if the first said no.
    EXPECT_TRUE(schedule.Tick(0, Q, false) || schedule.Tick(0, 2 * Q, false));
    // The input count stays 0, so only this call can make a copy due, and the quiet time runs from
    // 100000.
    schedule.Changed(100000);
    EXPECT_FALSE(schedule.Tick(0, 100000 + Q - 1, false));
    EXPECT_TRUE(schedule.Tick(0, 100000 + Q, false)) << "a change without input counts too";
}

TEST(RecoveryInfo, TheTextSurvivesAnyPathAndDamageIsRefused) {
    RecoveryInfo info;
    // A space, a percent sign, a line feed and a control character: a line feed written as it is
    // would split the field, and a bare percent sign would read as an escape.
    info.path = "/home/ann/100% notes\nwith a line feed\x7f.TVL";
    info.host = "box";
    info.pid = 4242;
    info.fIdentity = true;
    info.dev = 2049;
    info.ino = 1234567;
    info.cb = 190;
    info.sec = -5;
    info.nsec = 999999999;
    const std::string text = RecoveryInfoText(info);
    // The heading, path, host, process and file lines end in one line feed each. An unescaped one
    // from the path would make six.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << "one field a line";
    RecoveryInfo back;
    ASSERT_TRUE(ParseRecoveryInfo(text.data(), text.size(), &back));
    EXPECT_EQ(back.path, info.path);
    EXPECT_EQ(back.host, "box");
    EXPECT_EQ(back.pid, 4242);
    EXPECT_TRUE(back.fIdentity);
    EXPECT_EQ(back.ino, 1234567u);
    EXPECT_EQ(back.sec, -5);
    EXPECT_EQ(back.nsec, 999999999);

    RecoveryInfo never;
    never.host = "box";
    never.pid = 1;
    const std::string neverText = RecoveryInfoText(never);
    // back still holds the first record, so the empty path and the missing identity also show that
    // a successful parse replaces old values. No path must stay distinct from a missing path line,
    // which is refused below.
    ASSERT_TRUE(ParseRecoveryInfo(neverText.data(), neverText.size(), &back));
    EXPECT_TRUE(back.path.empty()) << "a document never saved";
    EXPECT_FALSE(back.fIdentity);

    // The last two have all five numbers of the identity, but one has 1000000000 as its
    // nanoseconds, one more than the largest value accepted above, and the other a letter in place
    // of a number.
    const char* damaged[] = {
        "",
        "PM Tavelin recover",
        "PM Tavelin recovery\npath=/a\nhost=box\n",                        // no process
        "PM Tavelin recovery\nhost=box\nprocess=3\n",                      // no path
        "PM Tavelin recovery\npath=/a\nhost=box\nprocess=0\n",             // process 0
        "PM Tavelin recovery\npath=/a\nhost=box\nprocess=99999999999\n",   // too big
        "PM Tavelin recovery\npath=/a\nhost=box\nprocess=-3\n",            // negative
        "PM Tavelin recovery\npath=/a%4\nhost=box\nprocess=3\n",           // cut escape
        "PM Tavelin recovery\npath=/a%zz\nhost=box\nprocess=3\n",          // bad escape
        "PM Tavelin recovery\npath=/a%00b\nhost=box\nprocess=3\n",         // a NUL
        "PM Tavelin recovery\npath=relative\nhost=box\nprocess=3\n",       // not absolute
        "PM Tavelin recovery\npath=/a\nhost=box\nprocess=3\nfile=1:2:3\n", // short identity
        "PM Tavelin recovery\npath=/a\nhost=box\nprocess=3\nfile=1:2:3:4:1000000000\n",
        "PM Tavelin recovery\npath=/a\nhost=box\nprocess=3\nfile=1:2:3:x:5\n",
    };
    for (const char* psz : damaged) {
        SCOPED_TRACE(psz);
        RecoveryInfo untouched;
        // Several of the texts have a good host line before the damage, so a parser that filled
        // the result as it went would overwrite this mark.
        untouched.host = "kept";
        EXPECT_FALSE(ParseRecoveryInfo(psz, std::strlen(psz), &untouched));
        EXPECT_EQ(untouched.host, "kept");
    }
    // Only the first 16 KB are looked at: what lies beyond is not read.
    std::string huge = std::string("PM Tavelin recovery\npath=/a\nhost=box\n") +
                       std::string(20000, 'x') + "\nprocess=3\n";
    // The first three lines take 37 bytes and the filler 20,000, so the process line starts well
    // past 16,384 and cannot complete the record.
    EXPECT_FALSE(ParseRecoveryInfo(huge.data(), huge.size(), &back));
    EXPECT_FALSE(ParseRecoveryInfo(nullptr, 10, &back));
}

} // namespace
