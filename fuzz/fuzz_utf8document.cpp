// Fuzzes the reading of UTF-8 documents and the conversion of their texts. Each input is a
// document file whose header's tree font is marked code page 1208 before it is read (so that
// every input takes the UTF-8 paths, whatever the mutations did to those two bytes), read by
// ReadDocument into the tree's container on the headless desktop; then for what was read:
//  - each name and text holds bytes that are valid UTF-8 exactly when a decode of it and an
//    encode of that give its bytes back (stray bytes show as U+FFFD);
//  - the document is converted to code page 437, and to 850: all or nothing. Refused, no
//    name, content or font of any node has changed and the code page is still 1208; done,
//    every font carries the new page, and the conversion back to 1208 must be done too and
//    give every name and content back byte for byte.
// The document is taken down again after each input.
#include "state/appstate.h"
#include "document/codepage.h"
#include "document/content.h"
#include "document/docfile.h"
#include "document/node.h"
#include "document/walk.h"
#include "fuzz/fuzz_windows.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string path;
int fdNull = -1;

// Where the header's tree font keeps its code page: after the magic, the version, the two
// placements and the font's length, selection, match, face and registry.
constexpr size_t kHeaderCodePage = CB_DOCMAGIC + 4 + 72 + 2 + 2 + 4 + FACESIZE + 2;

MRESULT TreeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WMU_OPENNODE) return 0; // node windows are not the reader's part
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

std::vector<NodeRecord*> EveryNode() {
    std::vector<NodeRecord*> nodes;
    auto* pFirst = static_cast<NodeRecord*>(PVOIDFROMMR(WinSendMsg(
        appState.hwndCnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
    if (pFirst)
        VisitTree(pFirst, 0, [&](NodeRecord* pNode, LONG, bool) { nodes.push_back(pNode); });
    return nodes;
}

// What a conversion may change of a node, and must give back.
struct NodeTexts {
    std::string name;
    std::string content;
    USHORT usCodePage = 0;
    bool operator==(const NodeTexts&) const = default;
};

std::vector<NodeTexts> Texts(const std::vector<NodeRecord*>& nodes) {
    std::vector<NodeTexts> out;
    for (const NodeRecord* p : nodes) {
        NodeTexts t;
        t.name = p->pszTree ? p->pszTree : "";
        if (const NodeData* d = p->pNodeData) {
            t.content.assign(NodeContentBytes(d).view());
            t.usCodePage = d->fattrs.usCodePage;
        }
        out.push_back(std::move(t));
    }
    return out;
}

void Fail(const char* pszWhat, size_t iNode) {
    std::fprintf(stderr, "%s (node %zu)\n", pszWhat, iNode);
    std::abort();
}

// Valid UTF-8 and a decode that gives the bytes back are the same thing.
void CheckValidation(const std::string& text, size_t iNode) {
    const bool fValid = PmFindInvalidUtf8(text.data(), text.size()) == static_cast<size_t>(-1);
    const std::string decoded = PmCodePageToUtf8(text.data(), text.size());
    if (fValid != (decoded == text)) Fail("validation and decoding disagree", iNode);
    if (PmFindInvalidUtf8(decoded.data(), decoded.size()) != static_cast<size_t>(-1))
        Fail("a decoded text is not valid UTF-8", iNode);
}

void CheckConversion(const std::vector<NodeRecord*>& nodes, ULONG cpTo) {
    const std::vector<NodeTexts> before = Texts(nodes);
    CodePageMiss miss;
    if (!ConvertDocument(cpTo, &miss)) {
        if (Texts(nodes) != before) Fail("a refused conversion changed the document", 0);
        if (PmQueryCodePage() != PM_CP_UTF8) Fail("a refused conversion changed the code page", 0);
        if (miss.charUtf8.empty() && miss.field != "memory")
            Fail("a refused conversion named no character", 0);
        return;
    }
    if (PmQueryCodePage() != cpTo) Fail("the converted document is not in its new page", 0);
    const std::vector<NodeTexts> converted = Texts(nodes);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]->pNodeData && converted[i].usCodePage != cpTo)
            Fail("a font does not carry the new page", i);
    if (!ConvertDocument(PM_CP_UTF8, &miss)) Fail("a converted document does not convert back", 0);
    const std::vector<NodeTexts> back = Texts(nodes);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (back[i].name != before[i].name || back[i].content != before[i].content)
            Fail("a text converted there and back is not the same", i);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzTreeWindows(TreeWndProc);
    char szTemplate[] = "/tmp/fuzz_utf8document-XXXXXX";
    int fd = mkstemp(szTemplate);
    if (fd < 0) std::abort();
    ::close(fd);
    path = szTemplate;
    std::atexit([] { ::unlink(path.c_str()); });
    fdNull = ::open("/dev/null", O_WRONLY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= kHeaderCodePage + 2) {
        bytes[kHeaderCodePage] = PM_CP_UTF8 & 0xFF;
        bytes[kHeaderCodePage + 1] = PM_CP_UTF8 >> 8;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return 0;
    for (size_t off = 0; off < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    ::close(fd);

    // The headless desktop reports each message box on standard error: keep it quiet.
    int saved = ::dup(2);
    ::dup2(fdNull, 2);
    const BOOL fRead = ReadDocument(appState.hwndTree, path.c_str());
    ::dup2(saved, 2); // what the sanitizers find from here on must be seen
    ::close(saved);
    if (fRead && docState.pRoot) {
        if (PmQueryCodePage() != PM_CP_UTF8) Fail("a 1208 document is not read as UTF-8", 0);
        const std::vector<NodeRecord*> nodes = EveryNode();
        const std::vector<NodeTexts> texts = Texts(nodes);
        for (size_t i = 0; i < texts.size(); ++i) {
            CheckValidation(texts[i].name, i);
            CheckValidation(texts[i].content, i);
        }
        CheckConversion(nodes, 437);
        CheckConversion(nodes, 850);
    }
    docState.fModified = FALSE;
    CloseDocument();
    PmSetCodePage(PM_CP_UTF8);
    PmProcessPending(); // what the container deferred (its catch-up, freed records) goes now
    return 0;
}
