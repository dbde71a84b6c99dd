// Undo in the tree window: what keeping a change for Undo costs, against the same work without
// the history in the same run.
//
// The program's main window and tree window on the offscreen desktop read a generated document
// of N nodes (100,000 unless given; about 2 KB of page text a node). Its root is copied and
// pasted under itself, so that a branch of N nodes stands as the root's first child. Then,
// three times each and the median taken:
//   Delete of the branch  the tree window's command: the branch kept for Undo as its block,
//                         then taken down; against a Copy of it (the same block, placed on the
//                         clipboard) and the bare tree walk that takes it down
//   Undo of it            the block pasted back at its place, split bars and access stamps
//                         put back; against a Paste of the same block from the clipboard
// and, for the place a node is known by, a book of 100,000 pages (one tenth of the document
// at least):
//   Add as its last page  the tree window's command, which finds the new node's place (its
//                         index among 100,000 siblings); against CreateNode alone
//   Undo of the Add       the node found by its place, kept and taken out; against the bare
//                         tree walk that takes it down
//
//   bench_treeundo [NODES]
#include "app/client.h"
#include "app/startup.h"
#include "bench/doc_generator.h"
#include "document/docfile.h"
#include "document/walk.h"
#include "tree/treeclip.h"
#include "tree/treeundo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using benchdoc::Now;

template <typename Fn> double Median3(Fn fn) {
    std::vector<double> t;
    for (int i = 0; i < 3; i++)
        t.push_back(fn());
    std::sort(t.begin(), t.end());
    return t[1];
}

void Command(USHORT id) {
    WinSendMsg(appState.hwndTree, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

void Select(NodeRecord* pNode) {
    WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(static_cast<PRECORDCORE>(pNode)),
               MPFROM2SHORT(TRUE, CRA_SELECTED));
    PmProcessPending();
}

ULONG Count(NodeRecord* pNode) {
    return pNode ? CountSubtreeNodes(pNode) : 0;
}

NodeRecord* LastChild(NodeRecord* pNode) {
    NodeRecord* pLast = nullptr;
    for (NodeRecord* c = QueryFirstChild(pNode); c; c = QueryNextSibling(c))
        pLast = c;
    return pLast;
}

} // namespace

int main(int argc, char** argv) {
    const long cNodes = std::max(10L, argc > 1 ? std::atol(argv[1]) : 100000L);
    const char* pszTmp = std::getenv("TMPDIR");
    std::string dir = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/bench_treeundo-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("bench_treeundo: mkdtemp");
        return 2;
    }
    const std::string path = dir + "/doc.TVL";
    benchdoc::Generate(path, cNodes);

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PmSetDesktopMode(PmDesktopMode::Headless);
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    HWND hwndFrame = CreateMainWindow(hab);
    PlaceMainWindow(hab, hwndFrame);
    PlaceTreeWindow();
    RegisterNodeWindowClasses(hab);
    AddFormatAtoms();
    SetUpDialogRecords();
    char* args[] = {argv[0], const_cast<char*>(path.c_str())};
    LoadStartDocument(2, args);
    PmProcessPending();
    ::unlink(path.c_str());
    NodeRecord* pRoot = docState.pRoot;
    if (!pRoot) return 2;
    bool fOk = Count(pRoot) == static_cast<ULONG>(cNodes);

    // The branch: a copy of the whole tree, the root's first child.
    fOk = CopyTreeToClipboard(appState.hwndTree, pRoot) && fOk;
    fOk = PasteTreeFromClipboard(appState.hwndTree, pRoot, CMA_FIRST_RECORD) && fOk;
    PmProcessPending();
    ForgetTreeHistory();
    auto branch = [pRoot] { return QueryFirstChild(pRoot); };
    fOk = Count(branch()) == static_cast<ULONG>(cNodes) && fOk;

    // Each round a Delete of the branch and the Undo that brings it back.
    double tCopy = 0, tWalkDown = 0, tPaste = 0;
    std::vector<double> deletes, undos;
    size_t cbKept = 0;
    for (int i = 0; i < 3; i++) {
        Select(branch());
        double t0 = Now();
        Command(IDM_TREE_DELETE);
        PmProcessPending();
        deletes.push_back(Now() - t0);
        cbKept = QueryTreeHistory().cbKept;
        fOk = CanUndoTreeChange() && Count(branch()) != static_cast<ULONG>(cNodes) && fOk;
        t0 = Now();
        Command(IDM_TREE_UNDO);
        PmProcessPending();
        undos.push_back(Now() - t0);
        fOk = Count(branch()) == static_cast<ULONG>(cNodes) && fOk;
    }
    std::sort(deletes.begin(), deletes.end());
    std::sort(undos.begin(), undos.end());
    const double tDelete = deletes[1], tUndo = undos[1];
    tCopy = Median3([&] {
        const double t0 = Now();
        fOk = CopyTreeToClipboard(appState.hwndTree, branch()) && fOk;
        return Now() - t0;
    });
    tPaste = Median3([&] {
        const double t0 = Now();
        fOk = PasteTreeFromClipboard(appState.hwndTree, pRoot, CMA_FIRST_RECORD) && fOk;
        PmProcessPending();
        const double t = Now() - t0;
        const double t1 = Now();
        WalkTree(branch(), -1, WALK_DESTROY, nullptr);
        PmProcessPending();
        tWalkDown = std::max(tWalkDown, Now() - t1);
        return t;
    });

    // A book of many pages: Add among them, and its Undo.
    const long cPages = std::max(10L, std::max(100000L, cNodes / 10));
    ForgetTreeHistory();
    NodeRecord* pBook = CreateNode(pRoot, NK_BOOK, TRUE, TRUE);
    for (long i = 0; i < cPages; ++i)
        CreateNode(pBook, NK_PAGE, TRUE, FALSE);
    PmProcessPending();
    const double tCreate = Median3([&] {
        const double t0 = Now();
        CreateNode(pBook, NK_PAGE, TRUE, TRUE);
        PmProcessPending();
        const double t = Now() - t0;
        WalkTree(LastChild(pBook), -1, WALK_DESTROY, nullptr);
        return t;
    });
    double tWalkOne = 0;
    const double tAdd = Median3([&] {
        Select(pBook);
        const double t0 = Now();
        Command(IDM_ADD_PAGE);
        PmProcessPending();
        const double t = Now() - t0;
        Command(IDM_TREE_UNDO);
        PmProcessPending();
        return t;
    });
    const double tUndoAdd = Median3([&] {
        Select(pBook);
        Command(IDM_ADD_PAGE);
        PmProcessPending();
        const double t0 = Now();
        Command(IDM_TREE_UNDO);
        PmProcessPending();
        const double t = Now() - t0;
        // The bare walk that takes one page down, for the same page made again.
        CreateNode(pBook, NK_PAGE, TRUE, TRUE);
        const double t1 = Now();
        WalkTree(LastChild(pBook), -1, WALK_DESTROY, nullptr);
        tWalkOne = std::max(tWalkOne, Now() - t1);
        return t;
    });
    fOk = Count(pBook) == static_cast<ULONG>(cPages) + 1 && fOk;

    rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%9s %9s | %8s %8s %6s | %8s %8s %6s\n", "nodes", "kept MB", "Delete", "Copy+walk",
                "ratio", "Undo", "Paste", "ratio");
    std::printf("%9ld %9.1f | %7.3fs %7.3fs %5.2fx | %7.3fs %7.3fs %5.2fx\n", cNodes,
                static_cast<double>(cbKept) / (1 << 20), tDelete, tCopy + tWalkDown,
                tDelete / (tCopy + tWalkDown), tUndo, tPaste, tUndo / tPaste);
    std::printf("%9s | %8s %8s %6s | %8s %8s %6s\n", "siblings", "Add", "Create", "ratio", "Undo",
                "walk", "ratio");
    std::printf("%9ld | %7.4fs %7.4fs %5.1fx | %7.4fs %7.4fs %5.1fx\n", cPages, tAdd, tCreate,
                tAdd / tCreate, tUndoAdd, tWalkOne, tUndoAdd / tWalkOne);
    std::printf("peak %.0f MB; goals: Delete <= 1.5x Copy and walk, Undo <= 1.5x Paste\n",
                static_cast<double>(ru.ru_maxrss) / 1024);
    if (!fOk) std::printf("bench_treeundo: a Delete, Undo, Copy or Paste did not do its work\n");
    std::fflush(stdout);
    ::rmdir(dir.c_str());
    _exit(fOk ? 0 : 1); // taking the tree down is not what is measured
}
