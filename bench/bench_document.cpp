// Reading and writing large documents, against baselines measured in the same run.
//
// For 10,000, 100,000 and 1,000,000 nodes (four levels; every node with a name and about
// 2 KB of page text) it generates a file and measures, each in a fresh child process:
//   baseline read    the file read into memory, every record's bytes visited
//   ReadDocument     into the tree's container, the view shown (offscreen), until it settled
//   baseline write   the same bytes written with one write and a sync
//   WriteDocument    the tree written back as a save does it (a new file beside, synced,
//                    linked in)
// and the peak memory of the process that read the document (getrusage maxrss).
//
//   bench_document [MAX_NODES]   only the sizes up to MAX_NODES (a smaller one for a smoke run)
#include "app/appstate.h"
#include "document/docfile.h"
#include "document/node.h"

#include "bench/doc_generator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using benchdoc::Generate;
using benchdoc::InChild;
using benchdoc::Now;

// ---- Measurements, each in its own process -----------------------------------------------------

uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

long MaxRssKb() {
    rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Prints: baseline read seconds, baseline write seconds.
void Baselines(const std::string& path, const std::string& outPath) {
    double t0 = Now();
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Visit every record: walk the layout and add up every byte of it.
    uint64_t sum = 0;
    size_t off = 139;
    long cRecords = 0;
    while (off + 48 <= got) {
        size_t start = off;
        uint32_t cbName = Le32(&bytes[off + 40]);
        off += 44 + cbName;
        uint32_t cb = Le32(&bytes[off]);
        off += 4;
        if (cb) off += 4 + cb + 4 + 4 + 36 + 56 + 2 + 4;
        for (size_t i = start; i < off && i < got; i++)
            sum += bytes[i];
        cRecords++;
    }
    double tRead = Now() - t0;

    t0 = Now();
    fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t put = 0;
    while (put < got) { // one write; the kernel takes at most 2 GB a call
        ssize_t n = ::write(fd, bytes.data() + put, got - put);
        if (n <= 0) break;
        put += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    double tWrite = Now() - t0;
    ::unlink(outPath.c_str());
    std::printf("%.6f %.6f %ld %llu\n", tRead, tWrite, cRecords,
                static_cast<unsigned long long>(sum & 0xff));
}

// Prints: ReadDocument seconds, WriteDocument seconds, peak KB after reading, nodes read.
void Document(const std::string& path, const std::string& outPath) {
    if (!benchdoc::MakeDocumentWindows()) {
        std::printf("0 0 0 0\n");
        return;
    }
    PmProcessPending();

    double t0 = Now();
    BOOL fRead = ReadDocument(appState.hwndTree, path.c_str());
    PmProcessPending(); // the view catches up
    double tRead = Now() - t0;
    long kbPeak = MaxRssKb();

    t0 = Now();
    BOOL fWritten = WriteDocument(appState.hwndClient, outPath.c_str());
    double tWrite = Now() - t0;
    ::unlink(outPath.c_str());
    std::printf("%.6f %.6f %ld %lu\n", tRead, fWritten ? tWrite : 0.0, kbPeak,
                fRead ? static_cast<unsigned long>(LastDocReadReport().cNodes) : 0ul);
    std::fflush(stdout);
    _exit(0); // the process ends here; taking the tree down is not what is measured
}

} // namespace

int main(int argc, char** argv) {
    long maxNodes = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (maxNodes < 10) maxNodes = 10;
    std::vector<long> sizes;
    for (long n : {10000L, 100000L, 1000000L})
        if (n <= maxNodes) sizes.push_back(n);
    if (sizes.empty()) sizes.push_back(maxNodes);

    const char* pszTmp = std::getenv("TMPDIR");
    std::string dir = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/bench_document-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("bench_document: mkdtemp");
        return 2;
    }

    std::printf("%9s %9s | %8s %8s %6s | %8s %8s %6s | %9s %9s %s\n", "nodes", "file MB", "base rd",
                "Read", "ratio", "base wr", "Write", "ratio", "us/node rd", "peak MB",
                "(limit MB)");
    bool fOk = true;
    double usFirst = 0;
    for (long n : sizes) {
        const std::string path = dir + "/doc.TVL", copy = dir + "/copy.TVL";
        Generate(path, n);
        struct stat st;
        stat(path.c_str(), &st);
        const double mbFile = static_cast<double>(st.st_size) / (1024 * 1024);

        double bRead = 0, bWrite = 0, dRead = 0, dWrite = 0;
        long cRecords = 0, kbPeak = 0;
        unsigned long cNodes = 0, sum = 0;
        std::sscanf(InChild([&] { Baselines(path, copy); }).c_str(), "%lf %lf %ld %lu", &bRead,
                    &bWrite, &cRecords, &sum);
        std::sscanf(InChild([&] { Document(path, copy); }).c_str(), "%lf %lf %ld %lu", &dRead,
                    &dWrite, &kbPeak, &cNodes);
        ::unlink(path.c_str());
        if (cNodes != static_cast<unsigned long>(n) || cRecords != n) {
            std::printf("%9ld: read %lu nodes (baseline %ld records)\n", n, cNodes, cRecords);
            fOk = false;
            continue;
        }
        const double usPerNode = dRead * 1e6 / static_cast<double>(n);
        if (usFirst == 0) usFirst = usPerNode;
        const double mbPeak = static_cast<double>(kbPeak) / 1024;
        const double mbLimit = mbFile * 1.5 + 100;
        std::printf(
            "%9ld %9.1f | %7.3fs %7.3fs %5.2fx | %7.3fs %7.3fs %5.2fx | %9.2f %9.1f (%.0f)\n", n,
            mbFile, bRead, dRead, dRead / bRead, bWrite, dWrite, dWrite / bWrite, usPerNode, mbPeak,
            mbLimit);
        std::fflush(stdout);
    }
    rmdir(dir.c_str());
    std::printf("goals: Read <= 3x its baseline, Write <= 1.5x its own, us/node flat, peak <= "
                "1.5 x file + 100 MB\n");
    return fOk ? 0 : 1;
}
