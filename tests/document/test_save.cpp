// Saving never destroys the previous file: failures of every step, permissions, links.
#include "tests/common/doc_fixture.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Which call of a save fails, counted across the save.
struct Fault {
    enum Kind { None, Write, ShortThenFail, Fsync, Close, Rename } kind = None;
    int nth = 0; // for Write: the nth write call fails
};
Fault fault;
int cWrites = 0;

ssize_t FaultyWrite(int fd, const void* pb, size_t cb) {
    cWrites++;
    if (fault.kind == Fault::Write && cWrites == fault.nth) {
        errno = cWrites % 2 ? ENOSPC : EIO;
        return -1;
    }
    if (fault.kind == Fault::ShortThenFail && cWrites == fault.nth)
        return ::write(fd, pb, cb > 1 ? cb / 2 : cb);
    if (fault.kind == Fault::ShortThenFail && cWrites > fault.nth) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, pb, cb);
}
int FaultyFsync(int fd) {
    if (fault.kind == Fault::Fsync) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}
int FaultyClose(int fd) {
    int rc = ::close(fd);
    if (fault.kind == Fault::Close) {
        errno = EIO;
        return -1;
    }
    return rc;
}
int FaultyRename(const char* from, const char* to) {
    if (fault.kind == Fault::Rename) {
        errno = EXDEV;
        return -1;
    }
    return ::rename(from, to);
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

class SaveTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        fault = Fault{};
        cWrites = 0;
        docIo.pfnWrite = FaultyWrite;
        docIo.pfnFsync = FaultyFsync;
        docIo.pfnClose = FaultyClose;
        docIo.pfnRename = FaultyRename;
        docIo.cbBuffer = 64; // many write calls for a small document
        NodeRecord* pRoot = NewDocument();
        NodeRecord* pBook = Add(pRoot, NK_BOOK, "Book", std::string(300, 'b'));
        Add(pBook, NK_PAGE, "Page", "page text");
        Add(pRoot, NK_LIST, "List");
    }

    // A save that must fail: the old file stays byte for byte, the failure is shown, and
    // the document keeps its name and titles.
    void ExpectFailedSave(const std::string& path, const std::string& oldBytes) {
        const std::string nameBefore = docState.szFileName;
        PmScriptExpectMessageBox(MBID_OK, "Could not write file.");
        EXPECT_FALSE(WriteDocument(appState.hwndClient, path.c_str()));
        EXPECT_SCRIPT_DONE();
        auto shown = PmScriptShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().title, "PM Tavelin ERROR");
        EXPECT_EQ(shown.back().style, ULONG(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(shown.back().owner, appState.hwndClient);
        EXPECT_EQ(ReadFileBytes(path), oldBytes);
        EXPECT_EQ(docState.szFileName, nameBefore);
        EXPECT_EQ(FolderEntries(tempDir), std::vector<std::string>{"doc.TVL"})
            << "the new file is removed";
        PmScriptClear();
    }
};

TEST_F(SaveTest, EveryFailingStepOfASaveLeavesTheOldFileIntact) {
    const std::string path = TempPath("doc.TVL");
    WriteClean(path);
    const std::string oldBytes = ReadFileBytes(path);
    const int cWritesOfASave = cWrites;
    ASSERT_GT(cWritesOfASave, 5);

    SetNodeName(docState.pRoot, "renamed, so that a new save differs");
    docState.szFileName = "/elsewhere/named.TVL";
    for (int nth = 1; nth <= cWritesOfASave; nth++) {
        SCOPED_TRACE(nth);
        fault = {Fault::Write, nth};
        cWrites = 0;
        ExpectFailedSave(path, oldBytes);
        fault = {Fault::ShortThenFail, nth};
        cWrites = 0;
        ExpectFailedSave(path, oldBytes);
    }
    for (Fault::Kind k : {Fault::Fsync, Fault::Close, Fault::Rename}) {
        SCOPED_TRACE(k);
        fault = {k, 0};
        ExpectFailedSave(path, oldBytes);
    }

    fault = {};
    WriteClean(path);
    EXPECT_NE(ReadFileBytes(path), oldBytes);
    EXPECT_EQ(docState.szFileName, path);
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

TEST_F(SaveTest, SavingKeepsTheTargetsPermissionBits) {
    const std::string path = TempPath("doc.TVL");
    WriteFileBytes(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    WriteClean(path);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string fresh = TempPath("fresh.TVL");
    mode_t mask = umask(022);
    WriteClean(fresh);
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file gets the usual bits";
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

TEST_F(SaveTest, TargetThatMayNotBeWrittenIsRefused) {
    const std::string path = TempPath("doc.TVL");
    WriteClean(path);
    const std::string oldBytes = ReadFileBytes(path);
    docState.szFileName = "earlier";
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"a folder", tempDir},
        {"a path through a missing folder", TempPath("missing/doc.TVL")},
        {"a read-only file", path},
    };
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "a read-only file" && geteuid() == 0)
            continue; // root may write any file
        PmScriptExpectMessageBox(MBID_OK, "Could not open file.");
        EXPECT_FALSE(WriteDocument(appState.hwndClient, c.path.c_str()));
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");
        EXPECT_EQ(docState.szFileName, "earlier");
        EXPECT_EQ(ReadFileBytes(path), oldBytes);
        PmScriptClear();
    }
}

} // namespace
