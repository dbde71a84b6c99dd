// Fuzzes the search of the whole document over what a file may bring: one node of any kind
// whose content (a page's text, or a blob of entries with a count that may be wrong) and name
// are the input's, searched for a text the input gives, with and without case, cut lines and
// whole ones. Every match must stand inside its field, and its line must hold it where it says;
// a blob that cannot be read whole and holds the text's bytes gives one result that says so,
// as tvl grep reports it.
//
// Input: kind selector, flags, text length, entry count, then the text to find, the name up to
// a NUL, and the content.
#include "state/appstate.h"
#include "fuzz/fuzz_windows.h"
#include "document/docsearch.h"
#include "document/entries.h"
#include "document/node.h"
#include "document/walk.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const ULONG kKinds[] = {NK_DOCUMENT, NK_BOOK, NK_PAGE, NK_ADDRBOOK, NK_TODOLIST, NK_LIST};

void Check(bool fOk) {
    if (!fOk) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzTreeWindows(WinDefWindowProc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const ULONG ulKind = kKinds[data[0] % std::size(kKinds)];
    const uint8_t flags = data[1];
    const size_t cchText = std::min<size_t>(data[2] % 40, size - 4);
    const ULONG cEntries = data[3];
    const std::string text(reinterpret_cast<const char*>(data + 4), cchText);
    const uint8_t* rest = data + 4 + cchText;
    size_t cbRest = size - 4 - cchText;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(rest, 0, cbRest));
    const size_t cchName = nul ? static_cast<size_t>(nul - rest) : cbRest;
    const std::string name(reinterpret_cast<const char*>(rest), cchName);
    rest += nul ? cchName + 1 : cchName;
    cbRest -= nul ? cchName + 1 : cchName;

    NodeRecord* pNode = CreateNode(nullptr, ulKind, TRUE, FALSE);
    if (!pNode) return 0;
    docState.pRoot = pNode;
    SetNodeName(pNode, name.c_str());
    SetNodeContent(pNode->pNodeData, rest, static_cast<ULONG>(cbRest));
    pNode->pNodeData->cEntries = cEntries;

    DocSearchOptions o;
    o.text = text;
    o.fCaseSensitive = flags & 1;
    o.fNamesOnly = flags & 2;
    o.cbMaxLine = (flags & 4) ? 1 + (flags >> 3) : 0;
    DocSearch search(o);
    std::vector<DocMatch> matches;
    while (search.Run(&matches, std::chrono::microseconds(0)) == DocSearchState::More) {
    }
    const PmTextFinder finder(text.data(), text.size(), o.fCaseSensitive);
    const std::string damage = BlobDamageText(ulKind, rest, cbRest, cEntries);
    const bool fHeld =
        finder.Find(reinterpret_cast<const char*>(rest), cbRest) != PmTextFinder::npos;
    const size_t cDamaged =
        static_cast<size_t>(std::count_if(matches.begin(), matches.end(), [](const DocMatch& m) {
            return m.ulField == DSF_DAMAGED;
        }));
    // The search looks at nothing for an empty text or one that holds a line break.
    const bool fSearched = !text.empty() && text.find('\n') == std::string::npos;
    Check(cDamaged == (!damage.empty() && fHeld && !o.fNamesOnly && fSearched ? 1u : 0u));
    for (const DocMatch& m : matches) {
        if (m.ulField == DSF_DAMAGED) {
            Check(m.pNode == pNode && m.line.find("cannot all be read") != std::string::npos);
            continue;
        }
        std::string field;
        Check(QueryFieldText(m.pNode, m.ulField, m.iEntry, m.iText, &field));
        Check(m.cbMatch == text.size() && m.offMatch + m.cbMatch <= field.size());
        Check(finder.Find(field.data() + m.offMatch, m.cbMatch) == 0);
        Check(m.offInLine + m.cbMatch <= m.line.size());
        Check(m.line.compare(m.offInLine, m.cbMatch, field, m.offMatch, m.cbMatch) == 0);
        // The line number counts the line breaks before the match.
        Check(m.ulLine == 1 + std::count(field.begin(), field.begin() + m.offMatch, '\n'));
    }
    WalkTree(pNode, 0, WALK_DESTROY, nullptr);
    docState.pRoot = nullptr;
    PmProcessPending(); // what the container deferred (its catch-up, freed records) goes now
    return 0;
}
