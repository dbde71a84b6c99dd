// Copy and Paste of a large subtree through the clipboard, against writing the same nodes as a
// document in the same run.
//
// A generated document of N nodes (100,000 unless given; four levels, about 2 KB of page text a
// node) is read into the tree's container, on the offscreen desktop. Then, three times each and
// the median taken:
//   WriteDocument    the whole tree written (new file, flush, sync, rename): the baseline
//   Copy             the root's subtree, i.e. the same N nodes: the block measured and written
//                    by the walk and placed on the clipboard
//   Paste            the block read back from the clipboard and pasted under the root, until
//                    the view has settled (the pasted nodes are taken down after each run)
// and, once, the making of the text outline that other programs get when they ask for it
// (Copy leaves it to them).
//
//   bench_treeclip [NODES]
#include "bench/doc_generator.h"
#include "document/docfile.h"
#include "document/walk.h"
#include "tree/treeclip.h"

#include <algorithm>
#include <chrono>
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

ULONG CountNodes(NodeRecord* pNode) {
    ULONG cNodes = 0;
    walkCopyHandler = {[](NodeRecord*, LONG, bool, PVOID pv) { ++*static_cast<ULONG*>(pv); },
                       nullptr};
    WalkTree(pNode, -1, WALK_COPY, &cNodes);
    return cNodes;
}

} // namespace

int main(int argc, char** argv) {
    const long cNodes = std::max(10L, argc > 1 ? std::atol(argv[1]) : 100000L);
    const char* pszTmp = std::getenv("TMPDIR");
    std::string dir = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/bench_treeclip-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("bench_treeclip: mkdtemp");
        return 2;
    }
    const std::string path = dir + "/doc.TVL", copy = dir + "/copy.TVL";
    benchdoc::Generate(path, cNodes);

    if (!benchdoc::MakeDocumentWindows()) return 2;
    HATOMTBL atoms = WinQuerySystemAtomTable();
    appState.cfTree = WinAddAtom(atoms, "Wendrake ! Tree");
    PmProcessPending();
    if (!ReadDocument(appState.hwndTree, path.c_str())) return 2;
    PmProcessPending();
    ::unlink(path.c_str());
    NodeRecord* pRoot = docState.pRoot;
    bool fOk = CountNodes(pRoot) == static_cast<ULONG>(cNodes);

    const double tWrite = Median3([&] {
        const double t0 = Now();
        fOk = WriteDocument(appState.hwndClient, copy.c_str()) && fOk;
        const double t = Now() - t0;
        ::unlink(copy.c_str());
        return t;
    });
    const double tCopy = Median3([&] {
        const double t0 = Now();
        fOk = CopyTreeToClipboard(appState.hwndTree, pRoot) && fOk;
        return Now() - t0;
    });
    const double tPaste = Median3([&] {
        const double t0 = Now();
        fOk = PasteTreeFromClipboard(appState.hwndTree, pRoot, CMA_FIRST_RECORD) && fOk;
        PmProcessPending(); // the view catches up
        const double t = Now() - t0;
        NodeRecord* pPasted = QueryFirstChild(pRoot);
        fOk = fOk && CountNodes(pPasted) == static_cast<ULONG>(cNodes);
        WalkTree(pPasted, -1, WALK_DESTROY, nullptr);
        PmProcessPending();
        return t;
    });

    // The text outline other programs get, made when one of them asks for it.
    TreeBlock block;
    fOk = BuildTreeBlock(pRoot, &block) && fOk;
    const double t0 = Now();
    const std::string text = TreeBlockText(DecodeTreeBlock(block.Data(), block.Size()));
    const double tText = Now() - t0;

    rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%9s %9s %9s | %8s | %8s %6s | %8s %6s | %8s | %8s\n", "nodes", "block MB",
                "text MB", "Write", "Copy", "ratio", "Paste", "ratio", "text", "peak MB");
    std::printf("%9ld %9.1f %9.1f | %7.3fs | %7.3fs %5.2fx | %7.3fs %5.2fx | %7.3fs | %8.0f\n",
                cNodes, static_cast<double>(block.Size()) / (1 << 20),
                static_cast<double>(text.size()) / (1 << 20), tWrite, tCopy, tCopy / tWrite, tPaste,
                tPaste / tWrite, tText, static_cast<double>(ru.ru_maxrss) / 1024);
    std::printf("goals: Copy <= 2x Write, Paste <= 2x Write\n");
    if (!fOk) std::printf("bench_treeclip: a Copy, Paste or Write did not do its work\n");
    std::fflush(stdout);
    ::rmdir(dir.c_str());
    _exit(fOk ? 0 : 1); // taking the tree down is not what is measured
}
