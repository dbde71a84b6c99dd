// Inserting, walking and removing N records one by one in a shown container, against a
// plain tree of vectors doing the same work in the same run; then the user's selections and
// big branches in the program's own tree window.
//
//   bench_container [max-N]     (default 1000000; a small max-N makes a quick smoke run)
//
// The tree is four levels deep, built in pre-order as a document is read: every record goes
// in as the last child of its parent, with invalidate TRUE. The walk uses CMA_FIRSTCHILD and
// CMA_NEXT as the document writer does; removal goes bottom-up (a record after its subtree
// and its following siblings) with CMA_FREE, as closing a document does. The view is shown
// on the offscreen platform and drawn after each phase, so its catching up is counted.
//
// The tree window part starts the program's main window and tree window, builds a document
// of max-N nodes (a root, books of 1,000 nodes, chapters of 50 pages) fully expanded, and
// times each of the user's steps until the queue is empty and the view is drawn: Shift+End
// from the root, Home, Ctrl+A, a click; then it adds a book of max-N/10 pages (100,000 at a
// million) and collapses, expands and deletes it. A selection step is set against one pass
// over the same records that sets a flag in each and sends one notification for each to a
// window that does nothing (what any selection of them all must at least do); a step on the
// book against walking, through their links, the records the tree then shows.
#include "state/appstate.h"
#include "app/startup.h"
#include "document/node.h"
#include "platform/container.h"
#include "platform/pm.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The node's own fields of a document record, for the size of each allocation.
constexpr ULONG kOwnBytes = 3 * sizeof(ULONG) + 4 * sizeof(void*);
char g_name[] = "Page";

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Parent (by index, -1 for the top level) of each of n records in pre-order, four levels
// deep with an even fan-out.
std::vector<int> TreeShape(int n) {
    int fan = std::max(2, static_cast<int>(std::ceil(std::pow(n, 0.25))));
    std::vector<int> parent;
    parent.reserve(static_cast<size_t>(n));
    std::vector<int> path; // indices of the open ancestors
    std::vector<int> count{0};
    while (static_cast<int>(parent.size()) < n) {
        int level = static_cast<int>(path.size());
        if (count[static_cast<size_t>(level)] == fan && level > 0) { // this parent is full
            path.pop_back();
            count.pop_back();
            continue;
        }
        int index = static_cast<int>(parent.size());
        parent.push_back(path.empty() ? -1 : path.back());
        ++count[static_cast<size_t>(level)];
        if (level < 3) {
            path.push_back(index);
            count.push_back(0);
        }
    }
    return parent;
}

struct Phases {
    double insert = 0, walk = 0, remove = 0;
    double settle = 0; // the event-loop turns after the phases, shown but not counted
    double Total() const { return insert + walk + remove; }
};

// The median of a few rounds, phase by phase: small sizes are run more often, so that one
// slow wake-up of the event loop (a fixed cost of a millisecond or two) does not stand for
// the per-record cost, nor one lucky round for the usual one.
template <typename Run> Phases Median(int rounds, Run run) {
    std::vector<Phases> all;
    for (int i = 0; i < rounds; ++i)
        all.push_back(run());
    auto median = [&all](double Phases::*phase) {
        std::vector<double> v;
        for (const Phases& p : all)
            v.push_back(p.*phase);
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    Phases m;
    m.insert = median(&Phases::insert);
    m.walk = median(&Phases::walk);
    m.remove = median(&Phases::remove);
    m.settle = median(&Phases::settle);
    return m;
}

// ---- Baseline: the same records in a plain tree of vectors -------------------------------

struct PlainNode {
    PlainNode* parent;
    std::vector<PlainNode*> kids;
    void* record;
};

Phases Baseline(const std::vector<int>& shape) {
    Phases t;
    const size_t n = shape.size();
    std::vector<PlainNode*> nodes(n);
    PlainNode root{nullptr, {}, nullptr};
    auto t0 = Clock::now();
    for (size_t i = 0; i < n; ++i) {
        auto* node = new PlainNode{shape[i] < 0 ? &root : nodes[static_cast<size_t>(shape[i])],
                                   {},
                                   std::calloc(1, sizeof(RECORDCORE) + kOwnBytes)};
        static_cast<PRECORDCORE>(node->record)->pszTree = g_name;
        node->parent->kids.push_back(node);
        nodes[i] = node;
    }
    auto t1 = Clock::now();
    size_t seen = 0;
    std::vector<PlainNode*> stack(root.kids.rbegin(), root.kids.rend());
    while (!stack.empty()) {
        PlainNode* node = stack.back();
        stack.pop_back();
        seen += static_cast<PRECORDCORE>(node->record)->pszTree[0] == 'P';
        stack.insert(stack.end(), node->kids.rbegin(), node->kids.rend());
    }
    auto t2 = Clock::now();
    for (size_t i = n; i-- > 0;) {
        PlainNode* node = nodes[i];
        node->parent->kids.pop_back();
        std::free(node->record);
        delete node;
    }
    auto t3 = Clock::now();
    if (seen != n) std::fprintf(stderr, "baseline walk saw %zu of %zu\n", seen, n);
    t.insert = Seconds(t0, t1);
    t.walk = Seconds(t1, t2);
    t.remove = Seconds(t2, t3);
    return t;
}

// ---- The container -----------------------------------------------------------------------

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Lets the view catch up and draws it, as the next turn of the event loop would.
void Draw(HWND cnr) {
    PmContainerCatchUp(cnr);
    if (QWidget* peer = PmContainerPeer(cnr)) peer->repaint();
}

// A turn of the event loop itself costs a millisecond or two here whatever the size (waking
// its threads); it is taken outside the timed phases, so that it does not pose as a cost per
// record.
void Settle() {
    PmProcessPending();
}

Phases Container(HWND cnr, const std::vector<int>& shape) {
    Phases t;
    const size_t n = shape.size();
    std::vector<PRECORDCORE> records(n);
    auto t0 = Clock::now();
    for (size_t i = 0; i < n; ++i) {
        auto* r = static_cast<PRECORDCORE>(
            PVOIDFROMMR(WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(kOwnBytes), MPFROMSHORT(1))));
        r->pszTree = g_name;
        PRECORDCORE parent = shape[i] < 0 ? nullptr : records[static_cast<size_t>(shape[i])];
        RECORDINSERT ri{sizeof ri, CMA_END_RECORD, parent, TRUE, CMA_TOP, 1};
        WinSendMsg(cnr, CM_INSERTRECORD, r, &ri);
        records[i] = r;
    }
    // The top level opens, as the root of a document does after reading.
    for (PRECORDCORE r = static_cast<PRECORDCORE>(PVOIDFROMMR(
             WinSendMsg(cnr, CM_QUERYRECORD, 0, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
         r; r = static_cast<PRECORDCORE>(PVOIDFROMMR(
                WinSendMsg(cnr, CM_QUERYRECORD, r, MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER)))))
        WinSendMsg(cnr, CM_EXPANDTREE, r, 0);
    Draw(cnr);
    auto t1 = Clock::now();
    Settle();
    auto t1b = Clock::now();
    t.settle = Seconds(t1, t1b);
    // Pre-order walk: first child, else next sibling, else the next sibling of an ancestor.
    size_t seen = 0;
    std::vector<PRECORDCORE> stack;
    PRECORDCORE r = static_cast<PRECORDCORE>(
        PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYRECORD, 0, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
    while (r) {
        seen += r->pszTree[0] == 'P';
        auto* child = static_cast<PRECORDCORE>(PVOIDFROMMR(
            WinSendMsg(cnr, CM_QUERYRECORD, r, MPFROM2SHORT(CMA_FIRSTCHILD, CMA_ITEMORDER))));
        if (child) {
            stack.push_back(r);
            r = child;
            continue;
        }
        for (;;) {
            auto* next = static_cast<PRECORDCORE>(PVOIDFROMMR(
                WinSendMsg(cnr, CM_QUERYRECORD, r, MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER))));
            if (next || stack.empty()) {
                r = next;
                break;
            }
            r = stack.back();
            stack.pop_back();
        }
    }
    auto t2 = Clock::now();
    for (size_t i = n; i-- > 0;) {
        PRECORDCORE gone = records[i];
        WinSendMsg(cnr, CM_REMOVERECORD, &gone, MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
    }
    Draw(cnr);
    auto t3 = Clock::now();
    Settle();
    t.settle += Seconds(t3, Clock::now());
    if (seen != n) std::fprintf(stderr, "container walk saw %zu of %zu\n", seen, n);
    t.insert = Seconds(t0, t1);
    t.walk = Seconds(t1b, t2);
    t.remove = Seconds(t2, t3);
    return t;
}

// Median time of one redraw of a widget, in microseconds.
double RedrawMicros(QWidget* w) {
    std::vector<double> v;
    for (int i = 0; i < 15; ++i) {
        auto t0 = Clock::now();
        w->repaint();
        v.push_back(Seconds(t0, Clock::now()) * 1e6);
        Settle();
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What Qt itself takes to draw, whatever the container does: the vertical scroll bar of a
// view this tall (shown when the records do not fit, hidden when they are gone), and the
// container redrawn with nothing changed. Each shown phase draws at least once.
void PrintQtCosts(HWND cnr) {
    QWidget* peer = PmContainerPeer(cnr);
    if (!peer) return;
    QScrollBar bar(Qt::Vertical);
    bar.resize(bar.sizeHint().width(), peer->height());
    bar.setRange(0, 1000);
    bar.show();
    Settle();
    std::printf("Qt alone: a %dx%d scroll bar redraws in %.0f us; the empty container redraws in "
                "%.0f us\n",
                bar.width(), bar.height(), RedrawMicros(&bar), RedrawMicros(peer));
}

// ---- The tree window ------------------------------------------------------------------------

struct Step {
    const char* what;
    double seconds;
    double baseline;
    double goal;
};

void DrawTree() {
    PmProcessPending();
    PmContainerCatchUp(appState.hwndCnr);
    if (QWidget* peer = PmContainerPeer(appState.hwndCnr)) peer->repaint();
}

template <typename Action> double Timed(Action action) {
    auto t0 = Clock::now();
    action();
    DrawTree();
    return Seconds(t0, Clock::now());
}

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* view = PmContainerTree(appState.hwndCnr);
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(view, &release);
}

void ClickOn(NodeRecord* pNode) {
    QWidget* vp = PmContainerTree(appState.hwndCnr)->viewport();
    const QPoint at = PmContainerItemRect(appState.hwndCnr, pNode).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, vp->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
}

// The least a change of every record's selection costs: a pass over the records that sets a
// flag in each and tells a window that does nothing with it, as the owner must be told of
// each; the same again clearing it.
double BareSelectionPass(HWND hwndSink, const std::vector<NodeRecord*>& nodes) {
    std::vector<double> v;
    for (int round = 0; round < 3; ++round) {
        auto t0 = Clock::now();
        for (ULONG flag : {0x80000000u, 0u}) {
            for (NodeRecord* p : nodes) {
                p->flRecordAttr = (p->flRecordAttr & ~0x80000000u) | flag;
                NOTIFYRECORDEMPHASIS nre{appState.hwndCnr, p, CRA_SELECTED};
                WinSendMsg(hwndSink, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_EMPHASIS), &nre);
            }
        }
        v.push_back(Seconds(t0, Clock::now()) / 2);
    }
    std::sort(v.begin(), v.end());
    return v[1];
}

// Walking the records a tree shows (every child of an expanded record), through their links.
double BareShownWalk(NodeRecord* pRoot) {
    auto t0 = Clock::now();
    size_t shown = 0;
    std::vector<NodeRecord*> stack{pRoot};
    while (!stack.empty()) {
        NodeRecord* p = stack.back();
        stack.pop_back();
        ++shown;
        if (p->flRecordAttr & CRA_EXPANDED)
            for (NodeRecord* c = QueryFirstChild(p); c; c = QueryNextSibling(c))
                stack.push_back(c);
    }
    double t = Seconds(t0, Clock::now());
    if (shown == 0) std::fprintf(stderr, "nothing shown\n");
    return t;
}

void TreeWindowFigures(HAB hab, long cNodes) {
    PmSetResources(&ProgramResources());
    HWND hwndFrame = CreateMainWindow(hab);
    PlaceMainWindow(hab, hwndFrame);
    PlaceTreeWindow();
    PlaceStatistics();
    RegisterNodeWindowClasses(hab);
    SetUpDialogRecords();
    char* argv[] = {const_cast<char*>("bench_container")};
    LoadStartDocument(1, argv); // New
    DrawTree();
    NodeRecord* pRoot = docState.pRoot;
    if (!pRoot || !PmContainerTree(appState.hwndCnr)) {
        std::printf("tree window: no document\n");
        return;
    }
    // The generated document's shape, every parent expanded as CreateNode leaves it.
    std::vector<NodeRecord*> nodes{pRoot};
    nodes.reserve(static_cast<size_t>(cNodes));
    NodeRecord *pBook = nullptr, *pChapter = nullptr;
    char szName[32];
    for (long i = 1; i < cNodes; ++i) {
        const long j = (i - 1) % 1000;
        NodeRecord* p;
        if (j == 0)
            p = pBook = CreateNode(pRoot, NK_BOOK, TRUE, FALSE);
        else if (j % 50 == 1)
            p = pChapter = CreateNode(pBook, NK_CHAPTER, TRUE, FALSE);
        else
            p = CreateNode(pChapter ? pChapter : pBook, NK_PAGE, TRUE, FALSE);
        std::snprintf(szName, sizeof szName, "Node %ld", i);
        SetNodeName(p, szName);
        nodes.push_back(p);
    }
    DrawTree();
    HWND hwndSink = WinCreateWindow(HWND_DESKTOP, "BenchOwner", "sink", 0, 0, 0, 0, 0, HWND_DESKTOP,
                                    HWND_TOP, 2, nullptr, nullptr);
    const double pass = BareSelectionPass(hwndSink, nodes);
    std::vector<Step> steps;
    steps.push_back(
        {"Shift+End from the root", Timed([] { Key(Qt::Key_End, Qt::ShiftModifier); }), pass, 0.3});
    steps.push_back({"Home", Timed([] { Key(Qt::Key_Home); }), pass, 0.3});
    steps.push_back({"Ctrl+A", Timed([] { Key(Qt::Key_A, Qt::ControlModifier); }), pass, 0.3});
    NodeRecord* pClicked = nodes.size() > 2 ? nodes[2] : pRoot;
    steps.push_back(
        {"a click on the third row", Timed([pClicked] { ClickOn(pClicked); }), pass, 0.3});
    const bool fSelectedAlone = docState.pCurrent == pClicked;

    // A book of a tenth as many pages, the root's last child.
    const long cPages = std::max(10L, cNodes / 10);
    NodeRecord* pBig = CreateNode(pRoot, NK_BOOK, TRUE, FALSE);
    SetNodeName(pBig, "Big book");
    for (long i = 0; i < cPages; ++i)
        CreateNode(pBig, NK_PAGE, TRUE, FALSE);
    WinSendMsg(appState.hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(pBig)), MPVOID);
    DrawTree();
    ClickOn(pRoot);
    DrawTree();
    Key(Qt::Key_End);  // the book's last page
    Key(Qt::Key_Left); // up to the book
    DrawTree();
    const bool fOnBook = docState.pCurrent == pBig;
    char what[3][64];
    std::snprintf(what[0], sizeof what[0], "collapse a book of %ld pages", cPages);
    std::snprintf(what[1], sizeof what[1], "expand it again");
    std::snprintf(what[2], sizeof what[2], "Delete it");
    double t = Timed([] { Key(Qt::Key_Minus); });
    steps.push_back({what[0], t, BareShownWalk(pRoot), 0.1});
    t = Timed([] { Key(Qt::Key_Plus); });
    steps.push_back({what[1], t, BareShownWalk(pRoot), 0.1});
    t = Timed([hwnd = appState.hwndTree] {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_TREE_DELETE), MPFROM2SHORT(CMDSRC_MENU, 0));
    });
    steps.push_back({what[2], t, BareShownWalk(pRoot), 0.1});
    const bool fDeleted = QueryNextSibling(nodes.size() > 1 ? pBook : pRoot) == nullptr;

    std::printf("\ntree window, %ld nodes fully expanded (each step until the queue is empty and "
                "the view drawn)\n",
                cNodes);
    std::printf("  %-34s %9s %9s %7s %8s\n", "step", "seconds", "baseline", "ratio", "goal");
    for (const Step& st : steps)
        std::printf("  %-34s %9.4f %9.4f %7.1f %6.2f s%s\n", st.what, st.seconds, st.baseline,
                    st.seconds / st.baseline, st.goal, st.seconds <= st.goal ? "" : "  NOT MET");
    if (!fSelectedAlone || !fOnBook || !fDeleted)
        std::printf("  (a step did not do what it should: click %d, book current %d, deleted %d)\n",
                    fSelectedAlone, fOnBook, fDeleted);
    std::fflush(stdout);
    _exit(0); // taking a million nodes down is not what is measured
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    long maxN = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BenchOwner", OwnerProc, 0, 0);
    HWND owner = WinCreateWindow(HWND_DESKTOP, "BenchOwner", "bench", WS_VISIBLE, 0, 0, 400, 600,
                                 HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
    WinShowWindow(owner, TRUE);
    HWND cnr =
        WinCreateWindow(owner, WC_CONTAINER, nullptr, WS_VISIBLE | CCS_EXTENDSEL | CCS_AUTOPOSITION,
                        0, 0, 400, 600, owner, HWND_TOP, 259, nullptr, nullptr);
    CNRINFO ci{};
    ci.flWindowAttr = CV_TREE | CV_ICON | CA_TREELINE;
    WinSendMsg(cnr, CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR));
    Draw(cnr);

    // A round that is not counted: the first drawing pays for fonts, glyphs and caches.
    Baseline(TreeShape(10000));
    Container(cnr, TreeShape(10000));

    PrintQtCosts(cnr);
    std::printf("%9s  %-8s %9s %9s %9s %9s   (ns per record, median of the rounds)\n", "N", "",
                "insert", "walk", "remove", "total");
    for (long n : {10000L, 100000L, 1000000L}) {
        if (n > maxN) break;
        std::vector<int> shape = TreeShape(static_cast<int>(n));
        const int rounds = n <= 10000 ? 15 : n <= 100000 ? 5 : 3;
        Phases base = Median(rounds, [&] { return Baseline(shape); });
        Phases cnrTime = Median(rounds, [&] { return Container(cnr, shape); });
        auto row = [n](const char* what, const Phases& p) {
            double k = 1e9 / static_cast<double>(n);
            std::printf("%9ld  %-8s %9.1f %9.1f %9.1f %9.1f\n", n, what, p.insert * k, p.walk * k,
                        p.remove * k, p.Total() * k);
        };
        row("baseline", base);
        row("cnr", cnrTime);
        std::printf("%9ld  %-8s %9.2f %9.2f %9.2f %9.2f   (%d rounds; the event-loop turns after "
                    "the phases, not counted: %.0f us)\n",
                    n, "ratio", cnrTime.insert / base.insert, cnrTime.walk / base.walk,
                    cnrTime.remove / base.remove, cnrTime.Total() / base.Total(), rounds,
                    cnrTime.settle * 1e6);
        std::fflush(stdout);
    }
    WinDestroyWindow(owner);
    TreeWindowFigures(hab, maxN);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
