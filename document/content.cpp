// Node contents left in the document's file, under a read lease.
#include "document/content.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

bool fContentFilesWanted = true;

namespace {

// The signal a lease break comes with; F_SETSIG gives the handler the descriptor.
const int kLeaseSignal = SIGIO;

std::mutex filesMutex; // the list, against the lease's thread
std::vector<std::unique_ptr<ContentFile>>& Files() {
    static std::vector<std::unique_ptr<ContentFile>> files;
    return files;
}

int fdsBreak[2] = {-1, -1}; // the handler writes the descriptor of a broken lease into [1]

void OnLeaseSignal(int, siginfo_t* pInfo, void*) {
    const int saved = errno;
    const int fd = pInfo ? pInfo->si_fd : -1;
    if (fdsBreak[1] >= 0) {
        ssize_t n = ::write(fdsBreak[1], &fd, sizeof fd);
        (void)n;
    }
    errno = saved;
}

// The lease's thread: every break the handler passes on, the file's bytes go into memory and
// the lease goes, so that the writer waiting for it may go on.
void LeaseThread() {
    for (;;) {
        int fd = -1;
        const ssize_t n = ::read(fdsBreak[0], &fd, sizeof fd);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof fd)) return;
        std::lock_guard<std::mutex> lock(filesMutex);
        for (auto& p : Files())
            if (p->Fd() == fd || fd < 0) p->TakeIntoMemory();
    }
}

// A child made by fork has no lease thread: it holds no file of its own, and the list's lock
// is never copied into it while the thread has it.
bool fForkedChild = false;
void BeforeFork() {
    filesMutex.lock();
}
void AfterForkInParent() {
    filesMutex.unlock();
}
void AfterForkInChild() {
    fForkedChild = true;
    filesMutex.unlock();
}

// Sets up the handler and the thread once; false when either cannot be had.
bool StartLeaseThread() {
    if (fForkedChild) return false;
    static const bool fStarted = [] {
        if (::pipe2(fdsBreak, O_CLOEXEC) != 0) return false;
        if (::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) != 0) return false;
        struct sigaction sa = {};
        sa.sa_sigaction = OnLeaseSignal;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        if (::sigaction(kLeaseSignal, &sa, nullptr) != 0) return false;
        std::thread(LeaseThread).detach();
        return true;
    }();
    return fStarted;
}

bool PreadAll(int fd, uint64_t off, void* pv, size_t cb) {
    BYTE* pb = static_cast<BYTE*>(pv);
    while (cb) {
        const ssize_t got = ::pread(fd, pb, cb, static_cast<off_t>(off));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) {
            errno = EIO; // the file is shorter than when it was read
            return false;
        }
        pb += got;
        off += static_cast<uint64_t>(got);
        cb -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace

ContentFile* ContentFile::Hold(int fd) {
    if (!fContentFilesWanted || !StartLeaseThread()) return nullptr;
    const int fdOwn = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fdOwn < 0) return nullptr;
    struct stat st = {};
    if (::fstat(fdOwn, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fdOwn, F_SETSIG, kLeaseSignal) != 0) {
        ::close(fdOwn);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(filesMutex);
    // Under the list's lock: a break that comes at once finds the file in it.
    if (::fcntl(fdOwn, F_SETLEASE, F_RDLCK) != 0) {
        ::close(fdOwn);
        return nullptr;
    }
    // The size as it is now that no writer can change it.
    if (::fstat(fdOwn, &st) != 0) {
        ::fcntl(fdOwn, F_SETLEASE, F_UNLCK);
        ::close(fdOwn);
        return nullptr;
    }
    auto* pFile = new ContentFile(fdOwn, st);
    pFile->fLeased_ = true;
    Files().emplace_back(pFile);
    return pFile;
}

ContentFile::ContentFile(int fd, const struct stat& st) : fd_(fd), st_(st) {
    static std::atomic<uint64_t> serialLast = 0;
    serial_ = ++serialLast;
}

ContentFile::~ContentFile() {
    if (fd_ >= 0) ::close(fd_); // the lease goes with the last descriptor
}

bool ContentFile::Read(uint64_t off, void* pv, size_t cb) {
    if (const BYTE* pb = InMemory(off, cb)) {
        std::memcpy(pv, pb, cb);
        return true;
    }
    if (fInMemory_.load(std::memory_order_acquire)) {
        errno = EIO; // past what the file held
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (fInMemory_.load(std::memory_order_relaxed)) {
        if (off > static_cast<uint64_t>(st_.st_size) ||
            cb > static_cast<uint64_t>(st_.st_size) - off) {
            errno = EIO;
            return false;
        }
        std::memcpy(pv, pbMemory_.get() + off, cb);
        return true;
    }
    return PreadAll(fd_, off, pv, cb);
}

const BYTE* ContentFile::InMemory(uint64_t off, size_t cb) {
    if (!fInMemory_.load(std::memory_order_acquire)) return nullptr;
    const uint64_t cbFile = static_cast<uint64_t>(st_.st_size);
    if (off > cbFile || cb > cbFile - off) return nullptr;
    return pbMemory_.get() + off;
}

bool ContentFile::IsInMemory() {
    return fInMemory_.load(std::memory_order_acquire);
}

bool ContentFile::TakeIntoMemory() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fInMemory_.load(std::memory_order_relaxed)) return true;
    const size_t cb = static_cast<size_t>(st_.st_size);
    std::unique_ptr<BYTE[]> pb(new (std::nothrow) BYTE[cb ? cb : 1]);
    bool fOk = pb && PreadAll(fd_, 0, pb.get(), cb);
    if (fOk) {
        pbMemory_ = std::move(pb);
        fInMemory_.store(true, std::memory_order_release);
    }
    // Held longer, the lease would only make the writer wait until the system breaks it.
    if (fLeased_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    fLeased_ = false;
    return fOk;
}

void ReleaseContentFiles() {
    std::lock_guard<std::mutex> lock(filesMutex);
    Files().clear();
}

void ReleaseUnusedContentFiles(const ContentFile* keep) {
    std::lock_guard<std::mutex> lock(filesMutex);
    auto& files = Files();
    std::erase_if(files, [&](const std::unique_ptr<ContentFile>& p) {
        return p.get() != keep && p->Nodes() == 0;
    });
}

void PointNodeContent(NodeData* pData, ContentFile* pFile, uint64_t off, ULONG cb) {
    AdoptNodeContent(pData, nullptr, 0);
    pData->cbContent = cb;
    if (!cb) return;
    pData->pFile = pFile;
    pData->offContent = off;
    pFile->AddNode();
}

NodeContentBytes::NodeContentBytes(const NodeData* pData) {
    cb_ = pData->cbContent;
    if (!ContentInFile(pData)) {
        pb_ = pData->pContent;
        return;
    }
    if ((pb_ = pData->pFile->InMemory(pData->offContent, cb_))) return;
    own_.reset(new (std::nothrow) BYTE[cb_]);
    if (!own_) {
        fOk_ = false;
        err_ = ENOMEM;
        return;
    }
    if (!pData->pFile->Read(pData->offContent, own_.get(), cb_)) {
        fOk_ = false;
        err_ = errno;
        own_.reset();
        return;
    }
    pb_ = own_.get();
}

bool ContentReader::Reads(const NodeData* pData) const {
    if (!ContentInFile(pData)) return false;
    if (pData->pFile->IsInMemory()) return false;
    return pData->pFile->Serial() != serialPiece_ || pData->offContent < offPiece_ ||
           pData->offContent + pData->cbContent > offPiece_ + cbHeld_;
}

const BYTE* ContentReader::Get(const NodeData* pData, int* pErr) {
    static const BYTE bNone = 0;
    if (pData->cbContent == 0) return &bNone;
    if (!ContentInFile(pData)) return pData->pContent;
    ContentFile* pFile = pData->pFile;
    const uint64_t off = pData->offContent;
    const size_t cb = pData->cbContent;
    if (const BYTE* pb = pFile->InMemory(off, cb)) return pb;
    if (!Reads(pData)) return piece_.data() + (off - offPiece_);
    if (cb > cbPiece_ / 2) {
        // A content this big is read on its own, into a block of its own.
        big_.reset(new (std::nothrow) BYTE[cb]);
        if (!big_) {
            *pErr = ENOMEM;
            return nullptr;
        }
        if (!pFile->Read(off, big_.get(), cb)) {
            *pErr = errno;
            big_.reset();
            return nullptr;
        }
        return big_.get();
    }
    // The next piece starts at this content and reaches as far as the file does.
    const uint64_t cbFile = static_cast<uint64_t>(pFile->Stat().st_size);
    size_t cbRead = cbPiece_;
    if (off < cbFile && cbFile - off < cbRead) cbRead = static_cast<size_t>(cbFile - off);
    cbRead = std::max(cbRead, cb);
    piece_.resize(std::max(cbPiece_, cbRead));
    serialPiece_ = 0;
    cbHeld_ = 0;
    if (!pFile->Read(off, piece_.data(), cbRead)) {
        *pErr = errno;
        return nullptr;
    }
    serialPiece_ = pFile->Serial();
    offPiece_ = off;
    cbHeld_ = cbRead;
    return piece_.data();
}
