// The lock file beside an open document.
//
// A new lock is written whole under a name of this process's own, flocked, and only then
// linked in under the lock's name, so that nobody ever sees a lock without its text or
// without its flock. A stale lock, or one the user chose to take over, is replaced the same
// way by a rename, atomically.
#include "document/doclock.h"

#include "document/savefile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

DocLock docLock;

namespace {

const char szLockHeader[] = "PM Tavelin lock";
constexpr size_t CB_LOCKTEXTMAX = 4096;

struct LockPlace {
    std::string folder, name, file; // the lock's folder, its name there, its path
    std::string docName;            // the document's name, for the question
};

LockPlace PlaceOf(const std::string& docPath) {
    const std::string real = ResolvedPath(docPath);
    const size_t slash = real.rfind('/');
    LockPlace p;
    p.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
    p.docName = slash == std::string::npos ? real : real.substr(slash + 1);
    p.name = ".~lock." + p.docName + "#";
    p.file = p.folder + "/" + p.name;
    return p;
}

std::string HostName() {
    char sz[256] = {};
    if (::gethostname(sz, sizeof sz - 1) != 0) return "?";
    return sz;
}

// Who holds an existing lock, and whether that copy still runs.
enum class Held { Stale, Live, Gone };
struct Existing {
    Held held = Held::Gone;
    bool fKnown = false; // its text could be read
    LockOwner owner;
};

Existing Examine(int fdDir, const std::string& name) {
    Existing e;
    int fd = ::openat(fdDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return e;
        e.held = Held::Live; // a lock not even readable: somebody's, asked about
        return e;
    }
    const std::string text = ReadAtMost(fd, CB_LOCKTEXTMAX);
    e.fKnown = ParseLockText(text.data(), text.size(), &e.owner);
    const bool fThisHost = e.fKnown && e.owner.host == HostName();
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: its copy has gone. A lock of another host may only look free,
        // where the network folder does not carry locks.
        e.held = !e.fKnown || fThisHost ? Held::Stale : Held::Live;
    } else if (errno == EWOULDBLOCK) {
        e.held = Held::Live;
    } else {
        // No locks on this file system: the process number tells, on this host.
        e.held = fThisHost && e.owner.pid > 0 && ::kill(static_cast<pid_t>(e.owner.pid), 0) != 0 &&
                         errno == ESRCH
                     ? Held::Stale
                     : Held::Live;
    }
    ::close(fd);
    return e;
}

bool AskOpenAnyway(HWND hwndOwner, const LockPlace& place, const Existing& e) {
    const std::string host = e.fKnown && !e.owner.host.empty() ? e.owner.host : "?";
    const std::string pid = e.fKnown && e.owner.pid > 0 ? std::to_string(e.owner.pid) : "?";
    const std::string text = PmUtf8ToCodePage(place.docName) + " is open in another PM Tavelin (" +
                             PmUtf8ToCodePage(host) + ", process " + pid + "). Open it anyway?";
    return WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == MBID_YES;
}

void TellNoLock(HWND hwndOwner, const LockPlace& place, int err) {
    const std::string text =
        "No lock file can be made beside " + PmUtf8ToCodePage(place.docName) +
        ", so another PM Tavelin that opens it will not know that it is open here.\n" +
        PmUtf8ToCodePage(place.file) + ": " + PmUtf8ToCodePage(std::strerror(err));
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0, MB_OK | MB_ICONASTERISK);
}

enum class Asking { Ask, Quiet };

} // namespace

// Makes locks: the one place that knows a DocLock's insides.
struct DocLockMaker {
    // A lock written whole, flocked, under this process's own name beside the lock's.
    static bool MakeNew(int fdDir, const LockPlace& place, std::string* pTemp, int* pFd,
                        int* pErr) {
        *pTemp = place.name + "." + std::to_string(::getpid());
        ::unlinkat(fdDir, pTemp->c_str(), 0); // one a killed run of this number left
        const int fd = docIo.pfnOpenat(fdDir, pTemp->c_str(),
                                       O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            *pErr = errno;
            return false;
        }
        ::flock(fd, LOCK_EX | LOCK_NB); // where the file system has no locks, the text tells
        const std::string text = LockText(ThisLockOwner());
        if (!WriteAll(fd, text.data(), text.size(), pErr)) {
            ::close(fd);
            ::unlinkat(fdDir, pTemp->c_str(), 0);
            return false;
        }
        *pFd = fd;
        return true;
    }

    // The new lock under the lock's name, where none stands; false with EEXIST when one does.
    static bool PutInPlace(int fdDir, const LockPlace& place, std::string* pTemp, int* pErr) {
        if (docIo.pfnLinkat(fdDir, pTemp->c_str(), fdDir, place.name.c_str(), 0) == 0) return true;
        *pErr = errno;
        if (*pErr == EEXIST) return false;
        // A file system without hard links: a rename, where no lock stands.
        struct stat st;
        if (::fstatat(fdDir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            *pErr = EEXIST;
            return false;
        }
        if (docIo.pfnRenameat(fdDir, pTemp->c_str(), fdDir, place.name.c_str()) != 0) {
            *pErr = errno;
            return false;
        }
        pTemp->clear();
        return true;
    }

    static BOOL Take(HWND hwndOwner, const std::string& docPath, DocLock* pLock, Asking asking) {
        pLock->Release();
        const LockPlace place = PlaceOf(docPath);
        const int fdDir = ::open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fdDir < 0) {
            if (asking == Asking::Ask) TellNoLock(hwndOwner, place, errno);
            return TRUE;
        }
        std::string temp;
        int fd = -1, err = 0;
        if (!MakeNew(fdDir, place, &temp, &fd, &err)) {
            ::close(fdDir);
            if (asking == Asking::Ask) TellNoLock(hwndOwner, place, err);
            return TRUE;
        }
        BOOL fResult = TRUE;
        bool fTaken = false;
        for (int attempt = 0; attempt < 3 && !fTaken; attempt++) {
            if (PutInPlace(fdDir, place, &temp, &err)) {
                fTaken = true;
                break;
            }
            if (err != EEXIST) {
                if (asking == Asking::Ask) TellNoLock(hwndOwner, place, err);
                break;
            }
            const Existing e = Examine(fdDir, place.name);
            if (e.held == Held::Gone) continue; // went meanwhile: once more
            if (e.held == Held::Live &&
                (asking == Asking::Quiet || !AskOpenAnyway(hwndOwner, place, e))) {
                fResult = asking == Asking::Quiet;
                break;
            }
            // Stale, or taken over with the user's Yes: this lock replaces it.
            if (docIo.pfnRenameat(fdDir, temp.c_str(), fdDir, place.name.c_str()) == 0) {
                temp.clear();
                fTaken = true;
            } else if (asking == Asking::Ask) {
                TellNoLock(hwndOwner, place, errno);
            }
            break;
        }
        if (!temp.empty()) ::unlinkat(fdDir, temp.c_str(), 0);
        ::close(fdDir);
        if (fTaken) {
            pLock->file_ = place.file;
            pLock->folder_ = place.folder;
            pLock->name_ = place.name;
            pLock->fd_ = fd;
        } else {
            ::close(fd);
        }
        return fResult;
    }
};

DocLock::DocLock(DocLock&& other) noexcept
    : file_(std::move(other.file_)), folder_(std::move(other.folder_)),
      name_(std::move(other.name_)), fd_(other.fd_) {
    other.fd_ = -1;
    other.file_.clear();
}

DocLock& DocLock::operator=(DocLock&& other) noexcept {
    if (this != &other) {
        Release();
        file_ = std::move(other.file_);
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        fd_ = other.fd_;
        other.fd_ = -1;
        other.file_.clear();
    }
    return *this;
}

DocLock::~DocLock() {
    Release();
}

bool DocLock::IsFor(const std::string& docPath) const {
    return Held() && PlaceOf(docPath).file == file_;
}

// The lock file goes as it was made: by its name in its folder.
void DocLock::Release() {
    if (fd_ < 0) return;
    const int fdDir = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat mine, there;
    if (fdDir >= 0 && ::fstat(fd_, &mine) == 0 &&
        ::fstatat(fdDir, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
        ::unlinkat(fdDir, name_.c_str(), 0);
    if (fdDir >= 0) ::close(fdDir);
    ::close(fd_);
    fd_ = -1;
    file_.clear();
    folder_.clear();
    name_.clear();
}

BOOL TakeDocumentLock(HWND hwndOwner, const std::string& docPath, DocLock* pLock) {
    return DocLockMaker::Take(hwndOwner, docPath, pLock, Asking::Ask);
}

void TakeDocumentLockQuietly(const std::string& docPath, DocLock* pLock) {
    DocLockMaker::Take(NULLHANDLE, docPath, pLock, Asking::Quiet);
}

std::string LockText(const LockOwner& owner) {
    return std::string(szLockHeader) + "\nhost=" + owner.host +
           "\nprocess=" + std::to_string(owner.pid) + "\nuser=" + owner.user + "\n";
}

BOOL ParseLockText(const char* pb, size_t cb, LockOwner* pOwner) {
    if (!pb) return FALSE;
    const std::string text(pb, std::min(cb, CB_LOCKTEXTMAX));
    LockOwner owner;
    size_t pos = 0;
    bool fHeader = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!fHeader) {
            if (line != szLockHeader) return FALSE;
            fHeader = true;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1, 255);
        if (key == "host") {
            owner.host = value;
        } else if (key == "user") {
            owner.user = value;
        } else if (key == "process") {
            if (value.empty() || value.size() > 10 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return FALSE;
            owner.pid = std::strtol(value.c_str(), nullptr, 10);
        }
    }
    if (!fHeader || owner.host.empty() || owner.pid <= 0 || owner.pid > 0x7FFFFFFF) return FALSE;
    *pOwner = owner;
    return TRUE;
}

LockOwner ThisLockOwner() {
    LockOwner owner;
    owner.host = HostName();
    owner.pid = static_cast<long>(::getpid());
    char buf[1024];
    struct passwd pw, *pResult = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &pResult) == 0 && pResult)
        owner.user = pw.pw_name;
    else if (const char* psz = std::getenv("USER"))
        owner.user = psz;
    else
        owner.user = std::to_string(::geteuid());
    return owner;
}
