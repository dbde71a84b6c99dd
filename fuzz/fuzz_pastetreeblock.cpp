// Fuzzes the tree clipboard's reader: each input is pasted by PasteTreeBlock into the tree's
// container on the headless desktop, and its text outline is made. What pastes must copy to
// a block that pastes again and copies to the same bytes; then the pasted nodes go again.
#include "state/appstate.h"
#include "fuzz/fuzz_windows.h"
#include "document/node.h"
#include "document/walk.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "tree/treeclip.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

NodeRecord* pRoot = nullptr;
int fdNull = -1;

MRESULT TreeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WMU_OPENNODE) return 0; // node windows are not the reader's part
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

NodeRecord* FirstTopLevel() {
    return static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
        appState.hwndCnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER)))));
}

// Everything pasted goes: the root's children and what went to the top level beside it.
void TakeDownPasted() {
    while (NodeRecord* p = QueryFirstChild(pRoot))
        WalkTree(p, -1, WALK_DESTROY, nullptr);
    while (NodeRecord* p = QueryNextSibling(FirstTopLevel()))
        WalkTree(p, -1, WALK_DESTROY, nullptr);
}

std::vector<BYTE> CopyOf(NodeRecord* pNode) {
    TreeBlock block;
    if (!BuildTreeBlock(pNode, &block)) std::abort();
    return std::vector<BYTE>(block.Data(), block.Data() + block.Size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzTreeWindows(TreeWndProc);
    pRoot = CreateNode(nullptr, NK_DOCUMENT, TRUE, TRUE);
    docState.pRoot = docState.pCurrent = pRoot;
    std::atexit([] { WalkTree(pRoot, 0, WALK_DESTROY, nullptr); });
    fdNull = ::open("/dev/null", O_WRONLY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    // The block in a buffer of exactly its size, so that a read past it is caught.
    std::vector<BYTE> block(data, data + size);
    const BYTE* pb = block.empty() ? nullptr : block.data();

    const TreeBlockContents contents = DecodeTreeBlock(pb, block.size());
    (void)TreeBlockText(contents);

    // The headless desktop reports each message box on standard error: keep it quiet.
    int saved = ::dup(2);
    ::dup2(fdNull, 2);
    const BOOL fPasted = PasteTreeBlock(appState.hwndCnr, pb, static_cast<ULONG>(block.size()),
                                        pRoot, CMA_FIRST_RECORD);
    ::dup2(saved, 2);
    ::close(saved);
    // Pasting and checking must agree.
    if (fPasted != (!contents.fDamaged && !contents.nodes.empty())) std::abort();

    if (fPasted) {
        const std::vector<BYTE> first = CopyOf(QueryFirstChild(pRoot));
        if (DecodeTreeBlock(first.data(), first.size()).fDamaged) std::abort();
        TakeDownPasted();
        if (!PasteTreeBlock(appState.hwndCnr, first.data(), static_cast<ULONG>(first.size()), pRoot,
                            CMA_FIRST_RECORD))
            std::abort();
        const std::vector<BYTE> again = CopyOf(QueryFirstChild(pRoot));
        if (again != first) std::abort();
        TakeDownPasted();
    }
    docState.cNodes = 1;
    docState.fModified = FALSE;
    PmProcessPending(); // the container lets go of removed records when its view catches up
    return 0;
}
