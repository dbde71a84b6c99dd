// The memory cursors of blobs and clipboard blocks.
#include "document/membytes.h"

#include <cstring>

void MemReader::Fail(const char* pszWhat) {
    if (pszFail_) return;
    pszFail_ = pszWhat ? pszWhat : "damaged";
    // A refused read takes nothing, so this is where it began.
    offFail_ = off_;
}

void MemWriter::String(std::string_view s) {
    // Equality fails too, because the NUL needs a byte: three characters need four free.
    if (failed_ || s.size() >= cb_ - off_) {
        failed_ = true;
        return;
    }
    if (!s.empty()) std::memcpy(pb_ + off_, s.data(), s.size());
    off_ += s.size();
    pb_[off_++] = 0;
}
