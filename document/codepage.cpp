// The document's code page, and converting a document's text from one code page to another.
#include "document/codepage.h"

#include "document/content.h"

#include "state/appstate.h"
#include "document/docsearch.h"
#include "document/entries.h"
#include "document/recjournal.h"
#include "document/walk.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Keeps a document's text in one code page and moves it to another as a whole. A conversion
// collects the tree's nodes, converts all their texts aside, and only when none failed gives them
// to the nodes, switches the current page and tells the open windows. For the clipboard, a list of
// format and page pairs says which page a block's text is in, and texts taken in are converted to
// the document's page, if need be after the user agrees to turn the document into UTF-8. The
// current page lives in the platform layer, so each step depends on whether the switch has
// happened yet.
ULONG ulNewDocumentCodePage = PM_CP_UTF8;

ULONG CodePageOfFont(USHORT usCodePage) {
    // A font with page 0 or one the platform does not know falls back to the default, so the
    // result can be set without a further check.
    return usCodePage != 0 && PmIsKnownCodePage(usCodePage) ? usCodePage : CP_DOCDEFAULT;
}

void UseCodePage(ULONG cp) {
    const ULONG cpWas = PmQueryCodePage();
    PmSetCodePage(cp);
    // Compares what the platform reports before and after, not cp itself, so the layer's texts are
    // re-coded only when the page really changed.
    if (PmQueryCodePage() != cpWas) PmRecodeLayerText(cpWas, PmQueryCodePage());
}

std::string DocumentNameUtf8() {
    const std::string& path = docState.szFileName;
    if (path.empty()) return "This document";
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
    return path.substr(path.rfind('/') + 1);
}

namespace {

PSZ CopyBytes(const std::string& s) {
    // Allocated with malloc because the node that takes the name later releases it with free.
    PSZ psz = static_cast<PSZ>(std::malloc(s.size() + 1));
    if (!psz) return nullptr;
    std::memcpy(psz, s.data(), s.size());
    psz[s.size()] = '\0';
    return psz;
}

bool Convert(ULONG cpFrom, ULONG cpTo, std::string_view text, std::string* pOut,
             CodePageMiss* pMiss, std::string field) {
    std::string missing;
    if (PmConvertText(cpFrom, cpTo, text.data(), text.size(), pOut, &missing)) return true;
    pMiss->field = std::move(field);
    pMiss->charUtf8 = std::move(missing);
    return false;
}

// An entry blob with each text converted; the bytes after the last whole entry (damage, or
// bytes past the counted entries) stay as they are, so that nothing of them is lost.
bool ConvertBlob(ULONG ulKind, const BYTE* pb, ULONG cb, ULONG cEntries, ULONG cpFrom, ULONG cpTo,
                 std::vector<BYTE>* pOut, CodePageMiss* pMiss) {
    const BlobContents blob = DecodeBlob(ulKind, pb, cb, cEntries);
    std::vector<std::string> texts; // the converted texts the new entries' views point into
    const int cTexts = EntryTextCount(ulKind);
    // The reserve is needed, not just faster: the views in entries and titles point into these
    // strings, and a growing vector would move them. Three entries of five texts need 15 places,
    // plus two for the titles.
    texts.reserve(blob.entries.size() * static_cast<size_t>(cTexts) + 2);
    size_t cbRead = 0;
    std::string_view titles[2];
    if (ulKind == NK_LIST && cb > 0) {
        for (int i = 0; i < 2; ++i) {
            // cbRead counts the old blob's bytes, each title with its end byte: titles of 4 and 3
            // characters take 9 bytes.
            cbRead += blob.titles[i].size() + 1;
            texts.emplace_back();
            if (!Convert(cpFrom, cpTo, blob.titles[i], &texts.back(), pMiss,
                         "title " + std::to_string(i + 1)))
                return false;
            titles[i] = texts.back();
        }
    }
    std::vector<EntryFields> entries = blob.entries;
    for (size_t n = 0; n < entries.size(); ++n) {
        // Measured before the texts are replaced, since the converted ones may have other lengths
        // and cbRead must stay a position in the old blob.
        cbRead += EntrySize(ulKind, entries[n]);
        for (int i = 0; i < cTexts; ++i) {
            texts.emplace_back();
            if (!Convert(cpFrom, cpTo, entries[n].text[i], &texts.back(), pMiss,
                         "entry " + std::to_string(n + 1)))
                return false;
            entries[n].text[i] = texts.back();
        }
    }
    if (ulKind == NK_LIST && cb > 0 && cbRead > cb) cbRead = cb; // titles that ran past the end
    *pOut = cb > 0 ? EncodeBlob(ulKind, entries, titles[0], titles[1]) : std::vector<BYTE>{};
    if (cbRead < cb) pOut->insert(pOut->end(), pb + cbRead, pb + cb);
    return true;
}

} // namespace

// Leaves the node as it is and hands the new name and content to the caller, who must free them or
// give them to the node. On FALSE pOut holds nothing to free, and pMiss names the field that
// failed.
BOOL ConvertNodeText(const NodeRecord* pNode, ULONG cpFrom, ULONG cpTo, ConvertedNode* pOut,
                     CodePageMiss* pMiss) {
    *pOut = ConvertedNode{};
    const char* pszName = pNode->pszTree ? pNode->pszTree : "";
    std::string name;
    if (!Convert(cpFrom, cpTo, pszName, &name, pMiss, "name")) return FALSE;
    const NodeData* pData = pNode->pNodeData;
    std::vector<BYTE> content;
    if (pData && pData->cbContent) {
        const NodeContentBytes held(pData);
        if (!held.ok()) {
            pMiss->field = "memory";
            return FALSE;
        }
        const std::string_view bytes = held.view();
        if (IsEntryKind(pNode->ulKind)) {
            if (!ConvertBlob(pNode->ulKind, held.data(), pData->cbContent, pData->cEntries, cpFrom,
                             cpTo, &content, pMiss))
                return FALSE;
        } else {
            std::string text;
            if (!Convert(cpFrom, cpTo, bytes, &text, pMiss, "text")) return FALSE;
            content.assign(text.begin(), text.end());
        }
    }
    pOut->pszName = CopyBytes(name);
    if (!content.empty()) {
        pOut->pContent = static_cast<BYTE*>(std::malloc(content.size()));
        if (pOut->pContent) std::memcpy(pOut->pContent, content.data(), content.size());
        pOut->cbContent = static_cast<ULONG>(content.size());
    }
    // Empty content has a null pointer by design, so null means a failed allocation only when
    // there were bytes to copy.
    if (!pOut->pszName || (!content.empty() && !pOut->pContent)) {
        std::free(pOut->pszName);
        std::free(pOut->pContent);
        *pOut = ConvertedNode{};
        pMiss->field = "memory";
        return FALSE;
    }
    return TRUE;
}

namespace {

std::vector<NodeRecord*> EveryNode() {
    std::vector<NodeRecord*> nodes;
    MRESULT mr = WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPVOID,
                            MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER));
    auto* pFirst = static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(mr)));
    if (pFirst)
        VisitTree(pFirst, 0, [&](NodeRecord* pNode, LONG, bool) { nodes.push_back(pNode); });
    return nodes;
}

} // namespace

// Works in two passes so that a text that cannot be converted leaves all nodes untouched: the
// first only fills converted, the second cannot fail and replaces the nodes' texts. A tree with
// some nodes in each page could not be told apart afterwards.
BOOL ConvertNodes(const std::vector<NodeRecord*>& nodes, ULONG cpFrom, ULONG cpTo,
                  CodePageMiss* pMiss, size_t* piFailed) {
    std::vector<ConvertedNode> converted(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (ConvertNodeText(nodes[i], cpFrom, cpTo, &converted[i], pMiss)) continue;
        if (piFailed) *piFailed = i;
        // Only the nodes before i own buffers here; the failed one has already released its own.
        for (size_t j = 0; j < i; ++j) {
            std::free(converted[j].pszName);
            std::free(converted[j].pContent);
        }
        return FALSE;
    }
    // Everything is converted: the nodes take it.
    for (size_t i = 0; i < nodes.size(); ++i) {
        NodeRecord* pNode = nodes[i];
        std::free(pNode->pszTree);
        pNode->pszTree = converted[i].pszName;
        if (NodeData* pData = pNode->pNodeData) {
            AdoptNodeContent(pData, converted[i].pContent, converted[i].cbContent);
            // The node's font carries the page as well, and must name the one its text is now in.
            pData->fattrs.usCodePage = static_cast<USHORT>(cpTo);
        } else {
            std::free(converted[i].pContent);
        }
        NoteNodeChanged(pNode);
    }
    return TRUE;
}

BOOL ConvertDocument(ULONG cpTo, CodePageMiss* pMiss) {
    if (!docState.pRoot) return FALSE;
    // Taken before UseCodePage below changes it; the windows are told both pages.
    const ULONG cpFrom = PmQueryCodePage();
    const std::vector<NodeRecord*> nodes = EveryNode();
    size_t iFailed = 0;
    if (!ConvertNodes(nodes, cpFrom, cpTo, pMiss, &iFailed)) {
        // The nodes still hold their old text and the old page is still current, so the path can
        // be turned into UTF-8 for the message.
        const std::string path = NodePath(nodes[iFailed]);
        pMiss->path = PmCodePageToUtf8(path.data(), path.size());
        return FALSE;
    }
    // Must follow the nodes' conversion and come before the messages below, so that windows
    // re-coding their texts find the new page current.
    UseCodePage(cpTo);
    // The tree's history and the open windows re-code the texts they keep themselves.
    if (appState.hwndTree)
        WinSendMsg(appState.hwndTree, WMU_RECODE, MPFROMLONG(cpFrom), MPFROMLONG(cpTo));
    for (NodeRecord* pNode : nodes)
        if (pNode->pNodeData && pNode->pNodeData->hwndFrame)
            WinSendMsg(WinWindowFromID(pNode->pNodeData->hwndFrame, FID_CLIENT), WMU_RECODE,
                       MPFROMLONG(cpFrom), MPFROMLONG(cpTo));
    WinSendMsg(appState.hwndCnr, CM_INVALIDATERECORD, MPVOID, MPVOID);
    docState.fModified = TRUE;
    journalTracker.Reshaped(); // every node changed: the next recovery copy is whole
    return TRUE;
}

std::string ConvertQuestionText(const char* pszCharUtf8) {
    // The escapes are the UTF-8 bytes of curly quotation marks, so this text must go to a UTF-8
    // message box, whatever the document's page.
    return DocumentNameUtf8() + " stores its text in code page " +
           std::to_string(PmQueryCodePage()) + ", which has no place for \xE2\x80\x9C" +
           pszCharUtf8 + "\xE2\x80\x9D. Convert the document to Unicode (UTF-8)?";
}

BOOL OfferUnicodeConversion(HWND hwndOwner, const char* pszCharUtf8) {
    if (!docState.pRoot || PmQueryCodePage() == PM_CP_UTF8) return FALSE;
    const std::string text = ConvertQuestionText(pszCharUtf8);
    // No is the default button, so a hasty Enter does not convert the document.
    if (PmMessageBoxUtf8(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != MBID_YES)
        return FALSE;
    CodePageMiss miss;
    return ConvertDocument(PM_CP_UTF8, &miss);
}

BOOL AskToConvertForCharacter(const char* pszCharUtf8) {
    return OfferUnicodeConversion(appState.hwndClient, pszCharUtf8);
}

namespace {

void PutU32(std::vector<BYTE>& out, ULONG v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

ULONG GetU32(const BYTE* pb) {
    return ULONG(pb[0]) | ULONG(pb[1]) << 8 | ULONG(pb[2]) << 16 | ULONG(pb[3]) << 24;
}

// The pairs the clipboard holds now, without the one for fmt.
std::vector<BYTE> PairsWithout(HAB hab, ULONG fmt) {
    std::vector<BYTE> pairs;
    ULONG cb = 0;
    const auto* pb = static_cast<const BYTE*>(WinQueryClipbrdData(hab, appState.cfCodePage, &cb));
    if (!pb) return pairs;
    // Takes whole pairs of eight bytes, the format and then its page, and at most 64 of them; a
    // shorter rest at the end is ignored.
    for (ULONG off = 0; off + 8 <= cb && pairs.size() < 64 * 8; off += 8) {
        if (GetU32(pb + off) == fmt) continue;
        pairs.insert(pairs.end(), pb + off, pb + off + 8);
    }
    return pairs;
}

} // namespace

void PlaceBlockCodePage(HAB hab, ULONG fmt) {
    if (!appState.cfCodePage) return;
    // The pairs of other formats are carried over, because setting the data replaces the list as a
    // whole; an older pair for fmt is dropped so that only one remains.
    std::vector<BYTE> pairs = PairsWithout(hab, fmt);
    PutU32(pairs, fmt);
    PutU32(pairs, PmQueryCodePage());
    PVOID p = nullptr;
    if (DosAllocSharedMem(&p, nullptr, static_cast<ULONG>(pairs.size()),
                          PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE | OBJ_GETTABLE) != NO_ERROR)
        return;
    std::memcpy(p, pairs.data(), pairs.size());
    WinSetClipbrdData(hab, p, appState.cfCodePage, CFI_POINTER);
}

// Falls back to the document's current page when there is no list, no pair for fmt, or a page the
// platform does not know, so the caller can always convert from the result.
ULONG QueryBlockCodePage(HAB hab, ULONG fmt) {
    const ULONG cpNow = PmQueryCodePage();
    if (!appState.cfCodePage) return cpNow;
    ULONG cb = 0;
    const auto* pb = static_cast<const BYTE*>(WinQueryClipbrdData(hab, appState.cfCodePage, &cb));
    if (!pb) return cpNow;
    for (ULONG off = 0; off + 8 <= cb; off += 8) {
        if (GetU32(pb + off) != fmt) continue;
        const ULONG cp = GetU32(pb + off + 4);
        return PmIsKnownCodePage(cp) ? cp : cpNow;
    }
    return cpNow;
}

namespace {

bool ConvertAll(ULONG cpFrom, const std::vector<std::string_view>& texts,
                std::vector<std::string>* pOut, std::string* pMissing) {
    // Starts afresh on each call, so a second try after a failed one keeps nothing of it. On false
    // the texts before the failing one are already filled in.
    pOut->assign(texts.size(), std::string());
    for (size_t i = 0; i < texts.size(); ++i)
        if (!PmConvertText(cpFrom, PmQueryCodePage(), texts[i].data(), texts[i].size(), &(*pOut)[i],
                           pMissing))
            return false;
    return true;
}

} // namespace

BOOL TakeTextsInto(HWND hwndOwner, ULONG cpFrom, const std::vector<std::string_view>& texts,
                   std::vector<std::string>* pOut, std::string* pMissingUtf8) {
    std::string missing;
    // ConvertAll asks for the current page on each call, so the same call made again after the
    // user's yes converts into UTF-8.
    if (ConvertAll(cpFrom, texts, pOut, &missing)) return TRUE;
    // The document's page lacks a character: the user may convert the document to UTF-8, which
    // holds every character, and the texts are taken in that.
    if (PmQueryCodePage() != PM_CP_UTF8 && OfferUnicodeConversion(hwndOwner, missing.c_str()) &&
        ConvertAll(cpFrom, texts, pOut, &missing))
        return TRUE;
    // After a refusal this is still the character that stopped the first try, so the caller can
    // name it.
    if (pMissingUtf8) *pMissingUtf8 = missing;
    return FALSE;
}
