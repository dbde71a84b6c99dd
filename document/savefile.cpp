// Saving a file carefully: replace it through a new file beside it where that keeps the old
// file's identity, else keep a copy and write it in place.
#include "document/savefile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

DocIoHooks DefaultDocIoHooks() {
    return DocIoHooks{::write,
                      ::fsync,
                      ::close,
                      [](int fdDir, const char* psz, int fl, mode_t mode) {
                          return ::openat(fdDir, psz, fl, mode);
                      },
                      ::linkat,
                      ::renameat,
                      ::ftruncate,
                      ::fchown,
                      std::malloc,
                      1024 * 1024};
}

DocIoHooks docIo = DefaultDocIoHooks();

namespace {

const char szNotRegular[] = "Not a regular file";

// A file descriptor that closes itself.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    ~Fd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes through the hooks: where a close can report a write error, it fails the save.
    bool Close() {
        int fd = Release();
        return fd < 0 || docIo.pfnClose(fd) == 0;
    }

  private:
    int fd_ = -1;
};

bool Fail(SaveResult& r, bool fOpened, const std::string& reason) {
    r.fOk = false;
    r.fOpened = fOpened;
    r.reason = reason;
    return false;
}

bool FailErrno(SaveResult& r, bool fOpened, int err) {
    return Fail(r, fOpened, std::strerror(err ? err : EIO));
}

// A short name of the file's own, the same for every save of it: what a killed save left
// under it is found and removed by the next.
std::string NameFor(const char* pszPrefix, const std::string& key) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key)
        h = (h ^ c) * 1099511628211ull;
    char sz[48];
    std::snprintf(sz, sizeof sz, "%s%016llx", pszPrefix, static_cast<unsigned long long>(h));
    return sz;
}

std::string DirName(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a symbolic link names, through every link on the way (a loop stops after 40).
std::string ResolveLinks(const std::string& path) {
    std::string cur = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t cch = ::readlink(cur.c_str(), buf.data(), buf.size() - 1);
        if (cch < 0) return cur;
        std::string target(buf.data(), static_cast<size_t>(cch));
        if (!target.empty() && target[0] == '/')
            cur = target;
        else
            cur = DirName(cur) + "/" + target;
    }
    return cur;
}

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The folder takes no new file here, but an existing file may still be written in place.
bool FolderRefusesNewFiles(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

// All of fdFrom into fdTo, both from their start; fdTo ends where fdFrom does.
bool CopyBytes(int fdFrom, int fdTo, int* pErr) {
    if (::lseek(fdFrom, 0, SEEK_SET) < 0 || ::lseek(fdTo, 0, SEEK_SET) < 0) {
        *pErr = errno;
        return false;
    }
    std::vector<char> buf(256 * 1024);
    off_t cbCopied = 0;
    for (;;) {
        ssize_t got = ::read(fdFrom, buf.data(), buf.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *pErr = errno;
            return false;
        }
        if (got == 0) break;
        if (!WriteAll(fdTo, buf.data(), static_cast<size_t>(got), pErr)) return false;
        cbCopied += got;
    }
    if (docIo.pfnFtruncate(fdTo, cbCopied) != 0 || docIo.pfnFsync(fdTo) != 0) {
        *pErr = errno;
        return false;
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string BackupTempName(const std::string& name) {
    return NameFor(".tvlbackup-", name);
}

// What the synced file is now, for the result.
void NoteWritten(int fd, SaveResult& r) {
    r.fWrittenKnown = ::fstat(fd, &r.stWritten) == 0;
}

// ---- The file a save replaces -----------------------------------------------------------

struct Target {
    std::string file;   // the path with its symbolic links resolved
    std::string folder; // its folder
    std::string name;   // its last component
    Fd fdFolder;        // the folder, for the calls relative to it
    bool fExists = false;
    struct stat st = {}; // the existing file's
};

// Can the file at path be saved at all? An existing target must be a regular file that may
// be written; a missing one needs a folder.
bool ExamineTarget(const std::string& path, const SaveOptions& options, Target& t, SaveResult& r) {
    if (path.empty()) return FailErrno(r, false, ENOENT);
    if (path.back() == '/') return FailErrno(r, false, EISDIR);
    t.file = options.fNoFollow ? path : ResolveLinks(path);
    t.folder = DirName(t.file);
    t.name = BaseName(t.file);
    t.fdFolder = Fd(::open(t.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!t.fdFolder) return FailErrno(r, false, errno);
    // A backup's second name that a killed save left would count as a link of the file.
    ::unlinkat(t.fdFolder.Get(), BackupTempName(t.name).c_str(), 0);
    const int flStat = options.fNoFollow ? AT_SYMLINK_NOFOLLOW : 0;
    if (::fstatat(t.fdFolder.Get(), t.name.c_str(), &t.st, flStat) != 0) {
        if (errno != ENOENT) return FailErrno(r, false, errno);
        return true;
    }
    t.fExists = true;
    if (S_ISLNK(t.st.st_mode)) return FailErrno(r, false, ELOOP);
    if (S_ISDIR(t.st.st_mode)) return FailErrno(r, false, EISDIR);
    if (!S_ISREG(t.st.st_mode)) return Fail(r, false, szNotRegular);
    // What the user may do, asked without opening it for writing: an open for writing would
    // break the read lease under which the program reads the file it holds open.
    const int flNoFollow = options.fNoFollow ? AT_SYMLINK_NOFOLLOW : 0;
    if (::faccessat(t.fdFolder.Get(), t.name.c_str(), W_OK, AT_EACCESS | flNoFollow) != 0)
        return FailErrno(r, false, errno);
    return true;
}

// ---- Replacing: a new file beside the old one -------------------------------------------

enum class Replaced { Done, Failed, WouldChangeIdentity };

// The new file takes the old one's owner, group and permission bits; false when it cannot
// (another owner, a group the user is not in).
bool GiveIdentity(int fd, const Target& t, const SaveOptions& options) {
    if (!t.fExists) {
        ::fchmod(fd, options.modeNew ? options.modeNew : NewFileMode());
        return true;
    }
    struct stat mine;
    if (::fstat(fd, &mine) != 0) return false;
    if ((mine.st_uid != t.st.st_uid || mine.st_gid != t.st.st_gid) &&
        docIo.pfnFchown(fd, t.st.st_uid, t.st.st_gid) != 0)
        return false;
    ::fchmod(fd, t.st.st_mode & 07777);
    return true;
}

// A kernel or file system without O_TMPFILE.
bool UnnamedFilesUnsupported(int err) {
    return err == EISDIR || err == EOPNOTSUPP || err == EINVAL;
}

// An unnamed file is linked in through its /proc entry, which needs /proc.
bool CanLinkUnnamedFiles() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

// Links the complete unnamed file in under the target's name: straight for a new file, else
// under the save's own name beside it, renamed over the old file.
bool LinkIn(int fd, const Target& t, const std::string& tempName, int* pErr) {
    char szProc[48];
    std::snprintf(szProc, sizeof szProc, "/proc/self/fd/%d", fd);
    const int fdDir = t.fdFolder.Get();
    if (!t.fExists) {
        if (docIo.pfnLinkat(AT_FDCWD, szProc, fdDir, t.name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST) {
            *pErr = errno;
            return false;
        }
        // A file of that name came meanwhile: it is replaced like any other.
    }
    ::unlinkat(fdDir, tempName.c_str(), 0);
    if (docIo.pfnLinkat(AT_FDCWD, szProc, fdDir, tempName.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        *pErr = errno;
        return false;
    }
    if (docIo.pfnRenameat(fdDir, tempName.c_str(), fdDir, t.name.c_str()) != 0) {
        *pErr = errno;
        ::unlinkat(fdDir, tempName.c_str(), 0);
        return false;
    }
    return true;
}

// ---- The backup ------------------------------------------------------------------------------

// The file about to be replaced, under the backup's own temporary name beside it: a second
// link to it, or where the file system has none, a synced copy with its owner and bits. The
// old backup stays until Commit.
class Backup {
  public:
    explicit Backup(const Target& t) : t_(t), name_(BackupTempName(t.name)) {}
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;
    ~Backup() { Discard(); }

    void Prepare(SaveResult& r) {
        const int fdDir = t_.fdFolder.Get();
        ::unlinkat(fdDir, name_.c_str(), 0);
        if (docIo.pfnLinkat(fdDir, t_.name.c_str(), fdDir, name_.c_str(), 0) == 0) {
            fMade_ = true;
            return;
        }
        int err = 0;
        if (!CopyOld(&err)) r.backupFailure = std::strerror(err ? err : EIO);
    }
    // The temporary name becomes NAME~, replacing the previous backup.
    void Commit(SaveResult& r) {
        if (!fMade_) return;
        const int fdDir = t_.fdFolder.Get();
        const std::string backup = t_.name + "~";
        if (docIo.pfnRenameat(fdDir, name_.c_str(), fdDir, backup.c_str()) != 0) {
            r.backupFailure = std::strerror(errno);
            Discard();
            return;
        }
        fMade_ = false;
        r.fBackedUp = true;
    }
    void Discard() {
        if (fMade_) ::unlinkat(t_.fdFolder.Get(), name_.c_str(), 0);
        fMade_ = false;
    }

  private:
    bool CopyOld(int* pErr) {
        const int fdDir = t_.fdFolder.Get();
        Fd from(::openat(fdDir, t_.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!from) {
            *pErr = errno;
            return false;
        }
        Fd to(docIo.pfnOpenat(fdDir, name_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
        if (!to) {
            *pErr = errno;
            return false;
        }
        fMade_ = true;
        struct stat mine;
        if (::fstat(to.Get(), &mine) == 0 &&
            (mine.st_uid != t_.st.st_uid || mine.st_gid != t_.st.st_gid))
            docIo.pfnFchown(to.Get(), t_.st.st_uid, t_.st.st_gid); // as far as the user may
        ::fchmod(to.Get(), t_.st.st_mode & 07777);
        if (!CopyBytes(from.Get(), to.Get(), pErr) || !to.Close()) {
            if (!*pErr) *pErr = errno;
            Discard();
            return false;
        }
        return true;
    }

    const Target& t_;
    std::string name_;
    bool fMade_ = false;
};

Replaced SaveByReplacing(const Target& t, SaveWriter write, void* pContext,
                         const SaveOptions& options, SaveResult& r) {
    if (t.fExists && t.st.st_nlink > 1) return Replaced::WouldChangeIdentity;
    const int fdDir = t.fdFolder.Get();
    const std::string tempName = NameFor(".tvlsave-", t.name);

    bool fNamed = !CanLinkUnnamedFiles();
    Fd fd;
    if (!fNamed) {
        fd = Fd(docIo.pfnOpenat(fdDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!fd && UnnamedFilesUnsupported(errno)) fNamed = true;
    }
    if (fNamed) {
        // No unnamed files here: a named one, under the name this document's saves use.
        ::unlinkat(fdDir, tempName.c_str(), 0);
        fd = Fd(docIo.pfnOpenat(fdDir, tempName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                                0600));
    }
    if (!fd) {
        const int err = errno;
        if (t.fExists && FolderRefusesNewFiles(err)) return Replaced::WouldChangeIdentity;
        FailErrno(r, false, err);
        return Replaced::Failed;
    }
    auto removeNamed = [&] {
        if (fNamed) ::unlinkat(fdDir, tempName.c_str(), 0);
    };
    if (!GiveIdentity(fd.Get(), t, options)) {
        fd.Reset();
        removeNamed();
        return Replaced::WouldChangeIdentity;
    }

    int err = 0;
    bool fOk = write(fd.Get(), pContext, &err);
    if (fOk && docIo.pfnFsync(fd.Get()) != 0) fOk = false, err = errno;
    if (fOk) NoteWritten(fd.Get(), r);
    Backup backup(t);
    if (fOk && options.fBackup && t.fExists) backup.Prepare(r);
    if (fOk && fNamed) {
        if (!fd.Close()) fOk = false, err = errno;
        if (fOk && docIo.pfnRenameat(fdDir, tempName.c_str(), fdDir, t.name.c_str()) != 0)
            fOk = false, err = errno;
    } else if (fOk) {
        fOk = LinkIn(fd.Get(), t, tempName, &err);
    }
    if (!fOk) {
        fd.Reset();
        removeNamed();
        FailErrno(r, true, err);
        return Replaced::Failed;
    }
    fd.Reset(); // synced and linked in: what is on disk is the new file
    backup.Commit(r);
    SyncFolder(t.folder);
    return Replaced::Done;
}

// ---- Writing in place, over a kept copy ---------------------------------------------------

// Where the copy of a file written in place is kept when its own folder takes no new file
// (made when fMake); empty without a home.
std::string CacheFolder(bool fMake = true) {
    std::string base;
    if (const char* psz = std::getenv("XDG_CACHE_HOME"); psz && psz[0] == '/')
        base = psz;
    else if (const char* pszHome = std::getenv("HOME"); pszHome && pszHome[0] == '/')
        base = std::string(pszHome) + "/.cache";
    else
        return {};
    if (fMake) ::mkdir(base.c_str(), 0700);
    const std::string folder = base + "/pmtavelin";
    if (fMake) ::mkdir(folder.c_str(), 0700);
    return folder;
}

// The copy's name beside the file (by the file's name), or in the cache folder (by its path).
std::string CopyNameBeside(const std::string& name) {
    return NameFor(".tvlcopy-", name);
}
std::string CopyNameInCache(const std::string& file) {
    return NameFor("copy-", file);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The copy a cut save left, under a name of its own in its folder that says what it is:
// "notes (before a save cut short 2027-01-04 10.15.00).TVL", beside the other copies; the new
// path, or empty when it could not be moved.
std::string SetCutCopyAside(const std::string& copy, const std::string& fileName) {
    struct stat st;
    if (::lstat(copy.c_str(), &st) != 0) return {};
    std::string base = fileName, ext;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) {
        ext = base.substr(dot);
        base = base.substr(0, dot);
    }
    struct tm local = {};
    const time_t secs = st.st_mtim.tv_sec;
    localtime_r(&secs, &local);
    char szStamp[32];
    std::strftime(szStamp, sizeof szStamp, "%Y-%m-%d %H.%M.%S", &local);
    const std::string folder = DirName(copy);
    for (int n = 1; n < 100; n++) {
        std::string aside = folder + "/" + base + " (before a save cut short " + szStamp + ")";
        if (n > 1) aside += " " + std::to_string(n);
        aside += ext;
        if (::link(copy.c_str(), aside.c_str()) == 0) {
            ::unlink(copy.c_str());
            return aside;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

struct KeptCopy {
    Fd fdFolder;
    std::string name; // in fdFolder
    std::string path; // for the user
    Fd fd;
    int errBeside = 0; // why the copy is not beside the file (kept in the cache folder)

    void Remove() {
        fd.Reset();
        if (fdFolder) ::unlinkat(fdFolder.Get(), name.c_str(), 0);
        fdFolder.Reset();
    }
};

// A copy of the file's present bytes, synced: beside it, or in the cache folder when the
// file's own folder takes no new file.
bool KeepCopy(int fdFile, const Target& t, KeptCopy& copy, int* pErr) {
    struct Place {
        std::string folder, name;
    };
    std::vector<Place> places = {{t.folder, CopyNameBeside(t.name)}};
    *pErr = EACCES;
    for (size_t i = 0; i < places.size(); i++) {
        const Place place = places[i];
        Fd fdDir(::open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fdDir) {
            *pErr = errno;
            return false;
        }
        // Made under a name of its own and renamed in once whole and synced: a copy under the
        // copy's name is always whole, one a kill cut short while it was made is not.
        const std::string part = place.name + ".part";
        ::unlinkat(fdDir.Get(), part.c_str(), 0); // one a killed save left
        Fd fd(docIo.pfnOpenat(fdDir.Get(), part.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC,
                              0600));
        if (!fd) {
            *pErr = errno;
            const std::string cache = i == 0 && FolderRefusesNewFiles(errno) ? CacheFolder() : "";
            if (!cache.empty()) places.push_back({cache, CopyNameInCache(t.file)});
            continue;
        }
        bool fWhole = CopyBytes(fdFile, fd.Get(), pErr);
        if (fWhole &&
            docIo.pfnRenameat(fdDir.Get(), part.c_str(), fdDir.Get(), place.name.c_str()) != 0) {
            *pErr = errno;
            fWhole = false;
        }
        if (!fWhole) {
            fd.Reset();
            ::unlinkat(fdDir.Get(), part.c_str(), 0);
            return false;
        }
        copy.fdFolder = std::move(fdDir);
        copy.errBeside = i == 0 ? 0 : EACCES;
        copy.name = place.name;
        copy.path = place.folder + "/" + place.name;
        copy.fd = std::move(fd);
        return true;
    }
    return false;
}

// The copy of the old bytes beside the file becomes its backup, with the file's bits.
void KeepCopyAsBackup(const Target& t, KeptCopy& copy, SaveResult& r) {
    if (copy.errBeside) {
        r.backupFailure = std::strerror(copy.errBeside);
        return;
    }
    struct stat mine;
    if (::fstat(copy.fd.Get(), &mine) == 0 &&
        (mine.st_uid != t.st.st_uid || mine.st_gid != t.st.st_gid))
        docIo.pfnFchown(copy.fd.Get(), t.st.st_uid, t.st.st_gid); // as far as the user may
    ::fchmod(copy.fd.Get(), t.st.st_mode & 07777);
    const std::string backup = t.name + "~";
    if (docIo.pfnRenameat(copy.fdFolder.Get(), copy.name.c_str(), t.fdFolder.Get(),
                          backup.c_str()) != 0) {
        r.backupFailure = std::strerror(errno);
        return;
    }
    copy.fdFolder.Reset(); // nothing left to remove
    r.fBackedUp = true;
}

bool SaveInPlace(const Target& t, SaveWriter write, void* pContext, const SaveOptions& options,
                 SaveResult& r) {
    r.fInPlace = true;
    Fd fd(docIo.pfnOpenat(t.fdFolder.Get(), t.name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC, 0));
    // A lease on the file (the program's own, as it reads its contents from it) makes its holder
    // let go first: the open waits for that. A regular file blocks for nothing else.
    if (!fd && errno == EWOULDBLOCK)
        fd = Fd(docIo.pfnOpenat(t.fdFolder.Get(), t.name.c_str(), O_RDWR | O_CLOEXEC, 0));
    if (!fd) return FailErrno(r, false, errno);
    KeptCopy copy;
    int err = 0;
    if (!KeepCopy(fd.Get(), t, copy, &err)) return FailErrno(r, true, err); // nothing touched

    bool fOk = ::lseek(fd.Get(), 0, SEEK_SET) == 0;
    if (!fOk) err = errno;
    if (fOk) fOk = write(fd.Get(), pContext, &err);
    if (fOk) {
        off_t cb = ::lseek(fd.Get(), 0, SEEK_CUR);
        if (cb < 0 || docIo.pfnFtruncate(fd.Get(), cb) != 0 || docIo.pfnFsync(fd.Get()) != 0)
            fOk = false, err = errno;
    }
    if (fOk) NoteWritten(fd.Get(), r);
    if (fOk && !fd.Close()) fOk = false, err = errno;
    if (!fOk) {
        // The old bytes go back; should that fail too, the copy stays where the user can
        // find it.
        int errRestore = 0;
        if (!fd) fd = Fd(::openat(t.fdFolder.Get(), t.name.c_str(), O_RDWR | O_CLOEXEC));
        if (fd && CopyBytes(copy.fd.Get(), fd.Get(), &errRestore))
            copy.Remove();
        else
            r.keptCopy = copy.path;
        return FailErrno(r, true, err);
    }
    if (options.fBackup) KeepCopyAsBackup(t, copy, r);
    copy.Remove();
    return true;
}

bool SaveTarget(const Target& t, SaveWriter write, void* pContext, const SaveOptions& options,
                SaveResult& r) {
    switch (SaveByReplacing(t, write, pContext, options, r)) {
    case Replaced::Done:
        return true;
    case Replaced::Failed:
        return false;
    case Replaced::WouldChangeIdentity:
        break;
    }
    if (options.fReplaceOnly) return FailErrno(r, true, EACCES);
    return SaveInPlace(t, write, pContext, options, r);
}

} // namespace

SaveResult SaveFileCarefully(const std::string& path, SaveWriter write, void* pContext,
                             const SaveOptions& options) {
    SaveResult r;
    Target t;
    if (!ExamineTarget(path, options, t, r)) return r;
    // A copy a cut save left is the only whole one of what the file held before that save,
    // unless the file holds it again or the content saved now came from it.
    std::string cut = t.fExists ? CutSaveCopyOf(t.file) : std::string();
    if (!cut.empty() && !options.fFromCutCopy && !SameFileBytes(cut, t.file)) {
        r.cutCopySetAside = SetCutCopyAside(cut, t.name);
        if (r.cutCopySetAside.empty()) {
            Fail(r, false,
                 "the copy of the file that a save cut short left cannot be moved (" + cut + ")");
            return r;
        }
        cut.clear();
    }
    r.fOk = SaveTarget(t, write, pContext, options, r);
    if (r.fOk && !cut.empty()) ::unlink(cut.c_str());
    return r;
}

std::string CutSaveCopyOf(const std::string& path) {
    const std::string file = ResolveLinks(path);
    const std::string beside = DirName(file) + "/" + CopyNameBeside(BaseName(file));
    if (IsRegularFile(beside)) return beside;
    const std::string cache = CacheFolder(false);
    if (cache.empty()) return {};
    const std::string inCache = cache + "/" + CopyNameInCache(file);
    return IsRegularFile(inCache) ? inCache : std::string();
}

bool SameFileBytes(const std::string& pathA, const std::string& pathB) {
    Fd a(::open(pathA.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    Fd b(::open(pathB.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat sa, sb;
    if (!a || !b || ::fstat(a.Get(), &sa) != 0 || ::fstat(b.Get(), &sb) != 0 ||
        !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    std::vector<char> bufA(256 * 1024), bufB(bufA.size());
    for (off_t off = 0; off < sa.st_size;) {
        const ssize_t gotA = ::pread(a.Get(), bufA.data(), bufA.size(), off);
        if (gotA <= 0) return false;
        ssize_t gotB = 0;
        while (gotB < gotA) {
            const ssize_t n =
                ::pread(b.Get(), bufB.data() + gotB, static_cast<size_t>(gotA - gotB), off + gotB);
            if (n <= 0) return false;
            gotB += n;
        }
        if (std::memcmp(bufA.data(), bufB.data(), static_cast<size_t>(gotA)) != 0) return false;
        off += gotA;
    }
    return true;
}

std::string ResolvedPath(const std::string& path) {
    return ResolveLinks(path);
}

std::string BackupPathOf(const std::string& path) {
    return ResolveLinks(path) + "~";
}

bool WriteAll(int fd, const void* pv, size_t cb, int* pErr) {
    const char* pb = static_cast<const char*>(pv);
    while (cb) {
        const ssize_t put = docIo.pfnWrite(fd, pb, cb);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            *pErr = put < 0 ? errno : ENOSPC;
            return false;
        }
        pb += put;
        cb -= static_cast<size_t>(put);
    }
    return true;
}

std::string ReadAtMost(int fd, size_t cbMax) {
    std::string text(cbMax, '\0');
    size_t cb = 0;
    while (cb < text.size()) {
        const ssize_t got = ::pread(fd, &text[cb], text.size() - cb, static_cast<off_t>(cb));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        cb += static_cast<size_t>(got);
    }
    text.resize(cb);
    return text;
}
