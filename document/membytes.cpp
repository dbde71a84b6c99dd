// The memory cursors of blobs and clipboard blocks.
#include "document/membytes.h"

#include <cstring>

void MemReader::Fail(const char* pszWhat) {
    if (pszFail_) return;
    pszFail_ = pszWhat ? pszWhat : "damaged";
    offFail_ = off_;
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
