// Saving never destroys the previous file: failures of every step, in both ways of saving
// (a new file renamed over the old one, and writing in place over a kept copy), kills,
// permissions, links, and the messages that say what went wrong.
#include "document/bytes.h"
#include "tests/common/doc_fixture.h"

#include <algorithm>
#include <set>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Which call of a save fails: the nth call of its kind, counted across the save.
struct Fault {
    enum Kind {
        None,
        Write,
        WritesFromNth,
        Fsync,
        Close,
        Linkat,
        Renameat,
        Ftruncate,
        Kill,
        KillAtCall, // the nth call of any kind (a write: half of it first)
        Count
    };
    Kind kind = None;
    int nth = 0;
};
Fault fault;
int calls[Fault::Count] = {};            // of each kind, in this save
std::set<int> backupCalls[Fault::Count]; // which of them put the backup in place
bool fNoUnnamedFiles = false;            // the file system has no O_TMPFILE
bool fFolderRefusesNew = false;          // no new file may be made in refusingFolder
bool fOtherOwner = false;                // the user may not give a file another owner
bool fNoHardLinks = false;               // the file system makes no second link of a file
std::string refusingFolder;

int cAllCalls = 0; // of every kind, for KillAtCall

void KillAtThisCall() {
    if (fault.kind == Fault::KillAtCall && ++cAllCalls == fault.nth) ::raise(SIGKILL);
}

// Counts the call; true when it is the one to fail.
bool Fails(Fault::Kind kind) {
    KillAtThisCall();
    const int n = ++calls[kind];
    return fault.kind == kind && n == fault.nth;
}

ssize_t FaultyWrite(int fd, const void* pb, size_t cb) {
    if (fault.kind == Fault::KillAtCall && cAllCalls + 1 == fault.nth) ::write(fd, pb, cb / 2);
    KillAtThisCall();
    const int n = ++calls[Fault::Write];
    if (fault.kind == Fault::Kill && n == fault.nth) {
        ::write(fd, pb, cb / 2); // half of this buffer reaches the file, then the end
        ::raise(SIGKILL);
    }
    if ((fault.kind == Fault::Write && n == fault.nth) ||
        (fault.kind == Fault::WritesFromNth && n >= fault.nth)) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, pb, cb);
}
int FaultyFsync(int fd) {
    if (Fails(Fault::Fsync)) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}
int FaultyClose(int fd) {
    int rc = ::close(fd);
    if (Fails(Fault::Close)) {
        errno = EIO;
        return -1;
    }
    return rc;
}
std::string FolderOf(int fdDir) {
    char link[64], buf[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fdDir);
    ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
int FaultyOpenat(int fdDir, const char* path, int fl, mode_t mode) {
    KillAtThisCall();
    if (fNoUnnamedFiles && (fl & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (fFolderRefusesNew && ((fl & O_TMPFILE) == O_TMPFILE || (fl & O_CREAT)) &&
        FolderOf(fdDir) == refusingFolder) {
        errno = EACCES;
        return -1;
    }
    return ::openat(fdDir, path, fl, mode);
}
bool EndsWith(const char* psz, char ch) {
    const size_t cch = std::strlen(psz);
    return cch && psz[cch - 1] == ch;
}
int FaultyLinkat(int fdFrom, const char* from, int fdTo, const char* to, int fl) {
    if (std::strncmp(to, ".tvlbackup-", 11) == 0) {
        backupCalls[Fault::Linkat].insert(calls[Fault::Linkat] + 1);
        if (fNoHardLinks) {
            errno = EPERM;
            return -1;
        }
    }
    if (Fails(Fault::Linkat)) {
        errno = EMLINK;
        return -1;
    }
    return ::linkat(fdFrom, from, fdTo, to, fl);
}
int FaultyRenameat(int fdFrom, const char* from, int fdTo, const char* to) {
    if (EndsWith(to, '~')) backupCalls[Fault::Renameat].insert(calls[Fault::Renameat] + 1);
    if (Fails(Fault::Renameat)) {
        errno = EXDEV;
        return -1;
    }
    return ::renameat(fdFrom, from, fdTo, to);
}
int FaultyFtruncate(int fd, off_t cb) {
    if (Fails(Fault::Ftruncate)) {
        errno = EFBIG;
        return -1;
    }
    return ::ftruncate(fd, cb);
}
int FaultyFchown(int fd, uid_t uid, gid_t gid) {
    KillAtThisCall();
    if (fOtherOwner) {
        errno = EPERM;
        return -1;
    }
    return ::fchown(fd, uid, gid);
}
void ResetCalls() {
    cAllCalls = 0;
    for (int& n : calls)
        n = 0;
    for (auto& set : backupCalls)
        set.clear();
}

std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

ino_t Inode(const std::string& path) {
    struct stat st = {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// The two ways a save goes, and the variant of the first where the file system has no
// unnamed files.
enum class Way { Replace, ReplaceNamed, InPlace };
const char* WayName(Way w) {
    return w == Way::Replace ? "replace" : w == Way::ReplaceNamed ? "replace, named" : "in place";
}

class SaveTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        fault = Fault{};
        ResetCalls();
        fNoUnnamedFiles = fFolderRefusesNew = fOtherOwner = fNoHardLinks = false;
        refusingFolder = tempDir;
        docIo.pfnWrite = FaultyWrite;
        docIo.pfnFsync = FaultyFsync;
        docIo.pfnClose = FaultyClose;
        docIo.pfnOpenat = FaultyOpenat;
        docIo.pfnLinkat = FaultyLinkat;
        docIo.pfnRenameat = FaultyRenameat;
        docIo.pfnFtruncate = FaultyFtruncate;
        docIo.pfnFchown = FaultyFchown;
        docIo.cbBuffer = 64; // many write calls for a small document
        // The cache folder of a save in place, when the document's folder takes no new file.
        cacheDir = tempDir + "-cache";
        const char* xdg = std::getenv("XDG_CACHE_HOME");
        savedXdg = xdg ? xdg : "";
        hadXdg = xdg != nullptr;
        setenv("XDG_CACHE_HOME", cacheDir.c_str(), 1);
        NodeRecord* pRoot = NewDocument();
        NodeRecord* pBook = Add(pRoot, NK_BOOK, "Book", std::string(300, 'b'));
        Add(pBook, NK_PAGE, "Page", "page text");
        Add(pRoot, NK_LIST, "List");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(cacheDir, ec);
        if (hadXdg)
            setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        DocTest::TearDown();
    }

    // Saves two versions of the document (the first one becomes the backup, doc.TVL~) and
    // sets the next save up to go the given way: in place because the file has a second link
    // ("link.TVL").
    void Prepare(Way way, const std::string& name = "doc.TVL") {
        path = TempPath(name);
        fault = {};
        fNoUnnamedFiles = way == Way::ReplaceNamed;
        SetNodeName(docState.pRoot, "older");
        WriteClean(path);
        SetNodeName(docState.pRoot, "old");
        WriteClean(path);
        oldBytes = ReadFileBytes(path);
        oldBackup = ReadFileBytes(path + "~");
        ASSERT_NE(oldBackup, oldBytes);
        expectedEntries = {name, name + "~"};
        if (way == Way::InPlace) {
            ASSERT_EQ(::link(path.c_str(), TempPath("link.TVL").c_str()), 0);
            expectedEntries.push_back("link.TVL");
        }
        // A new save differs from the old one.
        SetNodeName(docState.pRoot, "renamed, so that a new save differs");
    }
    // The document and its backup as Prepare left them.
    void PutBackOld() {
        WriteFileBytes(path, oldBytes);
        WriteFileBytes(path + "~", oldBackup);
    }
    // The calls of each kind a save of the prepared document makes (and which of them are
    // the backup's); the old bytes stay.
    std::vector<int> CallsOfASave() {
        ResetCalls();
        fault = {};
        WriteClean(path);
        std::vector<int> counts(std::begin(calls), std::end(calls));
        for (int k = 0; k < Fault::Count; k++)
            backupOfASave[k] = backupCalls[k];
        PutBackOld();
        ResetCalls();
        return counts;
    }

    // A save that must fail: the old file and its backup stay byte for byte, the failure is
    // shown with the path and the reason, and nothing of the save is left beside the document.
    void ExpectFailedSave(const std::string& reason) {
        const std::string nameBefore = docState.szFileName;
        PmScriptExpectMessageBox(MBID_OK, "Could not write file.\n" + path + ": " + reason);
        EXPECT_FALSE(WriteDocument(appState.hwndClient, path.c_str()));
        EXPECT_SCRIPT_DONE();
        auto shown = PmScriptShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().title, "PM Tavelin ERROR");
        EXPECT_EQ(shown.back().style, ULONG(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(shown.back().owner, appState.hwndClient);
        EXPECT_EQ(ReadFileBytes(path), oldBytes);
        EXPECT_EQ(ReadFileBytes(path + "~"), oldBackup);
        EXPECT_EQ(docState.szFileName, nameBefore);
        EXPECT_EQ(FolderEntries(tempDir), expectedEntries) << "what the save made is gone";
        EXPECT_TRUE(FolderEntries(cacheDir + "/pmtavelin").empty());
        PmScriptClear();
    }

    // A save whose backup step failed: the document is saved, and the backup is either made
    // another way (a copy where no second link could be made) or stays as it was, which the
    // user is told (once for the file).
    void ExpectSavedDespiteBackupFault(Fault::Kind kind, bool* pfTold) {
        const bool fOldBackupStays = kind != Fault::Linkat;
        if (fOldBackupStays && !*pfTold)
            PmScriptExpectMessageBox(MBID_OK,
                                     "was saved, but its previous version could not be kept");
        *pfTold = *pfTold || fOldBackupStays;
        EXPECT_TRUE(WriteDocument(appState.hwndClient, path.c_str()));
        EXPECT_SCRIPT_DONE();
        EXPECT_NE(ReadFileBytes(path), oldBytes);
        EXPECT_EQ(ReadFileBytes(path + "~"), fOldBackupStays ? oldBackup : oldBytes);
        EXPECT_EQ(LastDocWriteReport().fBackedUp, !fOldBackupStays);
        EXPECT_EQ(FolderEntries(tempDir), expectedEntries);
        PutBackOld();
        PmScriptClear();
    }

    std::string path, oldBytes, oldBackup, cacheDir, savedXdg;
    std::set<int> backupOfASave[Fault::Count];
    bool hadXdg = false;
    std::vector<std::string> expectedEntries;
};

TEST_F(SaveTest, EveryFailingStepOfASaveLeavesTheOldFileIntact) {
    const struct {
        Fault::Kind kind;
        int err;
    } kinds[] = {{Fault::Write, ENOSPC},  {Fault::Fsync, EIO},      {Fault::Close, EIO},
                 {Fault::Linkat, EMLINK}, {Fault::Renameat, EXDEV}, {Fault::Ftruncate, EFBIG}};
    for (Way way : {Way::Replace, Way::ReplaceNamed, Way::InPlace}) {
        SCOPED_TRACE(WayName(way));
        // A file of its own for each way: a backup that cannot be kept is told once a file.
        Prepare(way, "doc" + std::to_string(static_cast<int>(way)) + ".TVL");
        const std::vector<int> counts = CallsOfASave();
        ASSERT_GT(counts[Fault::Write], 5);
        ASSERT_EQ(backupOfASave[Fault::Renameat].size(), 1u) << "the backup is renamed in once";
        bool fTold = false;
        for (auto k : kinds) {
            // Each call of the kind that the save makes fails in turn.
            for (int nth = 1; nth <= counts[k.kind]; nth++) {
                SCOPED_TRACE(testing::Message() << "kind " << k.kind << ", call " << nth);
                docState.szFileName = "/elsewhere/named.TVL";
                fault = {k.kind, nth};
                ResetCalls();
                if (backupOfASave[k.kind].count(nth))
                    ExpectSavedDespiteBackupFault(k.kind, &fTold);
                else
                    ExpectFailedSave(std::strerror(k.err));
            }
        }
        EXPECT_TRUE(fTold);

        fault = {};
        WriteClean(path);
        EXPECT_NE(ReadFileBytes(path), oldBytes);
        EXPECT_EQ(ReadFileBytes(path + "~"), oldBytes) << "the file replaced is the backup";
        EXPECT_EQ(docState.szFileName, path);
        EXPECT_EQ(FolderEntries(tempDir), expectedEntries);
        EXPECT_EQ(LastDocWriteReport().fInPlace, way == Way::InPlace);
        std::remove(TempPath("link.TVL").c_str());
        std::remove(path.c_str());
        std::remove((path + "~").c_str());
    }
}

// Each save keeps the file it replaces as NAME~, with the file's permission bits: the old file
// itself where the new one replaces it, else a copy of it.
TEST_F(SaveTest, TheFileASaveReplacesIsKeptAsItsBackupWithItsPermissions) {
    const struct {
        const char* what;
        Way way;
        bool fNoHardLinks;
    } cases[] = {{"replaced", Way::Replace, false},
                 {"replaced through a named file", Way::ReplaceNamed, false},
                 {"replaced where there are no hard links", Way::Replace, true},
                 {"written in place", Way::InPlace, false}};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "b" + std::to_string(i++) + ".TVL";
        path = TempPath(name);
        fNoUnnamedFiles = c.way == Way::ReplaceNamed;
        fNoHardLinks = c.fNoHardLinks;
        SetNodeName(docState.pRoot, "first");
        WriteClean(path);
        EXPECT_FALSE(LastDocWriteReport().fBackedUp) << "a new file replaces nothing";
        EXPECT_EQ(FolderEntries(tempDir).size(), static_cast<size_t>(2 * i - 1));
        if (c.way == Way::InPlace) {
            ASSERT_EQ(::link(path.c_str(), (path + ".link").c_str()), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        const std::string first = ReadFileBytes(path);
        SetNodeName(docState.pRoot, "second");
        WriteClean(path);
        EXPECT_TRUE(LastDocWriteReport().fBackedUp);
        EXPECT_EQ(LastDocWriteReport().fInPlace, c.way == Way::InPlace);
        EXPECT_EQ(ReadFileBytes(path + "~"), first);
        struct stat st;
        ASSERT_EQ(stat((path + "~").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_nlink, 1u) << "the backup is a file of its own";
        const std::string second = ReadFileBytes(path);
        SetNodeName(docState.pRoot, "third");
        WriteClean(path);
        EXPECT_EQ(ReadFileBytes(path + "~"), second) << "one backup, replaced at the next save";
        std::remove((path + ".link").c_str());
    }
}

// Writing in place over a kept copy: when the old bytes cannot even be put back, the copy
// stays and the message says where. The next save does not remove it while the file differs
// from it: it is set aside under a name that says what it is, and the user is told.
TEST_F(SaveTest, AFailedSaveInPlaceThatCannotRestoreKeepsTheCopyAndSaysWhere) {
    Prepare(Way::InPlace);
    fault = {Fault::WritesFromNth, CallsOfASave()[Fault::Write] / 2};
    PmScriptExpectMessageBox(MBID_OK, "Could not write file.\n" + path + ": " +
                                          std::strerror(ENOSPC) +
                                          "\nThe previous content is kept in " + tempDir + "/");
    EXPECT_FALSE(WriteDocument(appState.hwndClient, path.c_str()));
    EXPECT_SCRIPT_DONE();
    std::vector<std::string> entries = FolderEntries(tempDir);
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_EQ(entries[0].rfind(".tvlcopy-", 0), 0u) << entries[0];
    EXPECT_EQ(ReadFileBytes(TempPath(entries[0])), oldBytes);
    EXPECT_NE(PmScriptShown().back().text.find(entries[0] + "."), std::string::npos);

    fault = {};
    PmScriptExpectMessageBox(MBID_OK, "A save of doc.TVL was cut short before. The copy of the "
                                      "file as it was before that save is kept as " +
                                          tempDir + "/doc (before a save cut short ");
    WriteClean(path);
    EXPECT_SCRIPT_DONE();
    entries = FolderEntries(tempDir);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].rfind("doc (before a save cut short ", 0), 0u) << entries[0];
    EXPECT_EQ(ReadFileBytes(TempPath(entries[0])), oldBytes);
    EXPECT_EQ(CutSaveCopyOf(path), "");
}

TEST_F(SaveTest, AFileWithOtherLinksIsWrittenInPlaceAndKeepsThem) {
    Prepare(Way::InPlace);
    const ino_t inode = Inode(path);
    WriteClean(path);
    EXPECT_TRUE(LastDocWriteReport().fInPlace);
    EXPECT_EQ(Inode(path), inode);
    EXPECT_EQ(ReadFileBytes(TempPath("link.TVL")), ReadFileBytes(path));
    EXPECT_NE(ReadFileBytes(path), oldBytes);
    EXPECT_EQ(FolderEntries(tempDir), expectedEntries);

    // A shorter document leaves no tail of the longer one.
    while (NodeRecord* p = QueryFirstChild(docState.pRoot))
        WalkTree(p, -1, WALK_DESTROY, nullptr);
    WriteClean(path);
    EXPECT_EQ(ReadFileBytes(path).size(), 139u + 48u + std::strlen(docState.pRoot->pszTree) + 1)
        << "the header and the root alone";
}

TEST_F(SaveTest, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    Prepare(Way::Replace);
    const ino_t inode = Inode(path);
    fFolderRefusesNew = true; // beside the document: not even a copy, nor a backup
    PmScriptExpectMessageBox(MBID_OK, "doc.TVL was saved, but its previous version could not be "
                                      "kept as doc.TVL~ beside it.\n" +
                                          path + "~: " + std::strerror(EACCES));
    EXPECT_TRUE(WriteDocument(appState.hwndClient, path.c_str()));
    EXPECT_SCRIPT_DONE();
    EXPECT_TRUE(LastDocWriteReport().fInPlace);
    EXPECT_EQ(Inode(path), inode);
    EXPECT_NE(ReadFileBytes(path), oldBytes);
    EXPECT_EQ(ReadFileBytes(path + "~"), oldBackup);
    EXPECT_EQ(FolderEntries(tempDir), expectedEntries);
    EXPECT_TRUE(FolderEntries(cacheDir + "/pmtavelin").empty()) << "the copy went afterwards";

    // The copy was kept in the cache folder while the file was written: a failure puts the
    // old bytes back from there.
    const std::string before = ReadFileBytes(path);
    SetNodeName(docState.pRoot, "once more");
    fault = {Fault::Write, 3};
    ResetCalls();
    PmScriptExpectMessageBox(MBID_OK, "Could not write file.");
    EXPECT_FALSE(WriteDocument(appState.hwndClient, path.c_str()));
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_TRUE(FolderEntries(cacheDir + "/pmtavelin").empty());

    // A new file cannot be made there at all.
    PmScriptExpectMessageBox(MBID_OK, "Could not open file.\n" + TempPath("new.TVL") + ": " +
                                          std::strerror(EACCES));
    EXPECT_FALSE(WriteDocument(appState.hwndClient, TempPath("new.TVL").c_str()));
    EXPECT_SCRIPT_DONE();
}

// A save killed at any point leaves the old file whole or, where the save was writing in
// place, a copy of it; whatever it left beside the document, the next save takes away.
TEST_F(SaveTest, AKilledSaveLeavesNothingTheNextSaveDoesNotTakeAway) {
    for (Way way : {Way::Replace, Way::ReplaceNamed, Way::InPlace}) {
        SCOPED_TRACE(WayName(way));
        Prepare(way);
        const int cWritesOfASave = CallsOfASave()[Fault::Write];
        for (int nth : {1, cWritesOfASave / 2, cWritesOfASave}) {
            SCOPED_TRACE(nth);
            std::fflush(nullptr);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                fault = {Fault::Kill, nth};
                ResetCalls();
                WriteDocument(appState.hwndClient, path.c_str());
                _exit(0); // not reached: the save is killed
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

            std::vector<std::string> entries = FolderEntries(tempDir);
            if (way == Way::Replace) {
                EXPECT_EQ(entries, expectedEntries) << "an unnamed file leaves no trace";
                EXPECT_EQ(ReadFileBytes(path), oldBytes);
            } else if (way == Way::ReplaceNamed) {
                EXPECT_EQ(ReadFileBytes(path), oldBytes);
            } else {
                // Killed while the copy was made or the file written: the copy is whole.
                auto it = std::find_if(entries.begin(), entries.end(), [](const std::string& n) {
                    return n.rfind(".tvlcopy-", 0) == 0;
                });
                ASSERT_NE(it, entries.end());
                if (ReadFileBytes(path) != oldBytes) {
                    EXPECT_EQ(ReadFileBytes(TempPath(*it)), oldBytes);
                }
            }
            fault = {};
            if (ReadFileBytes(path) != oldBytes) WriteFileBytes(path, oldBytes);
            WriteClean(path);
            EXPECT_EQ(FolderEntries(tempDir), expectedEntries);
            WriteFileBytes(path, oldBytes);
        }
        std::remove(TempPath("link.TVL").c_str());
        std::remove(path.c_str());
    }
}

// A save in place killed at any of its calls leaves the old file whole, or the new one, or a
// copy of the old one that the next open finds (CutSaveCopyOf) and that no later save removes
// while the file differs from it; taken back and saved, the document is whole again and the
// copy is gone. Both places of the copy: beside the file (a second link) and in the cache
// folder (a folder that takes no new file).
TEST_F(SaveTest, ASaveInPlaceKilledAtAnyCallLeavesAWayBack) {
    for (bool fInCache : {false, true}) {
        SCOPED_TRACE(fInCache ? "copy in the cache folder" : "copy beside the file");
        Prepare(fInCache ? Way::Replace : Way::InPlace);
        fFolderRefusesNew = fInCache;
        if (fInCache) { // said once for the file, here rather than in the loop
            PmScriptExpectMessageBox(MBID_OK, "was saved, but its previous version could not");
            WriteClean(path);
            EXPECT_SCRIPT_DONE();
            WriteFileBytes(path, oldBytes);
        }
        bool fCompleted = false;
        int cCutShort = 0;
        for (int nth = 1; !fCompleted && nth < 500; nth++) {
            SCOPED_TRACE(nth);
            std::fflush(nullptr);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                fault = {Fault::KillAtCall, nth};
                ResetCalls();
                WriteDocument(appState.hwndClient, path.c_str());
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            fCompleted = WIFEXITED(status);
            ASSERT_TRUE(fCompleted || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
            const std::string now = ReadFileBytes(path);
            const std::string copy = CutSaveCopyOf(path);
            if (fCompleted) {
                EXPECT_NE(now, oldBytes);
                EXPECT_EQ(copy, "") << "a save that ended leaves no copy";
                break;
            }
            if (now != oldBytes) {
                ASSERT_NE(copy, "") << "the file was changed and no way back is left";
                EXPECT_EQ(ReadFileBytes(copy), oldBytes);
                cCutShort++;
                // A save of another document over the changed file keeps the copy aside.
                fault = {};
                PmScriptExpectMessageBox(MBID_OK, "A save of doc.TVL was cut short before. The "
                                                  "copy of the file as it was before that save is "
                                                  "kept as ");
                WriteClean(path);
                EXPECT_SCRIPT_DONE();
                const std::string aside = LastDocWriteReport().fOk ? CutSaveCopyOf(path) : "";
                EXPECT_EQ(aside, "") << "the copy is no longer where saves look";
                const std::string folder = fInCache ? cacheDir + "/pmtavelin" : tempDir;
                const auto names = FolderEntries(folder);
                const auto kept = std::find_if(names.begin(), names.end(), [](const auto& n) {
                    return n.find("(before a save cut short ") != std::string::npos;
                });
                ASSERT_NE(kept, names.end());
                EXPECT_EQ(ReadFileBytes(folder + "/" + *kept), oldBytes);
                std::remove((folder + "/" + *kept).c_str());
            } else if (!copy.empty()) {
                // Cut before the file was touched: the next save takes the copy away.
                fault = {};
                WriteClean(path);
                EXPECT_EQ(CutSaveCopyOf(path), "");
            }
            fault = {};
            WriteFileBytes(path, oldBytes);
            EXPECT_EQ(CutSaveCopyOf(path), "");
        }
        EXPECT_TRUE(fCompleted);
        EXPECT_GT(cCutShort, 3) << "kills inside the writing of the file";
        fFolderRefusesNew = false;
        std::remove(TempPath("link.TVL").c_str());
        std::remove(path.c_str());
    }
}

TEST_F(SaveTest, ShortWritesThatGoOnAreNotFailures) {
    docIo.pfnWrite = [](int fd, const void* pb, size_t cb) { return ::write(fd, pb, 1); };
    const std::string path = TempPath("doc.TVL");
    WriteClean(path);
    docIo = DefaultDocIoHooks();
    WriteClean(TempPath("ref.TVL"));
    const std::string a = ReadFileBytes(path), b = ReadFileBytes(TempPath("ref.TVL"));
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.substr(81), b.substr(81));
}

TEST_F(SaveTest, SavingKeepsTheTargetsOwnerGroupAndPermissionBits) {
    const std::string path = TempPath("doc.TVL");
    WriteFileBytes(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    WriteClean(path);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, before.st_uid);
    EXPECT_EQ(st.st_gid, before.st_gid);

    const std::string fresh = TempPath("fresh.TVL");
    mode_t mask = umask(022);
    WriteClean(fresh);
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file gets the usual bits";
}

// An ordinary user cannot give a new file another user's ownership: a file of someone else's
// that the user may write is written in place and stays theirs.
TEST_F(SaveTest, AFileOfAnotherOwnerIsWrittenInPlaceAndStaysTheirs) {
    if (geteuid() != 0) GTEST_SKIP() << "making a file of another owner needs root";
    Prepare(Way::Replace);
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
    const ino_t inode = Inode(path);
    fOtherOwner = true;
    WriteClean(path);
    EXPECT_TRUE(LastDocWriteReport().fInPlace);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_NE(ReadFileBytes(path), oldBytes);
    EXPECT_EQ(FolderEntries(tempDir), expectedEntries);
}

TEST_F(SaveTest, SymbolicLinkStaysALinkToTheNewContent) {
    const std::string real = TempPath("real.TVL"), link = TempPath("link.TVL");
    WriteFileBytes(real, "old");
    ASSERT_EQ(symlink("real.TVL", link.c_str()), 0);
    WriteClean(link);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileBytes(real).substr(0, 5), "VOVUD");
    EXPECT_EQ(docState.szFileName, link) << "the document keeps the name it was given";
}

TEST_F(SaveTest, TargetThatMayNotBeWrittenIsRefusedWithTheReason) {
    const std::string path = TempPath("doc.TVL");
    WriteClean(path);
    const std::string oldBytes = ReadFileBytes(path);
    const std::string fifo = TempPath("fifo.TVL");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    docState.szFileName = "earlier";
    struct Case {
        const char* what;
        std::string path, reason;
    } cases[] = {
        {"a folder", tempDir, std::strerror(EISDIR)},
        {"a folder, named with a slash", tempDir + "/", std::strerror(EISDIR)},
        {"a path through a missing folder", TempPath("missing/doc.TVL"), std::strerror(ENOENT)},
        {"a FIFO, which is not waited on", fifo, "Not a regular file"},
        {"a read-only file", path, std::strerror(EACCES)},
    };
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "a read-only file" && geteuid() == 0)
            continue; // root may write any file
        PmScriptExpectMessageBox(MBID_OK, "Could not open file.\n" + c.path + ": " + c.reason);
        EXPECT_FALSE(WriteDocument(appState.hwndClient, c.path.c_str()));
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");
        EXPECT_EQ(docState.szFileName, "earlier");
        EXPECT_EQ(ReadFileBytes(path), oldBytes);
        PmScriptClear();
    }
}

// A path of 4,095 bytes, the longest the system takes: the save's own names are short and
// relative to the folder, so they do not make it longer.
TEST_F(SaveTest, APathNearTheSystemsLimitSaves) {
    std::string folder = tempDir;
    const std::string part(200, 'd');
    while (folder.size() + 1 + 255 < 4095) {
        folder += "/" + part;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder.size();
    }
    const size_t cchName = 4095 - folder.size() - 1;
    ASSERT_LE(cchName, 255u);
    std::string path = folder + "/" + std::string(cchName - 4, 'n') + ".TVL";
    ASSERT_EQ(path.size(), 4095u);
    // The backup's name is one longer than the longest a folder takes: it cannot be kept.
    const bool fBackupFits = cchName < 255;
    for (Way way : {Way::Replace, Way::ReplaceNamed}) {
        SCOPED_TRACE(WayName(way));
        fNoUnnamedFiles = way == Way::ReplaceNamed;
        WriteClean(path); // new, or replacing the first way's
        if (!fBackupFits && way == Way::Replace) {
            PmScriptExpectMessageBox(MBID_OK, std::strerror(ENAMETOOLONG));
            EXPECT_TRUE(WriteDocument(appState.hwndClient, path.c_str())); // replaced
            EXPECT_SCRIPT_DONE();
        } else {
            WriteClean(path); // replaced
        }
        EXPECT_EQ(FolderEntries(folder).size(), fBackupFits ? 2u : 1u);
    }
    docState.fModified = FALSE;
    CloseDocument();
    ReadClean(path);
    EXPECT_EQ(docState.szFileName, path);
}

} // namespace

// Contents go into the file from where they are, gathered with the buffer's pieces into few
// writes: the file is the one written piece by piece, and a write the system cuts short (at
// a file size limit) fails the save and leaves the old file.
TEST_F(SaveTest, GatheredWritesGiveTheSameFileAndOneCutShortFailsTheSave) {
    NodeRecord* pRoot = docState.pRoot;
    for (int i = 0; i < 700; ++i) // more pieces than one gathered write takes
        Add(pRoot, NK_PAGE, ("Page " + std::to_string(i)).c_str(),
            std::string(i % 3 ? 600 : 100, static_cast<char>('a' + i % 26)));
    docIo = DefaultDocIoHooks();
    docIo.cbBuffer = 4096;
    path = TempPath("gathered.TVL");
    WriteClean(path);
    docIo.pfnWrite = [](int fd, const void* pb, size_t cb) { return ::write(fd, pb, cb); };
    WriteClean(TempPath("plain.TVL"));
    oldBytes = ReadFileBytes(path);
    const std::string plain = ReadFileBytes(TempPath("plain.TVL"));
    ASSERT_EQ(oldBytes.size(), plain.size());
    EXPECT_EQ(oldBytes.substr(81), plain.substr(81));

    // A second save, gathered too: the first becomes the backup, which the failed save below
    // leaves as it was, with the file.
    docIo = DefaultDocIoHooks();
    docIo.cbBuffer = 4096;
    SetNodeName(pRoot, "saved again");
    WriteClean(path);
    oldBackup = oldBytes;
    oldBytes = ReadFileBytes(path);
    ASSERT_EQ(ReadFileBytes(path + "~"), oldBackup);
    expectedEntries = {"gathered.TVL", "gathered.TVL~", "plain.TVL"};
    SetNodeName(pRoot, "changed");
    rlimit before = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = oldBytes.size() / 2 + 7; // inside some piece
    auto* handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ExpectFailedSave(std::strerror(EFBIG));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
}

// A gathered write that the system takes only in part goes on where it stopped, inside a
// piece or between two, and the file holds every byte in order.
TEST_F(SaveTest, AGatheredWriteTakenInPartGoesOnWhereItStopped) {
    docIo = DefaultDocIoHooks();
    docIo.cbBuffer = 256;
    const std::string file = TempPath("pieces.bin");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // At most 333 bytes a call: the first pieces, the last of them cut.
    auto takesPart = [](int fdOut, const iovec* iov, int cIov) -> ssize_t {
        std::vector<iovec> part;
        size_t room = 333;
        for (int i = 0; i < cIov && room; ++i) {
            part.push_back({iov[i].iov_base, std::min(room, iov[i].iov_len)});
            room -= part.back().iov_len;
        }
        return ::writev(fdOut, part.data(), static_cast<int>(part.size()));
    };
    std::string expected;
    std::vector<std::string> blocks; // stay put until the writer is flushed
    {
        FileWriter out(fd, takesPart);
        for (int i = 0; i < 3000; ++i) {
            if (i % 4 == 0) {
                blocks.push_back(std::string(512 + i % 700, static_cast<char>('A' + i % 26)));
                out.Block(blocks.back().data(), blocks.back().size());
                expected += blocks.back();
            } else {
                out.U32(static_cast<ULONG>(i));
                expected.append({static_cast<char>(i), static_cast<char>(i >> 8), 0, 0});
            }
        }
        EXPECT_TRUE(out.Flush());
    }
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(file), expected);
}
