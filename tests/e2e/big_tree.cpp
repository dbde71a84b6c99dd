// Writes a big document through the program's own writer: a root, books of 1,000 nodes (in
// chapters of 50 pages), and last a book of BIG pages, every branch expanded.
//   e2e_big_tree_helper PATH NODES BIG
// NODES counts the nodes before the last book.
#include "state/appstate.h"
#include "app/startup.h"
#include "document/docfile.h"
#include "document/node.h"
#include "resources/resources.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PATH NODES BIG\n", argv[0]);
        return 2;
    }
    const long cNodes = std::atol(argv[2]), cBig = std::atol(argv[3]);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    PmSetDesktopMode(PmDesktopMode::Headless);
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    HWND hwndFrame = CreateMainWindow(hab);
    RegisterNodeWindowClasses(hab);
    char* args[] = {argv[0]};
    LoadStartDocument(1, args); // New
    PmProcessPending();
    NodeRecord* pRoot = docState.pRoot;
    if (!hwndFrame || !pRoot) return 1;
    SetNodeName(pRoot, "Node 0");
    NodeRecord *pBook = nullptr, *pChapter = nullptr;
    char szName[32];
    auto add = [&szName](NodeRecord* pParent, ULONG ulKind, long n) {
        NodeRecord* p = CreateNode(pParent, ulKind, TRUE, FALSE);
        std::snprintf(szName, sizeof szName, "Node %ld", n);
        SetNodeName(p, szName);
        return p;
    };
    for (long i = 1; i < cNodes; ++i) {
        const long j = (i - 1) % 1000;
        if (j == 0)
            pBook = add(pRoot, NK_BOOK, i);
        else if (j % 50 == 1)
            pChapter = add(pBook, NK_CHAPTER, i);
        else
            add(pChapter ? pChapter : pBook, NK_PAGE, i);
    }
    NodeRecord* pBig = add(pRoot, NK_BOOK, cNodes);
    SetNodeName(pBig, "Big book");
    for (long i = 0; i < cBig; ++i)
        add(pBig, NK_PAGE, cNodes + 1 + i);
    BOOL fWritten = WriteDocument(appState.hwndClient, argv[1]);
    std::fflush(stdout);
    _exit(fWritten ? 0 : 1); // taking the tree down is not needed
}
