// Fuzzes the entry readers: each input is read as a blob and as a clipboard block of every
// list kind; what reads whole must write back to the same bytes.
#include "document/entries.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    ULONG cEntries = 0;
    std::memcpy(&cEntries, data, 4); // the count kept beside the blob
    const BYTE* pb = data + 4;
    const size_t cb = size - 4;
    for (ULONG kind : {NK_ADDRBOOK, NK_TODOLIST, NK_LIST}) {
        const BlobContents got = DecodeBlob(kind, pb, cb, cEntries);
        // What tvl check says of the blob: damaged exactly where the reading stops.
        const std::string damage = BlobDamageText(kind, pb, cb, cEntries);
        if (damage.empty() != (!got.fDamaged || cb == 0)) std::abort();
        if (!got.fDamaged && got.cbTrailing == 0 && (kind != NK_LIST || cb)) {
            const std::vector<BYTE> again =
                EncodeBlob(kind, got.entries, got.titles[0], got.titles[1]);
            if (again.size() != cb || (cb && std::memcmp(again.data(), pb, cb) != 0)) std::abort();
        }
        EntryFields e;
        if (DecodeEntryBlock(kind, pb, cb, &e) && EntrySize(kind, e) != cb) std::abort();
    }
    return 0;
}
