// The lock file beside an open document: taken, asked about when another running copy holds
// it, taken over silently when stale, and a folder where none can be made.
#include "tests/common/doc_fixture.h"

#include "document/doclock.h"
#include "tests/common/other_copy.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The buffer starts zeroed and its last byte is held back from gethostname, so a name cut to fit
// still ends in a NUL.
std::string HostName() {
    char sz[256] = {};
    gethostname(sz, sizeof sz - 1);
    return sz;
}

// Lives outside the fixture because RefusingOpenat is a plain function and cannot reach a test's
// members.
bool fRefuseNewFiles = false;
// Fails just the opens that would create a file, with the error of a read-only file system; an
// open without O_CREAT still reaches the system, so existing files stay readable.
int RefusingOpenat(int fdDir, const char* path, int fl, mode_t mode) {
    if (fRefuseNewFiles && (fl & O_CREAT)) {
        errno = EROFS;
        return -1;
    }
    return ::openat(fdDir, path, fl, mode);
}

class LockTest : public DocTest {
  protected:
    // The flag outlives a single test, so it is cleared here before the hook goes in; otherwise
    // one test's refusal could carry over into the next.
    void SetUp() override {
        DocTest::SetUp();
        fRefuseNewFiles = false;
        docIo.pfnOpenat = RefusingOpenat;
        doc = TempPath("doc.TVL");
        lockFile = TempPath(".~lock.doc.TVL#");
        WriteFileBytes(doc, "VOVUD");
    }
    // Reads the owner from the file on disk rather than from a DocLock, so it shows what another
    // copy would find. A text that does not parse is reported as a failure, but the caller still
    // gets the default owner and goes on.
    LockOwner OwnerOfLock() {
        LockOwner owner;
        const std::string text = ReadFileBytes(lockFile);
        EXPECT_TRUE(ParseLockText(text.data(), text.size(), &owner)) << text;
        return owner;
    }
    std::string Question(long pid, const std::string& host) {
        return "doc.TVL is open in another PM Tavelin (" + host + ", process " +
               std::to_string(pid) + "). Open it anyway?";
    }
    std::string doc, lockFile;
};

TEST_F(LockTest, AFreeLockIsTakenWithThisCopysHostProcessAndUserAndGoesOnRelease) {
    DocLock lock;
    EXPECT_TRUE(TakeDocumentLock(appState.hwndClient, doc, &lock));
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(lock.File(), lockFile);
    EXPECT_TRUE(lock.IsFor(doc));
    EXPECT_FALSE(lock.IsFor(TempPath("other.TVL")));
    const LockOwner owner = OwnerOfLock();
    EXPECT_EQ(owner.host, HostName());
    EXPECT_EQ(owner.pid, getpid());
    EXPECT_EQ(owner.user, ThisLockOwner().user);
    EXPECT_FALSE(owner.user.empty());
    // rfind from position 0 can match only at the very start, so this checks the first line of the
    // file.
    EXPECT_EQ(ReadFileBytes(lockFile).rfind("PM Tavelin lock\n", 0), 0u);
    lock.Release();
    EXPECT_FALSE(lock.Held());
    EXPECT_NE(access(lockFile.c_str(), F_OK), 0);
    // Looks through the whole folder, so a helper file left under some other name would be caught
    // as well as the lock itself.
    for (const auto& e : std::filesystem::directory_iterator(tempDir))
        EXPECT_EQ(e.path().filename(), "doc.TVL") << "nothing else is left";
}

TEST_F(LockTest, ALockOfARunningCopyIsAskedAboutNoLeavesItYesTakesItOver) {
    OtherCopy other(doc);
    ASSERT_TRUE(other.Held());
    const std::string theirs = ReadFileBytes(lockFile);

    // The answer has to be scripted before the call, since the question comes up inside
    // TakeDocumentLock.
    PmScriptExpectMessageBox(MBID_NO, Question(other.Pid(), HostName()));
    DocLock lock;
    EXPECT_FALSE(TakeDocumentLock(appState.hwndClient, doc, &lock));
    EXPECT_SCRIPT_DONE();
    ASSERT_EQ(PmScriptShown().size(), 1u);
    EXPECT_EQ(PmScriptShown()[0].title, "PM Tavelin");
    // MB_DEFBUTTON2 makes No the default, so a hasty Enter does not open a document that is in
    // use.
    EXPECT_EQ(PmScriptShown()[0].style, ULONG(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(ReadFileBytes(lockFile), theirs) << "their lock as it was";

    // Asked again without a lock taken quietly.
    DocLock quiet;
    TakeDocumentLockQuietly(doc, &quiet);
    EXPECT_FALSE(quiet.Held());
    EXPECT_EQ(ReadFileBytes(lockFile), theirs);

    // The whole question was compared above, so its last sentence is enough here.
    PmScriptExpectMessageBox(MBID_YES, "Open it anyway?");
    EXPECT_TRUE(TakeDocumentLock(appState.hwndClient, doc, &lock));
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(OwnerOfLock().pid, getpid());

    // The other copy closes the document: the lock it finds is not its own any more.
    other.Release();
    EXPECT_EQ(OwnerOfLock().pid, getpid());
    lock.Release();
    EXPECT_NE(access(lockFile.c_str(), F_OK), 0);
}

// Each case puts one kind of leftover lock in place just before the lock is taken. The third names
// this running process itself, so a live process number on this host does not by itself make a
// lock count as held. A failed ASSERT inside a make function leaves just that function, and the
// loop goes on.
TEST_F(LockTest, AStaleLockIsTakenOverWithoutAQuestion) {
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"its copy was killed",
         [&] {
             OtherCopy other(doc);
             ASSERT_TRUE(other.Held());
             other.End();
             ASSERT_EQ(access(lockFile.c_str(), F_OK), 0) << "the killed copy left its lock";
         }},
        {"of this host, its process gone",
         [&] {
             WriteFileBytes(lockFile, LockText({HostName(), 999999, "ann"}));
         }},
        {"a lock of this very process left by an earlier run of the same number",
         [&] { WriteFileBytes(lockFile, LockText(ThisLockOwner())); }},
        {"not a lock's text", [&] { WriteFileBytes(lockFile, "garbage\n\x01\x02"); }},
        {"empty", [&] { WriteFileBytes(lockFile, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        DocLock lock;
        EXPECT_TRUE(TakeDocumentLock(appState.hwndClient, doc, &lock));
        EXPECT_TRUE(PmScriptShown().empty()) << "asked";
        EXPECT_TRUE(lock.Held());
        EXPECT_EQ(OwnerOfLock().pid, getpid());
        lock.Release();
        PmScriptClear();
    }
}

// Nobody holds a flock on the file written here, and process 77 belongs to another machine, where
// it cannot be looked up from this one. So the lock cannot be judged stale: it is asked about, and
// the quiet call leaves it alone.
TEST_F(LockTest, ALockOfAnotherHostIsAskedAboutEvenWhenItsFlockIsFree) {
    WriteFileBytes(lockFile, LockText({"elsewhere", 77, "bob"}));
    PmScriptExpectMessageBox(MBID_NO, Question(77, "elsewhere"));
    DocLock lock;
    EXPECT_FALSE(TakeDocumentLock(appState.hwndClient, doc, &lock));
    EXPECT_SCRIPT_DONE();
    DocLock quiet;
    TakeDocumentLockQuietly(doc, &quiet);
    EXPECT_FALSE(quiet.Held());
    EXPECT_EQ(OwnerOfLock().host, "elsewhere");
}

TEST_F(LockTest, WhereNoLockCanBeMadeTheDocumentOpensAfterANotice) {
    fRefuseNewFiles = true;
    PmScriptExpectMessageBox(
        MBID_OK, "No lock file can be made beside doc.TVL, so another PM Tavelin that opens it "
                 "will not know that it is open here.\n" +
                     lockFile + ": " + std::strerror(EROFS));
    DocLock lock;
    // The result says whether to go on opening the document, not whether the lock was taken: here
    // it is TRUE while Held() is false. After a No it is FALSE.
    EXPECT_TRUE(TakeDocumentLock(appState.hwndClient, doc, &lock));
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PmScriptShown().back().style, ULONG(MB_OK | MB_ICONASTERISK));
    EXPECT_FALSE(lock.Held());
    TakeDocumentLockQuietly(doc, &lock); // says nothing
    EXPECT_FALSE(lock.Held());

    // A folder that really is read-only, where the user is not root.
    fRefuseNewFiles = false;
    // Root may write to a folder whatever its mode, so this part would show no failure there.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(tempDir.c_str(), 0555), 0);
        // The hook now passes calls through, so the notice must carry the system's own error,
        // EACCES, instead of EROFS.
        PmScriptExpectMessageBox(MBID_OK, std::strerror(EACCES));
        EXPECT_TRUE(TakeDocumentLock(appState.hwndClient, doc, &lock));
        EXPECT_SCRIPT_DONE();
        // Files cannot be deleted from a folder without write permission, so it is given back
        // before the test ends.
        chmod(tempDir.c_str(), 0755);
    }
}

// Opened through sub/link.TVL, the document gets its lock beside doc.TVL and not in sub, so copies
// that open it under different names meet at one lock.
TEST_F(LockTest, TheLockGoesBesideWhatALinkNames) {
    const std::string sub = TempPath("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(symlink(doc.c_str(), (sub + "/link.TVL").c_str()), 0);
    DocLock lock;
    EXPECT_TRUE(TakeDocumentLock(appState.hwndClient, sub + "/link.TVL", &lock));
    EXPECT_EQ(lock.File(), lockFile);
    EXPECT_TRUE(lock.IsFor(doc)) << "the same document under its own name";
}

// A document path of 4,088 bytes: the lock's whole path is longer than the system takes, so
// the lock is made and removed by its name in its folder.
TEST_F(LockTest, TheLockOfAPathNearTheLongestIsRemovedAsItWasMade) {
    std::string folder = tempDir;
    // Adds folders of at most 200 characters, within the 255 a name may have, until the path has
    // 3887 or 3888. With 3888, the name gets 195 d's and ".TVL", and 3888 + 1 + 199 = 4088.
    while (folder.size() < 4088 - 201) {
        folder += "/" + std::string(std::min<size_t>(200, 4088 - 201 - folder.size()), 'f');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    }
    const std::string name = std::string(4088 - folder.size() - 1 - 4, 'd') + ".TVL";
    const std::string longDoc = folder + "/" + name;
    ASSERT_EQ(longDoc.size(), 4088u);
    WriteFileBytes(longDoc, "VOVUD");
    const int fdDir = open(folder.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(fdDir, 0);
    // The lock's name adds 8 characters, so its full path has 4096, one more than Linux takes
    // beside the closing NUL. The name alone stays below 255.
    const std::string lockName = ".~lock." + name + "#";
    struct stat st;

    DocLock lock;
    EXPECT_TRUE(TakeDocumentLock(appState.hwndClient, longDoc, &lock));
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(fstatat(fdDir, lockName.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0) << "made";
    lock.Release();
    // Looked up from the folder's descriptor: by its full path the lookup would fail for length
    // alone, and the lock would seem removed even if it were still there.
    EXPECT_NE(fstatat(fdDir, lockName.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0) << "and removed";
    close(fdDir);
}

TEST(LockText, OnlyAWholeLockTextIsRead) {
    LockOwner owner{"box", 12, "ann"};
    const std::string text = LockText(owner);
    LockOwner back;
    ASSERT_TRUE(ParseLockText(text.data(), text.size(), &back));
    EXPECT_EQ(back.host, "box");
    EXPECT_EQ(back.pid, 12);
    EXPECT_EQ(back.user, "ann");
    for (const char* psz :
         {"", "PM Tavelin lock", "PM Tavelin lock\nhost=box\n", "PM Tavelin lock\nprocess=12\n",
          "PM Tavelin lock\nhost=box\nprocess=x\n", "PM Tavelin lock\nhost=box\nprocess=0\n",
          "PM Tavelin lock\nhost=box\nprocess=12345678901\n",
          "pm tavelin lock\nhost=box\nprocess=12\n"}) {
        SCOPED_TRACE(psz);
        // Starts with a known host to show that a refused text changes nothing, even when its host
        // line was good and the process line after it was not, as with process=0.
        LockOwner untouched{"kept", 1, ""};
        EXPECT_FALSE(ParseLockText(psz, std::strlen(psz), &untouched));
        EXPECT_EQ(untouched.host, "kept");
    }
    // A null pointer with a length of 5 must be refused before any byte is read.
    EXPECT_FALSE(ParseLockText(nullptr, 5, &back));
}

} // namespace
