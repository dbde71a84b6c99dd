// tvl merge of two versions of a large document against tvl resave of one of them, measured in
// the same run. A document of 100,000 nodes (four levels; a name and about 500 bytes of page
// text each; every node its own create stamp) is changed in two ways, 1,000 changes each
// (names, texts, nodes added and deleted, a few nodes changed on both sides); then
//   resave   tvl resave OURS OUT: the program's reader and writer over one version
//   merge    tvl merge --base BASE OURS THEIRS OUT: the three versions read, matched and merged,
//            the result written
// each the best of three runs of the real tool, with a state folder of the run's own (both
// keep base copies). The target: merge at most 3 times resave.
//
//   bench_merge [NODES]     another size (a smaller one for a smoke run)
#include "document/interchange.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void StampAt(uint32_t s, DateStamp* pd, TimeStamp* pt) {
    *pd = {UCHAR(1 + s / 86400 % 28), UCHAR(1 + s / (86400 * 28) % 12), 2026};
    *pt = {UCHAR(s / 3600 % 24), UCHAR(s / 60 % 60), UCHAR(s % 60), 0};
}

std::string Text(std::mt19937& rng, size_t cb) {
    static const char szWords[] = "the quick brown fox jumps over a lazy dog and then some more ";
    std::string s;
    while (s.size() < cb)
        s.push_back(szWords[rng() % (sizeof szWords - 1)]);
    return s;
}

InterDocument Generate(long cNodes) {
    std::mt19937 rng(7);
    InterDocument doc;
    for (long i = 0; i < cNodes; ++i) {
        InterNode n;
        const long j = (i - 1) % 1000;
        n.lLevel = i == 0 ? 0 : j == 0 ? 1 : (j - 1) % 50 == 0 ? 2 : 3;
        n.ulKind = i == 0          ? NK_DOCUMENT
                   : n.lLevel == 1 ? NK_BOOK
                   : n.lLevel == 2 ? NK_CHAPTER
                                   : NK_PAGE;
        n.name = "Node " + std::to_string(i);
        n.content = InterBytes(Text(rng, 500));
        n.cEntries = 1;
        StampAt(uint32_t(i), &n.dateCreate, &n.timeCreate);
        n.dateWrite = n.dateCreate;
        n.timeWrite = n.timeCreate;
        doc.nodes.push_back(std::move(n));
    }
    for (size_t i = 0; i < doc.nodes.size(); ++i)
        if (doc.HasChildren(i)) doc.nodes[i].flNode |= NF_HASCHILDREN | NF_EXPANDED;
    doc.Link();
    return doc;
}

// cChanges changes of pages picked with the seed: renames, texts, pages added after them and
// pages deleted, in equal parts; written at stamps after every stamp of the document.
InterDocument Change(const InterDocument& base, uint32_t seed, long cChanges) {
    std::mt19937 rng(seed);
    InterDocument doc = base;
    const uint32_t later = uint32_t(base.nodes.size()) + seed * 10000;
    std::vector<char> drop(doc.nodes.size(), 0);
    std::vector<std::pair<size_t, InterNode>> adds;
    for (long k = 0; k < cChanges; ++k) {
        size_t i = 0;
        while (doc.nodes[i].lLevel != 3 || drop[i])
            i = 1 + rng() % (doc.nodes.size() - 1);
        InterNode& n = doc.nodes[i];
        StampAt(later + uint32_t(k), &n.dateWrite, &n.timeWrite);
        switch (k % 4) {
        case 0:
            n.name += " renamed " + std::to_string(seed);
            break;
        case 1:
            n.content = InterBytes(Text(rng, 480) + " edited");
            break;
        case 2: {
            InterNode a = n;
            a.name = "Added " + std::to_string(seed) + "-" + std::to_string(k);
            StampAt(later + uint32_t(k), &a.dateCreate, &a.timeCreate);
            adds.emplace_back(i, std::move(a));
            break;
        }
        default:
            drop[i] = 1;
        }
    }
    InterDocument out;
    size_t iAdd = 0;
    std::sort(adds.begin(), adds.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < doc.nodes.size(); ++i) {
        if (!drop[i]) out.nodes.push_back(doc.nodes[i]);
        for (; iAdd < adds.size() && adds[iAdd].first == i; ++iAdd)
            out.nodes.push_back(adds[iAdd].second);
    }
    for (size_t i = 0; i < out.nodes.size(); ++i) {
        if (out.HasChildren(i))
            out.nodes[i].flNode |= NF_HASCHILDREN;
        else
            out.nodes[i].flNode &= ~NF_HASCHILDREN;
    }
    out.Link();
    return out;
}

void Write(const std::string& path, const InterDocument& doc) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << EncodeInterDocument(doc);
}

std::string ToolPath() {
    char buf[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::string self(buf, n > 0 ? size_t(n) : 0);
    return self.substr(0, self.rfind('/')) + "/../tools/tvl";
}

// The best of three runs of a command; -1 when it failed.
double Best(const std::string& cmd, int okStatus) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double t0 = Now();
        const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
        const double t = Now() - t0;
        if (!WIFEXITED(rc) || WEXITSTATUS(rc) > okStatus) return -1;
        best = std::min(best, t);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const long cNodes = argc > 1 ? std::max(10L, std::atol(argv[1])) : 100000;
    const long cChanges = std::min(1000L, cNodes / 20);
    char szDir[] = "/tmp/bench_merge-XXXXXX";
    if (!mkdtemp(szDir)) return 2;
    const std::string dir = szDir;
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    const InterDocument base = Generate(cNodes);
    InterDocument ours = Change(base, 1, cChanges);
    const InterDocument theirs = Change(base, 2, cChanges);
    Write(dir + "/base.TVL", base);
    Write(dir + "/ours.TVL", ours);
    Write(dir + "/theirs.TVL", theirs);
    std::printf("document: %ld nodes, %.1f MB; %ld changes on each side\n", cNodes,
                double(EncodeInterDocument(base).size()) / 1e6, cChanges);

    const std::string tvl = ToolPath();
    const double tResave = Best(tvl + " resave " + dir + "/ours.TVL " + dir + "/resaved.TVL", 0);
    const double tMerge = Best(tvl + " merge --base " + dir + "/base.TVL " + dir + "/ours.TVL " +
                                   dir + "/theirs.TVL " + dir + "/merged.TVL",
                               1);
    int rc = 0;
    if (tResave < 0 || tMerge < 0) {
        std::printf("a run of tvl failed\n");
        rc = 2;
    } else {
        const double ratio = tMerge / tResave;
        std::printf("tvl resave   %8.3f s\n", tResave);
        std::printf("tvl merge    %8.3f s   %.2f x resave (target: at most 3) %s\n", tMerge, ratio,
                    ratio <= 3 ? "ok" : "MISSED");
        rc = ratio <= 3 ? 0 : 1;
    }
    std::system(("rm -rf " + dir).c_str());
    return rc;
}
