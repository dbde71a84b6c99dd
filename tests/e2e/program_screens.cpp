// Screenshots of the running program: the main window with a tree of every node kind, in
// icon view and in text view, with the Statistics dialog shown.
//   e2e_program_screens_helper OUTDIR
// writes OUTDIR/sample.tvl, OUTDIR/main-icons.png, OUTDIR/main-text.png and OUTDIR/help.png
// (the whole screen with the help window on it).
#include "state/appstate.h"
#include "app/startup.h"
#include "document/docfile.h"
#include "document/node.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Node {
    int32_t level;
    uint32_t kind;
    uint32_t flags;
    const char* name;
    const char* text; // page text, or null
};

// A document file from its layout (little-endian, no padding).
std::vector<unsigned char> Document(const std::vector<Node>& nodes) {
    std::vector<unsigned char> b;
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto zeros = [&b](size_t n) { b.insert(b.end(), n, 0); };
    auto fattrs = [&b, &u32](const char* face) {
        b.push_back(56);
        b.push_back(0);
        b.push_back(0);
        b.push_back(0);
        u32(0);
        char name[FACESIZE] = {};
        std::strncpy(name, face, FACESIZE - 1);
        b.insert(b.end(), name, name + FACESIZE);
        for (int i = 0; i < 16; ++i)
            b.push_back(0);
    };
    for (char c : std::string("VOVUD"))
        b.push_back(static_cast<unsigned char>(c));
    u32(101);
    zeros(72); // placements of the main and tree windows: not used
    fattrs("DejaVu Sans");
    b.push_back(11);
    b.push_back(0);
    uint32_t day = 3;
    for (const Node& n : nodes) {
        u32(static_cast<uint32_t>(n.level));
        u32(n.kind);
        u32(n.flags);
        u32(0);
        u32(day | 11u << 8 | 2026u << 16); // created in November 2026
        u32(9 | (10 + day) << 8 | 30 << 16);
        u32((day + 2) | 12u << 8 | 2026u << 16); // written in December
        u32(17 | 45 << 8 | 12 << 16);
        zeros(8);
        day += 2;
        u32(static_cast<uint32_t>(std::strlen(n.name) + 1));
        b.insert(b.end(), n.name, n.name + std::strlen(n.name) + 1);
        if (!n.text) {
            u32(0);
            continue;
        }
        uint32_t cb = static_cast<uint32_t>(std::strlen(n.text));
        u32(cb);
        u32(1); // entries
        b.insert(b.end(), n.text, n.text + cb);
        u32(0); // state: window closed
        u32(0);
        zeros(36);
        fattrs("DejaVu Sans");
        b.push_back(10);
        b.push_back(0);
        u32(0);
    }
    return b;
}

// Lets the program settle and the screen catch up with it; with a frame, until that frame is
// the active window.
bool Settle(HWND hwndActive = 0) {
    if (PmWaitShown(hwndActive, 60000)) return true;
    std::fprintf(stderr, "the display did not show the windows within 60 s\n");
    return false;
}

// Grabs the main window from the screen (there is no window manager around it).
bool Grab(HWND hwndFrame, const std::string& path) {
    // The main window is the active one, as when a user works in it: the frames inside it
    // draw their activation only then.
    if (!Settle(hwndFrame)) return false;
    SWP swp = {};
    WinQueryWindowPos(hwndFrame, &swp);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    int top = screen->geometry().height() - (swp.y + swp.cy);
    QPixmap shot = screen->grabWindow(0, swp.x, top, swp.cx, swp.cy);
    return shot.save(QString::fromStdString(path), "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const uint32_t open = NF_HASCHILDREN | NF_EXPANDED;
    const std::vector<Node> nodes = {
        {0, NK_DOCUMENT, open | NF_ICONVIEW | NF_STATISTICS, "Household", "Our household notes."},
        {1, NK_BOOK, open, "Recipes", "Family recipes, collected."},
        {2, NK_CHAPTER, open, "Baking", nullptr},
        {3, NK_SECTION, open, "Bread", nullptr},
        {4, NK_PAGE, 0, "Sourdough", "Feed the starter the evening before.\n"},
        {4, NK_PAGE, 0, "Rye loaf", nullptr},
        {3, NK_SECTION, 0, "Cakes", nullptr},
        {2, NK_CHAPTER, 0, "Soups", nullptr},
        {1, NK_ADDRBOOK, 0, "Friends and family", nullptr},
        {1, NK_ADDRBOOK, 0, "Tradesmen", nullptr},
        {1, NK_TODOLIST, 0, "This week", nullptr},
        {1, NK_TODOLIST, 0, "Garden", nullptr},
        {1, NK_LIST, 0, "Books to read", nullptr},
        {1, NK_PAGE, 0, "Wi-Fi and alarm codes", nullptr},
    };
    const std::string doc = out + "/sample.tvl";
    {
        std::vector<unsigned char> bytes = Document(nodes);
        std::ofstream f(doc, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }

    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwndFrame = CreateMainWindow(hab);
    CreateHelp(hab, hwndFrame);
    PlaceMainWindow(hab, hwndFrame);
    PlaceTreeWindow();
    PlaceStatistics();
    RegisterNodeWindowClasses(hab);
    AddFormatAtoms();
    SetUpDialogRecords();
    char* args[] = {argv[0], const_cast<char*>(doc.c_str())};
    LoadStartDocument(2, args);
    PmProcessPending();

    // Select the sourdough page, so the Statistics dialog shows its figures.
    NodeRecord* page = nullptr;
    for (NodeRecord* p = QueryFirstChild(docState.pRoot); p; p = QueryFirstChild(p))
        page = p;
    if (page)
        WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(page),
                   MPFROM2SHORT(TRUE, CRA_SELECTED));
    bool ok = Grab(hwndFrame, out + "/main-icons.png");

    WinSendMsg(appState.hwndTree, WM_COMMAND, MPFROMSHORT(IDM_TREE_ICON),
               MPFROM2SHORT(CMDSRC_MENU, FALSE));
    ok = Grab(hwndFrame, out + "/main-text.png") && ok;

    // The help window over it, with the tree window's panel.
    if (appState.hwndHelp) {
        WinSendMsg(appState.hwndHelp, HM_DISPLAY_HELP, MPFROMLONG(ID_TREEWND),
                   MPFROMSHORT(HM_RESOURCEID));
        QScreen* screen = QGuiApplication::primaryScreen();
        ok = Settle() && screen &&
             screen->grabWindow(0).save(QString::fromStdString(out + "/help.png"), "PNG") && ok;
    }

    docState.fModified = FALSE; // nothing to ask: the sample stays as written
    CloseDocument();
    ShutDown(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return ok ? 0 : 1;
}
