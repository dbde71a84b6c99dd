// Giveable shared memory: unnamed, zero-filled blocks the program fills and hands to the
// clipboard. The layer knows every block it gave out, with its size, so a block handed to
// the clipboard is taken whole and anything else is refused.
#include "platform/clipint.h"

#include <cstdlib>
#include <map>

namespace pmi {
namespace {

struct Block {
    ULONG cb = 0;
    ULONG flags = 0;
};

struct SharedMemory {
    std::map<const void*, Block> blocks;
    ULONG cbLimit = 0;
};

SharedMemory& memory() {
    static SharedMemory m;
    return m;
}

} // namespace

bool TakeSharedBlock(PVOID pb, QByteArray* pBytes) {
    auto& blocks = memory().blocks;
    auto it = blocks.find(pb);
    if (!pb || it == blocks.end()) return false;
    *pBytes = QByteArray(static_cast<const char*>(pb), static_cast<qsizetype>(it->second.cb));
    blocks.erase(it);
    std::free(pb);
    return true;
}

} // namespace pmi

APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag) {
    if (!ppb) return ERROR_INVALID_PARAMETER;
    *ppb = nullptr;
    if (pszName || cb == 0 || !(flag & (PAG_READ | PAG_WRITE))) return ERROR_INVALID_PARAMETER;
    auto& m = pmi::memory();
    if (m.cbLimit && cb > m.cbLimit) return ERROR_NOT_ENOUGH_MEMORY;
    void* p = std::calloc(cb, 1);
    if (!p) return ERROR_NOT_ENOUGH_MEMORY;
    m.blocks[p] = pmi::Block{cb, flag};
    *ppb = p;
    return NO_ERROR;
}

APIRET DosGetSharedMem(PVOID pb, ULONG flag) {
    auto& blocks = pmi::memory().blocks;
    auto it = blocks.find(pb);
    if (it == blocks.end()) return ERROR_INVALID_ADDRESS;
    if (!(flag & (PAG_READ | PAG_WRITE)) || !(it->second.flags & (OBJ_GETTABLE | OBJ_GIVEABLE)))
        return ERROR_ACCESS_DENIED;
    return NO_ERROR;
}

APIRET DosFreeMem(PVOID pb) {
    auto& blocks = pmi::memory().blocks;
    auto it = blocks.find(pb);
    if (it == blocks.end()) return ERROR_INVALID_ADDRESS;
    blocks.erase(it);
    std::free(pb);
    return NO_ERROR;
}

void PmSetSharedMemLimit(ULONG cbMax) {
    pmi::memory().cbLimit = cbMax;
}
