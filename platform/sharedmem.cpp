// Giveable shared memory: unnamed, zero-filled blocks the program fills and hands to the
// clipboard. The layer knows every block it gave out, with its size, so a block handed to
// the clipboard is taken whole and anything else is refused. Each block is the byte array
// the clipboard will hold, so handing it over copies nothing (subtrees of hundreds of
// megabytes go this way).
#include "platform/clipint.h"

#include <map>
#include <new>

namespace pmi {
namespace {

struct Block {
    QByteArray bytes;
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
    *pBytes = std::move(it->second.bytes);
    blocks.erase(it);
    return true;
}

} // namespace pmi

APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag) {
    if (!ppb) return ERROR_INVALID_PARAMETER;
    *ppb = nullptr;
    if (pszName || cb == 0 || !(flag & (PAG_READ | PAG_WRITE))) return ERROR_INVALID_PARAMETER;
    auto& m = pmi::memory();
    if (m.cbLimit && cb > m.cbLimit) return ERROR_NOT_ENOUGH_MEMORY;
    pmi::Block block;
    try {
        block.bytes = QByteArray(static_cast<qsizetype>(cb), '\0');
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    block.flags = flag;
    void* p = block.bytes.data();
    m.blocks.emplace(p, std::move(block));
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
    return NO_ERROR;
}

void PmSetSharedMemLimit(ULONG cbMax) {
    pmi::memory().cbLimit = cbMax;
}
