// Random documents in memory.
#include "tests/common/random_doc.h"

#include <random>

namespace {

// Builds a document in memory from a seed, for tests that need varied but repeatable input. One
// random number engine sits in Gen and each random value comes from its next draws, so adding,
// removing or reordering a draw changes what follows for a given seed. RandomDocument draws the
// header, then the nodes in tree order with a level each, and leaves the content of entry nodes to
// Blob. Child flags and links come last, since they need the finished list.
class Gen {
  public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    // Gives 0 to n - 1. Zero is answered without a draw, because n - 1 would wrap to the largest
    // uint32_t.
    uint32_t U(uint32_t n) {
        return n ? std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_) : 0;
    }
    // With 20, the draws 0 to 19 out of 0 to 99 count as a hit, so 0 never hits and 100 always
    // does.
    bool Chance(int percent) { return U(100) < static_cast<uint32_t>(percent); }
    uint32_t Any32() { return static_cast<uint32_t>(rng_()); }

    // Bytes 1 to 255 (no NUL: names and entry texts end at one), sometimes empty.
    std::string Bytes(size_t maxLen, bool fPrintable) {
        std::string s;
        // Besides the 15 percent, the length draw itself can give 0: for maxLen 24 it runs from 0
        // to 24.
        const size_t n = Chance(15) ? 0 : U(static_cast<uint32_t>(maxLen) + 1);
        for (size_t i = 0; i < n; ++i) {
            if (fPrintable) {
                static const char szSet[] =
                    "abcdefgh ijklmnop XYZ 0123 .,;:!?-+*#_[]()<>&\"'`~|\\/";
                const uint32_t r = U(40);
                if (r == 0)
                    s.push_back('\n');
                else if (r == 1)
                    s.push_back(static_cast<char>(0x80 + U(128))); // a letter above 127
                else
                    s.push_back(szSet[U(sizeof szSet - 1)]);
            } else {
                s.push_back(static_cast<char>(1 + U(255)));
            }
        }
        return s;
    }

    DateStamp Date() {
        DateStamp d = {};
        if (Chance(20)) return d;
        d.day = static_cast<UCHAR>(1 + U(31));
        d.month = static_cast<UCHAR>(1 + U(12));
        d.year = static_cast<USHORT>(1900 + U(200));
        return d;
    }
    TimeStamp Time() {
        TimeStamp t = {};
        t.hours = static_cast<UCHAR>(U(24));
        t.minutes = static_cast<UCHAR>(U(60));
        t.seconds = static_cast<UCHAR>(U(60));
        if (Chance(5)) t.ucSpare = static_cast<UCHAR>(1 + U(255));
        return t;
    }
    SWP Swp() {
        SWP s = {};
        s.fl = Chance(50) ? 0 : Any32();
        s.cy = static_cast<LONG>(Any32());
        s.cx = static_cast<LONG>(U(2000));
        s.y = -static_cast<LONG>(U(100));
        s.x = static_cast<LONG>(U(2000));
        s.hwndInsertBehind = Any32();
        s.hwnd = Any32();
        s.ulReserved1 = Chance(50) ? 0 : Any32();
        s.ulReserved2 = Any32();
        return s;
    }
    FATTRS Font() {
        FATTRS f = {};
        f.usRecordLength = 56;
        f.fsSelection = static_cast<USHORT>(U(64));
        f.lMatch = static_cast<LONG>(Any32());
        // At most 31 bytes, so that the zeroed 32-byte field still supplies the closing NUL.
        const std::string face = Chance(10) ? Bytes(31, false) : std::string("Helv");
        std::copy(face.begin(), face.end(), f.szFacename);
        if (Chance(10)) f.szFacename[31] = 'x'; // garbage after the NUL
        f.idRegistry = static_cast<USHORT>(U(3));
        f.usCodePage = 437;
        f.lMaxBaselineExt = static_cast<LONG>(U(40));
        f.lAveCharWidth = static_cast<LONG>(U(20));
        f.fsType = static_cast<USHORT>(U(4));
        f.fsFontUse = static_cast<USHORT>(U(4));
        return f;
    }

  private:
    std::mt19937 rng_;
};

std::string Blob(Gen& g, ULONG ulKind, ULONG* pcEntries, bool fPrintable) {
    if (g.Chance(10)) {
        // Bytes that do not read back as entries.
        *pcEntries = g.U(5);
        // The added byte keeps the content from being empty, since the caller fills the window
        // fields only for a node with content.
        return g.Bytes(20, false) + std::string(1, '\1');
    }
    const size_t n = g.U(6);
    // Text i of entry k sits at k * 6 + i, so text 1 of entry 2 is at 13. The vector has its full
    // size before the loop, so its strings do not move while entries is filled.
    std::vector<std::string> texts(n * 6);
    std::vector<EntryFields> entries(n);
    for (size_t k = 0; k < n; ++k) {
        for (int i = 0; i < EntryTextCount(ulKind); ++i) {
            texts[k * 6 + static_cast<size_t>(i)] = g.Bytes(30, fPrintable);
            entries[k].text[i] = texts[k * 6 + static_cast<size_t>(i)];
        }
        for (DateStamp& d : entries[k].date)
            d = g.Date();
        entries[k].ulDone = g.Chance(50) ? 1 : 0;
    }
    const std::string t1 = g.Bytes(20, fPrintable), t2 = g.Bytes(20, fPrintable);
    const std::vector<BYTE> blob = EncodeBlob(ulKind, entries, t1, t2);
    *pcEntries = static_cast<ULONG>(n);
    // The length is passed because the encoded bytes may hold NULs.
    return std::string(reinterpret_cast<const char*>(blob.data()), blob.size());
}

} // namespace

InterDocument RandomDocument(uint32_t seed, const RandomDocOptions& options) {
    Gen g(seed);
    InterDocument doc;
    doc.ulVersion = g.Chance(90) ? 101 : g.Any32();
    doc.swpMain = g.Swp();
    doc.swpTree = g.Swp();
    doc.fattrsTree = g.Font();
    doc.sPointSizeTree = static_cast<SHORT>(g.U(30));
    const bool fDeep = g.Chance(30); // mostly a chain
    LONG lLevel = 0;
    // A level rises by at most one from node to node, so that a parent exists: level 3 is followed
    // by 4, if maxDepth allows, or by a draw from 0 to 3. In a deep document about 91 percent of
    // the steps go down.
    for (size_t i = 0; i < options.cNodes; ++i) {
        InterNode n;
        if (i > 0) {
            if (fDeep && g.Chance(85))
                lLevel = std::min<LONG>(lLevel + 1, static_cast<LONG>(options.maxDepth));
            else if (g.Chance(40))
                lLevel = std::min<LONG>(lLevel + 1, static_cast<LONG>(options.maxDepth));
            else
                lLevel = static_cast<LONG>(g.U(static_cast<uint32_t>(lLevel) + 1));
            if (lLevel == 0 && (options.fSingleRoot || !g.Chance(10)))
                lLevel = 1; // now and then a node beside the root
        }
        n.lLevel = lLevel;
        static const ULONG aKinds[] = {NK_BOOK,     NK_CHAPTER,  NK_SECTION, NK_PAGE,
                                       NK_ADDRBOOK, NK_TODOLIST, NK_LIST,    300};
        n.ulKind = i == 0 ? NK_DOCUMENT : aKinds[g.U(options.fOutlineOnly ? 4 : 8)];
        n.flNode = (i == 0 ? NF_ICONVIEW : 0) | (g.Chance(50) ? NF_EXPANDED : 0) |
                   (g.Chance(5) ? NF_STATISTICS : 0);
        n.ulReserved = g.Chance(90) ? 0 : g.Any32();
        n.dateCreate = g.Date();
        n.timeCreate = g.Time();
        n.dateWrite = g.Date();
        n.timeWrite = g.Time();
        n.dateAccess = g.Date();
        n.timeAccess = g.Time();
        n.name = g.Bytes(24, options.fOutlineOnly);
        if (IsEntryKind(n.ulKind)) {
            if (!g.Chance(20)) n.content = Blob(g, n.ulKind, &n.cEntries, false);
        } else {
            std::string text = g.Bytes(200, options.fOutlineOnly);
            if (!options.fOutlineOnly && g.Chance(10)) text.push_back('\0');
            n.content = text;
            n.cEntries = n.content.empty() ? 0 : (g.Chance(90) ? 1 : g.Any32());
        }
        // A file record has the window fields only when it has content, so values set on an empty
        // node would be lost in a round trip.
        if (!n.content.empty()) {
            n.flState = g.Chance(20) ? NS_WINDOWOPEN : 0;
            n.ulSpare = g.Chance(90) ? 0 : g.Any32();
            n.swpWindow = g.Swp();
            n.fattrs = g.Font();
            n.sPointSize = static_cast<SHORT>(g.U(40)) - 2;
            n.lSplitBar = static_cast<LONG>(g.Any32());
        }
        doc.nodes.push_back(std::move(n));
    }
    // In tree order a node has children exactly when the next one is deeper: levels 0, 1, 2, 1
    // flag the first two. This needs the levels of all nodes, hence a second pass.
    for (size_t i = 0; i < doc.nodes.size(); ++i)
        if (i + 1 < doc.nodes.size() && doc.nodes[i + 1].lLevel > doc.nodes[i].lLevel)
            doc.nodes[i].flNode |= NF_HASCHILDREN;
    doc.Link();
    return doc;
}
