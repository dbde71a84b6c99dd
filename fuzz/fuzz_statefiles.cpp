// The small text files that running copies of the program leave for each other: the lock file
// beside an open document and the info file of a recovery copy. Any bytes read back must give
// a parse or a refusal, never a read beyond them; what parses writes out and parses again to
// the same record.
#include "document/doclock.h"
#include "document/recovery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* pb = reinterpret_cast<const char*>(data);
    LockOwner owner;
    if (ParseLockText(pb, size, &owner)) {
        const std::string text = LockText(owner);
        LockOwner again;
        if (!ParseLockText(text.data(), text.size(), &again) || again.pid != owner.pid ||
            again.host != owner.host)
            std::abort();
    }
    RecoveryInfo info;
    if (ParseRecoveryInfo(pb, size, &info)) {
        const std::string text = RecoveryInfoText(info);
        RecoveryInfo again;
        if (!ParseRecoveryInfo(text.data(), text.size(), &again) || again.path != info.path ||
            again.host != info.host || again.pid != info.pid || again.sec != info.sec)
            std::abort();
    }
    return 0;
}
