// Fuzzes the document reader: each input is written to a file and read by ReadDocument into
// the tree's container on the headless desktop; the placements it read go through the rules
// that place the frames (the header's two, every node window's), then the document is taken
// down again.
#include "state/appstate.h"
#include "fuzz/fuzz_windows.h"
#include "document/docfile.h"
#include "document/node.h"
#include "document/placement.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string path;
int fdNull = -1;
HWND hwndNodeFrame = NULLHANDLE; // stands for every node window: placed, never shown

// The placement rules on what a file brings: the header's two on the main and tree frames,
// every node's on a node window.
void ApplyReadPlacements() {
    NodeData main = LastDocReadReport().placeMain;
    NodeData tree = LastDocReadReport().placeTree;
    ApplyPlacement(&main);
    ApplyPlacement(&tree);

    std::vector<NodeRecord*> pending;
    auto* p = static_cast<NodeRecord*>(PVOIDFROMMR(WinSendMsg(
        appState.hwndCnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
    for (; p; p = QueryNextSibling(p))
        pending.push_back(p);
    while (!pending.empty()) {
        NodeRecord* pNode = pending.back();
        pending.pop_back();
        NodeData place = *pNode->pNodeData;
        place.hwndFrame = hwndNodeFrame;
        ApplyPlacement(&place);
        for (NodeRecord* c = QueryFirstChild(pNode); c; c = QueryNextSibling(c))
            pending.push_back(c);
    }
}

MRESULT TreeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WMU_OPENNODE) return 0; // node windows are not the reader's part
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzTreeWindows(TreeWndProc);
    ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER;
    hwndNodeFrame = WinCreateStdWindow(appState.hwndClient, 0, &fl, "FuzzClient", "node", 0,
                                       NULLHANDLE, 0, nullptr);
    if (!hwndNodeFrame) std::abort();
    char szTemplate[] = "/tmp/fuzz_readdocument-XXXXXX";
    int fd = mkstemp(szTemplate);
    if (fd < 0) std::abort();
    ::close(fd);
    path = szTemplate;
    std::atexit([] { ::unlink(path.c_str()); });
    fdNull = ::open("/dev/null", O_WRONLY);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return 0;
    for (size_t off = 0; off < size;) {
        ssize_t n = ::write(fd, data + off, size - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    ::close(fd);

    // The headless desktop reports each message box on standard error: keep it quiet.
    // Every input starts from the same frames.
    WinSetWindowPos(WinQueryWindow(appState.hwndClient, QW_PARENT), HWND_TOP, 0, 0, 800, 600,
                    SWP_MOVE | SWP_SIZE | SWP_RESTORE);
    WinSetWindowPos(WinQueryWindow(appState.hwndTree, QW_PARENT), HWND_TOP, 0, 150, 260, 400,
                    SWP_MOVE | SWP_SIZE | SWP_RESTORE);
    int saved = ::dup(2);
    ::dup2(fdNull, 2);
    const BOOL fRead = ReadDocument(appState.hwndTree, path.c_str());
    ::dup2(saved, 2); // what the sanitizers find from here on must be seen
    ::close(saved);
    if (fRead) ApplyReadPlacements();
    docState.fModified = FALSE;
    CloseDocument();
    PmProcessPending(); // what the container deferred (its catch-up, freed records) goes now
    return 0;
}
