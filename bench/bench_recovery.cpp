// The recovery copy of a large document, against a baseline measured in the same run.
//
// For documents of 200 MB of page text in 10,000 and 100,000 nodes, and of 2,200 MB in
// 1,000,000 nodes (four levels: books of chapters of pages) built in the tree's container, it
// measures, best of three (one round at 1,000,000 nodes):
//   baseline copy   every node's content copied into one new block of memory (memcpy)
//   snapshot        SnapshotDocument: the whole document file made in memory, in one pass
//   window thread   WriteRecoveryCopyNow: the snapshot and the hand-over to the worker
//   worker write    the copy written by the worker (a new file, synced, renamed in)
//   idle, peak      the process's memory with the document open, and its peak while the
//                   copies are taken and written
// and then, over the whole copy as the journal's base, the copy after the user edited one
// page (its text stored), best of nine (three at 1,000,000 nodes):
//   edit window     WriteRecoveryCopyNow: the changed nodes' batch and its hand-over
//   edit worker     its append to the journal, synced
//   written, change the bytes the journal grew by, and the page's text
//   peak, over      the peak memory meanwhile, and how far above the memory before it
//
//   bench_recovery [MAX_NODES] [MB]   sizes up to MAX_NODES (100,000 unless given), documents
//                                     of MB megabytes (also at 1,000,000 nodes when given)
#include "state/appstate.h"
#include "bench/doc_generator.h"
#include "document/docfile.h"
#include "document/node.h"
#include "document/recjournal.h"
#include "document/recovery.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The process's resident memory now (VmRSS) or at its peak (VmHWM), in MB.
double MemoryMb(const char* pszField) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == pszField) {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// From now on VmHWM counts the peak anew.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The root, then books of 1,000 nodes, each of chapters of 50 pages; every node but the root
// with cbText bytes of text.
std::vector<NodeRecord*> BuildTree(long cNodes, size_t cbText) {
    std::string text;
    for (int line = 0; text.size() < cbText; line++)
        text += "Line " + std::to_string(line) + " of a page of notes, some words to fill it.\n";
    text.resize(cbText);
    std::vector<NodeRecord*> nodes;
    nodes.reserve(static_cast<size_t>(cNodes));
    NodeRecord* pRoot = CreateNode(nullptr, NK_DOCUMENT, FALSE, TRUE);
    InsertNodeRecord(pRoot, nullptr);
    docState.pRoot = docState.pCurrent = pRoot;
    nodes.push_back(pRoot);
    NodeRecord *pBook = nullptr, *pChapter = nullptr;
    for (long i = 1; i < cNodes; i++) {
        const long j = (i - 1) % 1000;
        NodeRecord* pParent = j == 0 ? pRoot : j % 50 == 1 ? pBook : pChapter;
        const ULONG kind = j == 0 ? NK_BOOK : j % 50 == 1 ? NK_CHAPTER : NK_PAGE;
        NodeRecord* pNode = CreateNode(nullptr, kind, FALSE, TRUE);
        SetNodeContent(pNode->pNodeData, text.data(), static_cast<ULONG>(text.size()));
        pNode->pNodeData->cEntries = 1;
        InsertNodeRecord(pNode, pParent);
        if (kind == NK_BOOK) pBook = pNode;
        if (kind == NK_CHAPTER) pChapter = pNode;
        nodes.push_back(pNode);
    }
    docState.cNodes = static_cast<ULONG>(cNodes);
    PmProcessPending();
    return nodes;
}

// Prints: MB, baseline, snapshot, window thread, worker write (seconds), idle and peak memory
// (MB).
void Measure(long cNodes, size_t cbDocument, int cRounds) {
    if (!benchdoc::MakeDocumentWindows()) std::abort();
    PmSetDesktopMode(PmDesktopMode::Headless); // no message box may wait for an answer
    const size_t cbText = cbDocument / static_cast<size_t>(cNodes);
    std::vector<NodeRecord*> nodes = BuildTree(cNodes, cbText);
    size_t cbContent = 0;
    for (NodeRecord* p : nodes)
        cbContent += p->pNodeData->cbContent;

    // Both timed up to the copy made; the memory goes afterwards, untimed.
    double tBase = 1e9, tSnap = 1e9;
    for (int i = 0; i < cRounds; i++) {
        const double t0 = benchdoc::Now();
        BYTE* pb = static_cast<BYTE*>(std::malloc(cbContent));
        size_t off = 0;
        for (NodeRecord* p : nodes) {
            std::memcpy(pb + off, p->pNodeData->pContent, p->pNodeData->cbContent);
            off += p->pNodeData->cbContent;
        }
        tBase = std::min(tBase, benchdoc::Now() - t0);
        volatile BYTE sink = pb[cbContent / 2];
        (void)sink;
        std::free(pb);
    }
    size_t cbImage = 0;
    for (int i = 0; i < cRounds; i++) {
        DocumentImage image;
        const double t0 = benchdoc::Now();
        if (!SnapshotDocument(&image)) std::exit(3);
        tSnap = std::min(tSnap, benchdoc::Now() - t0);
        cbImage = image.cb;
    }

    docState.fModified = TRUE;
    double tWindow = 1e9, tWorker = 1e9;
    const double mbBefore = MemoryMb("VmRSS:");
    ResetPeakMemory();
    for (int i = 0; i < cRounds; i++) {
        journalTracker.Reshaped(); // whole, every round
        const double t0 = benchdoc::Now();
        if (!WriteRecoveryCopyNow(appState.hwndClient)) std::exit(4);
        const double t1 = benchdoc::Now();
        WaitForRecoveryWrite();
        const double t2 = benchdoc::Now();
        tWindow = std::min(tWindow, t1 - t0);
        tWorker = std::min(tWorker, t2 - t1);
    }
    const double mbPeakWhole = MemoryMb("VmHWM:");
    if (RecoveryCopyFile().empty()) std::exit(5);

    // The user edits one page and the next copy is due: what it costs on the window thread,
    // the worker, the disk and in memory, over the whole copy just written as its base.
    const std::string journal = RecoveryCopyFile();
    double tEditWindow = 1e9, tEditWorker = 1e9;
    size_t cbWritten = 0, cbChange = 0;
    const double mbIdle = MemoryMb("VmRSS:");
    ResetPeakMemory();
    for (int i = 0; i < 3 * cRounds; i++) {
        NodeRecord* pPage = nodes[nodes.size() / 2 + static_cast<size_t>(i)];
        std::string text(reinterpret_cast<const char*>(pPage->pNodeData->pContent),
                         pPage->pNodeData->cbContent);
        text.replace(0, 12, "Edited " + std::to_string(i) + " ... ");
        SetNodeContent(pPage->pNodeData, text.data(), static_cast<ULONG>(text.size()));
        StampNow(&pPage->dateWrite, &pPage->timeWrite);
        NoteNodeChanged(pPage);
        struct stat st = {};
        ::stat(journal.c_str(), &st);
        const off_t cbBefore = st.st_size;
        const double t0 = benchdoc::Now();
        if (!WriteRecoveryCopyNow(appState.hwndClient)) std::exit(6);
        const double t1 = benchdoc::Now();
        WaitForRecoveryWrite();
        const double t2 = benchdoc::Now();
        if (RecoveryCopyFile() != journal || ::stat(journal.c_str(), &st) != 0) std::exit(7);
        tEditWindow = std::min(tEditWindow, t1 - t0);
        tEditWorker = std::min(tEditWorker, t2 - t1);
        cbWritten = std::max(cbWritten, static_cast<size_t>(st.st_size - cbBefore));
        cbChange = text.size();
    }
    const double mbPeakEdit = MemoryMb("VmHWM:");
    DiscardRecoveryCopy();
    std::printf("%.1f %.6f %.6f %.6f %.6f %.0f %.0f %.6f %.6f %zu %zu %.0f %.0f\n",
                static_cast<double>(cbImage) / (1024 * 1024), tBase, tSnap, tWindow, tWorker,
                mbBefore, mbPeakWhole, tEditWindow, tEditWorker, cbWritten, cbChange, mbIdle,
                mbPeakEdit);
    std::fflush(stdout);
    _exit(0);
}

std::string InChild(long cNodes, size_t cb, int cRounds) {
    int fds[2];
    std::fflush(stdout);
    if (pipe(fds) != 0) std::exit(2);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        Measure(cNodes, cb, cRounds);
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

} // namespace

int main(int argc, char** argv) {
    const long maxNodes = argc > 1 ? std::max(10L, std::atol(argv[1])) : 100000;
    const long mb = argc > 2 ? std::max(1L, std::atol(argv[2])) : 200;
    struct Size {
        long cNodes;
        long mb;
        int cRounds;
    };
    std::vector<Size> sizes;
    for (Size size :
         {Size{10000, mb, 3}, Size{100000, mb, 3}, Size{1000000, argc > 2 ? mb : 2200, 1}})
        if (size.cNodes <= maxNodes) sizes.push_back(size);
    if (sizes.empty()) sizes.push_back({maxNodes, mb, 3});

    std::printf("%9s %8s | %9s %9s %6s | %9s %9s %8s %8s | %9s %9s %8s %7s %7s %6s\n", "nodes",
                "copy MB", "memcpy", "snapshot", "ratio", "window", "worker", "idle MB", "peak MB",
                "edit win", "worker", "written", "change", "peak MB", "over");
    bool fOk = true;
    for (const Size& size : sizes) {
        double mbImage = 0, tBase = 0, tSnap = 0, tWindow = 0, tWorker = 0, mbBefore = 0,
               mbPeakWhole = 0, tEditWindow = 0, tEditWorker = 0, mbIdle = 0, mbPeakEdit = 0;
        size_t cbWritten = 0, cbChange = 0;
        const std::string line =
            InChild(size.cNodes, static_cast<size_t>(size.mb) * 1024 * 1024, size.cRounds);
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %zu %zu %lf %lf",
                        &mbImage, &tBase, &tSnap, &tWindow, &tWorker, &mbBefore, &mbPeakWhole,
                        &tEditWindow, &tEditWorker, &cbWritten, &cbChange, &mbIdle,
                        &mbPeakEdit) != 13) {
            std::printf("%9ld: the measurement failed\n", size.cNodes);
            fOk = false;
            continue;
        }
        std::printf("%9ld %8.1f | %8.3fs %8.3fs %5.2fx | %8.3fs %8.3fs %8.0f %8.0f | %8.4fs "
                    "%8.4fs %8zu %7zu %7.0f %5.1f%%\n",
                    size.cNodes, mbImage, tBase, tSnap, tSnap / tBase, tWindow, tWorker, mbBefore,
                    mbPeakWhole, tEditWindow, tEditWorker, cbWritten, cbChange, mbPeakEdit,
                    100.0 * (mbPeakEdit - mbIdle) / mbIdle);
        std::fflush(stdout);
    }
    std::printf("goals: snapshot <= 1.5x the baseline copy; the window thread takes the snapshot, "
                "the worker the write; a copy after one page edit: window thread <= 20 ms at "
                "1,000,000 nodes, written <= 2 x change + 4 KB, peak <= 5%% over idle\n");
    return fOk ? 0 : 1;
}
