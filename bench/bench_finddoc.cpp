// Finding a rare word in the whole document, against grep over the same text bytes in the same
// run.
//
// A document of N nodes (100,000 by default: books of chapters of pages, every node with a name
// and about 2 KB of text in lines of words) is built in the tree's container; a rare word
// stands in about one node in a thousand, in varied case. Measured, each the best of a few runs:
//   grep -c WORD FILE     (LC_ALL=C) over a file of the same bytes: every name and text
//   DocSearch             the document's own search, case sensitive, to the end
//   grep -ci WORD FILE    and the search without regard to case
//   first result          from the start of a search in slices of 10 ms, as the Find in
//                         document dialog runs it, until its first match comes back (the
//                         first node with the word is about 1,000 nodes in)
//   the dialog            the Find in document dialog of the program's tree window, from the
//                         word set in its field until the first result is in its list, and
//                         until the search has ended (slices, list and status included)
// The numbers of matching lines must agree with grep's counts.
//
// With --utf8 the document is in UTF-8 (code page 1208) and its words are of several scripts
// (Latin letters with accents, Greek, Cyrillic, typographic quotes and dashes); the rare word is
// Greek, and the search without regard to case is measured against LC_ALL=C.UTF-8 grep -ci.
//
// With --file the document is saved and read back before the search, as a document opened
// from its file is: its contents are then read from the file as the search comes to them.
//
//   bench_finddoc [NODES] [--utf8] [--file]
#include "state/appstate.h"
#include "app/startup.h"
#include "document/docfile.h"
#include "document/docsearch.h"
#include "document/node.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "tree/finddlg.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Words of the generated lines, code page letters among them (caf\x82 is "café").
const char kWords[] =
    "the of and a to in is you that it he was for on are as with his they at be this have "
    "from or one had by word but not what all were we when your can said there use an each "
    "which she do how their if will up other about out many then them these so some her would "
    "make like him into time has look two more write go see number no way could people my than "
    "first water been call who oil its now find long down day did get come made may part "
    "meeting garden recipe flour letter notes Monday June caf\x82 M\x81ller na\x8bve "
    "stra\xe1"
    "e 2026 14:30 - (see page) list";

// The same in UTF-8, with words of other scripts.
const char kWordsUtf8[] =
    "the of and a to in is you that it he was for on are as with his they at be this have "
    "from or one had by word but not what all were we when your can said there use an each "
    "meeting garden recipe flour letter notes Monday June caf\xC3\xA9 M\xC3\xBCller "
    "na\xC3\xAFve stra\xC3\x9F"
    "e 2026 14:30 \xE2\x80\x94 (see page) list \xE2\x80\x9Cquoted\xE2\x80\x9D "
    "it\xE2\x80\x99s \xE2\x82\xAC"
    "5 \xCE\xBA\xCE\xB5\xCF\x86\xCE\xAC\xCE\xBB\xCE\xB1\xCE\xB9\xCE\xBF "
    "\xCF\x83\xCE\xB7\xCE\xBC\xCE\xB5\xCE\xB9\xCF\x8E\xCF\x83\xCE\xB5\xCE\xB9\xCF\x82 "
    "\xCE\x94\xCE\xB5\xCF\x85\xCF\x84\xCE\xAD\xCF\x81\xCE\xB1 "
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 "
    "\xCE\xBB\xCE\xAF\xCF\x83\xCF\x84\xCE\xB1 "
    "\xD0\xB7\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8 "
    "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "
    "\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xBE "
    "\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x8C\xB9";

bool g_fUtf8 = false;

std::vector<std::string> Words() {
    std::vector<std::string> words;
    std::string w;
    for (const char* p = g_fUtf8 ? kWordsUtf8 : kWords;; ++p) {
        if (*p == ' ' || !*p) {
            words.push_back(w);
            w.clear();
            if (!*p) break;
        } else {
            w += *p;
        }
    }
    return words;
}

// The rare word in the cases it appears in.
const char* const kRare[] = {"quetzal", "Quetzal", "QUETZAL"};
// In UTF-8: "ελληνικά", "Ελληνικά", "ΕΛΛΗΝΙΚΆ".
const char* const kRareUtf8[] = {
    "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
    "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x97\xCE\x9D\xCE\x99\xCE\x9A\xCE\x86"};
const char* RareWord(int c) {
    return g_fUtf8 ? kRareUtf8[c] : kRare[c];
}

struct Doc {
    std::string grepBytes; // every name and text, as grep sees them
    long cRareLines = 0;   // lines holding the rare word in lower case
    long cRareLinesAnyCase = 0;
};

// The program's own windows, as start-up makes them, with a new document.
void StartProgram(HAB hab) {
    HWND hwndFrame = CreateMainWindow(hab);
    PlaceMainWindow(hab, hwndFrame);
    PlaceTreeWindow();
    PlaceStatistics();
    RegisterNodeWindowClasses(hab);
    SetUpDialogRecords();
    char* argv[] = {const_cast<char*>("bench_finddoc")};
    LoadStartDocument(1, argv); // New
    PmProcessPending();
}

// Levels as the document benchmark has them: books of 1,000 nodes, chapters of 50 pages.
int LevelOf(long i) {
    if (i == 0) return 0;
    const long j = (i - 1) % 1000;
    if (j == 0) return 1;
    if (j % 50 == 1) return 2;
    return 3;
}

Doc Build(long cNodes) {
    Doc doc;
    std::mt19937 rng(20261220);
    const std::vector<std::string> words = Words();
    std::uniform_int_distribution<size_t> word(0, words.size() - 1);
    std::uniform_int_distribution<int> rare(0, 999);
    std::vector<NodeRecord*> parents(4, nullptr);
    doc.grepBytes.reserve(static_cast<size_t>(cNodes) * 2100);
    for (long i = 0; i < cNodes; i++) {
        const int level = LevelOf(i);
        const ULONG kind = level == 0   ? NK_DOCUMENT
                           : level == 1 ? NK_BOOK
                           : level == 2 ? NK_CHAPTER
                                        : NK_PAGE;
        NodeRecord* p = level ? CreateNode(parents[level - 1], kind, TRUE, TRUE) : docState.pRoot;
        parents[level] = p;
        const std::string name = "Node " + std::to_string(i);
        SetNodeName(p, name.c_str());
        std::string text, line;
        const bool fRare = rare(rng) == 0;
        const size_t offRare = fRare ? static_cast<size_t>(rng() % 1900) : std::string::npos;
        while (text.size() < 2000) {
            line.clear();
            while (line.size() < 60) {
                if (!line.empty()) line += ' ';
                line += words[word(rng)];
            }
            if (text.size() <= offRare && offRare < text.size() + line.size() + 1) {
                const int c = static_cast<int>(rng() % 3);
                line += std::string(" ") + RareWord(c);
                doc.cRareLines += c == 0;
                doc.cRareLinesAnyCase++;
            }
            text += line;
            text += '\n';
        }
        SetNodeContent(p->pNodeData, text.data(), static_cast<ULONG>(text.size()));
        p->pNodeData->cEntries = 1;
        doc.grepBytes += name;
        doc.grepBytes += '\n';
        doc.grepBytes += text;
    }
    docState.cNodes = static_cast<ULONG>(cNodes);
    return doc;
}

// Runs grep and answers its count and the seconds it took.
long Grep(const std::string& args, const std::string& path, double* pSeconds) {
    const std::string out = path + ".count";
    // Case-blind UTF-8 needs the UTF-8 locale for grep to know the letters.
    const char* locale = g_fUtf8 ? "C.UTF-8" : "C";
    const std::string cmd =
        std::string("LC_ALL=") + locale + " grep " + args + " " + path + " >" + out;
    const double t0 = Now();
    const int rc = std::system(cmd.c_str());
    *pSeconds = Now() - t0;
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) > 1) {
        std::fprintf(stderr, "bench_finddoc: %s failed\n", cmd.c_str());
        std::exit(2);
    }
    long count = -1;
    if (FILE* f = std::fopen(out.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &count) != 1) count = -1;
        std::fclose(f);
    }
    std::remove(out.c_str());
    return count;
}

// The time of a command that does nothing, to take the start-up of a process out of grep's.
double ProcessStartSeconds() {
    double best = 1e9;
    for (int i = 0; i < 5; i++) {
        const double t0 = Now();
        if (std::system("LC_ALL=C true") != 0) break;
        best = std::min(best, Now() - t0);
    }
    return best;
}

long Search(bool fCase, double* pSeconds) {
    DocSearchOptions o;
    o.text = RareWord(0);
    o.fCaseSensitive = fCase;
    std::vector<DocMatch> matches;
    const double t0 = Now();
    DocSearch search(o);
    search.RunToEnd(&matches);
    *pSeconds = Now() - t0;
    return static_cast<long>(matches.size());
}

// Seconds from the start of a search in slices until its first match comes back.
double FirstResult(bool fCase) {
    DocSearchOptions o;
    o.text = RareWord(0);
    o.fCaseSensitive = fCase;
    std::vector<DocMatch> matches;
    const double t0 = Now();
    DocSearch search(o);
    while (matches.empty() &&
           search.Run(&matches, std::chrono::milliseconds(10)) == DocSearchState::More) {
    }
    return Now() - t0;
}

// The Find in document dialog: from the text typed until its first result stands in the list,
// the list's view caught up, and until the search has ended. Answers the results.
long DialogFigures(bool fCase, double* pFirst, double* pWhole) {
    const HWND dlg = OpenFindDocDialog(appState.hwndTree);
    const HWND list = WinWindowFromID(dlg, IDC_FINDDOC_RESULTS);
    WinSendDlgItemMsg(dlg, IDC_FINDDOC_CASE, BM_SETCHECK, MPFROMSHORT(fCase ? 1 : 0), MPVOID);
    WinSetDlgItemText(dlg, IDC_FINDDOC_TEXT, "");
    PmProcessPending();
    auto count = [list] { return LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)); };
    auto searching = [dlg] {
        char sz[64] = {};
        WinQueryDlgItemText(dlg, IDC_FINDDOC_STATUS, sizeof sz, sz);
        return std::strncmp(sz, "Searching", 9) == 0;
    };
    const double t0 = Now();
    WinSetDlgItemText(dlg, IDC_FINDDOC_TEXT, RareWord(0));
    *pFirst = -1;
    QMSG qmsg = {};
    const HAB hab = WinQueryAnchorBlock(appState.hwndClient);
    for (;;) {
        if (*pFirst < 0 && count() > 0) {
            PmListBoxCatchUp(list);
            *pFirst = Now() - t0;
        }
        if (!searching() || !WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) break;
        WinDispatchMsg(hab, &qmsg);
    }
    *pWhole = Now() - t0;
    return static_cast<long>(count());
}

template <typename F> double Best(int cRuns, F f) {
    double best = 1e9;
    for (int i = 0; i < cRuns; i++)
        best = std::min(best, f());
    return best;
}

} // namespace

int main(int argc, char** argv) {
    long cNodes = 100000;
    bool fFromFile = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--utf8") == 0)
            g_fUtf8 = true;
        else if (std::strcmp(argv[i], "--file") == 0)
            fFromFile = true;
        else
            cNodes = std::max(1L, std::atol(argv[i]));
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PmSetDesktopMode(PmDesktopMode::Headless);
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    StartProgram(hab);
    if (g_fUtf8) PmSetCodePage(PM_CP_UTF8);
    const double tBuild0 = Now();
    const Doc doc = Build(cNodes);
    std::printf("document: %ld nodes, %.1f MB of names and texts (built in %.2f s); the rare word "
                "on %ld lines, %ld in lower case\n",
                cNodes, doc.grepBytes.size() / 1e6, Now() - tBuild0, doc.cRareLinesAnyCase,
                doc.cRareLines);

    char szDir[] = "/tmp/bench_finddoc-XXXXXX";
    if (!mkdtemp(szDir)) return 2;
    const std::string path = std::string(szDir) + "/texts.txt";
    const std::string docPath = std::string(szDir) + "/doc.TVL";
    if (fFromFile) {
        if (!WriteDocument(appState.hwndClient, docPath.c_str())) return 2;
        docState.fModified = FALSE;
        CloseDocument();
        if (!ReadDocument(appState.hwndTree, docPath.c_str())) return 2;
        PmProcessPending();
        std::printf("read back from its file (%s)\n", docPath.c_str());
    }
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(doc.grepBytes.data(), 1, doc.grepBytes.size(), f);
        std::fclose(f);
    }
    const double tStart = ProcessStartSeconds();
    int rc = 0;
    for (bool fCase : {true, false}) {
        const std::string args = std::string(fCase ? "-c " : "-ci ") + RareWord(0);
        const char* pszArgs = args.c_str();
        long cGrep = 0, cOurs = 0;
        double tGrep = Best(5, [&] {
            double t;
            cGrep = Grep(pszArgs, path, &t);
            return t;
        });
        double tOurs = Best(5, [&] {
            double t;
            cOurs = Search(fCase, &t);
            return t;
        });
        const double tFirst = Best(5, [&] { return FirstResult(fCase); });
        const double tGrepWork = std::max(tGrep - tStart, 1e-6);
        std::printf("%-17s grep %7.1f ms (%.1f ms without starting the process)  search %7.1f ms"
                    "  ratio %.2f (%.2f)  first result %.2f ms  matches %ld / grep %ld%s\n",
                    fCase ? "case sensitive:" : "without case:", tGrep * 1e3, tGrepWork * 1e3,
                    tOurs * 1e3, tOurs / tGrep, tOurs / tGrepWork, tFirst * 1e3, cOurs, cGrep,
                    cOurs == cGrep ? "" : "  MISMATCH");
        if (cOurs != cGrep) rc = 1;
        double tDlgFirst = 1e9, tDlgWhole = 1e9;
        long cDlg = 0;
        for (int i = 0; i < 3; i++) {
            double first, whole;
            cDlg = DialogFigures(fCase, &first, &whole);
            tDlgFirst = std::min(tDlgFirst, first);
            tDlgWhole = std::min(tDlgWhole, whole);
        }
        std::printf("%-17s Find in document dialog: first result in the list %.2f ms, all %ld "
                    "in %.1f ms (%.2f of grep)%s\n",
                    "", tDlgFirst * 1e3, cDlg, tDlgWhole * 1e3, tDlgWhole / tGrep,
                    cDlg == cGrep ? "" : "  MISMATCH");
        if (cDlg != cGrep) rc = 1;
    }
    std::remove(path.c_str());
    std::remove(docPath.c_str());
    std::remove((docPath + "~").c_str());
    rmdir(szDir);
    return rc;
}
