// What keeps the user's work when the program or another program gets in the way: the
// recovery copy and the question after a crash, a second running copy, and a file changed on
// disk while it is open; in the running program on the scripted desktop.
#include "tests/common/program_fixture.h"

#include "document/docfile.h"
#include "document/doclock.h"
#include "document/ondisk.h"
#include "document/recovery.h"
#include "document/savefile.h"
#include "tests/common/other_copy.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The array starts zeroed and its last byte is withheld from gethostname, so the name stays
// terminated even if it had to be cut. The same name goes into the copies left by LeaveCopy and
// into the expected lock question.
std::string HostName() {
    char sz[256] = {};
    gethostname(sz, sizeof sz - 1);
    return sz;
}

// Reads the file unchanged, byte for byte. One that cannot be opened gives an empty string, so
// callers that need the file check for it first.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Whether a running program holds the file's flock.
bool Flocked(const std::string& path) {
    // A flock belongs to one opening of a file, so this fresh descriptor conflicts with a lock
    // held elsewhere in the same process. That matters because the program under test runs inside
    // the test.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as not held.
    if (fd < 0) return false;
    // Tries without waiting: a refusal means that someone else has the lock.
    const bool fHeld = flock(fd, LOCK_EX | LOCK_NB) != 0;
    // If the attempt succeeded, closing gives the lock up again, so the probe leaves nothing held.
    close(fd);
    return fHeld;
}

// Sorted, because a directory is listed in no particular order. A folder that does not exist gives
// an empty list instead of an exception.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The worker's writes to the recovery folder wait at this gate while it is shut.
std::atomic<bool> g_gateShut{false};
// While set, writes to the recovery folder fail as on a full disk; other files are still written
// normally.
std::atomic<bool> g_failRecoveryWrites{false};
// Finds the path behind a descriptor through Linux's /proc links, as the write hook gets no file
// name. readlink adds no terminator; the zeroed buffer, filled to one less than its size, supplies
// it.
bool IsRecoveryFile(int fd) {
    char link[64], buf[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, buf, sizeof buf - 1);
    return n > 0 && std::strstr(buf, "/pmtavelin/recovery") != nullptr;
}
// Stands in for write in the program's file hooks. A recovery write first waits for the gate and
// then looks at the failure flag, so a write held back can still be made to fail; all others go
// straight through.
ssize_t GatedWrite(int fd, const void* pb, size_t cb) {
    if (IsRecoveryFile(fd)) {
        while (g_gateShut)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (g_failRecoveryWrites) {
            // The caller learns the reason from errno, as it would after a real write; a later
            // test expects this error's text in the message box.
            errno = ENOSPC;
            return -1;
        }
    }
    return ::write(fd, pb, cb);
}

// Each test prepares files, queues the answers to the boxes it expects, and then starts or drives
// the program. The order matters: a box takes its answer from the script while the program is
// inside the call that shows it, so an expectation queued afterwards comes too late.
// EXPECT_SCRIPT_DONE then checks that the queued steps were used.
class RecoveryTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        folder = RecoveryFolder();
        ASSERT_FALSE(folder.empty());
        std::error_code ec;
        // Copies left from an earlier run would be offered at Start and upset the script. The
        // error code keeps a folder that is not there from being a failure.
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder);
        // Both flags are globals and outlive a test, so they are reset before the hook is
        // installed.
        g_gateShut = false;
        g_failRecoveryWrites = false;
        docIo.pfnWrite = GatedWrite;
        // Only the path is made here; a test that needs the file writes it.
        doc = Path("doc.TVL");
    }
    void TearDown() override {
        // Opened before the program is torn down: a worker still waiting at the gate would
        // otherwise never finish its write.
        g_gateShut = false;
        // Restores the mode even when a test that switched to the headless desktop ended early.
        PmSetDesktopMode(PmDesktopMode::Scripted);
        ProgramTest::TearDown();
        // Restored last, so writes during the tear-down still go through a hook that is in place.
        docIo = DefaultDocIoHooks();
    }
    // A document of the root and the given top-level pages.
    std::vector<unsigned char> Document(const std::vector<std::string>& pages) {
        // The root is at level 0 and the pages are at level 1, so Document({"One", "Two"}) holds
        // three nodes.
        std::vector<DocNode> nodes = {{0, NK_DOCUMENT, NF_HASCHILDREN | NF_EXPANDED, "Root"}};
        for (const std::string& p : pages)
            nodes.push_back({1, NK_PAGE, 0, p});
        return DocumentBytes(nodes);
    }
    // What a program that was killed leaves in the recovery folder: its copy and the info,
    // no flock on it.
    std::string LeaveCopy(const std::string& id, const std::string& path,
                          const std::vector<unsigned char>& copy,
                          const std::string& host = HostName()) {
        RecoveryInfo info;
        info.path = path;
        info.host = host;
        info.pid = 999999;
        // Records the file as it is at this moment. A test that wants the copy to match must
        // therefore write the document first; a later rewrite makes it a changed file. When the
        // identity is not known, the info simply goes without one.
        const FileIdentity id0 = IdentityOfPath(path);
        if (id0.fKnown) {
            info.fIdentity = true;
            info.dev = id0.dev;
            info.ino = id0.ino;
            info.cb = id0.cb;
            info.sec = id0.sec;
            info.nsec = id0.nsec;
        }
        const std::string text = RecoveryInfoText(info);
        // The unnamed stream closes at the end of the statement, so the info is complete on disk
        // before the copy is written.
        std::ofstream(folder + "/" + id + ".info", std::ios::binary) << text;
        std::ofstream out(folder + "/" + id + ".TVL", std::ios::binary);
        out.write(reinterpret_cast<const char*>(copy.data()),
                  static_cast<std::streamsize>(copy.size()));
        return folder + "/" + id + ".TVL";
    }
    // The expected text stops after "from" because the copy's date follows and differs from run to
    // run.
    void ExpectRecoveryQuestion(ULONG answer, const std::string& name) {
        PmScriptExpectMessageBox(answer, "PM Tavelin did not end properly. Recover the unsaved "
                                         "changes of " +
                                             name + " from ");
    }
    // Needs a document in docState, as it reads the children of its root.
    std::vector<std::string> PageNames() { return ChildNames(docState.pRoot); }
    // Another program rewrites the file: a new one renamed over it.
    void RewriteFromOutside(const std::vector<unsigned char>& bytes) {
        // The same file that WriteFile creates next, spelled as a full path for rename. The
        // replacement is a new file under the old name, so its inode differs as well as its
        // contents.
        const std::string temp = doc + ".other";
        WriteFile("doc.TVL.other", bytes);
        ASSERT_EQ(rename(temp.c_str(), doc.c_str()), 0);
    }
    // Plays the user's return to the program. The message is posted and then handled here, so any
    // question it raises must already be in the script.
    void Activate() {
        WinPostMsg(appState.hwndClient, WM_APPACTIVATE, MPFROMSHORT(TRUE), MPVOID);
        PmProcessPending();
    }

    std::string folder, doc;
};

// ---- The recovery copy ----------------------------------------------------------------------

TEST_F(RecoveryTest, TheCopyIsWrittenOffTheWindowThreadAndASaveTakesItAway) {
    WriteFile("doc.TVL", Document({"One"}));
    Start({doc});
    EXPECT_FALSE(WriteRecoveryCopyNow(appState.hwndClient)) << "nothing unsaved";
    EXPECT_TRUE(Entries(folder).empty());

    TreeCommand(IDM_ADD_PAGE);
    ASSERT_TRUE(docState.fModified);
    g_gateShut = true;
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    // The window thread went on while the worker waits at the gate.
    EXPECT_TRUE(RecoveryCopyFile().empty());
    EXPECT_FALSE(WriteRecoveryCopyNow(appState.hwndClient)) << "one write at a time";
    const std::string info = RecoveryInfoFile();
    ASSERT_FALSE(info.empty());
    EXPECT_TRUE(Flocked(info)) << "held while the copy is this program's";
    RecoveryInfo ri;
    const std::string text = FileText(info);
    ASSERT_TRUE(ParseRecoveryInfo(text.data(), text.size(), &ri));
    EXPECT_EQ(ri.path, doc);
    EXPECT_EQ(ri.pid, getpid());
    g_gateShut = false;
    WaitForRecoveryWrite();
    const std::string copy = RecoveryCopyFile();
    ASSERT_FALSE(copy.empty());
    struct stat st;
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the user's own";
    DocumentImage image;
    ASSERT_TRUE(SnapshotDocument(&image));
    std::string recovered;
    ASSERT_TRUE(RecoveryCopyImage(&recovered));
    EXPECT_EQ(recovered, std::string(reinterpret_cast<const char*>(image.pb.get()), image.cb));
    EXPECT_LT(st.st_size, 1024) << "a journal of the page added over the file, not a whole copy";
    EXPECT_TRUE(docState.fModified) << "the copy changes no flag";

    MainCommand(IDM_SAVE);
    EXPECT_FALSE(docState.fModified);
    EXPECT_TRUE(Entries(folder).empty()) << "a save takes the copy away";
}

// A document named from the folder the program was started in is recorded by its whole path,
// so that a start from anywhere recovers it under its own name.
TEST_F(RecoveryTest, TheCopyKnowsTheDocumentByItsWholePath) {
    WriteFile("doc.TVL", Document({"One"}));
    // The current folder belongs to the whole process, so the old one is kept and put back for the
    // tests that follow.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Start({"doc.TVL"});
    TreeCommand(IDM_ADD_PAGE);
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    WaitForRecoveryWrite();
    // Restored before the info is read, so the check shows that the recorded path holds from
    // another folder.
    std::filesystem::current_path(before);
    RecoveryInfo ri;
    const std::string text = FileText(RecoveryInfoFile());
    ASSERT_TRUE(ParseRecoveryInfo(text.data(), text.size(), &ri));
    // The folder is resolved through any symbolic links, so a temporary folder reached by a link
    // still compares equal.
    EXPECT_EQ(ri.path, std::filesystem::canonical(dir).string() + "/doc.TVL");
}

TEST_F(RecoveryTest, ANormalCloseTakesTheCopyAwayAndAPassingTickWritesOneWhenDue) {
    Start();
    TreeCommand(IDM_ADD_BOOK);
    // The main client's timer: due once the user has paused (the first look counts as input).
    for (int i = 0; i < 150 && RecoveryCopyFile().empty(); i++) { // up to 15 s on a busy machine
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PmProcessPending();
        WaitForRecoveryWrite();
    }
    ASSERT_FALSE(RecoveryCopyFile().empty()) << "no copy came from the timer";
    // A document never saved: a whole copy, the journal over it and the info.
    EXPECT_EQ(Entries(folder).size(), 3u);
    PmScriptExpectMessageBox(MBID_NO, "This tavelin has been modified. Save changes ?");
    WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(Entries(folder).empty());
}

// A copy taken away while its write's done message is still on its way: a new write, which
// may well get the old one's memory, is not taken for done by that message.
TEST_F(RecoveryTest, ALateDoneMessageOfACopyTakenAwayLeavesTheNextWriteAlone) {
    WriteFile("doc.TVL", Document({"One"}));
    Start({doc});
    TreeCommand(IDM_ADD_PAGE);
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    DiscardRecoveryCopy(); // waits for the write; its done message stays queued
    docState.fModified = TRUE;
    g_gateShut = true;
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    PmProcessPending(); // the first write's done message comes in now
    EXPECT_TRUE(RecoveryCopyFile().empty()) << "the second write is still at the gate";
    g_gateShut = false;
    WaitForRecoveryWrite();
    EXPECT_FALSE(RecoveryCopyFile().empty()) << "the second write was taken in before it ran";
    PmProcessPending();
    EXPECT_SCRIPT_DONE(); // no "cannot keep a recovery copy" box
}

TEST_F(RecoveryTest, AfterACrashYesOpensTheCopyModifiedUnderTheOriginalPath) {
    WriteFile("doc.TVL", Document({"One"}));
    // The copy has two pages more than the file, so the page names tell which of them was opened.
    const std::string copy = LeaveCopy("1-999999-1", doc, Document({"One", "Two", "Three"}));
    ExpectRecoveryQuestion(MBID_YES, "doc.TVL");
    Start({doc});
    EXPECT_SCRIPT_DONE();
    const PmShownModal q = PmScriptShown().at(0);
    EXPECT_EQ(q.title, "PM Tavelin");
    // The second button is the default, so a careless Enter answers No, which keeps the copy.
    EXPECT_EQ(q.style, ULONG(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    // The text after "from" starts with the century of the copy's date; the rest depends on the
    // clock.
    EXPECT_NE(q.text.find(" from 20"), std::string::npos) << q.text << ": the copy's date";
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(docState.szFileName, doc);
    EXPECT_EQ(WindowText(TreeFrame()), doc);
    EXPECT_TRUE(docState.fModified);
    EXPECT_EQ(MainTitle(), "PM Tavelin - Root");
    EXPECT_TRUE(Exists(Path(".~lock.doc.TVL#"))) << "the document is open here";
    // The copy is this program's now: no later start offers it while this one runs.
    EXPECT_EQ(RecoveryInfoFile(), folder + "/1-999999-1.info");
    // The program takes over the files of the crashed one under their old id instead of making new
    // ones.
    EXPECT_TRUE(Flocked(RecoveryInfoFile()));

    // Save writes it where it came from, without a question: the file is as the copy knew it.
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    EXPECT_FALSE(docState.fModified);
    EXPECT_TRUE(Entries(folder).empty());
    // Stop leaves the global docState filled, so it is reset by hand. The pages found after the
    // second start must then have come from the saved file.
    Stop();
    docState = DocumentState{};
    Start({doc});
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One", "Two", "Three"}));
}

TEST_F(RecoveryTest, NoKeepsTheCopyAsideAndSaysWhereAndTheNextStartAsksNothing) {
    WriteFile("doc.TVL", Document({"One"}));
    const auto copyBytes = Document({"One", "Two"});
    LeaveCopy("1-999999-1", doc, copyBytes);
    ExpectRecoveryQuestion(MBID_NO, "doc.TVL");
    // Expected second, after the answer No. The text is cut in the middle of the date, which
    // cannot be known beforehand.
    PmScriptExpectMessageBox(MBID_OK, "The recovered copy of doc.TVL is kept in " + folder +
                                          "/doc (recovered 20");
    Start({doc});
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One"})) << "the file as it is";
    EXPECT_FALSE(docState.fModified);
    const std::vector<std::string> left = Entries(folder);
    // One file alone: the info is gone, and the copy has been renamed so that no later start takes
    // it for an unanswered one.
    ASSERT_EQ(left.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(left[0].rfind("doc (recovered ", 0), 0u) << left[0];
    EXPECT_EQ(FileBytes(folder + "/" + left[0]), copyBytes);
    // The second box must name the very file that was found in the folder, followed by its full
    // stop.
    EXPECT_NE(PmScriptShown().at(1).text.find(left[0] + "."), std::string::npos);

    Stop();
    docState = DocumentState{};
    Start({doc});
    EXPECT_TRUE(PmScriptShown().size() == 2) << "asked again";
}

// The info has an empty path, so there is no original to name in the question or to save to.
TEST_F(RecoveryTest, ADocumentNeverSavedRecoversAsANewOne) {
    LeaveCopy("1-999999-1", "", Document({"Draft"}));
    ExpectRecoveryQuestion(MBID_YES, "a new document");
    Start();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Draft"}));
    EXPECT_TRUE(docState.szFileName.empty());
    EXPECT_EQ(WindowText(TreeFrame()), "");
    EXPECT_TRUE(docState.fModified);
    // Queued because Save has no name to write to and must turn to the file dialog.
    PmScriptExpectFileDialog(Path("draft.TVL"));
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(docState.szFileName, Path("draft.TVL")) << "Save asks for a name";
}

TEST_F(RecoveryTest, TheNewestCopyIsOfferedFirstAndTheOthersWaitWhenOneIsTaken) {
    WriteFile("a.TVL", Document({"A"}));
    WriteFile("b.TVL", Document({"B"}));
    LeaveCopy("1-1-1", Path("a.TVL"), Document({"A", "a2"}));
    LeaveCopy("2-2-2", Path("b.TVL"), Document({"B", "b2"}));
    // Access and modification time are both set to 1000000000 seconds after the epoch, in 2001.
    // The copy of b.TVL, written just now, is then clearly the newer one.
    struct timespec older[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (folder + "/1-1-1.TVL").c_str(), older, 0);
    ExpectRecoveryQuestion(MBID_YES, "b.TVL");
    Start();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"B", "b2"}));
    EXPECT_TRUE(Exists(folder + "/1-1-1.info")) << "offered at the next start";
    // Not locked by the running program, so it stays free for another start to offer.
    EXPECT_FALSE(Flocked(folder + "/1-1-1.info"));
}

// The cases share one loop: build the folder, queue the boxes, start, compare, stop. The setup and
// the expectations are stored as functions so that they run only after the folder has been cleared
// for their case.
TEST_F(RecoveryTest, DamagedOrForeignCopiesNeverCrashAndNothingIsLost) {
    WriteFile("doc.TVL", Document({"One"}));
    auto cut = Document({"One", "Two", "Three"});
    cut.resize(cut.size() - 20); // inside the last record
    const struct Case {
        const char* what;
        std::function<void()> leave;
        std::vector<std::function<void()>> expect; // the boxes, in order
        std::vector<std::string> pages;            // the document afterwards
        bool fNamed;                               // under the original's name
        size_t cLeft;                              // files left in the folder
    } cases[] = {
        {"a copy that ends inside a record",
         [&] { LeaveCopy("1-9-1", doc, cut); },
         {[&] { ExpectRecoveryQuestion(MBID_YES, "doc.TVL"); },
          [] {
              // Three nodes are the root, One and Two. The cut falls in the record of Three, so
              // everything before it is still recovered.
              PmScriptExpectMessageBox(
                  MBID_OK, "The file is damaged. Only its first 3 nodes could be read.");
          },
          [&] { PmScriptExpectMessageBox(MBID_OK, "The recovered copy of doc.TVL is kept in "); }},
         {"One", "Two"},
         false,
         1},
        {"a copy that is no document",
         [&] {
             // Nothing can be read from these four bytes, so a new document without pages stands
             // instead, and the bytes are kept aside rather than deleted.
             LeaveCopy("1-9-1", doc, {'j', 'u', 'n', 'k'});
         },
         {[&] { ExpectRecoveryQuestion(MBID_YES, "doc.TVL"); },
          [] { PmScriptExpectMessageBox(MBID_OK, "Not a PM Tavelin file."); },
          [&] { PmScriptExpectMessageBox(MBID_OK, "The recovered copy of doc.TVL is kept in "); }},
         {},
         false,
         1},
        {"an info that is damaged: a document without a name",
         [&] {
             LeaveCopy("1-9-1", doc, Document({"One", "Two"}));
             // Replaces the good info while the copy stays whole. The content is therefore
             // recovered and only the name is lost; copy and info both stay, now in use by the
             // running program.
             std::ofstream(folder + "/1-9-1.info") << "PM Tavelin recovery\npath=/x%z\n";
         },
         {[&] { ExpectRecoveryQuestion(MBID_YES, "a new document"); }},
         {"One", "Two"},
         false,
         2},
        {"an info without its copy: nothing to offer",
         [&] {
             // An empty copy is written and removed at once, which leaves just the info. The start
             // clears that away without asking.
             LeaveCopy("1-9-1", doc, {});
             std::remove((folder + "/1-9-1.TVL").c_str());
         },
         {},
         {},
         false,
         0},
        {"a copy of another machine's program",
         [&] {
             // The info names another host. Nothing is asked, and both files stay where they are.
             LeaveCopy("1-9-1", doc, Document({"One", "Two"}), "elsewhere");
         },
         {},
         {},
         false,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Every case counts the files left, so what the one before left behind must go first.
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder);
        c.leave();
        for (const auto& e : c.expect)
            e();
        Start();
        EXPECT_SCRIPT_DONE();
        // Asserted, because PageNames needs the root.
        ASSERT_NE(docState.pRoot, nullptr) << "a document always stands";
        EXPECT_EQ(PageNames(), c.pages);
        EXPECT_EQ(docState.szFileName.empty(), !c.fNamed);
        EXPECT_EQ(Entries(folder).size(), c.cLeft);
        // The program, the global document and the script's record of shown boxes all carry over
        // between cases unless cleared here.
        Stop();
        docState = DocumentState{};
        PmScriptClear();
    }
}

// A recovery file that someone made a symbolic link is never followed: neither read as a
// copy left behind nor written through by the next copy; the link is set aside with a notice.
TEST_F(RecoveryTest, ARecoveryFileThatIsALinkIsSetAsideNeverFollowed) {
    WriteFile("victim.TVL", Document({"Theirs"}));
    const std::string victim = Path("victim.TVL");
    const std::string victimBytes = FileText(victim);
    const std::string notice = "The recovery file ";

    // A copy left behind that is a link: not offered, kept aside, its target untouched.
    LeaveCopy("1-9-1", doc, {});
    const std::string left = folder + "/1-9-1.TVL";
    ASSERT_EQ(unlink(left.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), left.c_str()), 0);
    PmScriptExpectMessageBox(MBID_OK, notice + PmUtf8ToCodePage(left) + " was a symbolic link to " +
                                          PmUtf8ToCodePage(victim));
    Start();
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(PageNames().empty()) << "a new document, not the link's target";
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"1-9-1.TVL.link"}));
    Stop();
    docState = DocumentState{};
    PmScriptClear();

    // This program's own copy replaced by a link between two writes.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    WriteFile("doc.TVL", Document({"One"}));
    Start({doc});
    TreeCommand(IDM_ADD_PAGE);
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    WaitForRecoveryWrite();
    const std::string copy = RecoveryCopyFile();
    ASSERT_FALSE(copy.empty());
    ASSERT_EQ(unlink(copy.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
    TreeCommand(IDM_ADD_PAGE);
    PmScriptExpectMessageBox(MBID_OK, notice + PmUtf8ToCodePage(copy) + " was a symbolic link to " +
                                          PmUtf8ToCodePage(victim));
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    WaitForRecoveryWrite();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(FileText(victim), victimBytes) << "nothing written through the link";
    struct stat st;
    ASSERT_EQ(lstat(copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the copy written anew, in its own file";
    ASSERT_EQ(lstat((copy + ".link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A link put in place of the copy while it is being written is refused by the writer itself.
TEST(RecoveryWriter, ATargetThatIsALinkIsRefusedWhereLinksAreNotFollowed) {
    char szDir[] = "/tmp/nofollow-XXXXXX";
    ASSERT_TRUE(mkdtemp(szDir));
    const std::string dirPath = szDir;
    const std::string victim = dirPath + "/victim", link = dirPath + "/copy.TVL";
    std::ofstream(victim) << "theirs";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    SaveOptions options;
    options.fReplaceOnly = true;
    options.fNoFollow = true;
    const SaveResult r = SaveFileCarefully(
        link, [](int fd, void*, int* pErr) { return WriteAll(fd, "mine", 4, pErr); }, nullptr,
        options);
    EXPECT_FALSE(r.fOk);
    EXPECT_EQ(r.reason, std::strerror(ELOOP));
    EXPECT_EQ(FileText(victim), "theirs");
    std::filesystem::remove_all(dirPath);
}

TEST_F(RecoveryTest, ACopyOfAProgramStillRunningIsNotOffered) {
    LeaveCopy("1-9-1", "", Document({"Draft"}));
    // Plays the running program by holding the lock on the info. Locks of separate openings
    // conflict even within one process, so the program sees this one as someone else's.
    const int fd = open((folder + "/1-9-1.info").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Start();
    EXPECT_TRUE(PmScriptShown().empty());
    EXPECT_EQ(Entries(folder).size(), 2u);
    // Closing drops the lock, so it must wait until the start and the checks are over.
    close(fd);
}

TEST_F(RecoveryTest, ARecoveryFolderThatCannotBeWrittenIsToldOnceForTheDocument) {
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string savedState = saved ? saved : "";
    const std::string notAFolder = Path("plain-file");
    WriteFile("plain-file", {'x'});
    setenv("XDG_STATE_HOME", notAFolder.c_str(), 1);
    Start();
    TreeCommand(IDM_ADD_PAGE);
    PmScriptExpectMessageBox(MBID_OK, "PM Tavelin cannot keep a recovery copy of the document");
    EXPECT_FALSE(WriteRecoveryCopyNow(appState.hwndClient));
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PmScriptShown().back().style, ULONG(MB_OK | MB_ICONASTERISK));
    TreeCommand(IDM_ADD_PAGE);
    EXPECT_FALSE(WriteRecoveryCopyNow(appState.hwndClient));
    EXPECT_EQ(PmScriptShown().size(), 1u) << "told once";
    EXPECT_TRUE(docState.fModified);
    setenv("XDG_STATE_HOME", savedState.c_str(), 1);

    // A copy that the worker cannot write keeps the one written before, whole; the next
    // document is told again.
    PmScriptExpectMessageBox(MBID_NO, "This tavelin has been modified. Save changes ?");
    MainCommand(IDM_NEW);
    EXPECT_SCRIPT_DONE();
    PmScriptClear();
    TreeCommand(IDM_ADD_PAGE);
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    WaitForRecoveryWrite();
    const std::string copy = RecoveryCopyFile();
    ASSERT_FALSE(copy.empty());
    const std::string before = FileText(copy);
    TreeCommand(IDM_ADD_PAGE);
    g_failRecoveryWrites = true;
    PmScriptExpectMessageBox(MBID_OK, std::strerror(ENOSPC));
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    WaitForRecoveryWrite();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(FileText(copy), before);
    EXPECT_EQ(Entries(folder).size(), 3u) << "nothing of the failed write is left";
}

// ---- A second running copy ------------------------------------------------------------------

TEST_F(RecoveryTest, OpeningADocumentAnotherCopyHasOpenAsksFirst) {
    WriteFile("doc.TVL", Document({"One"}));
    // Holds the document's lock for the whole test, so every attempt to open it from here meets a
    // foreign owner until the user answers Yes.
    OtherCopy other(doc);
    ASSERT_TRUE(other.Held());
    const std::string question = "doc.TVL is open in another PM Tavelin (" + HostName() +
                                 ", process " + std::to_string(other.Pid()) + "). Open it anyway?";
    // At start: No gives a new document.
    PmScriptExpectMessageBox(MBID_NO, question);
    Start({doc});
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(docState.szFileName.empty());
    EXPECT_EQ(MainTitle(), "PM Tavelin - ?");

    // At Open: No leaves the document in hand as it was, unasked about its changes.
    TreeCommand(IDM_ADD_PAGE);
    PmScriptExpectFileDialog(doc);
    // The question about the lock comes before the one about unsaved changes, so No ends the
    // command with nothing else to ask.
    PmScriptExpectMessageBox(MBID_NO, question);
    MainCommand(IDM_OPEN);
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(docState.fModified);
    // The page just added to the new document; doc.TVL was not read.
    EXPECT_EQ(PageNames().size(), 1u);

    // Yes opens it, and the lock is this copy's.
    PmScriptExpectFileDialog(doc);
    PmScriptExpectMessageBox(MBID_YES, question);
    // Asked second, once the user has chosen to open the file anyway. No gives up the added page.
    PmScriptExpectMessageBox(MBID_NO, "This tavelin has been modified. Save changes ?");
    MainCommand(IDM_OPEN);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(docState.szFileName, doc);
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One"}));
    LockOwner owner;
    const std::string text = FileText(Path(".~lock.doc.TVL#"));
    ASSERT_TRUE(ParseLockText(text.data(), text.size(), &owner));
    // The lock file must now name this process and not the other copy, although that one is still
    // there.
    EXPECT_EQ(owner.pid, getpid());

    // Opening the same document again keeps the lock; closing it takes the lock away.
    PmScriptExpectFileDialog(doc);
    // Only the file dialog is queued: the document has no changes and the lock already belongs to
    // this program, so neither question comes.
    MainCommand(IDM_OPEN);
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(Exists(Path(".~lock.doc.TVL#")));
    MainCommand(IDM_NEW);
    EXPECT_FALSE(Exists(Path(".~lock.doc.TVL#")));
}

TEST_F(RecoveryTest, SaveAsTakesTheLockToTheNewFileAndTheCopyAway) {
    WriteFile("doc.TVL", Document({"One"}));
    Start({doc});
    ASSERT_TRUE(Exists(Path(".~lock.doc.TVL#")));
    TreeCommand(IDM_ADD_PAGE);
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    WaitForRecoveryWrite();
    ASSERT_FALSE(Entries(folder).empty());
    PmScriptExpectFileDialog(Path("new.TVL"));
    MainCommand(IDM_SAVEAS);
    EXPECT_SCRIPT_DONE();
    EXPECT_FALSE(Exists(Path(".~lock.doc.TVL#")));
    EXPECT_TRUE(Exists(Path(".~lock.new.TVL#")));
    EXPECT_FALSE(docState.fModified);
    EXPECT_TRUE(Entries(folder).empty()) << "a save takes the copy away";
}

// ---- A file changed on disk ----------------------------------------------------------------

TEST_F(RecoveryTest, SaveAsksBeforeReplacingAFileAnotherProgramChanged) {
    WriteFile("doc.TVL", Document({"One"}));
    Start({doc});
    TreeCommand(IDM_ADD_PAGE);
    const auto theirs = Document({"Theirs"});
    // Done after Start, so the file on disk no longer matches what the program noted when it
    // opened it.
    RewriteFromOutside(theirs);
    const std::string question = "doc.TVL was changed by another program since it was opened. "
                                 "Replace it with this version?";

    PmScriptExpectMessageBox(MBID_CANCEL, question);
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    // The third button, Cancel, is the default, so Enter alone replaces nothing.
    EXPECT_EQ(PmScriptShown().at(0).style, ULONG(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3));
    EXPECT_EQ(FileBytes(doc), theirs);
    EXPECT_TRUE(docState.fModified);

    // No: Save as instead, here cancelled: still nothing written.
    PmScriptExpectMessageBox(MBID_NO, question);
    // An empty name stands for a cancelled file dialog.
    PmScriptExpectFileDialog("");
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(FileBytes(doc), theirs);

    // Closing with Yes to the save question asks too; Cancel keeps the program running.
    PmScriptExpectMessageBox(MBID_YES, "This tavelin has been modified. Save changes ?");
    // The close asks whether to save, and that save then runs into the changed file. Cancelling
    // the second question has to stop the close as well.
    PmScriptExpectMessageBox(MBID_CANCEL, question);
    WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_SCRIPT_DONE();
    EXPECT_NE(docState.pRoot, nullptr);
    EXPECT_EQ(FileBytes(doc), theirs);

    PmScriptExpectMessageBox(MBID_YES, question);
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    EXPECT_FALSE(docState.fModified);
    // The page read at the start and the one added: the outside version was replaced, not merged.
    EXPECT_EQ(PageNames().size(), 2u);
    EXPECT_EQ(FileBytes(doc + "~"), theirs) << "what was replaced is the backup";
    // Written by this copy now: the next Save does not ask.
    TreeCommand(IDM_ADD_PAGE);
    // Nothing is queued here, because the save before this one renewed what the program knows
    // about the file.
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
}

TEST_F(RecoveryTest, AChangeOfTheModificationTimeAloneIsAChangeAndAFileGoneIsNot) {
    WriteFile("doc.TVL", Document({"One"}));
    Start({doc});
    TreeCommand(IDM_ADD_PAGE);
    // Rewritten in place with bytes of the same size: only the time tells, to the nanosecond.
    struct stat st;
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    // The access time is passed back unchanged, so the modification time is the only one set to a
    // new value.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The remainder keeps the field in its valid range: 999999999 becomes 0, not 1000000000. The
    // time differs from the old one in either case.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, doc.c_str(), times, 0), 0);
    // Any part of the text will do for the script, so the middle of the question is enough.
    PmScriptExpectMessageBox(MBID_CANCEL, "was changed by another program");
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();

    // A file that is gone is written without a question: nothing there to lose.
    ASSERT_EQ(unlink(doc.c_str()), 0);
    // No box is queued; the save has to recreate the file without asking.
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    EXPECT_FALSE(docState.fModified);
    EXPECT_TRUE(Exists(doc));
}

TEST_F(RecoveryTest, OnActivationAChangedFileIsOfferedToBeReadAgainWhenNothingIsUnsaved) {
    WriteFile("doc.TVL", Document({"One"}));
    Start({doc});
    Activate();
    EXPECT_TRUE(PmScriptShown().empty()) << "unchanged: nothing to offer";

    RewriteFromOutside(Document({"One", "Two"}));
    const std::string offer = "doc.TVL was changed by another program. Read it again?";
    PmScriptExpectMessageBox(MBID_NO, offer);
    Activate();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PmScriptShown().at(0).style, ULONG(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One"}));
    Activate();
    EXPECT_EQ(PmScriptShown().size(), 1u) << "the same change is offered once";

    RewriteFromOutside(Document({"One", "Two", "Three"}));
    PmScriptExpectMessageBox(MBID_YES, offer);
    Activate();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(docState.szFileName, doc);
    EXPECT_FALSE(docState.fModified);
    EXPECT_TRUE(Exists(Path(".~lock.doc.TVL#"))) << "still open here";

    // With unsaved changes there is no offer to read it again, which would drop them: the
    // merge is offered instead, once for the change; after a No, Save asks.
    TreeCommand(IDM_ADD_PAGE);
    RewriteFromOutside(Document({"Theirs"}));
    PmScriptClear();
    PmScriptExpectMessageBox(MBID_NO, "doc.TVL was changed by another program while this "
                                      "document has changes that are not saved. Merge its "
                                      "changes into this document?");
    Activate();
    EXPECT_SCRIPT_DONE();
    Activate();
    EXPECT_EQ(PmScriptShown().size(), 1u);
    EXPECT_TRUE(docState.fModified);
}

// A Yes to reading the file again gives up the document only for a file that reads whole:
// one that is no document, ends inside a record or breaks the tree keeps the document as it
// is, named and unmodified, and says why; the next sound version is offered and read.
TEST_F(RecoveryTest, AFileThatCannotBeReadWholeIsNotTakenForTheDocumentInHand) {
    WriteFile("doc.TVL", Document({"One", "Two"}));
    Start({doc});
    auto cut = Document({"A", "B", "C"});
    cut.resize(cut.size() - 3);
    auto orphan = DocumentBytes({{0, NK_DOCUMENT, 0, "Root"}, {2, NK_PAGE, 0, "Deep"}});
    auto header = Document({});
    header.resize(139);
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"no document", {'j', 'u', 'n', 'k', '!', '!'}, "it does not begin with"},
        {"cut short inside its last record", cut, "the file ends inside a node record (byte "},
        {"a level without a parent", orphan,
         "a node record's level has no parent node above it (byte 192)"},
        {"only its header", header, "no node record follows the header"},
    };
    const std::string offer = "doc.TVL was changed by another program. Read it again?";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RewriteFromOutside(c.bytes);
        PmScriptClear();
        PmScriptExpectMessageBox(MBID_YES, offer);
        PmScriptExpectMessageBox(MBID_OK, "doc.TVL cannot be read again, so the document stays "
                                          "as it was.\n" +
                                              PmUtf8ToCodePage(doc) + ": " + c.reason);
        Activate();
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(PageNames(), (std::vector<std::string>{"One", "Two"}));
        EXPECT_EQ(docState.szFileName, doc);
        EXPECT_FALSE(docState.fModified);
        EXPECT_TRUE(Exists(Path(".~lock.doc.TVL#")));
    }
    RewriteFromOutside(Document({"Three"}));
    PmScriptClear();
    PmScriptExpectMessageBox(MBID_YES, offer);
    Activate();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Three"}));
}

// A save in place (the file has a second link) killed before the last 10 of the new bytes.
void KillASaveInPlaceBeforeItsEnd(const std::string& path,
                                  const std::vector<unsigned char>& bytes) {
    static const std::vector<unsigned char>* pBytes;
    pBytes = &bytes;
    const std::string other = path + ".link";
    unlink(other.c_str());
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SaveFileCarefully(
            path,
            [](int fd, void*, int* pErr) {
                WriteAll(fd, pBytes->data(), pBytes->size() > 10 ? pBytes->size() - 10 : 0, pErr);
                raise(SIGKILL);
                return true;
            },
            nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// The file of a save in place that was killed is offered back from its copy at open: Yes
// takes the copy as the document, modified, and its save puts it back whole and takes the
// copy away; No reads the damaged file and keeps the copy, offered again at the next open.
TEST_F(RecoveryTest, ASaveInPlaceThatWasCutShortIsOfferedBackAtOpen) {
    WriteFile("doc.TVL", Document({"One", "Two"}));
    KillASaveInPlaceBeforeItsEnd(doc, Document({"Many", "more", "pages", "than", "before"}));
    ASSERT_NE(CutSaveCopyOf(doc), "");
    const std::string question =
        "A save of doc.TVL was cut short. Open the copy of the file as it was before that save?";

    PmScriptExpectMessageBox(MBID_NO, question);
    PmScriptExpectMessageBox(MBID_OK, "The file is damaged.");
    Start({doc});
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(docState.szFileName.empty()) << "a damaged file is read unnamed";
    EXPECT_NE(CutSaveCopyOf(doc), "") << "the copy stays";
    Stop();
    docState = DocumentState{};
    PmScriptClear();

    PmScriptExpectMessageBox(MBID_YES, question);
    Start({doc});
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(docState.szFileName, doc);
    EXPECT_TRUE(docState.fModified);
    MainCommand(IDM_SAVE);
    EXPECT_FALSE(docState.fModified);
    EXPECT_EQ(CutSaveCopyOf(doc), "") << "its save takes the copy away";
    EXPECT_EQ(ScanDocumentFile(doc).outcome, DocReadOutcome::Read);
    EXPECT_EQ(ScanDocumentFile(doc).cNodes, 3u);
    Stop();
    docState = DocumentState{};
    PmScriptClear();

    // Killed before it wrote anything: the copy holds what the file holds and goes unasked.
    KillASaveInPlaceBeforeItsEnd(doc, {});
    Start({doc});
    EXPECT_TRUE(PmScriptShown().empty());
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(CutSaveCopyOf(doc), "");
}

// Without anybody to answer (the headless desktop of the tools), every question takes the
// answer that keeps both versions and changes nothing.
TEST_F(RecoveryTest, UnansweredEveryQuestionKeepsBothAndChangesNothing) {
    WriteFile("doc.TVL", Document({"One"}));
    const auto copyBytes = Document({"One", "Two"});
    LeaveCopy("1-9-1", doc, copyBytes);
    // Set before Start, because the recovery question comes up during it.
    PmSetDesktopMode(PmDesktopMode::Headless);
    Start({doc}); // recover? no answer: No, and the copy is kept aside
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"One"}));
    const std::vector<std::string> left = Entries(folder);
    // One file means that the copy was set aside under its new name and its info removed, as after
    // an explicit No.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(FileBytes(folder + "/" + left[0]), copyBytes);

    TreeCommand(IDM_ADD_PAGE);
    const auto theirs = Document({"Theirs"});
    RewriteFromOutside(theirs);
    MainCommand(IDM_SAVE); // replace it? no answer: Cancel
    EXPECT_EQ(FileBytes(doc), theirs);
    EXPECT_TRUE(docState.fModified);
    // Cleared by hand because an activation offers nothing while changes are unsaved. The added
    // page stays in the tree.
    docState.fModified = FALSE;
    Activate(); // read it again? no answer: No
    // Still One and the added page; had the file been read again, there would be just the one page
    // Theirs.
    EXPECT_EQ(PageNames().size(), 2u);

    WriteFile("b.TVL", Document({"B"}));
    OtherCopy other(Path("b.TVL"));
    DocLock lock;
    // Called directly and not through Open, which would need a file dialog first.
    EXPECT_FALSE(TakeDocumentLock(appState.hwndClient, Path("b.TVL"), &lock))
        << "open the one another copy has? no answer: No";
    PmSetDesktopMode(PmDesktopMode::Scripted);
}

} // namespace
