// Opening, sorting and storing an address book of N entries in its window, against baselines
// measured in the same run:
//   open    the window handed its node until its view has caught up and drawn, against the
//           same blob parsed into vectors of strings;
//   sort    File > Sort until the view has caught up and drawn, against std::sort of the same
//           names with the same comparison;
//   store   File > Save (measure, write, placement, split bar) of the book as it was read,
//           and again after the sort, against the parsed entries written into a new blob the
//           same way (measured first, then written) in the same order.
// Then, in the window of N entries, what a user waits for after a gesture: selecting an entry,
// scrolling to the end, editing a cell, adding and deleting an entry (each until drawn).
//
//   bench_lists [N]     (default 100000; a small N makes a quick smoke run)
#include "state/appstate.h"
#include "app/startup.h"
#include "document/docfile.h"
#include "document/entries.h"
#include "document/node.h"
#include "lists/addrwnd.h"
#include "lists/entrylist.h"
#include "platform/container.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <QScrollBar>
#include <QAbstractScrollArea>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An address book of n entries in shuffled order, with texts of everyday lengths.
std::vector<BYTE> MakeBlob(size_t n) {
    static const char* const streets[] = {"Mill Lane", "Market Square", "Dock Road",
                                          "rue Cler",  "Lindenstr.",    "Calle Mayor"};
    std::mt19937 rng(11);
    std::vector<size_t> numbers(n); // every name once, in no order
    for (size_t i = 0; i < n; ++i)
        numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::vector<std::string> names(n), addresses(n), phones(n);
    std::vector<EntryFields> entries(n);
    for (size_t i = 0; i < n; ++i) {
        names[i] = (numbers[i] % 2 ? "Smith, " : "jones, ") + std::to_string(numbers[i]);
        addresses[i] = std::to_string(1 + rng() % 200) + " " + streets[rng() % 6];
        phones[i] = "555 " + std::to_string(1000 + rng() % 9000);
        EntryFields& e = entries[i];
        e.text[ADDR_NAME] = names[i];
        e.text[ADDR_AREACODE] = "0171";
        e.text[ADDR_PHONE] = phones[i];
        e.text[ADDR_ADDRESS] = addresses[i];
        e.text[ADDR_NOTES] = i % 3 ? "" : "Birthday in May";
        e.date[ADDR_DATE] = {static_cast<UCHAR>(1 + i % 28), static_cast<UCHAR>(1 + i % 12), 2025};
    }
    return EncodeBlob(NK_ADDRBOOK, entries);
}

// ---- Baselines: the blob as vectors of strings ------------------------------------------------

// One entry as a vector of its six texts, with its date.
struct Row {
    std::vector<std::string> text;
    DateStamp date;
};

std::vector<Row> ParseRows(const std::vector<BYTE>& blob, size_t n) {
    std::vector<Row> rows;
    rows.reserve(n);
    const char* p = reinterpret_cast<const char*>(blob.data());
    const char* end = p + blob.size();
    for (size_t i = 0; i < n; ++i) {
        Row r;
        r.text.reserve(6);
        for (int t = 0; t < 6; ++t) {
            const char* nul = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
            if (!nul) return rows;
            r.text.emplace_back(p, nul);
            p = nul + 1;
        }
        if (end - p < 4) return rows;
        r.date = {static_cast<UCHAR>(p[0]), static_cast<UCHAR>(p[1]),
                  static_cast<USHORT>(static_cast<BYTE>(p[2]) | static_cast<BYTE>(p[3]) << 8)};
        p += 4;
        rows.push_back(std::move(r));
    }
    return rows;
}

// The rows in the given order, measured first, then written.
std::vector<BYTE> WriteRows(const std::vector<const Row*>& order) {
    size_t cb = 0;
    for (const Row* r : order) {
        for (const std::string& s : r->text)
            cb += s.size() + 1;
        cb += 4;
    }
    std::vector<BYTE> blob(cb);
    BYTE* p = blob.data();
    for (const Row* r : order) {
        for (const std::string& s : r->text) {
            std::memcpy(p, s.c_str(), s.size() + 1);
            p += s.size() + 1;
        }
        *p++ = r->date.day;
        *p++ = r->date.month;
        *p++ = static_cast<BYTE>(r->date.year);
        *p++ = static_cast<BYTE>(r->date.year >> 8);
    }
    return blob;
}

// The address book's comparison, on bare names.
bool NameLess(const char* a, const char* b) {
    const int c = std::strcmp(a, b);
    return (c < 0 ? -1 : c > 0 ? 1 : 0) < 0;
}

// ---- The window
// ------------------------------------------------------------------------------------

// Lets the view catch up and draws it, as the next turn of the event loop would.
void Draw(HWND cnr) {
    PmContainerCatchUp(cnr);
    if (QWidget* peer = PmContainerPeer(cnr)) peer->repaint();
}

void Command(HWND client, USHORT id) {
    WinSendMsg(client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

struct Book {
    NodeRecord* node = nullptr;
    HWND client = NULLHANDLE;
    HWND cnr = NULLHANDLE;
};

// Opens the node as the tree window does; returns the seconds until the view is drawn.
double OpenBook(Book& b) {
    auto t0 = Clock::now();
    WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(b.node), MPVOID);
    PmProcessPending();
    b.cnr = b.node->pNodeData->hwndContent;
    b.client = WinQueryWindow(b.cnr, QW_PARENT);
    Draw(b.cnr);
    return Seconds(t0, Clock::now());
}

void CloseBook(Book& b) {
    b.node->pNodeData->fModified = 0; // no question
    WinSendMsg(b.client, WM_CLOSE, MPVOID, MPVOID);
    PmProcessPending();
}

template <typename F> double Timed(HWND cnr, F f) {
    auto t0 = Clock::now();
    f();
    Draw(cnr);
    return Seconds(t0, Clock::now());
}

// A store changes nothing on the screen: it is timed without drawing.
template <typename F> double Undrawn(F f) {
    auto t0 = Clock::now();
    f();
    return Seconds(t0, Clock::now());
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwndFrame = CreateMainWindow(hab);
    PlaceMainWindow(hab, hwndFrame);
    PlaceTreeWindow();
    RegisterNodeWindowClasses(hab);
    AddFormatAtoms();
    SetUpDialogRecords();
    LoadStartDocument(1, argv);
    PmProcessPending();

    const std::vector<BYTE> blob = MakeBlob(n);
    Book book;
    book.node = CreateNode(docState.pRoot, NK_ADDRBOOK, TRUE, TRUE);
    const int rounds = n <= 20000 ? 9 : 5;
    std::vector<double> open, sort, store, storeSorted, baseOpen, baseSort, baseStore,
        baseStoreSorted;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up, not counted
        SetNodeContent(book.node->pNodeData, blob.data(), static_cast<ULONG>(blob.size()));
        book.node->pNodeData->cEntries = static_cast<ULONG>(n);

        auto b0 = Clock::now();
        std::vector<Row> rows = ParseRows(blob, n);
        auto b1 = Clock::now();
        std::vector<const Row*> inOrder;
        for (const Row& r : rows)
            inOrder.push_back(&r);
        auto b2 = Clock::now();
        std::vector<BYTE> written = WriteRows(inOrder);
        auto b3 = Clock::now();
        std::vector<std::pair<const char*, const Row*>> keys;
        keys.reserve(rows.size());
        for (const Row& r : rows)
            keys.emplace_back(r.text[0].c_str(), &r);
        auto b4 = Clock::now();
        std::sort(keys.begin(), keys.end(),
                  [](const auto& a, const auto& b) { return NameLess(a.first, b.first); });
        auto b5 = Clock::now();
        std::vector<const Row*> sorted;
        for (const auto& k : keys)
            sorted.push_back(k.second);
        auto b6 = Clock::now();
        std::vector<BYTE> writtenSorted = WriteRows(sorted);
        auto b7 = Clock::now();
        if (written != blob) std::fprintf(stderr, "the baseline wrote other bytes\n");

        const double tOpen = OpenBook(book);
        const double tStore = Undrawn([&] { Command(book.client, IDM_ADDR_SAVE); });
        const double tSort = Timed(book.cnr, [&] { Command(book.client, IDM_ADDR_SORT); });
        const double tStoreSorted = Undrawn([&] { Command(book.client, IDM_ADDR_SAVE); });
        const NodeData* pData = book.node->pNodeData;
        if (pData->cEntries != n || pData->cbContent != writtenSorted.size())
            std::fprintf(stderr, "the store kept %lu entries in %lu bytes\n",
                         static_cast<unsigned long>(pData->cEntries),
                         static_cast<unsigned long>(pData->cbContent));
        else if (std::memcmp(pData->pContent, writtenSorted.data(), writtenSorted.size()) != 0)
            std::fprintf(stderr, "the sorted book is not stored as the sorted baseline\n");
        CloseBook(book);
        PmProcessPending();
        if (round == 0) continue;
        baseOpen.push_back(Seconds(b0, b1));
        baseStore.push_back(Seconds(b2, b3));
        baseSort.push_back(Seconds(b4, b5));
        baseStoreSorted.push_back(Seconds(b6, b7));
        open.push_back(tOpen);
        store.push_back(tStore);
        sort.push_back(tSort);
        storeSorted.push_back(tStoreSorted);
    }
    std::printf("address book of %zu entries (%zu bytes), median of %d rounds, ms:\n", n,
                blob.size(), rounds);
    auto row = [](const char* what, const std::vector<double>& t, const std::vector<double>& base) {
        std::printf("  %-13s %8.1f   baseline %7.1f   ratio %5.2f\n", what, Median(t) * 1e3,
                    Median(base) * 1e3, Median(t) / Median(base));
    };
    row("open", open, baseOpen);
    row("store", store, baseStore);
    row("sort", sort, baseSort);
    row("store sorted", storeSorted, baseStoreSorted);

    // A user's gestures in the open window of n entries, each until drawn.
    SetNodeContent(book.node->pNodeData, blob.data(), static_cast<ULONG>(blob.size()));
    book.node->pNodeData->cEntries = static_cast<ULONG>(n);
    OpenBook(book);
    std::vector<PRECORDCORE> recs;
    for (auto* p = static_cast<PRECORDCORE>(PVOIDFROMMR(
             WinSendMsg(book.cnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
         p; p = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
                book.cnr, CM_QUERYRECORD, MPFROMP(p), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER)))))
        recs.push_back(p);
    std::vector<double> select, scroll, edit, add, del;
    for (int i = 0; i < 7 && !recs.empty(); ++i) {
        PRECORDCORE p = recs[(recs.size() / 7) * size_t(i)];
        select.push_back(Timed(book.cnr, [&] {
            WinSendMsg(book.cnr, CM_SETRECORDEMPHASIS, MPFROMP(p),
                       MPFROM2SHORT(TRUE, CRA_SELECTED));
        }));
        QAbstractScrollArea* view = PmContainerDetails(book.cnr);
        scroll.push_back(Timed(book.cnr, [&] {
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(i % 2 ? bar->minimum() : bar->maximum());
        }));
        edit.push_back(Timed(book.cnr, [&] {
            const char szNew[] = "Edited in place";
            CNREDITDATA ced = {sizeof ced, book.cnr, p, nullptr, nullptr, sizeof szNew, 0};
            ced.pFieldInfo = static_cast<PFIELDINFO>(PVOIDFROMMR(
                WinSendMsg(book.cnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
            ced.ppszText = &reinterpret_cast<AddrRecord*>(p)->pszName;
            if (LONGFROMMR(WinSendMsg(book.client, WM_CONTROL,
                                      MPFROM2SHORT(ID_CONTAINER, CN_REALLOCPSZ), MPFROMP(&ced))))
                std::memcpy(*ced.ppszText, szNew, sizeof szNew);
            WinSendMsg(book.cnr, CM_INVALIDATEDETAILFIELDINFO, MPVOID, MPVOID);
        }));
        add.push_back(Timed(book.cnr, [&] { Command(book.client, IDM_ADDR_ADD); }));
        del.push_back(Timed(book.cnr, [&] { Command(book.client, IDM_ADDR_DELETE); }));
    }
    std::printf("in the window of %zu entries, median ms until drawn: select %.1f, scroll to an "
                "end %.1f, edit a cell %.1f, add %.1f, delete %.1f\n",
                n, Median(select) * 1e3, Median(scroll) * 1e3, Median(edit) * 1e3,
                Median(add) * 1e3, Median(del) * 1e3);
    CloseBook(book);

    docState.fModified = FALSE;
    CloseDocument();
    ShutDown(hwndFrame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
