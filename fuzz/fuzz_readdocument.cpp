// Fuzzes the document reader: each input is written to a file and read by ReadDocument into
// the tree's container on the headless desktop, then the document is taken down again.
#include "app/appstate.h"
#include "document/docfile.h"
#include "document/node.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string path;
int fdNull = -1;

MRESULT TreeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WMU_OPENNODE) return 0; // node windows are not the reader's part
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PmSetDesktopMode(PmDesktopMode::Headless);
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "FuzzClient", WinDefWindowProc, 0, 4);
    WinRegisterClass(hab, "FuzzTree", TreeWndProc, 0, 4);
    ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER;
    WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "FuzzClient", "PM Tavelin", 0, NULLHANDLE, 0,
                       &appState.hwndClient);
    WinCreateStdWindow(appState.hwndClient, 0, &fl, "FuzzTree", nullptr, 0, NULLHANDLE, 0,
                       &appState.hwndTree);
    appState.hwndCnr = WinCreateWindow(appState.hwndTree, WC_CONTAINER, nullptr, 0, 0, 0, 200, 200,
                                       appState.hwndTree, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    if (!appState.hwndCnr) std::abort();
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
    int saved = ::dup(2);
    ::dup2(fdNull, 2);
    ReadDocument(appState.hwndTree, path.c_str());
    docState.fModified = FALSE;
    CloseDocument();
    ::dup2(saved, 2);
    ::close(saved);
    return 0;
}
