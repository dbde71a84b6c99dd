// The system atom table. An atom's id is worked out from its name alone (a hash into
// 0xC000..0xFFFF), so every running copy of the program gets the same id for the same
// name without talking to the others. Each copy keeps its own table with reference counts:
// deleting an atom here never takes it from another copy. Two names of this process that
// hash alike are told apart by taking the next free id; names are compared exactly.
#include "platform/clipint.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace pmi {
namespace {

constexpr HATOMTBL kSystemTable = 1;
constexpr ATOM kFirstAtom = 0xC000;
constexpr ATOM kAtomCount = 0x4000;

struct AtomEntry {
    std::string name;
    ULONG refs = 0;
};

std::map<ATOM, AtomEntry>& atoms() {
    static std::map<ATOM, AtomEntry> a;
    return a;
}

ATOM HashOf(const std::string& name) {
    uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return kFirstAtom + (h % kAtomCount);
}

ATOM Next(ATOM a) {
    return a + 1 < kFirstAtom + kAtomCount ? a + 1 : kFirstAtom;
}

// The atom of a name in this process, or 0; *pFree receives where a new one would go.
ATOM Lookup(const std::string& name, ATOM* pFree) {
    auto& table = atoms();
    for (const auto& [atom, entry] : table)
        if (entry.name == name) return atom;
    if (pFree) {
        *pFree = 0;
        ATOM a = HashOf(name);
        for (ATOM n = 0; n < kAtomCount; ++n, a = Next(a)) {
            if (!table.count(a)) {
                *pFree = a;
                break;
            }
        }
    }
    return 0;
}

} // namespace

std::vector<std::pair<ATOM, std::string>> KnownAtoms() {
    std::vector<std::pair<ATOM, std::string>> out;
    for (const auto& [atom, entry] : atoms())
        out.emplace_back(atom, entry.name);
    return out;
}

} // namespace pmi

HATOMTBL WinQuerySystemAtomTable() {
    return pmi::kSystemTable;
}

ATOM WinAddAtom(HATOMTBL hAtomTbl, PCSZ pszAtomName) {
    if (hAtomTbl != pmi::kSystemTable || !pszAtomName || !*pszAtomName) return 0;
    const std::string name = pszAtomName;
    ATOM free = 0;
    if (ATOM a = pmi::Lookup(name, &free)) {
        pmi::atoms()[a].refs++;
        return a;
    }
    if (!free) return 0; // the table is full
    pmi::atoms()[free] = pmi::AtomEntry{name, 1};
    return free;
}

ATOM WinFindAtom(HATOMTBL hAtomTbl, PCSZ pszAtomName) {
    if (hAtomTbl != pmi::kSystemTable || !pszAtomName || !*pszAtomName) return 0;
    return pmi::Lookup(pszAtomName, nullptr);
}

ATOM WinDeleteAtom(HATOMTBL hAtomTbl, ATOM atom) {
    auto& table = pmi::atoms();
    auto it = table.find(atom);
    if (hAtomTbl != pmi::kSystemTable || it == table.end()) return atom;
    if (--it->second.refs == 0) table.erase(it);
    return 0;
}

ULONG WinQueryAtomName(HATOMTBL hAtomTbl, ATOM atom, PSZ pchBuffer, ULONG cchBufferMax) {
    auto& table = pmi::atoms();
    auto it = table.find(atom);
    if (hAtomTbl != pmi::kSystemTable || it == table.end() || !pchBuffer || cchBufferMax == 0)
        return 0;
    const size_t n = std::min<size_t>(it->second.name.size(), cchBufferMax - 1);
    std::memcpy(pchBuffer, it->second.name.data(), n);
    pchBuffer[n] = '\0';
    return static_cast<ULONG>(n);
}
