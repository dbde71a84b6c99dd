// Little-endian cursors over bytes in memory (content blobs, clipboard blocks): a reader that
// checks every read against where its buffer ends and keeps the first failure (where and
// why), and a writer into a buffer whose size was measured first. Numbers are read and
// written field by field, never by casting a struct over bytes.
#pragma once

#include "platform/pm_types.h"

#include <cstddef>
#include <cstring>
#include <string_view>

class MemReader {
  public:
    MemReader(const void* pv, size_t cb) : pb_(static_cast<const BYTE*>(pv)), cb_(pv ? cb : 0) {}

    size_t Size() const { return cb_; }
    size_t Offset() const { return off_; }
    size_t Remaining() const { return cb_ - off_; }
    bool AtEnd() const { return off_ == cb_; }
    const BYTE* Here() const { return pb_ + off_; }

    // The first failure stays: its offset and reason; every read after it fails at once.
    bool Failed() const { return pszFail_ != nullptr; }
    size_t FailOffset() const { return offFail_; }
    const char* FailReason() const { return pszFail_ ? pszFail_ : ""; }
    void Fail(const char* pszWhat);

    // Each read takes exactly its bytes or fails with pszWhat, taking nothing.
    bool Bytes(void* pv, size_t cb, const char* pszWhat);
    bool Skip(size_t cb, const char* pszWhat);
    bool View(const BYTE** ppb, size_t cb, const char* pszWhat); // *ppb points into the buffer
    bool U8(UCHAR& v, const char* pszWhat);
    bool U16(USHORT& v, const char* pszWhat);
    bool I16(SHORT& v, const char* pszWhat);
    bool U32(ULONG& v, const char* pszWhat);
    bool I32(LONG& v, const char* pszWhat);
    // The bytes up to the next NUL (not included), which is taken too; fails when the buffer
    // ends before a NUL.
    bool String(std::string_view& s, const char* pszWhat);

  private:
    bool Take(size_t cb, const char* pszWhat);
    const BYTE* pb_;
    size_t cb_;
    size_t off_ = 0;
    const char* pszFail_ = nullptr;
    size_t offFail_ = 0;
};

class MemWriter {
  public:
    MemWriter(void* pv, size_t cb) : pb_(static_cast<BYTE*>(pv)), cb_(pv ? cb : 0) {}

    size_t Offset() const { return off_; }
    // A write that does not fit is refused whole and the writer stays failed.
    bool Failed() const { return failed_; }

    // The small writes are inline: a document's snapshot makes some thirty a node.
    void Bytes(const void* pv, size_t cb) {
        if (failed_) return;
        if (cb > cb_ - off_) {
            failed_ = true;
            return;
        }
        if (cb) std::memcpy(pb_ + off_, pv, cb);
        off_ += cb;
    }
    void U8(UCHAR v) {
        if (failed_ || off_ == cb_) {
            failed_ = true;
            return;
        }
        pb_[off_++] = v;
    }
    void U16(USHORT v) {
        if (failed_ || cb_ - off_ < 2) {
            failed_ = true;
            return;
        }
        pb_[off_] = static_cast<BYTE>(v);
        pb_[off_ + 1] = static_cast<BYTE>(v >> 8);
        off_ += 2;
    }
    void I16(SHORT v) { U16(static_cast<USHORT>(v)); }
    void U32(ULONG v) {
        if (failed_ || cb_ - off_ < 4) {
            failed_ = true;
            return;
        }
        for (int i = 0; i < 4; ++i)
            pb_[off_ + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
        off_ += 4;
    }
    void I32(LONG v) { U32(static_cast<ULONG>(v)); }
    void String(std::string_view s); // the bytes and one NUL

  private:
    BYTE* pb_;
    size_t cb_;
    size_t off_ = 0;
    bool failed_ = false;
};

// The reads, inline: a blob of many entries is read field by field.
inline bool MemReader::Take(size_t cb, const char* pszWhat) {
    if (pszFail_) return false;
    if (cb > Remaining()) {
        Fail(pszWhat);
        return false;
    }
    return true;
}

inline bool MemReader::Bytes(void* pv, size_t cb, const char* pszWhat) {
    if (!Take(cb, pszWhat)) return false;
    if (cb) std::memcpy(pv, pb_ + off_, cb);
    off_ += cb;
    return true;
}

inline bool MemReader::Skip(size_t cb, const char* pszWhat) {
    if (!Take(cb, pszWhat)) return false;
    off_ += cb;
    return true;
}

inline bool MemReader::View(const BYTE** ppb, size_t cb, const char* pszWhat) {
    if (!Take(cb, pszWhat)) return false;
    *ppb = pb_ + off_;
    off_ += cb;
    return true;
}

inline bool MemReader::U8(UCHAR& v, const char* pszWhat) {
    return Bytes(&v, 1, pszWhat);
}

inline bool MemReader::U16(USHORT& v, const char* pszWhat) {
    if (!Take(2, pszWhat)) return false;
    v = static_cast<USHORT>(pb_[off_] | (pb_[off_ + 1] << 8));
    off_ += 2;
    return true;
}

inline bool MemReader::I16(SHORT& v, const char* pszWhat) {
    USHORT u;
    if (!U16(u, pszWhat)) return false;
    v = static_cast<SHORT>(u);
    return true;
}

inline bool MemReader::U32(ULONG& v, const char* pszWhat) {
    if (!Take(4, pszWhat)) return false;
    const BYTE* p = pb_ + off_;
    v = static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
        (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24);
    off_ += 4;
    return true;
}

inline bool MemReader::I32(LONG& v, const char* pszWhat) {
    ULONG u;
    if (!U32(u, pszWhat)) return false;
    v = static_cast<LONG>(u);
    return true;
}

inline bool MemReader::String(std::string_view& s, const char* pszWhat) {
    if (pszFail_) return false;
    const void* pNul = Remaining() ? std::memchr(pb_ + off_, 0, Remaining()) : nullptr;
    if (!pNul) {
        Fail(pszWhat);
        return false;
    }
    const size_t cch = static_cast<size_t>(static_cast<const BYTE*>(pNul) - (pb_ + off_));
    s = std::string_view(reinterpret_cast<const char*>(pb_ + off_), cch);
    off_ += cch + 1;
    return true;
}
