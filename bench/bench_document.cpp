// Opening and saving large documents in the program's own windows, against baselines measured
// in the same run.
//
// For 10,000, 100,000 and 1,000,000 nodes (four levels; every node with a name and about
// 2 KB of page text) it generates a file and measures, each in a fresh child process:
//   baseline read    the file read into a new block of memory with one read and every record
//                    visited: its fields and its name looked at, nothing built
//   cached           the file read through one buffer used again and again, each record's
//                    fields and name looked at: no new memory touched (shown for comparison:
//                    a reader that keeps the contents cannot do without new memory)
//   Open             the program's main and tree windows (offscreen) read the file as they do
//                    when started with it, until the queue is empty and the tree is drawn
//   baseline write   the same bytes written into a new file beside it with one write and a sync
//   Save             one node renamed, then File > Save: the whole document written beside
//                    the old file, synced and renamed over it
// and the peak memory of the process that opened the document (getrusage maxrss), against the
// file's size plus 50 MB, and its memory once the document is open (VmRSS), against half the
// file's size plus 60 MB. The first line is the same program with a new document of one node.
// Before each write the machine's dirty pages are written out (sync), so that no write pays
// for the one before it.
//
//   bench_document [MAX_NODES]     only the sizes up to MAX_NODES (a smaller one for a smoke run)
//   bench_document --make PATH N   writes the generated document of N nodes
//   bench_document --open PATH     opens it as above and prints the figures (for a profiler)
//   bench_document --save PATH     opens it and saves it three times (it is overwritten)
#include "state/appstate.h"
#include "app/startup.h"
#include "document/docfile.h"
#include "document/node.h"
#include "platform/container.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include "bench/doc_generator.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

// The process's resident memory now (VmRSS), in KB.
long RssKb() {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
        std::fclose(f);
    }
    return kb;
}

long MaxRssKb() {
    rusage ru = {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

constexpr int kRounds = 3; // each figure is the median of three; the machine is shared

// Reads the file into a new block and visits every record: its fixed fields and its name,
// stepping over the content. Returns the seconds; *pcRecords the records seen.
double BaselineRead(const std::string& path, std::unique_ptr<unsigned char[]>* pBytes, size_t* pcb,
                    long* pcRecords) {
    const double t0 = Now();
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st = {};
    fstat(fd, &st);
    const size_t cbFile = static_cast<size_t>(st.st_size);
    std::unique_ptr<unsigned char[]> block(new unsigned char[cbFile]);
    unsigned char* bytes = block.get();
    size_t got = 0;
    while (got < cbFile) {
        ssize_t n = ::read(fd, bytes + got, cbFile - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    uint64_t sum = 0;
    size_t off = 139;
    long cRecords = 0;
    while (off + 48 <= got) {
        for (size_t field = 0; field < 40; field += 4)
            sum += Le32(&bytes[off + field]);
        const uint32_t cbName = Le32(&bytes[off + 40]);
        off += 44;
        if (cbName > got - off) break;
        sum += strnlen(reinterpret_cast<const char*>(&bytes[off]), cbName);
        off += cbName;
        if (off + 4 > got) break;
        const uint32_t cb = Le32(&bytes[off]);
        off += 4;
        if (cb) {
            if (off + 4 + cb + 106 > got) break;
            sum += Le32(&bytes[off]);                    // entries
            sum += bytes[off + 4] + bytes[off + 3 + cb]; // the content's ends
            off += 4 + cb;
            for (size_t field = 0; field < 104; field += 4)
                sum += Le32(&bytes[off + field]);
            off += 106;
        }
        cRecords++;
    }
    const double t = Now() - t0;
    *pcRecords = sum == 0 ? -1 : cRecords; // the sum keeps the visit from being left out
    *pcb = got;
    *pBytes = std::move(block);
    return t;
}

// Writes the bytes into a new file in writes of 1 MB and syncs it; returns the seconds.
double BaselineWrite(const unsigned char* bytes, size_t cb, const std::string& outPath) {
    ::sync();
    const double t0 = Now();
    int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t put = 0;
    while (put < cb) {
        ssize_t n = ::write(fd, bytes + put, std::min<size_t>(cb - put, 1u << 20));
        if (n <= 0) break;
        put += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    const double t = Now() - t0;
    ::unlink(outPath.c_str());
    return t;
}

// The file read through one buffer of 1 MB used again and again, as a copy to nowhere
// does, each record's fixed fields and name looked at: reading without keeping anything,
// so no new memory is touched. Returns the seconds; *pcRecords the records seen.
double CachedRead(const std::string& path, long* pcRecords) {
    const double t0 = Now();
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st = {};
    fstat(fd, &st);
    const uint64_t cbFile = static_cast<uint64_t>(st.st_size);
    static std::vector<unsigned char> buf(1u << 20);
    uint64_t offBuf = 0, cbBuf = 0; // the file's bytes [offBuf, offBuf + cbBuf) are in buf
    uint64_t off = 139;
    uint64_t sum = 0;
    long cRecords = 0;
    while (off + 48 <= cbFile) {
        // A record's head and name must be in the buffer; the content is stepped over.
        if (off < offBuf || off + 48 > offBuf + cbBuf ||
            off + 48 + Le32(&buf[off - offBuf + 40]) > offBuf + cbBuf) {
            ssize_t got = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(off));
            if (got < 48) break;
            offBuf = off;
            cbBuf = static_cast<uint64_t>(got);
        }
        const unsigned char* p = &buf[off - offBuf];
        for (size_t field = 0; field < 40; field += 4)
            sum += Le32(p + field);
        const uint32_t cbName = Le32(p + 40);
        if (44 + cbName + 4 > cbBuf - (off - offBuf)) break; // a name longer than the buffer
        sum += strnlen(reinterpret_cast<const char*>(p + 44), cbName);
        const uint32_t cb = Le32(p + 44 + cbName);
        off += 48 + cbName + (cb ? 4 + uint64_t(cb) + 106 : 0);
        cRecords++;
    }
    ::close(fd);
    const double t = Now() - t0;
    *pcRecords = sum == 0 ? -1 : cRecords;
    return t;
}

// Prints: baseline read seconds, baseline write seconds, records, cached read seconds.
void Baselines(const std::string& path, const std::string& outPath) {
    std::vector<double> reads, writes, cached;
    long cRecords = 0, cCached = 0;
    for (int i = 0; i < kRounds; ++i) {
        cached.push_back(CachedRead(path, &cCached));
        std::unique_ptr<unsigned char[]> bytes;
        size_t cb = 0;
        reads.push_back(BaselineRead(path, &bytes, &cb, &cRecords));
        writes.push_back(BaselineWrite(bytes.get(), cb, outPath));
    }
    std::printf("%.6f %.6f %ld %.6f\n", Median(reads), Median(writes),
                cCached == cRecords ? cRecords : -1, Median(cached));
}

void DrawTree() {
    PmProcessPending();
    PmContainerCatchUp(appState.hwndCnr);
    if (QWidget* peer = PmContainerPeer(appState.hwndCnr)) peer->repaint();
}

// The program's windows as start-up makes them, up to the document (offscreen, headless).
void StartProgram() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PmSetDesktopMode(PmDesktopMode::Headless);
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    HWND hwndFrame = CreateMainWindow(hab);
    PlaceMainWindow(hab, hwndFrame);
    PlaceTreeWindow();
    PlaceStatistics();
    RegisterNodeWindowClasses(hab);
    SetUpDialogRecords();
    DrawTree();
}

// The document as start-up reads the one named on the command line (none: a new one),
// until the queue is empty and the tree drawn.
void LoadAsAtStartUp(const char* pszPath) {
    char* argv[] = {const_cast<char*>("bench_document"), const_cast<char*>(pszPath)};
    LoadStartDocument(pszPath ? 2 : 1, argv);
    DrawTree();
}

// Prints: the peak KB of the program with a new document.
void ProgramAlone() {
    StartProgram();
    LoadAsAtStartUp(nullptr);
    std::printf("%ld\n", MaxRssKb());
    std::fflush(stdout);
    _exit(0);
}

// Prints: open seconds, save seconds (0 when not saved), peak KB after opening, nodes read,
// bytes saved.
void Document(const std::string& path, bool fSave) {
    StartProgram();
    double t0 = Now();
    LoadAsAtStartUp(path.c_str());
    const double tOpen = Now() - t0;
    const long kbPeak = MaxRssKb();
    const long kbIdle = RssKb();
    const unsigned long cNodes =
        docState.pRoot ? static_cast<unsigned long>(LastDocReadReport().cNodes) : 0ul;

    std::vector<double> saves;
    long long cbSaved = 0;
    NodeRecord* pLast = docState.pRoot ? QueryFirstChild(docState.pRoot) : nullptr;
    for (NodeRecord* p = pLast; p; p = QueryNextSibling(p))
        pLast = p;
    for (int i = 0; fSave && pLast && i < kRounds; ++i) {
        // One change: the root's last child gets a new name, as a rename in place leaves it.
        SetNodeName(pLast, i % 2 ? "A new name" : "New a name");
        docState.fModified = TRUE;
        ::sync();
        t0 = Now();
        WinSendMsg(appState.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_SAVE),
                   MPFROM2SHORT(CMDSRC_MENU, FALSE));
        saves.push_back(Now() - t0);
        struct stat st = {};
        cbSaved = !docState.fModified && ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    }
    const double tSave = Median(saves);
    std::printf("%.6f %.6f %ld %lu %lld %ld\n", tOpen, tSave, kbPeak, cNodes, cbSaved, kbIdle);
    std::fflush(stdout);
    _exit(0); // the process ends here; taking the tree down is not what is measured
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        Generate(argv[2], std::atol(argv[3]));
        return 0;
    }
    if (argc == 3 && (std::strcmp(argv[1], "--open") == 0 || std::strcmp(argv[1], "--save") == 0)) {
        Document(argv[2], argv[1][2] == 's');
        return 0;
    }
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

    long kbAlone = 0;
    std::sscanf(InChild([] { ProgramAlone(); }).c_str(), "%ld", &kbAlone);
    std::printf("the program with a new document: peak %.1f MB\n",
                static_cast<double>(kbAlone) / 1024);
    std::printf("%9s %8s | %8s %8s %6s | %8s %6s | %8s %8s %6s | %8s %8s | %8s %8s\n", "nodes",
                "file MB", "base rd", "Open", "ratio", "cached", "ratio", "base wr", "Save",
                "ratio", "peak MB", "file+50", "idle MB", "file/2+60");
    bool fOk = true;
    for (long n : sizes) {
        const std::string path = dir + "/doc.TVL", copy = dir + "/copy.TVL";
        Generate(path, n);
        ::sync();
        struct stat st;
        stat(path.c_str(), &st);
        const long long cbFile = st.st_size;
        const double mbFile = static_cast<double>(cbFile) / (1024 * 1024);

        double bRead = 0, bWrite = 0, bCached = 0, dOpen = 0, dSave = 0;
        long cRecords = 0, kbPeak = 0, kbIdle = 0;
        unsigned long cNodes = 0;
        long long cbSaved = 0;
        std::sscanf(InChild([&] { Baselines(path, copy); }).c_str(), "%lf %lf %ld %lf", &bRead,
                    &bWrite, &cRecords, &bCached);
        // Each opening in a new process; the first one also saves.
        std::vector<double> opens;
        for (int i = 0; i < kRounds; ++i) {
            ::sync();
            double tOpen = 0, tSave = 0;
            long kb = 0, kbRss = 0;
            unsigned long c = 0;
            long long cb = 0;
            std::sscanf(InChild([&] { Document(path, i == 0); }).c_str(),
                        "%lf %lf %ld %lu %lld %ld", &tOpen, &tSave, &kb, &c, &cb, &kbRss);
            opens.push_back(tOpen);
            kbPeak = std::max(kbPeak, kb);
            kbIdle = std::max(kbIdle, kbRss);
            if (i == 0) {
                dSave = tSave;
                cbSaved = cb;
                cNodes = c;
            }
        }
        dOpen = Median(opens);
        ::unlink(path.c_str());
        // The root's last child is the last book: node 1, 1001, 2001, ...
        const std::string lastBook = "Node " + std::to_string((n - 2) / 1000 * 1000 + 1);
        const long long cbExpected = cbFile + static_cast<long long>(std::strlen("A new name")) -
                                     static_cast<long long>(lastBook.size());
        if (cNodes != static_cast<unsigned long>(n) || cRecords != n || dSave <= 0 ||
            cbSaved != cbExpected) {
            std::printf("%9ld: read %lu nodes (baseline %ld records), saved %lld bytes of %lld\n",
                        n, cNodes, cRecords, cbSaved, cbExpected);
            fOk = false;
            continue;
        }
        const double mbPeak = static_cast<double>(kbPeak) / 1024;
        const double mbIdle = static_cast<double>(kbIdle) / 1024;
        std::printf("%9ld %8.1f | %7.3fs %7.3fs %5.2fx | %7.3fs %5.1fx | %7.3fs %7.3fs %5.2fx | "
                    "%8.1f %8.1f%s | %8.1f %8.1f%s\n",
                    n, mbFile, bRead, dOpen, dOpen / bRead, bCached, dOpen / bCached, bWrite, dSave,
                    dSave / bWrite, mbPeak, mbFile + 50, mbPeak <= mbFile + 50 ? "" : " over",
                    mbIdle, mbFile / 2 + 60, mbIdle <= mbFile / 2 + 60 ? "" : " over");
        std::fflush(stdout);
    }
    rmdir(dir.c_str());
    std::printf("goals: Open <= 3x its baseline, Save <= 1.2x its own, peak <= file + 50 MB at "
                "1,000,000 nodes, idle <= file / 2 + 60 MB\n(cached: the file read through one "
                "reused buffer, nothing "
                "kept; the ratio is Open's)\n");
    return fOk ? 0 : 1;
}
