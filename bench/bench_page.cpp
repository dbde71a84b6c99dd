// Loading a page text into its page window (WMU_LOADNODE, through the 64000-byte transfer
// buffer) and storing it back (WMU_STORENODE), against a bare QPlainTextEdit given the same
// text with setPlainText and read back with toPlainText, converted to the same bytes, in the
// same run. Also the cost of one typed character at the end of the text, which must not grow
// with the text.
//
//   bench_page [max-bytes] [--utf8]  (default 100000000: pages of 10 MB and 100 MB)
//
// With --utf8 the page is UTF-8 text of several scripts (code page 1208) in both editors.
//
// Each side runs in a child process of its own, so that its peak memory is its own, and
// reports the median of a few rounds (the machine may be shared). Both editors are shown on
// the offscreen platform and drawn before the clock stops.
#include "state/appstate.h"
#include "app/startup.h"
#include "document/node.h"
#include "platform/mle.h"
#include "platform/pmi.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "bench/bench_text.h"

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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool g_fUtf8 = false;

BYTE* MakeText(size_t cb) {
    return g_fUtf8 ? MakePageTextUtf8(cb) : MakePageText(cb);
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

unsigned long Sum(const BYTE* p, size_t cb) {
    unsigned long sum = 0;
    for (size_t i = 0; i < cb; ++i)
        sum = sum * 31 + p[i];
    return sum;
}

void Draw(QPlainTextEdit* edit) {
    QApplication::processEvents();
    edit->viewport()->repaint();
}

// Seconds per character typed at the end of the text, each one drawn.
double TypeAtEnd(QPlainTextEdit* edit, int count) {
    edit->moveCursor(QTextCursor::End);
    Draw(edit);
    const double t0 = Now();
    for (int i = 0; i < count; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(edit, &press);
        Draw(edit);
    }
    return (Now() - t0) / count;
}

struct Figures {
    double load = 0, store = 0, key = 0;
    unsigned long sum = 0; // of the bytes stored, before typing
};

int Rounds(size_t cb) {
    return cb > 50000000 ? 3 : 5;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Print(const Figures& f) {
    std::printf("%.6f %.6f %.9f %lu\n", f.load, f.store, f.key, f.sum);
}

// The bare widget: the bytes shown as the page window shows them, read back as bytes.
void Baseline(size_t cb) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char arg0[] = "bench_page";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    if (g_fUtf8) PmSetCodePage(PM_CP_UTF8);
    BYTE* text = MakeText(cb);
    Figures f;
    std::vector<double> loads, stores;
    for (int round = 0; round < Rounds(cb); ++round) {
        auto* edit = new QPlainTextEdit;
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->resize(480, 560);
        edit->show();
        Draw(edit);
        double t0 = Now();
        edit->setPlainText(pmi::ToShown(reinterpret_cast<const char*>(text), cb));
        Draw(edit);
        loads.push_back(Now() - t0);
        t0 = Now();
        std::string back = pmi::FromShown(edit->toPlainText());
        stores.push_back(Now() - t0);
        f.sum = Sum(reinterpret_cast<const BYTE*>(back.data()), back.size());
        back = {};
        if (round + 1 == Rounds(cb)) {
            std::free(text);
            f.key = TypeAtEnd(edit, 100);
        }
        delete edit;
    }
    f.load = Median(loads);
    f.store = Median(stores);
    Print(f);
}

// The page window of the running program.
void Page(size_t cb) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PmSetDesktopMode(PmDesktopMode::Interactive);
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    if (g_fUtf8) PmSetCodePage(PM_CP_UTF8);
    HWND hwndFrame = CreateMainWindow(hab);
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 1000, 800, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    PlaceTreeWindow();
    RegisterNodeWindowClasses(hab);
    SetUpDialogRecords();
    WinPostMsg(appState.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_NEW),
               MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    PmProcessPending();
    WinSendMsg(appState.hwndTree, WM_COMMAND, MPFROMSHORT(IDM_ADD_PAGE),
               MPFROM2SHORT(CMDSRC_MENU, FALSE));
    NodeRecord* page = QueryFirstChild(docState.pRoot);
    if (g_fUtf8) PmSetCodePage(PM_CP_UTF8); // whatever the new document chose
    AdoptNodeContent(page->pNodeData, MakeText(cb), static_cast<ULONG>(cb));
    page->pNodeData->cEntries = 1;
    PmProcessPending();

    Figures f;
    std::vector<double> loads, stores;
    for (int round = 0; round < Rounds(cb); ++round) {
        double t0 = Now();
        WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(page), MPVOID);
        PmProcessPending(); // the posted WMU_LOADNODE, and the view catching up
        QPlainTextEdit* edit = PmMlePeer(page->pNodeData->hwndContent);
        if (!edit) std::exit(2);
        Draw(edit);
        loads.push_back(Now() - t0);
        t0 = Now();
        WinSendMsg(page->pNodeData->hwndFrame, WMU_STORENODE, MPVOID, MPVOID);
        stores.push_back(Now() - t0);
        f.sum = Sum(page->pNodeData->pContent, page->pNodeData->cbContent);
        if (round + 1 == Rounds(cb)) {
            f.key = TypeAtEnd(edit, 100);
        } else {
            WinSendMsg(WinWindowFromID(page->pNodeData->hwndFrame, FID_CLIENT), WM_CLOSE, MPVOID,
                       MPVOID);
            PmProcessPending();
        }
    }
    f.load = Median(loads);
    f.store = Median(stores);
    Print(f);
    std::fflush(stdout);
    _exit(0); // taking the program down is not what is measured
}

// Runs fn in a child; its one line of output, and its peak memory in KB.
template <typename Fn> std::string InChild(Fn fn, long* pkbPeak) {
    int fds[2];
    std::fflush(stdout);
    if (pipe(fds) != 0) std::exit(2);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        fn();
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    std::string line;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        line.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    *pkbPeak = ru.ru_maxrss;
    return line;
}

Figures Parse(const std::string& line) {
    Figures f;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lu", &f.load, &f.store, &f.key, &f.sum) != 4)
        f = Figures{};
    return f;
}

} // namespace

int main(int argc, char** argv) {
    long maxBytes = 100000000;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--utf8") == 0)
            g_fUtf8 = true;
        else
            maxBytes = std::atol(argv[i]);
    }
    if (maxBytes < 1000) maxBytes = 1000;
    const size_t sizes[] = {static_cast<size_t>(maxBytes / 10), static_cast<size_t>(maxBytes)};

    std::printf("%11s | %8s %8s | %8s %8s | %8s %8s %6s | %8s %8s | %7s %7s\n", "bytes", "base ld",
                "load", "base st", "store", "base", "page", "ratio", "base key", "page key",
                "base MB", "page MB");
    bool fOk = true;
    double keyFirst = 0;
    for (size_t cb : sizes) {
        long kbBase = 0, kbPage = 0;
        const Figures b = Parse(InChild([cb] { Baseline(cb); }, &kbBase));
        const Figures p = Parse(InChild([cb] { Page(cb); }, &kbPage));
        if (!b.sum || b.sum != p.sum) {
            std::printf("%11zu: the stored bytes differ from the baseline's (or a run failed)\n",
                        cb);
            fOk = false;
            continue;
        }
        const double base = b.load + b.store, page = p.load + p.store;
        if (keyFirst == 0) keyFirst = p.key;
        std::printf("%11zu | %7.3fs %7.3fs | %7.3fs %7.3fs | %7.3fs %7.3fs %5.2fx | %6.0fus "
                    "%6.0fus | %7.0f %7.0f\n",
                    cb, b.load, p.load, b.store, p.store, base, page, page / base, b.key * 1e6,
                    p.key * 1e6, static_cast<double>(kbBase) / 1024,
                    static_cast<double>(kbPage) / 1024);
        std::fflush(stdout);
    }
    std::printf("goals: load + store <= 1.2x the bare widget's; a typed key costs the same at "
                "either size\n");
    return fOk ? 0 : 1;
}
