// Shared by the benchmarks: the clock, a generated document (four levels; every node with a
// name and about 2 KB of page text), the windows it is read into, and measurements each in a
// child process of its own.
#pragma once

#include "state/appstate.h"
#include "document/node.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchdoc {

inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- The generated document ------------------------------------------------------------------

struct Out {
    std::vector<char> buf;
    int fd;
    void Bytes(const void* p, size_t cb) {
        const char* pc = static_cast<const char*>(p);
        buf.insert(buf.end(), pc, pc + cb);
        if (buf.size() > (1u << 20)) Flush();
    }
    void U32(uint32_t v) {
        const unsigned char b[4] = {
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        Bytes(b, 4);
    }
    void U16(uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v),
                                    static_cast<unsigned char>(v >> 8)};
        Bytes(b, 2);
    }
    void Zeros(size_t n) { buf.insert(buf.end(), n, '\0'); }
    void Flush() {
        size_t off = 0;
        while (off < buf.size()) {
            ssize_t put = ::write(fd, buf.data() + off, buf.size() - off);
            if (put <= 0) {
                std::perror("bench_document: write");
                std::exit(2);
            }
            off += static_cast<size_t>(put);
        }
        buf.clear();
    }
    void Font() {
        char face[32] = "Helv";
        U16(56);
        U16(0);
        U32(0);
        Bytes(face, 32);
        U16(0);
        U16(437);
        U32(16);
        U32(7);
        U16(0);
        U16(0);
    }
};

// Levels in pre-order: the root, then books of 1,000 nodes, each of chapters of 50 pages.
inline int LevelOf(long i) {
    if (i == 0) return 0;
    long j = (i - 1) % 1000;
    if (j == 0) return 1;
    if (j % 50 == 1) return 2;
    return 3;
}

inline void Generate(const std::string& path, long cNodes) {
    Out out{{}, ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    if (out.fd < 0) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::string text;
    for (int line = 0; text.size() < 2000; line++)
        text += "Line " + std::to_string(line) + " of a page of notes, some words to fill it.\n";
    out.Bytes("VOVUD", 5);
    out.U32(101);
    out.Zeros(72);
    out.Font();
    out.U16(10);
    for (long i = 0; i < cNodes; i++) {
        const int level = LevelOf(i);
        const bool fParent = level < 3 && i + 1 < cNodes && LevelOf(i + 1) > level;
        const uint32_t kind = level == 0   ? NK_DOCUMENT
                              : level == 1 ? NK_BOOK
                              : level == 2 ? NK_CHAPTER
                                           : NK_PAGE;
        uint32_t fl = (fParent ? NF_HASCHILDREN : 0) | (level < 2 ? NF_EXPANDED : 0);
        if (level == 0) fl |= NF_ICONVIEW;
        out.U32(static_cast<uint32_t>(level));
        out.U32(kind);
        out.U32(fl);
        out.U32(0);
        const unsigned char stamp[8] = {20, 12, 0xea, 0x07, 3, 4, 5, 0};
        out.Bytes(stamp, 8);
        out.Zeros(16);
        const std::string name = "Node " + std::to_string(i);
        out.U32(static_cast<uint32_t>(name.size() + 1));
        out.Bytes(name.c_str(), name.size() + 1);
        out.U32(static_cast<uint32_t>(text.size()));
        out.U32(1);
        out.Bytes(text.data(), text.size());
        out.U32(0);
        out.U32(0);
        out.Zeros(36);
        out.Font();
        out.U16(10);
        out.U32(0);
    }
    out.Flush();
    ::close(out.fd);
}

// Runs fn in a child and returns its one line of output.
template <typename Fn> std::string InChild(Fn fn) {
    int fds[2];
    std::fflush(stdout); // the child must not write out what the parent has buffered
    if (pipe(fds) != 0) std::exit(2);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        fn();
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    std::string line;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        line.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return line;
}

// The program's windows as a document is read into them, on the offscreen desktop: a main
// window, the tree frame inside it and the tree's container. False without a container.
inline bool MakeDocumentWindows() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PmSetDesktopMode(PmDesktopMode::Interactive);
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BenchClient", WinDefWindowProc, 0, 4);
    WinRegisterClass(hab, "BenchTree", WinDefWindowProc, 0, 4);
    ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;
    HWND hwndMain = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "BenchClient", "PM Tavelin", 0,
                                       NULLHANDLE, 0, &appState.hwndClient);
    WinSetWindowPos(hwndMain, HWND_TOP, 0, 0, 1000, 800, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    HWND hwndTree = WinCreateStdWindow(appState.hwndClient, 0, &fl, "BenchTree", nullptr, 0,
                                       NULLHANDLE, 0, &appState.hwndTree);
    WinSetWindowPos(hwndTree, HWND_TOP, 0, 200, 330, 560, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    appState.hwndCnr = WinCreateWindow(
        appState.hwndTree, WC_CONTAINER, nullptr, WS_VISIBLE | CCS_EXTENDSEL | CCS_AUTOPOSITION, 0,
        0, 320, 540, appState.hwndTree, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    return appState.hwndCnr != NULLHANDLE;
}

} // namespace benchdoc
