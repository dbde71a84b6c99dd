// tvl over large documents, against grep in the same run.
//
// For the generated document of bench_document (four levels, about 2 KB of page text a node)
// of 10,000, 100,000 and 1,000,000 nodes (up to MAX_NODES), each command in a process of its
// own, its output to /dev/null; the time and the peak memory (the child's maximum resident
// size):
//   grep -c     the baseline: LC_ALL=C grep -c over the file for a name that one node has
//   tvl grep    the same name
//   tvl check   the whole file checked
//   tvl export  the whole document as Markdown, to standard output
// The goals: tvl grep at most 2 times grep -c; every tvl command's peak below 100 MB, flat
// with the document's size.
//
//   bench_tvl [MAX_NODES] [DOC]   sizes up to MAX_NODES (100,000 unless given); DOC: that
//                                 file (of MAX_NODES nodes) instead of a generated one
#include "bench/doc_generator.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    double mbPeak = 0;
    int status = -1;
};

// Runs argv with its output to /dev/null; its time, peak memory and exit status.
Run Measure(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double t0 = benchdoc::Now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open("/dev/null", O_WRONLY);
        ::dup2(fd, 1);
        ::setenv("LC_ALL", "C", 1);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage ru = {};
    if (pid > 0 && ::wait4(pid, &status, 0, &ru) == pid) {
        run.seconds = benchdoc::Now() - t0;
        run.mbPeak = static_cast<double>(ru.ru_maxrss) / 1024;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

// The best time of a few rounds (the machine is shared), the largest peak.
Run Best(const std::vector<std::string>& args, int cRounds) {
    Run best;
    best.seconds = 1e9;
    for (int i = 0; i < cRounds; i++) {
        const Run r = Measure(args);
        best.seconds = std::min(best.seconds, r.seconds);
        best.mbPeak = std::max(best.mbPeak, r.mbPeak);
        best.status = r.status;
    }
    return best;
}

std::string Tvl() {
    char sz[PATH_MAX] = {};
    const ssize_t cb = ::readlink("/proc/self/exe", sz, sizeof sz - 1);
    const std::string self(sz, cb > 0 ? static_cast<size_t>(cb) : 0);
    return std::filesystem::path(self).parent_path().parent_path() / "tools" / "tvl";
}

} // namespace

int main(int argc, char** argv) {
    const long maxNodes = argc > 1 ? std::max(10L, std::atol(argv[1])) : 100000;
    const std::string given = argc > 2 ? argv[2] : "";
    std::vector<long> sizes;
    if (!given.empty()) {
        sizes.push_back(maxNodes);
    } else {
        for (long n : {10000L, 100000L, 1000000L})
            if (n <= maxNodes) sizes.push_back(n);
        if (sizes.empty()) sizes.push_back(maxNodes);
    }
    const std::string tvl = Tvl();
    const char* pszTmp = std::getenv("TMPDIR");
    std::string dir = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/bench_tvl-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::perror("bench_tvl: mkdtemp");
        return 2;
    }

    std::printf("%9s %8s | %-10s %9s %7s %8s\n", "nodes", "file MB", "command", "time", "ratio",
                "peak MB");
    bool fOk = true;
    for (long n : sizes) {
        const std::string doc = given.empty() ? dir + "/doc.TVL" : given;
        if (given.empty()) benchdoc::InChild([&] { benchdoc::Generate(doc, n); });
        std::error_code ec;
        const double mbFile = static_cast<double>(std::filesystem::file_size(doc, ec)) / 1048576;
        const std::string name = "Node " + std::to_string(n - 1); // the last node's name
        const int cRounds = n >= 1000000 ? 1 : 3;
        const Run grep = Best({"grep", "-c", name, doc}, cRounds);
        const struct {
            const char* what;
            std::vector<std::string> args;
            int want; // the exit status that says it worked
        } commands[] = {
            {"tvl grep", {tvl, "grep", name, doc}, 0},
            {"tvl check", {tvl, "check", doc}, 0},
            {"tvl export", {tvl, "export", "markdown", doc}, 0},
        };
        std::printf("%9ld %8.1f | %-10s %8.3fs %7s %8.1f\n", n, mbFile, "grep -c", grep.seconds, "",
                    grep.mbPeak);
        for (const auto& c : commands) {
            const Run r = Best(c.args, cRounds);
            if (r.status != c.want) {
                std::printf("%9ld: %s ended with status %d\n", n, c.what, r.status);
                fOk = false;
                continue;
            }
            std::printf("%9ld %8.1f | %-10s %8.3fs %6.2fx %8.1f\n", n, mbFile, c.what, r.seconds,
                        r.seconds / grep.seconds, r.mbPeak);
        }
        std::fflush(stdout);
        if (given.empty()) ::unlink(doc.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::printf("goals: tvl grep <= 2x grep -c; every tvl command's peak below 100 MB\n");
    return fOk ? 0 : 1;
}
