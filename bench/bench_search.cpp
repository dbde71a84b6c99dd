// Searching a page of 100 MB for a word near its end, against memmem over the same bytes in
// the same run. The page is a page window of the running program (offscreen); a search is
// what Find next does (WMU_FIND to the page, MLM_SEARCH in its editor, from the cursor at
// the beginning of the text), timed alone and with the view showing the match drawn.
// Searched once as loaded (the editor's text in one run) and once after a character typed in
// the middle (the text in two runs either side of its gap).
//
//   bench_search [bytes] [--utf8]     (default 100000000)
//
// With --utf8 the page is UTF-8 text of several scripts and the word is Greek
// ("Κεφαλαιοποίηση", searched without regard to case as "κεφαλαιοΠΟΊΗΣΗ").
//
// Each figure is the median of seven rounds (the machine may be shared).
#include "state/appstate.h"
#include "app/startup.h"
#include "bench/bench_text.h"
#include "document/node.h"
#include "page/search.h"
#include "platform/mle.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 7;
const char* kWord = "Zwiebelkuchen";       // once in the text, 1000 bytes before its end
const char* kFoldedWord = "zwiebelKUCHEN"; // what a search without regard to case is given
const char kWordUtf8[] = "\xCE\x9A\xCE\xB5\xCF\x86\xCE\xB1\xCE\xBB\xCE\xB1\xCE\xB9\xCE\xBF"
                         "\xCF\x80\xCE\xBF\xCE\xAF\xCE\xB7\xCF\x83\xCE\xB7";
const char kFoldedWordUtf8[] = "\xCE\xBA\xCE\xB5\xCF\x86\xCE\xB1\xCE\xBB\xCE\xB1\xCE\xB9"
                               "\xCE\xBF\xCE\xA0\xCE\x9F\xCE\x8A\xCE\x97\xCE\xA3\xCE\x97";

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool g_fUtf8 = false;

struct Page {
    NodeRecord* node = nullptr;
    HWND client = 0, editor = 0;
    QPlainTextEdit* view = nullptr;
};

Page OpenPage(HAB hab, BYTE* text, size_t cb) {
    HWND hwndFrame = CreateMainWindow(hab);
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 1000, 800, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    PlaceTreeWindow();
    RegisterNodeWindowClasses(hab);
    SetUpDialogRecords();
    WinPostMsg(appState.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_NEW),
               MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    PmProcessPending();
    if (g_fUtf8) PmSetCodePage(PM_CP_UTF8); // whatever the new document chose
    WinSendMsg(appState.hwndTree, WM_COMMAND, MPFROMSHORT(IDM_ADD_PAGE),
               MPFROM2SHORT(CMDSRC_MENU, FALSE));
    Page p;
    p.node = QueryFirstChild(docState.pRoot);
    AdoptNodeContent(p.node->pNodeData, text, static_cast<ULONG>(cb));
    p.node->pNodeData->cEntries = 1;
    WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(p.node), MPVOID);
    PmProcessPending();
    p.editor = p.node->pNodeData->hwndContent;
    p.client = WinWindowFromID(p.node->pNodeData->hwndFrame, FID_CLIENT);
    p.view = PmMlePeer(p.editor);
    if (!p.view) std::exit(2);
    return p;
}

// The user puts the cursor at the beginning of the text, and the view is drawn.
void CursorToStart(const Page& p) {
    QTextCursor c(p.view->document());
    c.setPosition(0);
    p.view->setTextCursor(c);
    QApplication::processEvents();
    p.view->viewport()->repaint();
}

struct Timing {
    double search = 0, shown = 0;
    bool ok = true;
};

// Find next as the user gives it: the page's request holds the text.
Timing TimeFind(const Page& p, const char* word, bool caseSensitive, size_t expected) {
    auto* request = static_cast<SearchRequest*>(p.node->pNodeData->pSearch);
    std::free(request->pszText);
    request->pszText = strdup(word);
    request->fCaseSensitive = caseSensitive ? 1 : 0;
    std::vector<double> search, shown;
    Timing t;
    for (int round = 0; round < kRounds; ++round) {
        CursorToStart(p);
        const double t0 = Now();
        WinSendMsg(p.client, WMU_FIND, MPVOID, MPVOID);
        const double t1 = Now();
        PmMleCatchUp(p.editor);
        p.view->viewport()->repaint();
        const double t2 = Now();
        search.push_back(t1 - t0);
        shown.push_back(t2 - t0);
        const size_t at =
            LONGFROMMR(WinSendMsg(p.editor, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MINSEL), 0));
        const size_t viewAt = PmMleState(p.editor)->ViewOf(expected);
        if (at != expected || p.view->textCursor().selectionStart() != static_cast<int>(viewAt))
            t.ok = false;
    }
    t.search = Median(search);
    t.shown = Median(shown);
    return t;
}

double TimeMemmem(const BYTE* text, size_t cb, size_t expected) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        const double t0 = Now();
        const void* hit = memmem(text, cb, kWord, std::strlen(kWord));
        times.push_back(Now() - t0);
        if (static_cast<const BYTE*>(hit) != text + expected) std::exit(3);
    }
    return Median(times);
}

// A character typed in the middle of the text moves the editor's gap there.
void TypeInTheMiddle(const Page& p, size_t cb) {
    QTextCursor c(p.view->document());
    c.setPosition(static_cast<int>(cb / 2));
    p.view->setTextCursor(c);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(p.view, &press);
}

} // namespace

int main(int argc, char** argv) {
    long arg = 100000000;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--utf8") == 0)
            g_fUtf8 = true;
        else
            arg = std::atol(argv[i]);
    }
    if (g_fUtf8) {
        kWord = kWordUtf8;
        kFoldedWord = kFoldedWordUtf8;
    }
    const size_t cb = static_cast<size_t>(std::max(arg, 10000L));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PmSetDesktopMode(PmDesktopMode::Headless); // a message box would fail the run
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);

    if (g_fUtf8) PmSetCodePage(PM_CP_UTF8);
    BYTE* text = g_fUtf8 ? MakePageTextUtf8(cb) : MakePageText(cb);
    const size_t at = cb - 1000;
    std::memcpy(text + at, kWord, std::strlen(kWord));
    std::vector<BYTE> same(text, text + cb); // the baseline's copy: the page takes the text
    Page page = OpenPage(hab, text, cb);

    std::printf("%zu bytes, the word at %zu; median of %d rounds\n", cb, at, kRounds);
    std::printf("%-26s %10s %10s %10s %7s %7s\n", "", "memmem", "search", "shown", "search",
                "shown");
    bool ok = true;
    for (int gap = 0; gap < 2; ++gap) {
        if (gap) TypeInTheMiddle(page, cb);
        const size_t where = at + (gap ? 1 : 0);
        if (gap) same.insert(same.begin() + static_cast<long>(cb / 2), 'x');
        for (bool caseSensitive : {true, false}) {
            const double base = TimeMemmem(same.data(), same.size(), where);
            const Timing t =
                TimeFind(page, caseSensitive ? kWord : kFoldedWord, caseSensitive, where);
            ok = ok && t.ok;
            char what[64];
            std::snprintf(what, sizeof what, "%s, %s", caseSensitive ? "case" : "no case",
                          gap ? "gap in the middle" : "as loaded");
            std::printf("%-26s %8.3fms %8.3fms %8.3fms %6.2fx %6.2fx%s\n", what, base * 1e3,
                        t.search * 1e3, t.shown * 1e3, t.search / base, t.shown / base,
                        t.ok ? "" : "  (the match was not selected)");
            std::fflush(stdout);
        }
    }
    std::printf("goal: a search at most 2x memmem over the same bytes\n");
    std::fflush(stdout);
    _exit(ok ? 0 : 1); // taking the program down is not what is measured
}
