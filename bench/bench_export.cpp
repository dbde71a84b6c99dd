// Exporting large documents, against a baseline measured in the same run.
//
// For 10,000 and 100,000 nodes (the generated document of bench_document: four levels, about
// 2 KB of page text a node) and each outline format, each in a fresh child process:
//   export     what tvl export does: read the file, take it apart into the document in
//              memory, write the format to a new file (flushed, synced, renamed)
//   baseline   the file read into memory, then as many bytes as the export wrote written
//              with one write and a sync
// The goal: export at most 2 times its baseline.
//
//   bench_export [MAX_NODES]   only the sizes up to MAX_NODES (a smaller one for a smoke run)
#include "tools/formats/files.h"
#include "tools/formats/formats.h"

#include "bench/doc_generator.h"

#include <sys/stat.h>

namespace {

using benchdoc::InChild;
using benchdoc::Now;

// Prints: seconds, bytes written, nodes.
void Export(ExportFormat format, const std::string& path, const std::string& outPath) {
    const double t0 = Now();
    TvlInputFile file;
    int err = 0;
    if (!file.Open(path, &err)) return;
    InterDocument doc;
    if (ParseInterDocument(file.Data(), file.Size(), &doc, true).outcome != InterReadResult::Read)
        return;
    const CodePageText cp;
    const bool fOk = TvlWriteFile(
        outPath,
        [&](int fd, int*) {
            OutSink out(fd);
            ExportDocument(format, doc, 0, cp, ExportOptions{}, out);
            return out.Flush();
        },
        &err);
    const double t = Now() - t0;
    struct stat st;
    if (!fOk || stat(outPath.c_str(), &st) != 0) return;
    ::unlink(outPath.c_str());
    std::printf("%.6f %lld %zu\n", t, static_cast<long long>(st.st_size), doc.nodes.size());
    std::fflush(stdout);
    _exit(0); // taking the document down is not what is measured
}

// Prints: seconds to read the file, seconds to write cbOut bytes.
void Baseline(const std::string& path, const std::string& outPath, size_t cbOut) {
    double t0 = Now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    std::vector<char> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    const double tRead = Now() - t0;

    std::vector<char> out(cbOut, 'x');
    t0 = Now();
    const int fdOut = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t put = 0;
    while (put < out.size()) {
        ssize_t n = ::write(fdOut, out.data() + put, out.size() - put);
        if (n <= 0) break;
        put += static_cast<size_t>(n);
    }
    ::fsync(fdOut);
    ::close(fdOut);
    const double tWrite = Now() - t0;
    ::unlink(outPath.c_str());
    std::printf("%.6f %.6f\n", tRead, tWrite);
}

} // namespace

int main(int argc, char** argv) {
    long maxNodes = argc > 1 ? std::atol(argv[1]) : 100000;
    if (maxNodes < 10) maxNodes = 10;
    std::vector<long> sizes;
    for (long n : {10000L, 100000L})
        if (n <= maxNodes) sizes.push_back(n);
    if (sizes.empty()) sizes.push_back(maxNodes);

    const char* pszTmp = std::getenv("TMPDIR");
    std::string dir = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/bench_export-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("bench_export: mkdtemp");
        return 2;
    }
    const struct {
        const char* name;
        ExportFormat format;
    } formats[] = {{"markdown", ExportFormat::Markdown},
                   {"html", ExportFormat::Html},
                   {"json", ExportFormat::Json},
                   {"opml", ExportFormat::Opml},
                   {"text", ExportFormat::Text}};

    std::printf("%9s %8s %9s | %8s %8s %8s | %8s %6s\n", "nodes", "format", "out MB", "base rd",
                "base wr", "baseline", "export", "ratio");
    bool fOk = true;
    double worst = 0;
    for (long n : sizes) {
        const std::string path = dir + "/doc.TVL", outPath = dir + "/out";
        benchdoc::Generate(path, n);
        for (const auto& f : formats) {
            double tExport = 0, tRead = 0, tWrite = 0;
            long long cbOut = 0;
            size_t cNodes = 0;
            std::sscanf(InChild([&] { Export(f.format, path, outPath); }).c_str(), "%lf %lld %zu",
                        &tExport, &cbOut, &cNodes);
            if (cNodes != static_cast<size_t>(n)) {
                std::printf("%9ld %8s: the export failed\n", n, f.name);
                fOk = false;
                continue;
            }
            std::sscanf(
                InChild([&] { Baseline(path, outPath, static_cast<size_t>(cbOut)); }).c_str(),
                "%lf %lf", &tRead, &tWrite);
            const double base = tRead + tWrite;
            const double ratio = base > 0 ? tExport / base : 0;
            if (f.format != ExportFormat::Opml && f.format != ExportFormat::Text)
                worst = std::max(worst, ratio);
            std::printf("%9ld %8s %9.1f | %7.3fs %7.3fs %7.3fs | %7.3fs %5.2fx\n", n, f.name,
                        static_cast<double>(cbOut) / (1024 * 1024), tRead, tWrite, base, tExport,
                        ratio);
            std::fflush(stdout);
        }
        ::unlink(path.c_str());
    }
    rmdir(dir.c_str());
    std::printf("goal: markdown, html and json export <= 2x their baseline (worst here %.2fx)\n",
                worst);
    return fOk ? 0 : 1;
}
