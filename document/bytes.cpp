// The file cursors of the document reader and writer.
#include "document/bytes.h"

#include "document/savefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads and writes a document's file through buffers. The reader serves small fields from its
// buffer and goes to the file when that runs out; its offset counts the bytes handed out, while
// the descriptor stands further on, past what is buffered. The writer gathers small fields in a
// buffer and large blocks as pointers, and Flush sends them out in the order given. Both remember
// their first failure, and later calls then move no more data.
constexpr size_t CB_READBUFFER = 64 * 1024;

} // namespace

FileCursor::~FileCursor() {
    Close();
}

bool FileCursor::Open(const char* pszPath) {
    Close();
    openError_.clear();
    // Without O_NONBLOCK a FIFO would wait here for a writer, for ever.
    int fd = ::open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openError_ = std::strerror(errno);
        return false;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        openError_ = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
        ::close(fd);
        return false;
    }
    fd_ = fd;
    st_ = st;
    // The size is fixed here: all later checks go by it, so bytes added to the file afterwards are
    // not read.
    cbFile_ = static_cast<uint64_t>(st.st_size);
    off_ = 0;
    buf_.resize(CB_READBUFFER);
    ibBuf_ = cbBuf_ = 0;
    failed_ = false;
    reason_.clear();
    return true;
}

void FileCursor::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void FileCursor::Fail(const char* pszWhat) {
    FailAt(off_, pszWhat);
}

void FileCursor::FailAt(uint64_t off, const char* pszWhat) {
    // Later failures usually follow from the first, so they must not replace its offset and
    // reason.
    if (failed_) return;
    failed_ = true;
    offFail_ = off;
    reason_ = pszWhat;
}

bool FileCursor::Skip(uint64_t cb, const char* pszWhat) {
    if (failed_) return false;
    if (cb > Remaining()) {
        Fail(pszWhat);
        return false;
    }
    // Inside the buffer only the indexes move. Beyond it, the seek goes to the absolute offset,
    // because the descriptor already stands past the buffered bytes, and the buffer is dropped
    // since it no longer matches.
    if (cb <= cbBuf_ - ibBuf_) {
        ibBuf_ += static_cast<size_t>(cb);
        off_ += cb;
        return true;
    }
    off_ += cb;
    ibBuf_ = cbBuf_ = 0;
    if (::lseek(fd_, static_cast<off_t>(off_), SEEK_SET) < 0) {
        Fail("the file could not be read");
        return false;
    }
    return true;
}

// Reads cb bytes from the file itself; false when it gives fewer (it changed under us).
bool FileCursor::Fill(void* pv, size_t cb) {
    unsigned char* pb = static_cast<unsigned char*>(pv);
    while (cb) {
        ssize_t got = ::read(fd_, pb, cb);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        pb += got;
        cb -= static_cast<size_t>(got);
    }
    return true;
}

bool FileCursor::BytesSlow(void* pv, size_t cb, const char* pszWhat) {
    if (failed_) return false;
    if (cb > Remaining()) {
        Fail(pszWhat);
        return false;
    }
    unsigned char* pb = static_cast<unsigned char*>(pv);
    size_t cbLeft = cb;
    // The rest of the buffer is used up first; only then does the descriptor stand at the next
    // byte wanted, as both branches below need.
    size_t cbFromBuf = std::min(cbLeft, cbBuf_ - ibBuf_);
    if (cbFromBuf) {
        std::memcpy(pb, buf_.data() + ibBuf_, cbFromBuf);
        ibBuf_ += cbFromBuf;
        pb += cbFromBuf;
        cbLeft -= cbFromBuf;
    }
    if (cbLeft >= buf_.size()) {
        // Large blocks go straight from the file into their place.
        if (!Fill(pb, cbLeft)) {
            Fail("the file changed while it was read");
            return false;
        }
    } else if (cbLeft) {
        // off_ has not moved yet, so Remaining() still counts the bytes just copied. With 200
        // bytes remaining, 10 of them buffered, and 30 wanted, the refill is 190 bytes, of which
        // 20 are taken at once.
        uint64_t cbRefill = std::min<uint64_t>(buf_.size(), Remaining() - cbFromBuf);
        if (!Fill(buf_.data(), static_cast<size_t>(cbRefill))) {
            Fail("the file changed while it was read");
            return false;
        }
        ibBuf_ = 0;
        cbBuf_ = static_cast<size_t>(cbRefill);
        std::memcpy(pb, buf_.data(), cbLeft);
        ibBuf_ = cbLeft;
    }
    // Moved only after success, so a failure above is recorded at the start of the field.
    off_ += cb;
    return true;
}

namespace {

// Blocks smaller than this are copied into the buffer: a piece of its own costs more.
constexpr size_t kBlockPiece = 512;
constexpr size_t kPieces = 1024; // a gathered write takes at most IOV_MAX pieces

// A test's own write hook sees every piece, in order; the system's write gathers them.
bool GathersWrites() {
    return docIo.pfnWrite == DefaultDocIoHooks().pfnWrite;
}

} // namespace

// The writer neither closes fd nor flushes when it is destroyed: the caller must call Flush and
// look at its result, or the gathered bytes are lost.
FileWriter::FileWriter(int fd, WritevFn pfnWritev)
    : fd_(fd), pfnWritev_(pfnWritev), buf_(std::max<size_t>(docIo.cbBuffer, 1)) {
    pieces_.reserve(kPieces);
}

void FileWriter::WriteOut(const unsigned char* pb, size_t cb) {
    while (cb && !failed_) {
        ssize_t put = docIo.pfnWrite(fd_, pb, cb);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            failed_ = true;
            // A write that returns 0 sets no errno, so a full disk is reported in its place.
            error_ = put < 0 ? errno : ENOSPC;
            return;
        }
        pb += put;
        cb -= static_cast<size_t>(put);
    }
}

void FileWriter::EndBufferPiece() {
    // The piece points into buf_, so those bytes must stay put until Flush has written them; the
    // buffer is therefore never refilled from its start before that.
    if (cbUsed_ > ibPiece_) pieces_.push_back({buf_.data() + ibPiece_, cbUsed_ - ibPiece_});
    ibPiece_ = cbUsed_;
}

bool FileWriter::Flush() {
    EndBufferPiece();
    if (!GathersWrites()) {
        for (const Piece& piece : pieces_)
            WriteOut(piece.pb, piece.cb);
    } else {
        std::vector<iovec> iov;
        iov.reserve(pieces_.size());
        for (const Piece& piece : pieces_)
            if (piece.cb) iov.push_back({const_cast<unsigned char*>(piece.pb), piece.cb});
        size_t i = 0;
        while (i < iov.size() && !failed_) {
            const size_t n = std::min(iov.size() - i, kPieces);
            ssize_t put = pfnWritev_(fd_, &iov[i], static_cast<int>(n));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                failed_ = true;
                error_ = put < 0 ? errno : ENOSPC;
                break;
            }
            // Step over what was written; a piece written in part goes on where it stopped.
            size_t done = static_cast<size_t>(put);
            // With pieces of 100 and 600 bytes and 250 written, the first is passed, done falls to
            // 150, and the second goes on at its byte 150 with 450 left.
            while (i < iov.size() && done >= iov[i].iov_len)
                done -= iov[i++].iov_len;
            if (i < iov.size()) {
                iov[i].iov_base = static_cast<unsigned char*>(iov[i].iov_base) + done;
                iov[i].iov_len -= done;
            }
        }
    }
    pieces_.clear();
    cbUsed_ = ibPiece_ = 0;
    return !failed_;
}

void FileWriter::Bytes(const void* pv, size_t cb) {
    cbGiven_ += cb;
    if (failed_) return;
    const unsigned char* pb = static_cast<const unsigned char*>(pv);
    if (cbUsed_ + cb > buf_.size()) {
        Flush();
        // The flush above has already sent everything given earlier, so writing this directly
        // keeps the file's order.
        if (cb >= buf_.size()) {
            WriteOut(pb, cb);
            return;
        }
    }
    std::memcpy(buf_.data() + cbUsed_, pb, cb);
    cbUsed_ += cb;
}

void FileWriter::Block(const void* pv, size_t cb) {
    if (failed_) return;
    if (cb < kBlockPiece || !GathersWrites()) {
        Bytes(pv, cb);
        return;
    }
    cbGiven_ += cb;
    if (pieces_.size() + 3 > kPieces) Flush(); // the buffer's piece, this block, the next one
    // Closes the small fields given so far into a piece of their own, so that they come before
    // this block in the file.
    EndBufferPiece();
    pieces_.push_back({static_cast<const unsigned char*>(pv), cb});
}

void FileWriter::U16(USHORT v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    Bytes(b, 2);
}

void FileWriter::U32(ULONG v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Bytes(b, 4);
}
