// The running program in a test: start-up as main() does it (on the scripted desktop),
// helpers to drive the main client and the tree window, and shut-down at the end.
#pragma once

#include "state/settings.h"
#include "state/appstate.h"
#include "app/client.h"
#include "app/startup.h"
#include "document/docfile.h"
#include "document/node.h"
#include "resources/ids.h"
#include "tests/common/pmtest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

class ProgramTest : public PmTest {
  protected:
    // The code page of the documents New makes in a test: most tests were written for the
    // single-byte page 437; those of UTF-8 documents set 1208 (the program's own default), and
    // 0 leaves the choice to the program (its options and settings file).
    ULONG ulNewCodePage = 437;

    void SetUp() override {
        PmTest::SetUp();
        // Help from the source tree unless a test chooses otherwise.
        helpDir = SourceDir() + "/resources";
        setenv("PMTAVELIN_HELP_PATH", helpDir.c_str(), 1);
        // The offscreen desktop's clipboard lives as long as the process: each test starts
        // with an empty one.
        WinOpenClipbrd(hab);
        WinEmptyClipbrd(hab);
        WinCloseClipbrd(hab);
        dir = std::filesystem::temp_directory_path() /
              ("tavelin-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        // Settings and the desktop's recently used list of this test alone.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ForgetSettings();
        PmSetCodePage(437);
    }

    void TearDown() override {
        if (hwndFrame) Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        PmTest::TearDown();
    }

    // Start-up steps 2 to 11, as main() runs them; then the queue runs until it is empty.
    // New documents are in code page ulNewCodePage unless args name one ("--codepage N").
    void Start(std::vector<std::string> args = {}) {
        docState = DocumentState{}; // as at program start: no document, names from #0
        hwndFrame = CreateMainWindow(hab);
        CreateHelp(hab, hwndFrame);
        PlaceMainWindow(hab, hwndFrame);
        PlaceTreeWindow();
        PlaceStatistics();
        RegisterNodeWindowClasses(hab);
        AddFormatAtoms();
        SetUpDialogRecords();
        std::vector<char*> argv = {const_cast<char*>("pmtavelin")};
        std::string codePage = std::to_string(ulNewCodePage);
        std::string option = "--codepage";
        if (ulNewCodePage && std::find(args.begin(), args.end(), option) == args.end()) {
            argv.push_back(option.data());
            argv.push_back(codePage.data());
        }
        for (std::string& a : args)
            argv.push_back(a.data());
        LoadStartDocument(static_cast<int>(argv.size()), argv.data());
        PmProcessPending();
    }

    // Shut-down; the document goes first without a question, as after a No.
    void Stop() {
        docState.fModified = FALSE;
        if (docState.pRoot) CloseDocument();
        ShutDown(hwndFrame);
        hwndFrame = NULLHANDLE;
    }

    // A user's menu choice in the main window or the tree window.
    void Command(HWND hwnd, USHORT id) {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        PmProcessPending();
    }
    void MainCommand(USHORT id) { Command(appState.hwndClient, id); }
    void TreeCommand(USHORT id) { Command(appState.hwndTree, id); }

    // Opening a submenu: WM_INITMENU to the frame's client.
    void InitMenu(HWND hwndClient, USHORT idSubmenu) {
        WinSendMsg(hwndClient, WM_INITMENU, MPFROMSHORT(idSubmenu), MPVOID);
    }
    static HWND MenuOf(HWND hwndClient) {
        return WinWindowFromID(WinQueryWindow(hwndClient, QW_PARENT), FID_MENU);
    }
    static bool ItemEnabled(HWND hwndClient, USHORT id) {
        return !LONGFROMMR(WinSendMsg(MenuOf(hwndClient), MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                      MPFROMSHORT(MIA_DISABLED)));
    }
    static std::string ItemText(HWND hwndClient, USHORT id) {
        char buf[128] = {};
        WinSendMsg(MenuOf(hwndClient), MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof buf),
                   MPFROMP(buf));
        return buf;
    }

    static std::string WindowText(HWND hwnd) {
        char buf[512] = {};
        WinQueryWindowText(hwnd, sizeof buf, buf);
        return buf;
    }
    std::string MainTitle() { return WindowText(hwndFrame); }
    static HWND TreeFrame() { return WinQueryWindow(appState.hwndTree, QW_PARENT); }

    // Container notifications as the container sends them to the tree client.
    static MRESULT Notify(USHORT code, void* mp2) {
        return WinSendMsg(appState.hwndTree, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, code),
                          MPFROMP(mp2));
    }
    // Selects a node the way a click does: the others lose their selection, the container
    // sets the emphasis and tells the tree window.
    static void Select(NodeRecord* pNode) {
        PRECORDCORE after = CMA_FIRST_RECORD;
        for (;;) {
            auto* p = static_cast<PRECORDCORE>(
                PVOIDFROMMR(WinSendMsg(appState.hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(after),
                                       MPFROMSHORT(CRA_SELECTED))));
            if (!p) break;
            if (p == pNode) {
                after = p;
                continue;
            }
            WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(p),
                       MPFROM2SHORT(FALSE, CRA_SELECTED));
        }
        WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(pNode),
                   MPFROM2SHORT(TRUE, CRA_SELECTED));
        PmProcessPending();
    }

    static NodeRecord* FirstChild(NodeRecord* p) { return QueryFirstChild(p); }
    static NodeRecord* NextSibling(NodeRecord* p) { return QueryNextSibling(p); }
    static std::vector<std::string> ChildNames(NodeRecord* p) {
        std::vector<std::string> names;
        for (NodeRecord* c = QueryFirstChild(p); c; c = QueryNextSibling(c))
            names.push_back(c->pszTree);
        return names;
    }
    static std::vector<std::string> TopLevelNames() {
        std::vector<std::string> names;
        auto* p = static_cast<NodeRecord*>(PVOIDFROMMR(WinSendMsg(
            appState.hwndCnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
        for (; p; p = QueryNextSibling(p))
            names.push_back(p->pszTree);
        return names;
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    static std::vector<unsigned char> FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // A document file built from its layout: the header, then one record per node.
    struct DocNode {
        int32_t level;
        uint32_t kind;
        uint32_t flags;
        std::string name;
        std::string content = {}; // with content: the state and the window placement below
        uint32_t state = 0;
        SWP swp = {};
    };
    static std::vector<unsigned char> DocumentBytes(const std::vector<DocNode>& nodes,
                                                    const SWP& swpTree = {}) {
        std::vector<unsigned char> b;
        auto u32 = [&b](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        auto swp = [&u32](const SWP& s) {
            for (uint32_t v : {s.fl, uint32_t(s.cy), uint32_t(s.cx), uint32_t(s.y), uint32_t(s.x),
                               s.hwndInsertBehind, s.hwnd, s.ulReserved1, s.ulReserved2})
                u32(v);
        };
        for (char c : std::string("VOVUD"))
            b.push_back(static_cast<unsigned char>(c));
        u32(101);
        swp(SWP{});
        swp(swpTree);
        FATTRS f = {};
        f.usRecordLength = 56;
        std::strcpy(f.szFacename, "DejaVu Sans");
        const auto* pf = reinterpret_cast<const unsigned char*>(&f);
        b.insert(b.end(), pf, pf + sizeof f);
        b.push_back(10);
        b.push_back(0);
        for (const DocNode& n : nodes) {
            u32(static_cast<uint32_t>(n.level));
            u32(n.kind);
            u32(n.flags);
            u32(0);                        // reserved
            u32(5 | 3 << 8 | 1992u << 16); // created 5 March 1992
            u32(9 | 7 << 8 | 3 << 16);     //   at 9:07:03
            for (int i = 0; i < 4; ++i)
                u32(0); // written, accessed: never
            u32(static_cast<uint32_t>(n.name.size() + 1));
            b.insert(b.end(), n.name.begin(), n.name.end());
            b.push_back(0);
            u32(static_cast<uint32_t>(n.content.size()));
            if (n.content.empty()) continue;
            u32(1); // entries
            b.insert(b.end(), n.content.begin(), n.content.end());
            u32(n.state);
            u32(0); // spare
            swp(n.swp);
            b.insert(b.end(), pf, pf + sizeof f);
            b.push_back(10);
            b.push_back(0);
            u32(0); // split bar
        }
        return b;
    }
    std::string WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    HWND hwndFrame = NULLHANDLE;
    std::string helpDir;
    std::filesystem::path dir;
};
