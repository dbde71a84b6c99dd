// The memory cursors of blobs and clipboard blocks.
#include "document/membytes.h"

#include <cstring>

void MemReader::Fail(const char* pszWhat) {
    if (pszFail_) return;
    pszFail_ = pszWhat ? pszWhat : "damaged";
    offFail_ = off_;
}

bool MemReader::Take(size_t cb, const char* pszWhat) {
    if (pszFail_) return false;
    if (cb > Remaining()) {
        Fail(pszWhat);
        return false;
    }
    return true;
}

bool MemReader::Bytes(void* pv, size_t cb, const char* pszWhat) {
    if (!Take(cb, pszWhat)) return false;
    if (cb) std::memcpy(pv, pb_ + off_, cb);
    off_ += cb;
    return true;
}

bool MemReader::Skip(size_t cb, const char* pszWhat) {
    if (!Take(cb, pszWhat)) return false;
    off_ += cb;
    return true;
}

bool MemReader::View(const BYTE** ppb, size_t cb, const char* pszWhat) {
    if (!Take(cb, pszWhat)) return false;
    *ppb = pb_ + off_;
    off_ += cb;
    return true;
}

bool MemReader::U8(UCHAR& v, const char* pszWhat) {
    return Bytes(&v, 1, pszWhat);
}

bool MemReader::U16(USHORT& v, const char* pszWhat) {
    if (!Take(2, pszWhat)) return false;
    v = static_cast<USHORT>(pb_[off_] | (pb_[off_ + 1] << 8));
    off_ += 2;
    return true;
}

bool MemReader::I16(SHORT& v, const char* pszWhat) {
    USHORT u;
    if (!U16(u, pszWhat)) return false;
    v = static_cast<SHORT>(u);
    return true;
}

bool MemReader::U32(ULONG& v, const char* pszWhat) {
    if (!Take(4, pszWhat)) return false;
    const BYTE* p = pb_ + off_;
    v = static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) |
        (static_cast<ULONG>(p[2]) << 16) | (static_cast<ULONG>(p[3]) << 24);
    off_ += 4;
    return true;
}

bool MemReader::I32(LONG& v, const char* pszWhat) {
    ULONG u;
    if (!U32(u, pszWhat)) return false;
    v = static_cast<LONG>(u);
    return true;
}

bool MemReader::String(std::string_view& s, const char* pszWhat) {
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

void MemWriter::Bytes(const void* pv, size_t cb) {
    if (failed_) return;
    if (cb > cb_ - off_) {
        failed_ = true;
        return;
    }
    if (cb) std::memcpy(pb_ + off_, pv, cb);
    off_ += cb;
}

void MemWriter::U16(USHORT v) {
    if (failed_ || cb_ - off_ < 2) {
        failed_ = true;
        return;
    }
    pb_[off_] = static_cast<BYTE>(v);
    pb_[off_ + 1] = static_cast<BYTE>(v >> 8);
    off_ += 2;
}

void MemWriter::U32(ULONG v) {
    if (failed_ || cb_ - off_ < 4) {
        failed_ = true;
        return;
    }
    for (int i = 0; i < 4; ++i)
        pb_[off_ + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
    off_ += 4;
}

void MemWriter::String(std::string_view s) {
    if (failed_ || s.size() >= cb_ - off_) {
        failed_ = true;
        return;
    }
    if (!s.empty()) std::memcpy(pb_ + off_, s.data(), s.size());
    off_ += s.size();
    pb_[off_++] = 0;
}
