// Little-endian byte cursors over a file: a reader that checks every read against where the
// file ends and keeps the first failure (where and why), and a buffered writer that keeps
// the first write error. Numbers are read and written field by field, never by casting a
// struct over bytes.
#pragma once

#include "platform/pm_types.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <vector>

class FileCursor {
  public:
    FileCursor() = default;
    FileCursor(const FileCursor&) = delete;
    FileCursor& operator=(const FileCursor&) = delete;
    ~FileCursor();

    // Opens a regular file for reading without waiting on it (a FIFO or a device is refused,
    // never waited for); false when it cannot be opened, with the system's reason.
    bool Open(const char* pszPath);
    const std::string& OpenError() const { return openError_; }
    const struct stat& OpenedStat() const { return st_; } // the file opened, as it was then
    void Close();
    int Fd() const { return fd_; } // -1 when closed

    uint64_t Size() const { return cbFile_; }
    uint64_t Offset() const { return off_; }
    uint64_t Remaining() const { return cbFile_ - off_; }
    bool AtEnd() const { return off_ == cbFile_; }

    // The first failure stays: its offset and reason; every read after it fails at once.
    bool Failed() const { return failed_; }
    uint64_t FailOffset() const { return offFail_; }
    const std::string& FailReason() const { return reason_; }
    void Fail(const char* pszWhat);
    void FailAt(uint64_t off, const char* pszWhat); // a field read earlier is wrong
    // Passes over cb bytes without reading them (they are read later, elsewhere), or fails
    // with pszWhat when the file ends before.
    bool Skip(uint64_t cb, const char* pszWhat);

    // Each read takes exactly its bytes or fails with pszWhat, taking nothing. Bytes already
    // in the buffer are taken here; the rest goes through BytesSlow.
    bool Bytes(void* pv, size_t cb, const char* pszWhat) {
        const unsigned char* pb = Buffered(cb);
        if (!pb) return BytesSlow(pv, cb, pszWhat);
        if (cb) std::memcpy(pv, pb, cb);
        return true;
    }
    bool U8(UCHAR& v, const char* pszWhat) {
        const unsigned char* pb = Buffered(1);
        if (!pb) return BytesSlow(&v, 1, pszWhat);
        v = pb[0];
        return true;
    }
    bool U16(USHORT& v, const char* pszWhat) {
        unsigned char ab[2];
        const unsigned char* pb = Buffered(2);
        if (!pb) {
            if (!BytesSlow(ab, 2, pszWhat)) return false;
            pb = ab;
        }
        v = static_cast<USHORT>(pb[0] | (pb[1] << 8));
        return true;
    }
    bool I16(SHORT& v, const char* pszWhat) {
        USHORT u;
        if (!U16(u, pszWhat)) return false;
        v = static_cast<SHORT>(u);
        return true;
    }
    bool U32(ULONG& v, const char* pszWhat) {
        unsigned char ab[4];
        const unsigned char* pb = Buffered(4);
        if (!pb) {
            if (!BytesSlow(ab, 4, pszWhat)) return false;
            pb = ab;
        }
        v = static_cast<ULONG>(pb[0]) | (static_cast<ULONG>(pb[1]) << 8) |
            (static_cast<ULONG>(pb[2]) << 16) | (static_cast<ULONG>(pb[3]) << 24);
        return true;
    }
    bool I32(LONG& v, const char* pszWhat) {
        ULONG u;
        if (!U32(u, pszWhat)) return false;
        v = static_cast<LONG>(u);
        return true;
    }

  private:
    // The next cb bytes when the buffer holds them all (and nothing failed yet), taken;
    // else null and nothing taken.
    const unsigned char* Buffered(size_t cb) {
        if (failed_ || cb > cbBuf_ - ibBuf_) return nullptr;
        const unsigned char* pb = buf_.data() + ibBuf_;
        ibBuf_ += cb;
        off_ += cb;
        return pb;
    }
    bool BytesSlow(void* pv, size_t cb, const char* pszWhat);
    bool Fill(void* pv, size_t cb);
    int fd_ = -1;
    uint64_t cbFile_ = 0;
    uint64_t off_ = 0;
    std::vector<unsigned char> buf_;
    size_t ibBuf_ = 0, cbBuf_ = 0; // unread bytes of the buffer: [ibBuf_, cbBuf_)
    bool failed_ = false;
    uint64_t offFail_ = 0;
    std::string reason_;
    std::string openError_;
    struct stat st_ = {};
};

// Small fields are gathered in a buffer; a large block given to Block stays where it is and is
// written from there, beside the buffer's pieces, in one gathered write per buffer or per
// kIovecs pieces, so the bytes of a document's contents are copied once, into the file.
class FileWriter {
  public:
    using WritevFn = ssize_t (*)(int fd, const iovec* iov, int cIov);
    // pfnWritev: the gathered write (a test's own takes the pieces in part).
    explicit FileWriter(int fd, WritevFn pfnWritev = ::writev);
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Bytes(const void* pv, size_t cb);
    // Bytes that stay unchanged where they are until the next Flush (a node's content).
    void Block(const void* pv, size_t cb);
    void U16(USHORT v);
    void I16(SHORT v) { U16(static_cast<USHORT>(v)); }
    void U32(ULONG v);
    void I32(LONG v) { U32(static_cast<ULONG>(v)); }

    bool Flush(); // writes what is gathered; false once any write failed
    // Where the next byte given goes: the bytes given so far, written or gathered.
    uint64_t Position() const { return cbGiven_; }
    bool Failed() const { return failed_; }
    int Error() const { return error_; } // the errno of the write that failed
    // Stops the writing as a failed write does, with err as its errno.
    void Fail(int err) {
        if (failed_) return;
        failed_ = true;
        error_ = err;
    }

  private:
    struct Piece {
        const unsigned char* pb;
        size_t cb;
    };
    void EndBufferPiece();
    void WriteOut(const unsigned char* pb, size_t cb);
    int fd_;
    WritevFn pfnWritev_;
    std::vector<unsigned char> buf_;
    size_t cbUsed_ = 0;
    size_t ibPiece_ = 0;        // where the buffer's piece still open begins
    std::vector<Piece> pieces_; // in file order, ending before the buffer's open piece
    bool failed_ = false;
    int error_ = 0;
    uint64_t cbGiven_ = 0;
};
