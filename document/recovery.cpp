// The recovery copy of the document: when it is written, its two files, and the question at
// the next start after a program did not end properly.
#include "document/recovery.h"

#include "state/appstate.h"
#include "document/docfile.h"
#include "document/ondisk.h"
#include "document/recjournal.h"
#include "document/savefile.h"
#include "document/walk.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char szInfoHeader[] = "PM Tavelin recovery";
constexpr size_t CB_INFOTEXTMAX = 16 * 1024;
const char szInfoExt[] = ".info";
const char szCopyExt[] = ".TVL";
const char szJournalExt[] = ".jnl";

uint64_t NowMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so the differences the schedule
    // takes cannot come out negative and wrap.
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string HostName() {
    // The zeroed buffer and the size less one leave a NUL at the end even when the name is cut.
    char sz[256] = {};
    if (::gethostname(sz, sizeof sz - 1) != 0) return "?";
    return sz;
}

std::string NameOf(const std::string& path) {
    // The name stays in UTF-8 because KeepAside builds a file name from it; the message texts
    // convert it themselves.
    return path.substr(path.rfind('/') + 1);
}

// The path as the next start finds it from whatever folder it is started in.
std::string AbsolutePath(const std::string& path) {
    // An empty path stays empty: it stands for a document that has no file yet.
    if (path.empty() || path[0] == '/') return path;
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
        // ERANGE means the buffer was too small. It doubles from 4096 bytes up to 2 MiB; after
        // that, or on another error, the path is returned as given.
        if (errno != ERANGE || cwd.size() > (1u << 20)) return path;
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data()) + "/" + path;
}

// ---- The copy being written -----------------------------------------------------------------

// A copy is either whole (ID.TVL, then a fresh journal over it) or a batch of changes appended to
// the journal over the base (a fresh journal begun with it when there is none yet).
struct RecoveryWrite {
    bool fWhole = false;
    DocumentImage image; // whole
    std::string batch;   // appended: the framed batch
    bool fFresh = false; // appended: the journal is begun anew, head first
    JournalHead head;    // a fresh journal's (whole: flags only; the base is the copy written)
    std::string file;    // ID.TVL
    std::string journal; // ID.jnl
    bool fOk = false;    // set by the worker
    std::string reason;
    std::string where;     // the file that failed
    FileIdentity identity; // whole: the copy as written
    // Set by the worker when it is through. The done message carries only the write's
    // address, which a later write may be given once this one is freed: a message whose
    // write has not run yet is an earlier one's.
    std::atomic<bool> fDone{false};
};

bool WriteImageBytes(int fd, void* pContext, int* pErr) {
    const auto* w = static_cast<const RecoveryWrite*>(pContext);
    return WriteAll(fd, w->image.pb.get(), w->image.cb, pErr);
}

// A journal made whole under a name of its own, synced, then renamed over ID.jnl.
bool WriteFreshJournal(const std::string& path, const std::string& bytes, std::string* pReason) {
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    int err = 0;
    if (fd < 0) {
        *pReason = std::strerror(errno);
        return false;
    }
    bool fOk = WriteAll(fd, bytes.data(), bytes.size(), &err);
    if (fOk && ::fsync(fd) != 0) fOk = false, err = errno;
    if (::close(fd) != 0 && fOk) fOk = false, err = errno;
    if (fOk && ::rename(temp.c_str(), path.c_str()) != 0) fOk = false, err = errno;
    if (!fOk) {
        ::unlink(temp.c_str());
        *pReason = std::strerror(err ? err : EIO);
    }
    return fOk;
}

bool AppendToJournal(const std::string& path, const std::string& bytes, std::string* pReason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *pReason = std::strerror(errno);
        return false;
    }
    int err = 0;
    bool fOk = WriteAll(fd, bytes.data(), bytes.size(), &err);
    if (fOk && ::fdatasync(fd) != 0) fOk = false, err = errno;
    if (::close(fd) != 0 && fOk) fOk = false, err = errno;
    if (!fOk) *pReason = std::strerror(err ? err : EIO);
    return fOk;
}

// On the worker thread.
void WriteCopy(RecoveryWrite* w) {
    if (!w->fWhole) {
        w->where = w->journal;
        w->fOk = w->fFresh ? WriteFreshJournal(w->journal, JournalHeadBytes(w->head) + w->batch,
                                               &w->reason)
                           : AppendToJournal(w->journal, w->batch, &w->reason);
        return;
    }
    SaveOptions options;
    options.modeNew = 0600;
    options.fReplaceOnly = true;
    options.fNoFollow = true;
    const SaveResult r = SaveFileCarefully(w->file, WriteImageBytes, w, options);
    w->fOk = r.fOk;
    w->reason = r.reason;
    w->where = w->file;
    w->image = DocumentImage{}; // its memory goes here, off the window thread
    if (!w->fOk) return;
    // The copy is the journal's base from now on.
    w->identity = r.fWrittenKnown ? IdentityOf(r.stWritten) : IdentityOfPath(w->file);
    w->head.base = w->identity;
    w->head.flags |= JF_BASECOPY;
    w->where = w->journal;
    w->fOk =
        w->identity.fKnown && WriteFreshJournal(w->journal, JournalHeadBytes(w->head), &w->reason);
}

void RunWrite(PVOID pArg) {
    auto* w = static_cast<RecoveryWrite*>(pArg);
    WriteCopy(w);
    w->fDone.store(true, std::memory_order_release);
}

// The journal of the session's copy, and the file it applies to.
struct JournalState {
    bool fBase = false;    // a base is known (the tracker has numbered the tree for it)
    std::string basePath;  // the document's file or ID.TVL
    FileIdentity identity; // of the base
    bool fBaseCopy = false;
    bool fRead = false;        // the base was read (not written) by this program
    bool fBegun = false;       // ID.jnl holds this base's head
    uint64_t cb = 0;           // ID.jnl's size as written
    ULONG flags = 0;           // of the head
    bool fBaseChanged = false; // the document's file changed under it: told at the next copy
};

struct Session {
    std::string folder;
    std::string id;  // the current copy's; empty: none begun
    int fdInfo = -1; // ID.info, flocked
    bool fWritten = false;
    std::unique_ptr<RecoveryWrite> writing;
    bool fToldCannotWrite = false;
    RecoverySchedule schedule;
    JournalState journal;
};
Session session;

std::string InfoFile() {
    return session.id.empty() ? std::string() : session.folder + "/" + session.id + szInfoExt;
}
std::string CopyFile() {
    return session.id.empty() ? std::string() : session.folder + "/" + session.id + szCopyExt;
}
std::string JournalFile() {
    return session.id.empty() ? std::string() : session.folder + "/" + session.id + szJournalExt;
}

// Told once for each document: a folder that cannot be written would say it at every change.
void TellCannotWrite(const std::string& where, const std::string& reason) {
    if (session.fToldCannotWrite) return;
    // Set before the box is shown, because the box runs its own message loop and another failure
    // may arrive during it.
    session.fToldCannotWrite = true;
    const std::string text =
        "PM Tavelin cannot keep a recovery copy of the document, so changes not yet saved "
        "would be lost if it ended unexpectedly.\n" +
        PmUtf8ToCodePage(where) + ": " + PmUtf8ToCodePage(reason);
    WinMessageBox(HWND_DESKTOP, appState.hwndClient, text.c_str(), "PM Tavelin", 0,
                  MB_OK | MB_ICONASTERISK);
}

// A recovery file that is a symbolic link (someone else put it there) is never followed: the
// link itself is moved to a name no start offers, NAME.link, and the user is told where it
// pointed. FALSE when the file at path is no link.
bool SetLinkAside(HWND hwndOwner, const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    std::vector<char> target(4096);
    const ssize_t cch = ::readlink(path.c_str(), target.data(), target.size() - 1);
    const std::string to = cch > 0 ? std::string(target.data(), static_cast<size_t>(cch)) : "?";
    const std::string aside = path + ".link";
    const bool fMoved = ::rename(path.c_str(), aside.c_str()) == 0;
    if (!fMoved) ::unlink(path.c_str());
    std::string text = "The recovery file " + PmUtf8ToCodePage(path) + " was a symbolic link to " +
                       PmUtf8ToCodePage(to) + ". PM Tavelin did not follow it";
    text += fMoved ? "; the link is kept aside as " + PmUtf8ToCodePage(aside) + "."
                   : " and removed it.";
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0, MB_OK | MB_ICONASTERISK);
    return true;
}

bool MakeFolders(const std::string& folder, int* pErr) {
    // Each part of the path below the base may be missing; the base itself must exist or be
    // made too (a new user's ~/.local/state).
    size_t pos = 1;
    // For "/home/u/.local" this makes "/home", "/home/u" and then the whole path. Starting the
    // search at 1 skips the leading slash, so the path must be absolute, as RecoveryFolder gives
    // it.
    for (;;) {
        pos = folder.find('/', pos);
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *pErr = errno;
            return false;
        }
        if (pos == std::string::npos) break;
        pos++;
    }
    // EEXIST is also the answer when a plain file has the name, so the last part is checked to be
    // a folder.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *pErr = ENOTDIR;
        return false;
    }
    return true;
}

// ID.info, written whole under a name of its own, flocked, then renamed in: a start that looks
// at the folder meanwhile never sees it without its flock.
bool BeginCopy() {
    // One ID serves all writes until the copy is discarded; later writes replace the same ID.TVL.
    if (!session.id.empty()) return true;
    std::string reason;
    const std::string folder = RecoveryFolder(&reason);
    if (folder.empty()) {
        TellCannotWrite("$HOME", reason);
        return false;
    }
    int err = 0;
    if (!MakeFolders(folder, &err)) {
        TellCannotWrite(folder, std::strerror(err));
        return false;
    }
    static unsigned cCopies = 0;
    // Seconds, process id and a running count: a second copy begun by process 4321 within the same
    // second ends in -4321-2 instead of -4321-1.
    const std::string id = std::to_string(static_cast<long long>(std::time(nullptr))) + "-" +
                           std::to_string(::getpid()) + "-" + std::to_string(++cCopies);
    // FindLeftCopies passes over names that begin with a dot, so the half-made file is not taken
    // for a left copy.
    const std::string temp = folder + "/." + id + ".new";
    const std::string info = folder + "/" + id + szInfoExt;
    // O_EXCL refuses a file that already has this name. O_CLOEXEC keeps the descriptor, and with
    // it the flock, from living on in a program started from this one.
    const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        TellCannotWrite(folder, std::strerror(errno));
        return false;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    RecoveryInfo ri;
    ri.path = AbsolutePath(docState.szFileName);
    ri.host = HostName();
    ri.pid = static_cast<long>(::getpid());
    // The identity goes along so that a recovered document can still tell, at Save, that its file
    // was changed in the meantime.
    if (docFileIdentity.fKnown) {
        ri.fIdentity = true;
        ri.dev = docFileIdentity.dev;
        ri.ino = docFileIdentity.ino;
        ri.cb = docFileIdentity.cb;
        ri.sec = docFileIdentity.sec;
        ri.nsec = docFileIdentity.nsec;
    }
    const std::string text = RecoveryInfoText(ri);
    // The text is flushed before the rename, so ID.info does not appear under its final name with
    // its text still unwritten. The flock belongs to the open file and not to its name, so the
    // rename keeps it.
    bool fOk = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
               ::fsync(fd) == 0 && ::rename(temp.c_str(), info.c_str()) == 0;
    if (!fOk) {
        // A short write need not set errno; a full disk is then given as the reason.
        err = errno ? errno : ENOSPC;
        ::close(fd);
        ::unlink(temp.c_str());
        TellCannotWrite(folder, std::strerror(err));
        return false;
    }
    // The session changes only once all steps have succeeded; after a failure id is still empty
    // and the next write tries again.
    session.folder = folder;
    session.id = id;
    session.fdInfo = fd;
    session.fWritten = false;
    return true;
}

void TakeInWrite() {
    std::unique_ptr<RecoveryWrite> w = std::move(session.writing);
    if (!w) return;
    JournalState& j = session.journal;
    if (w->fOk) {
        session.fWritten = true;
        if (w->fWhole) {
            j.fBase = true;
            j.basePath = w->file;
            j.identity = w->identity;
            j.fBaseCopy = true;
            j.flags = w->head.flags;
            j.cb = CB_JOURNALHEAD;
        } else {
            j.cb = (w->fFresh ? CB_JOURNALHEAD : j.cb) + w->batch.size();
            if (w->fFresh) j.flags = w->head.flags;
        }
        j.fBegun = true;
        return;
    }
    // What the tracker gave is not on the disk: the next copy is whole again.
    j.fBegun = false;
    journalTracker.Reshaped();
    TellCannotWrite(w->where, w->reason);
}

// ---- The copies left by programs that did not end properly ---------------------------------

struct Candidate {
    std::string id;
    int fdInfo = -1; // flocked by this program now
    RecoveryInfo info;
    bool fInfoKnown = false;
    bool fJournal = false;      // ID.jnl is there
    struct timespec mtime = {}; // of ID.TVL or ID.jnl, whichever is newer
    std::string notice;         // told once the recovered document stands
};

std::string DateTimeText(const struct timespec& ts) {
    struct tm local = {};
    const time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    char sz[64];
    std::strftime(sz, sizeof sz, "%Y/%m/%d %H:%M:%S", &local);
    return sz;
}

// The copies in the folder whose program is gone, newest first; each one's ID.info flocked.
// An ID.info left without its copy (the program ended before the first write) goes; a copy
// that is a symbolic link is set aside (hwndOwner owns the notice) and not offered.
std::vector<Candidate> FindLeftCopies(HWND hwndOwner, const std::string& folder) {
    std::vector<Candidate> found;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return found;
    const std::string host = HostName();
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const size_t cchExt = std::strlen(szInfoExt);
        if (name.size() <= cchExt || name[0] == '.' ||
            name.compare(name.size() - cchExt, cchExt, szInfoExt) != 0)
            continue;
        Candidate c;
        c.id = name.substr(0, name.size() - cchExt);
        const std::string infoFile = folder + "/" + name;
        c.fdInfo = ::open(infoFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (c.fdInfo < 0) continue;
        struct stat st;
        if (::fstat(c.fdInfo, &st) != 0 || !S_ISREG(st.st_mode) ||
            ::flock(c.fdInfo, LOCK_EX | LOCK_NB) != 0) {
            ::close(c.fdInfo); // a running program's
            continue;
        }
        const std::string text = ReadAtMost(c.fdInfo, CB_INFOTEXTMAX);
        c.fInfoKnown = ParseRecoveryInfo(text.data(), text.size(), &c.info);
        if (c.fInfoKnown && c.info.host != host) {
            ::close(c.fdInfo); // another machine's: whether it still runs cannot be told here
            continue;
        }
        const std::string copy = folder + "/" + c.id + szCopyExt;
        const std::string journal = folder + "/" + c.id + szJournalExt;
        const bool fCopy = !SetLinkAside(hwndOwner, copy) && ::lstat(copy.c_str(), &st) == 0 &&
                           S_ISREG(st.st_mode);
        if (fCopy) c.mtime = st.st_mtim;
        struct stat stJournal;
        const bool fJournal = !SetLinkAside(hwndOwner, journal) &&
                              ::lstat(journal.c_str(), &stJournal) == 0 &&
                              S_ISREG(stJournal.st_mode);
        if (fJournal) {
            c.fJournal = true;
            if (!fCopy || stJournal.st_mtim.tv_sec > c.mtime.tv_sec ||
                (stJournal.st_mtim.tv_sec == c.mtime.tv_sec &&
                 stJournal.st_mtim.tv_nsec > c.mtime.tv_nsec))
                c.mtime = stJournal.st_mtim;
        }
        if (!fCopy && !fJournal) {
            ::unlink(infoFile.c_str());
            ::close(c.fdInfo);
            continue;
        }
        found.push_back(std::move(c));
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.mtime.tv_sec != b.mtime.tv_sec ? a.mtime.tv_sec > b.mtime.tv_sec
                                                : a.mtime.tv_nsec > b.mtime.tv_nsec;
    });
    return found;
}

void Forget(Candidate& c) {
    // Closing gives up the flock. A second call does nothing, which OfferRecovery needs when it
    // runs over the whole list at its end.
    if (c.fdInfo >= 0) ::close(c.fdInfo);
    c.fdInfo = -1;
}

std::string DocumentNameOf(const Candidate& c) {
    // Empty both when ID.info could not be understood and when the document had no file; the
    // callers put their own words in its place.
    return c.fInfoKnown && !c.info.path.empty() ? NameOf(c.info.path) : std::string();
}

// ID.TVL under a name of its own in the folder, one that no start offers again, and ID.info
// gone; the name kept, or empty when it could not be moved (then it stays as it was).
std::string KeepAside(const std::string& folder, Candidate& c) {
    std::string base = DocumentNameOf(c);
    if (base.empty()) base = "new document";
    const size_t dot = base.rfind('.');
    // A dot in first place belongs to the name and is not cut: "plan.TVL" becomes "plan", while
    // ".plan" stays.
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    std::string stamp = DateTimeText(c.mtime);
    // A slash in the stamp would be read as a folder separator in the path built below.
    std::replace(stamp.begin(), stamp.end(), '/', '-');
    std::replace(stamp.begin(), stamp.end(), ':', '.');
    const std::string copy = folder + "/" + c.id + szCopyExt;
    for (int n = 1; n < 100; n++) {
        std::string kept = folder + "/" + base + " (recovered " + stamp + ")";
        if (n > 1) kept += " " + std::to_string(n);
        kept += szCopyExt;
        // Unlike rename, link fails when the name is taken, so a copy kept earlier is not
        // overwritten; the next number is tried. ID.info is removed after the copy has moved: if
        // the program ends in between, FindLeftCopies later finds it without a copy and deletes
        // it.
        if (::link(copy.c_str(), kept.c_str()) == 0) {
            ::unlink(copy.c_str());
        } else if (errno == EEXIST) {
            continue;
        } else {
            struct stat st;
            // On a file system without hard links link fails for another reason, so the name is
            // checked here before rename, which would replace a file that has it.
            if (::stat(kept.c_str(), &st) == 0) continue;
            if (::rename(copy.c_str(), kept.c_str()) != 0) return {};
        }
        ::unlink((folder + "/" + c.id + szInfoExt).c_str());
        Forget(c);
        return kept;
    }
    // With all 99 names taken the pair stays in place and is offered at the next start.
    return {};
}

void TellKeptAside(HWND hwndOwner, const Candidate& c, const std::string& kept,
                   const std::string& folder) {
    const std::string name = DocumentNameOf(c);
    std::string text =
        "The recovered copy of " +
        (name.empty() ? std::string("the new document") : PmUtf8ToCodePage(name)) + " is kept in " +
        PmUtf8ToCodePage(kept.empty() ? folder + "/" + c.id + szCopyExt : kept) + ".";
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0, MB_OK | MB_ICONASTERISK);
}

bool AskRecover(HWND hwndOwner, const Candidate& c) {
    const std::string name = DocumentNameOf(c);
    const std::string text =
        "PM Tavelin did not end properly. Recover the unsaved changes of " +
        (name.empty() ? std::string("a new document") : PmUtf8ToCodePage(name)) + " from " +
        DateTimeText(c.mtime) + "?";
    // No is the default button. It does not delete the copy: OfferRecovery then sets it aside.
    return WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == MBID_YES;
}

std::string ReadWholeFile(const std::string& path, FileIdentity* pIdentity, bool* pfOk) {
    *pfOk = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st;
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (pIdentity) *pIdentity = IdentityOf(st);
        bytes = ReadAtMost(fd, static_cast<size_t>(st.st_size));
        *pfOk = bytes.size() == static_cast<size_t>(st.st_size);
    }
    ::close(fd);
    return bytes;
}

bool WriteStringBytes(int fd, void* pContext, int* pErr) {
    const auto* bytes = static_cast<const std::string*>(pContext);
    return WriteAll(fd, bytes->data(), bytes->size(), pErr);
}

// ID.jnl, moved where no start offers it again; its name, or empty.
std::string KeepJournalAside(const std::string& folder, const Candidate& c) {
    const std::string journal = folder + "/" + c.id + szJournalExt;
    const std::string kept = folder + "/" + c.id + " (changes).journal";
    return ::rename(journal.c_str(), kept.c_str()) == 0 ? kept : std::string();
}

// A journal left by the program is replayed on its base into ID.TVL, which is then the copy
// offered, and goes. FALSE when there is nothing to offer (the user was told why).
bool PrepareCopy(HWND hwndOwner, const std::string& folder, Candidate& c) {
    if (!c.fJournal) return true;
    const std::string copy = folder + "/" + c.id + szCopyExt;
    const std::string journal = folder + "/" + c.id + szJournalExt;
    const std::string name = DocumentNameOf(c).empty() ? std::string("the new document")
                                                       : PmUtf8ToCodePage(DocumentNameOf(c));
    LeftCopyImage left = ReadLeftCopy(copy, journal, c.fInfoKnown ? c.info.path : std::string());
    switch (left.outcome) {
    case LeftCopyImage::None:
        ::unlink(journal.c_str());
        return false;
    case LeftCopyImage::Copy:
        ::unlink(journal.c_str());
        break;
    case LeftCopyImage::CannotApply: {
        const std::string kept = KeepJournalAside(folder, c);
        std::string text =
            "The unsaved changes of " + name +
            " cannot be recovered: " + PmUtf8ToCodePage(left.basePath) +
            (left.fBaseChanged ? " was changed by another program since." : " is no longer there.");
        if (!kept.empty()) text += "\nWhat was kept of them is in " + PmUtf8ToCodePage(kept) + ".";
        WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                      MB_OK | MB_ICONEXCLAMATION);
        ::unlink((folder + "/" + c.id + szInfoExt).c_str());
        return false;
    }
    case LeftCopyImage::Replayed:
    case LeftCopyImage::Damaged: {
        SaveOptions options;
        options.modeNew = 0600;
        options.fReplaceOnly = true;
        options.fNoFollow = true;
        const SaveResult r = SaveFileCarefully(copy, WriteStringBytes, &left.image, options);
        if (!r.fOk) {
            const std::string text = "The unsaved changes of " + name + " cannot be recovered:\n" +
                                     PmUtf8ToCodePage(copy) + ": " + PmUtf8ToCodePage(r.reason);
            WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                          MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (left.outcome == LeftCopyImage::Replayed) {
            ::unlink(journal.c_str());
            break;
        }
        const std::string kept = KeepJournalAside(folder, c);
        c.notice = "The record of the unsaved changes of " + name +
                   " is damaged: the changes after the damage are missing" +
                   (kept.empty() ? std::string(".")
                                 : "; the record is kept in " + PmUtf8ToCodePage(kept) + ".");
        break;
    }
    }
    if (left.flags & JF_BASECHANGED)
        c.notice = name +
                   " was changed by another program while PM Tavelin had it open. The recovered "
                   "document is PM Tavelin's own copy of it, made when that change was seen, "
                   "with the changes made after it; the file itself holds the other program's "
                   "version.";
    return true;
}

// The recovered document under the original's name, modified; the copy is this program's now.
void TakeOver(const std::string& folder, Candidate& c) {
    docState.fModified = TRUE;
    docState.szFileName = c.fInfoKnown ? c.info.path : std::string();
    docFileIdentity = {};
    if (c.fInfoKnown && c.info.fIdentity) {
        docFileIdentity.fKnown = true;
        docFileIdentity.dev = c.info.dev;
        docFileIdentity.ino = c.info.ino;
        docFileIdentity.cb = c.info.cb;
        docFileIdentity.sec = c.info.sec;
        docFileIdentity.nsec = c.info.nsec;
    }
    WinSetWindowText(WinQueryWindow(appState.hwndTree, QW_PARENT),
                     PmUtf8ToCodePage(docState.szFileName).c_str());
    DiscardRecoveryCopy();
    session.folder = folder;
    session.id = c.id;
    session.fdInfo = c.fdInfo;
    session.fWritten = true;
    c.fdInfo = -1;
    // The document was read from the copy: the journal goes on over it.
    if (session.journal.fBase && session.journal.basePath == CopyFile())
        session.journal.fBaseCopy = true;
    session.schedule.Changed(NowMs());
}

} // namespace

// ---- RecoverySchedule -----------------------------------------------------------------------

bool RecoverySchedule::Tick(ULONG cInputs, uint64_t msNow, bool fWriting) {
    // The first call counts as input whatever the number is. Only a difference matters, so a
    // counter that wraps does no harm.
    if (!fStarted_ || cInputs != cInputs_) {
        fStarted_ = true;
        cInputs_ = cInputs;
        msLastInput_ = msNow;
        if (!fPending_) {
            fPending_ = true;
            // Set when a wait begins and not moved by further input; otherwise steady typing could
            // put the write off without end.
            msSince_ = msNow;
        }
    }
    // While a write runs the request stays pending, so a later tick takes it up.
    if (!fPending_ || fWriting) return false;
    // Either limit is enough: kmsQuiet without input, or kmsLongest since the wait began.
    if (msNow - msLastInput_ < kmsQuiet && msNow - msSince_ < kmsLongest) return false;
    fPending_ = false;
    return true;
}

void RecoverySchedule::Changed(uint64_t msNow) {
    msLastInput_ = msNow;
    if (!fPending_) {
        fPending_ = true;
        msSince_ = msNow;
    }
}

// ---- Interface ------------------------------------------------------------------------------

std::string RecoveryFolder(std::string* pReason) {
    // A relative path in the variable is ignored, as it would mean another folder for each start.
    if (const char* psz = std::getenv("XDG_STATE_HOME"); psz && psz[0] == '/')
        return std::string(psz) + "/pmtavelin/recovery";
    if (const char* pszHome = std::getenv("HOME"); pszHome && pszHome[0] == '/')
        return std::string(pszHome) + "/.local/state/pmtavelin/recovery";
    if (pReason) *pReason = "neither XDG_STATE_HOME nor HOME names a folder";
    return {};
}

bool DocumentHasUnsavedChanges() {
    if (docState.fModified) return true;
    // The node windows are the frames inside the main client beside the tree window and the
    // Statistics dialog: a few windows to ask, however many nodes the tree holds.
    const HWND hwndTreeFrame = WinQueryWindow(appState.hwndTree, QW_PARENT);
    // With the flag clear, an open node window may still hold text it has not stored; the first
    // one that says so ends the search.
    for (HWND h = WinQueryWindow(appState.hwndClient, QW_TOP); h; h = WinQueryWindow(h, QW_NEXT)) {
        if (h == hwndTreeFrame || h == appState.hwndStats) continue;
        if (LONGFROMMR(WinSendMsg(h, WMU_QUERYCONTENT, MPVOID, MPVOID))) return true;
    }
    return false;
}

void RecoveryTimerTick(HWND hwndNotify) {
    if (session.schedule.Tick(PmQueryInputCount(), NowMs(), session.writing != nullptr))
        WriteRecoveryCopyNow(hwndNotify);
}

namespace {

// The journal can take the changes: its base is still the file it was, and what it holds with
// them stays below the document's size (past it, a whole copy is cheaper to replay).
bool JournalCanTake(size_t cbBatch) {
    JournalState& j = session.journal;
    if (!j.fBase || !journalTracker.HasBase() || journalTracker.IsReshaped()) return false;
    // A recovery finds the base as the document's own file or the copy beside the journal;
    // a document read from some other file (a merge's, a cut save's copy) is copied whole.
    if (!j.fBaseCopy && j.basePath != AbsolutePath(docState.szFileName)) return false;
    const FileIdentity now = IdentityOfPath(j.basePath);
    if (!(now == j.identity)) {
        // Another program changed or removed the document's file: the changes no longer
        // apply to it, and the copy is made whole, saying so when it is recovered.
        if (!j.fBaseCopy && now.fKnown) j.fBaseChanged = true;
        return false;
    }
    const uint64_t cbJournal = (j.fBegun ? j.cb : CB_JOURNALHEAD) + cbBatch;
    return cbJournal <= std::max<uint64_t>(j.identity.cb, 64 * 1024);
}

void StartWrite(std::unique_ptr<RecoveryWrite> w, HWND hwndNotify) {
    RecoveryWrite* pWrite = w.get();
    session.writing = std::move(w);
    if (!PmStartWorkerJob(RunWrite, pWrite, hwndNotify, WMU_RECOVERYWRITTEN)) {
        RunWrite(pWrite);
        TakeInWrite();
    }
}

} // namespace

void RecoveryBaseTaken(const std::string& path, const FileIdentity& identity, bool fRead) {
    journalTracker.TakeBase();
    JournalState& j = session.journal;
    j = JournalState{};
    if (!identity.fKnown || path.empty() || !journalTracker.HasBase()) return;
    j.fBase = true;
    j.basePath = AbsolutePath(path);
    j.identity = identity;
    j.fRead = fRead;
}

void RecoveryBaseLost() {
    journalTracker.LoseBase();
    session.journal = JournalState{};
}

BOOL WriteRecoveryCopyNow(HWND hwndNotify) {
    if (session.writing) return FALSE;
    if (!docState.pRoot || !DocumentHasUnsavedChanges()) {
        // Nothing the file lacks (windows closed with No, say): a copy would only mislead.
        // The changes the journal had then need a whole copy, should more come.
        if (session.journal.fBegun) journalTracker.Reshaped();
        DiscardRecoveryCopy();
        return FALSE;
    }
    if (!BeginCopy()) return FALSE;
    JournalState& j = session.journal;
    auto w = std::make_unique<RecoveryWrite>();
    w->file = CopyFile();
    w->journal = JournalFile();
    if (SetLinkAside(appState.hwndClient, w->journal)) {
        // What the journal held is not this program's to trust: a whole copy, then anew.
        j.fBegun = false;
        journalTracker.Reshaped();
    }
    JournalBatch batch;
    if (j.fBase && journalTracker.MakeBatch(&batch)) {
        if (JournalCanTake(batch.size() + 8)) {
            if (batch.empty() && j.fBegun) return TRUE; // nothing new since the last copy
            w->batch = batch.Framed();
            w->fFresh = !j.fBegun;
            w->head.base = j.identity;
            w->head.flags = (j.fBaseCopy ? JF_BASECOPY : 0) | (j.fRead ? JF_BASEREAD : 0);
            if (j.fBaseCopy) w->head.flags |= j.flags & JF_BASECHANGED;
            StartWrite(std::move(w), hwndNotify);
            return TRUE;
        }
        journalTracker.Reshaped(); // the batch taken is in no journal: a whole copy now
    }
    DocumentImage image;
    if (!SnapshotDocument(&image)) return FALSE; // no memory for it now: at the next change
    // The copy is the journal's new base: the tree is numbered as it holds it.
    journalTracker.TakeBase();
    const bool fBaseChanged = j.fBaseChanged || (j.flags & JF_BASECHANGED);
    j = JournalState{};
    j.fBaseChanged = fBaseChanged;
    SetLinkAside(appState.hwndClient, w->file); // the copy is then written anew
    w->fWhole = true;
    w->image = std::move(image);
    w->head.flags = fBaseChanged ? JF_BASECHANGED : 0;
    StartWrite(std::move(w), hwndNotify);
    return TRUE;
}

void RecoveryWriteDone(PVOID pWrite) {
    if (session.writing && session.writing.get() == pWrite &&
        session.writing->fDone.load(std::memory_order_acquire))
        TakeInWrite();
}

void WaitForRecoveryWrite() {
    if (!session.writing) return;
    PmWaitForWorkerJobs();
    TakeInWrite();
}

void DiscardRecoveryCopy() {
    if (session.writing) {
        PmWaitForWorkerJobs();
        session.writing.reset();
    }
    session.journal.fBegun = false;
    session.journal.cb = 0;
    if (session.journal.fBaseCopy) {
        // The base goes with the copy.
        session.journal.fBase = false;
        journalTracker.Reshaped();
    }
    if (session.id.empty()) return;
    ::unlink(JournalFile().c_str());
    ::unlink(CopyFile().c_str());
    ::unlink(InfoFile().c_str());
    ::close(session.fdInfo);
    session.fdInfo = -1;
    session.id.clear();
    session.fWritten = false;
}

void ForgetRecoveryNotices() {
    session.fToldCannotWrite = false;
}

std::string RecoveryCopyFile() {
    if (!session.fWritten) return {};
    return session.journal.fBegun ? JournalFile() : CopyFile();
}

LeftCopyImage ReadLeftCopy(const std::string& copy, const std::string& journal,
                           const std::string& docPath) {
    LeftCopyImage left;
    struct stat st;
    const bool fCopy = ::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    bool fOk = false;
    const std::string jbytes = ReadWholeFile(journal, nullptr, &fOk);
    const JournalRead jr = ReadJournal(jbytes);
    if (!fOk || !jr.fHead) {
        // A journal begun and never written: the copy, when there is one.
        left.outcome = fCopy ? LeftCopyImage::Copy : LeftCopyImage::None;
        return left;
    }
    left.flags = jr.head.flags;
    left.basePath = (jr.head.flags & JF_BASECOPY) ? copy : docPath;
    FileIdentity identity;
    bool fBaseRead = false;
    const std::string base =
        left.basePath.empty() ? std::string() : ReadWholeFile(left.basePath, &identity, &fBaseRead);
    if (!fBaseRead || !(identity == jr.head.base)) {
        if (fCopy) {
            // A whole copy came after this journal's base: it holds everything.
            left.outcome = LeftCopyImage::Copy;
            return left;
        }
        left.outcome = LeftCopyImage::CannotApply;
        left.fBaseChanged = fBaseRead;
        return left;
    }
    const bool fReplayed = ReplayJournal(base, jr, &left.image, &left.reason);
    if (left.image.empty()) {
        left.outcome = fCopy ? LeftCopyImage::Copy : LeftCopyImage::None;
        return left;
    }
    left.outcome = fReplayed && !jr.fDamaged ? LeftCopyImage::Replayed : LeftCopyImage::Damaged;
    return left;
}

BOOL RecoveryCopyImage(std::string* pImage) {
    pImage->clear();
    if (!session.fWritten) return FALSE;
    bool fOk = false;
    if (!session.journal.fBegun) {
        *pImage = ReadWholeFile(CopyFile(), nullptr, &fOk);
        return fOk;
    }
    LeftCopyImage left = ReadLeftCopy(CopyFile(), JournalFile(), session.journal.basePath);
    if (left.outcome == LeftCopyImage::Copy) {
        *pImage = ReadWholeFile(CopyFile(), nullptr, &fOk);
        return fOk;
    }
    if (left.outcome != LeftCopyImage::Replayed) return FALSE;
    *pImage = std::move(left.image);
    return TRUE;
}

std::string RecoveryInfoFile() {
    return InfoFile();
}

BOOL OfferRecovery(HWND hwndOwner) {
    const std::string folder = RecoveryFolder();
    if (folder.empty()) return FALSE;
    std::vector<Candidate> left = FindLeftCopies(hwndOwner, folder);
    BOOL fRecovered = FALSE;
    for (Candidate& c : left) {
        if (fRecovered) break;
        if (!PrepareCopy(hwndOwner, folder, c)) continue;
        if (!AskRecover(hwndOwner, c)) {
            TellKeptAside(hwndOwner, c, KeepAside(folder, c), folder);
            continue;
        }
        const std::string copy = folder + "/" + c.id + szCopyExt;
        docState.fModified = FALSE;
        if (!ReadDocument(hwndOwner, copy.c_str())) {
            // Nothing could be read: the copy stays for whoever can make more of it.
            TellKeptAside(hwndOwner, c, KeepAside(folder, c), folder);
            continue;
        }
        fRecovered = TRUE;
        if (LastDocReadReport().outcome != DocReadOutcome::Read) {
            // Damaged: the nodes read stand, unnamed, so that a Save never puts a part of the
            // document over the original; the copy stays aside.
            TellKeptAside(hwndOwner, c, KeepAside(folder, c), folder);
            continue;
        }
        TakeOver(folder, c);
        if (!c.notice.empty())
            WinMessageBox(HWND_DESKTOP, hwndOwner, c.notice.c_str(), "PM Tavelin", 0,
                          MB_OK | MB_ICONASTERISK);
    }
    for (Candidate& c : left)
        Forget(c);
    return fRecovered;
}

// ---- ID.info --------------------------------------------------------------------------------

namespace {

// Bytes below 0x20, 0x7F and '%' as %XX, so that any path fits on one line.
std::string Escape(const std::string& s) {
    std::string out;
    // Unsigned, because as a signed char a UTF-8 byte of 0x80 or more would be negative and count
    // as below 0x20. "50%" is written as "50%25", and a line feed as "%0A".
    for (unsigned char ch : s) {
        if (ch < 0x20 || ch == 0x7F || ch == '%') {
            char sz[4];
            std::snprintf(sz, sizeof sz, "%%%02X", ch);
            out += sz;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

bool Unescape(const std::string& s, std::string* pOut) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two characters must follow the percent sign: in "a%4" i is 1, and 3 >= 3 refuses it; in
        // "a%41" 3 >= 4 does not hold and the digits give "A".
        if (i + 2 >= s.size()) return false;
        const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    *pOut = out;
    return true;
}

bool ParseNumber(const std::string& s, uint64_t* pv) {
    // The largest 64-bit number has 20 digits. The digit test is needed because strtoull itself
    // takes leading blanks and signs, and would turn "-1" into a huge value.
    if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno only on failure, so an old ERANGE would otherwise refuse a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    *pv = v;
    return true;
}

} // namespace

std::string RecoveryInfoText(const RecoveryInfo& info) {
    std::string text = std::string(szInfoHeader) + "\npath=" + Escape(info.path) +
                       "\nhost=" + Escape(info.host) + "\nprocess=" + std::to_string(info.pid) +
                       "\n";
    if (info.fIdentity) {
        // Enough for five numbers of up to 20 characters each with the key, the colons, the line
        // feed and the NUL.
        char sz[160];
        std::snprintf(
            sz, sizeof sz, "file=%llu:%llu:%llu:%lld:%ld\n",
            static_cast<unsigned long long>(info.dev), static_cast<unsigned long long>(info.ino),
            static_cast<unsigned long long>(info.cb), static_cast<long long>(info.sec), info.nsec);
        text += sz;
    }
    return text;
}

BOOL ParseRecoveryInfo(const char* pb, size_t cb, RecoveryInfo* pInfo) {
    if (!pb) return FALSE;
    const std::string text(pb, std::min(cb, CB_INFOTEXTMAX));
    // Filled on the side and handed over at the end, so a refused text leaves the caller's record
    // as it was.
    RecoveryInfo info;
    bool fHeader = false, fPath = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line counts even without a line feed, as when the text was cut at the limit.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!fHeader) {
            if (line != szInfoHeader) return FALSE;
            fHeader = true;
            continue;
        }
        const size_t eq = line.find('=');
        // Lines without "=" and keys not known here are skipped, not refused.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "path") {
            // A "%00" would end the path early wherever it is used as a C string, and a relative
            // one would depend on the folder of the next start. An empty path is allowed: the
            // document had no file.
            if (!Unescape(value, &info.path) || info.path.find('\0') != std::string::npos ||
                (!info.path.empty() && info.path[0] != '/'))
                return FALSE;
            fPath = true;
        } else if (key == "host") {
            if (!Unescape(value, &info.host)) return FALSE;
        } else if (key == "process") {
            uint64_t v = 0;
            if (!ParseNumber(value, &v) || v == 0 || v > 0x7FFFFFFF) return FALSE;
            info.pid = static_cast<long>(v);
        } else if (key == "file") {
            uint64_t v[5] = {};
            bool fNegative = false; // a modification time before 1970
            size_t from = 0;
            for (int i = 0; i < 5; i++) {
                // The fifth field runs to the end of the value, so a sixth number leaves a colon
                // in it and ParseNumber refuses it.
                const size_t colon = i < 4 ? value.find(':', from) : value.size();
                if (colon == std::string::npos) return FALSE;
                std::string field = value.substr(from, colon - from);
                // Only the seconds may carry a minus sign: it is taken off, the digits are parsed,
                // and "-5" ends as -5 below.
                if (i == 3 && !field.empty() && field[0] == '-') {
                    fNegative = true;
                    field.erase(0, 1);
                }
                if (!ParseNumber(field, &v[i])) return FALSE;
                from = colon + 1;
            }
            // The bound keeps the conversion to a signed value, and its negation, within range;
            // nanoseconds must be less than a whole second.
            if (v[3] > static_cast<uint64_t>(INT64_MAX) || v[4] >= 1000000000) return FALSE;
            info.fIdentity = true;
            info.dev = v[0];
            info.ino = v[1];
            info.cb = v[2];
            info.sec = fNegative ? -static_cast<int64_t>(v[3]) : static_cast<int64_t>(v[3]);
            info.nsec = static_cast<long>(v[4]);
        }
    }
    // The "file" line may be absent, as for a document with no known file; header, path, host and
    // process may not.
    if (!fHeader || !fPath || info.host.empty() || info.pid == 0) return FALSE;
    *pInfo = info;
    return TRUE;
}
