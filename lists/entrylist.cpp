// The entry list window framework: opening and storing content blobs, the records and their
// strings, selection, the commands every kind shares, in-place edits, menu states, the context
// menu and the close prompt.
#include "lists/entrylist.h"

#include "document/codepage.h"
#include "document/content.h"
#include "lists/entryundo.h"
#include "state/appstate.h"
#include "document/entries.h"
#include "document/placement.h"
#include "document/recjournal.h"
#include "resources/ids.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Where each kind's record keeps the fields of its entry layout (in EntryFields order).
struct RecordLayout {
    ULONG ulKind;
    ULONG cbOwn; // CM_ALLOCRECORD's own-field size
    ULONG AppState::*pcfFormat;
    int cTexts;
    ULONG offText[6];
    int cDates;
    ULONG offDate[3];
    LONG offDone; // the done flag, -1 without
    LONG offMark; // a string the record owns that is not stored (the to-do mark), -1 without
    int iNewDate; // the date that is today on an added entry and after an in-place edit
};

constexpr ULONG kCbCore = sizeof(RECORDCORE);

const RecordLayout kLayouts[] = {
    {NK_ADDRBOOK,
     sizeof(AddrRecord) - kCbCore,
     &AppState::cfAddr,
     6,
     {offsetof(AddrRecord, pszName), offsetof(AddrRecord, pszAreaCode),
      offsetof(AddrRecord, pszPhone), offsetof(AddrRecord, pszExt),
      offsetof(AddrRecord, pszAddress), offsetof(AddrRecord, pszNotes)},
     1,
     {offsetof(AddrRecord, date)},
     -1,
     -1,
     ADDR_DATE},
    {NK_TODOLIST,
     sizeof(ToDoRecord) - kCbCore,
     &AppState::cfToDo,
     1,
     {offsetof(ToDoRecord, pszTask)},
     3,
     {offsetof(ToDoRecord, dateEntry), offsetof(ToDoRecord, dateDone),
      offsetof(ToDoRecord, dateTarget)},
     offsetof(ToDoRecord, ulDone),
     offsetof(ToDoRecord, pszMark),
     TODO_ENTRYDATE},
    {NK_LIST,
     sizeof(Lst2Record) - kCbCore,
     &AppState::cfLst2,
     2,
     {offsetof(Lst2Record, pszColumn1), offsetof(Lst2Record, pszColumn2)},
     1,
     {offsetof(Lst2Record, date)},
     -1,
     -1,
     LST2_DATE},
};

// The entry layouts of entries.h and these records must name the same fields.
static_assert(ADDR_NAME == 0 && ADDR_NOTES == 5 && TODO_TASK == 0 && LST2_COLUMN2 == 1);
static_assert(TODO_ENTRYDATE == 0 && TODO_DONEDATE == 1 && TODO_TARGETDATE == 2);

const RecordLayout* LayoutOf(ULONG ulKind) {
    for (const RecordLayout& l : kLayouts)
        if (l.ulKind == ulKind) return &l;
    return nullptr;
}

// ---- Fields of a record ----------------------------------------------------------------------

PSZ* TextSlot(PRECORDCORE p, ULONG off) {
    return reinterpret_cast<PSZ*>(reinterpret_cast<char*>(p) + off);
}

DateStamp* DateSlot(PRECORDCORE p, ULONG off) {
    return reinterpret_cast<DateStamp*>(reinterpret_cast<char*>(p) + off);
}

ULONG* UlongSlot(PRECORDCORE p, ULONG off) {
    return reinterpret_cast<ULONG*>(reinterpret_cast<char*>(p) + off);
}

PSZ CopyText(std::string_view s) {
    PSZ psz = static_cast<PSZ>(std::malloc(s.size() + 1));
    if (!s.empty()) std::memcpy(psz, s.data(), s.size());
    psz[s.size()] = '\0';
    return psz;
}

// ---- The texts a blob gives ------------------------------------------------------------------
// The texts of the entries read from a blob go into one block of the container's: one
// allocation for a whole list instead of one for each text (a book of 100,000 entries made
// 600,000). A text changed later, and every entry pasted or added, has a block of its own as
// before. A text of the read block is never freed alone: the block goes with the container.
struct ReadTexts {
    std::unique_ptr<char[]> pb;
    size_t cb = 0, cbUsed = 0;
    bool Holds(const void* pv) const {
        const char* pc = static_cast<const char*>(pv);
        return pb && pc >= pb.get() && pc < pb.get() + cb;
    }
    // The text and its NUL in the block, or null when the block is full.
    PSZ Copy(std::string_view s) {
        if (!pb || cb - cbUsed < s.size() + 1) return nullptr;
        PSZ psz = pb.get() + cbUsed;
        if (!s.empty()) std::memcpy(psz, s.data(), s.size());
        psz[s.size()] = '\0';
        cbUsed += s.size() + 1;
        return psz;
    }
};
std::unordered_map<HWND, ReadTexts> readTexts; // by container

bool InReadTexts(HWND hwndCnr, const void* pv) {
    auto it = readTexts.find(hwndCnr);
    return it != readTexts.end() && it->second.Holds(pv);
}

void FreeText(HWND hwndCnr, PSZ psz) {
    if (psz && !InReadTexts(hwndCnr, psz)) std::free(psz);
}

PSZ CopyText(std::string_view s, ReadTexts* pTexts) {
    if (pTexts)
        if (PSZ psz = pTexts->Copy(s)) return psz;
    return CopyText(s);
}

// A record's mark is set once, when the record is filled.
void SetMark(PRECORDCORE p, const RecordLayout& lay, ReadTexts* pTexts) {
    if (lay.offMark < 0) return;
    PSZ* pp = TextSlot(p, static_cast<ULONG>(lay.offMark));
    const bool fDone = lay.offDone >= 0 && *UlongSlot(p, static_cast<ULONG>(lay.offDone)) != 0;
    *pp = CopyText(fDone ? DoneMarkText() : " ", pTexts);
}

// Fills a zeroed record from an entry: each text copied at its length plus one, into the
// block of texts read when one is given.
void FillRecord(PRECORDCORE p, const RecordLayout& lay, const EntryFields& e,
                ReadTexts* pTexts = nullptr) {
    for (int i = 0; i < lay.cTexts; ++i)
        *TextSlot(p, lay.offText[i]) = CopyText(e.text[i], pTexts);
    for (int i = 0; i < lay.cDates; ++i)
        *DateSlot(p, lay.offDate[i]) = e.date[i];
    if (lay.offDone >= 0) *UlongSlot(p, static_cast<ULONG>(lay.offDone)) = e.ulDone ? 1u : 0u;
    SetMark(p, lay, pTexts);
}

// The entry a record holds; its texts are views of the record's strings.
EntryFields EntryOf(PRECORDCORE p, const RecordLayout& lay) {
    EntryFields e;
    for (int i = 0; i < lay.cTexts; ++i) {
        PSZ psz = *TextSlot(p, lay.offText[i]);
        e.text[i] = psz ? std::string_view(psz) : std::string_view();
    }
    for (int i = 0; i < lay.cDates; ++i)
        e.date[i] = *DateSlot(p, lay.offDate[i]);
    if (lay.offDone >= 0) e.ulDone = *UlongSlot(p, static_cast<ULONG>(lay.offDone));
    return e;
}

void FreeRecordStrings(HWND hwndCnr, PRECORDCORE p, const RecordLayout& lay) {
    for (int i = 0; i < lay.cTexts; ++i) {
        PSZ* pp = TextSlot(p, lay.offText[i]);
        FreeText(hwndCnr, *pp);
        *pp = nullptr;
    }
    if (lay.offMark >= 0) {
        PSZ* pp = TextSlot(p, static_cast<ULONG>(lay.offMark));
        FreeText(hwndCnr, *pp);
        *pp = nullptr;
    }
}

// ---- The window's state -------------------------------------------------------------------------

// A change being made to one entry or one title (an in-place edit between CN_REALLOCPSZ and
// CN_ENDEDIT, the done mark, a date in its dialog): what it was before.
struct PendingChange {
    PRECORDCORE pRecord = nullptr; // the entry's record; none for a title
    PFIELDINFO pTitle = nullptr;   // the title's column
    std::string what;
    KeptEntry before;
    std::string titleBefore;
};

struct WindowHistory {
    EntryHistory history;
    bool fPending = false;
    PendingChange pending;
};
std::unordered_map<HWND, WindowHistory> histories; // by client

#define QWL_ENTRYNODE 0
#define QWL_ENTRYPOPUP 4
#define QWL_ENTRYLOSSES 8 // conversions that lost a character when the current edit began

HWND FrameOf(HWND hwnd) {
    return WinQueryWindow(hwnd, QW_PARENT);
}

NodeData* DataOf(HWND hwnd) {
    NodeRecord* pNode = EntryListNode(hwnd);
    return pNode ? pNode->pNodeData : nullptr;
}

void TellHelpActive(HWND hwnd, BOOL fActive) {
    HWND frame = fActive ? FrameOf(hwnd) : NULLHANDLE;
    WinSendMsg(WinQueryHelpInstance(hwnd), HM_SET_ACTIVE_WINDOW, MPFROMHWND(frame),
               MPFROMHWND(frame));
}

void SetItemEnabled(HWND hwndMenu, USHORT id, bool fEnabled) {
    WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, fEnabled ? 0 : MIA_DISABLED));
}

void ShowError(HWND hwndOwner, const std::string& text) {
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin ERROR", 0,
                  MB_OK | MB_ICONEXCLAMATION);
}

// ---- The container's records -----------------------------------------------------------------

PRECORDCORE AllocEntry(HWND hwndCnr, const RecordLayout& lay) {
    return static_cast<PRECORDCORE>(
        PVOIDFROMMR(WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(lay.cbOwn), MPFROMSHORT(1))));
}

// Inserts after pAfter, or at the end without one.
void InsertEntry(HWND hwndCnr, PRECORDCORE pRecord, PRECORDCORE pAfter) {
    RECORDINSERT ri = {};
    ri.cb = sizeof ri;
    ri.pRecordOrder = pAfter ? pAfter : CMA_END_RECORD;
    ri.pRecordParent = nullptr;
    ri.zOrder = CMA_TOP;
    ri.cRecordsInsert = 1;
    ri.fInvalidateRecord = TRUE;
    WinSendMsg(hwndCnr, CM_INSERTRECORD, MPFROMP(pRecord), MPFROMP(&ri));
}

PRECORDCORE NextEntry(HWND hwndCnr, PRECORDCORE p) {
    return static_cast<PRECORDCORE>(
        PVOIDFROMMR(WinSendMsg(hwndCnr, CM_QUERYRECORD, MPFROMP(p),
                               MPFROM2SHORT(p ? CMA_NEXT : CMA_FIRST, CMA_ITEMORDER))));
}

// The container's records in display order.
std::vector<PRECORDCORE> ListRecords(HWND hwndCnr) {
    std::vector<PRECORDCORE> records;
    for (PRECORDCORE p = NextEntry(hwndCnr, nullptr); p; p = NextEntry(hwndCnr, p))
        records.push_back(p);
    return records;
}

// The entry after p, or before it when p is the last.
PRECORDCORE NeighbourEntry(HWND hwndCnr, PRECORDCORE p) {
    for (USHORT cmd : {CMA_NEXT, CMA_PREV})
        if (auto* q = static_cast<PRECORDCORE>(PVOIDFROMMR(
                WinSendMsg(hwndCnr, CM_QUERYRECORD, MPFROMP(p), MPFROM2SHORT(cmd, CMA_ITEMORDER)))))
            return q;
    return nullptr;
}

// The place of a record in the container's order, or -1.
long PlaceOf(HWND hwndCnr, PRECORDCORE pRecord) {
    long i = 0;
    for (PRECORDCORE p = NextEntry(hwndCnr, nullptr); p; p = NextEntry(hwndCnr, p), ++i)
        if (p == pRecord) return i;
    return -1;
}

PRECORDCORE RecordAt(HWND hwndCnr, ULONG iPlace) {
    PRECORDCORE p = NextEntry(hwndCnr, nullptr);
    for (; p && iPlace; --iPlace)
        p = NextEntry(hwndCnr, p);
    return p;
}

// The bytes the records' entries take in the kind's layout.
size_t MeasureEntries(const std::vector<PRECORDCORE>& records, const RecordLayout& lay) {
    size_t cb = 0;
    for (PRECORDCORE p : records)
        cb += EntrySize(lay.ulKind, EntryOf(p, lay));
    return cb;
}

// Writes the records' entries; the number written whole.
ULONG WriteEntries(const std::vector<PRECORDCORE>& records, const RecordLayout& lay, BYTE* pDest,
                   size_t cbDest) {
    MemWriter w(pDest, cbDest);
    ULONG cWritten = 0;
    for (size_t i = 0; i < records.size() && !w.Failed(); ++i) {
        WriteEntry(w, lay.ulKind, EntryOf(records[i], lay));
        if (!w.Failed()) cWritten++;
    }
    return cWritten;
}

// The container of an entry list window frees what its records and titles own as it goes:
// the records themselves go with the container.
PFNWP pfnContainerProc = nullptr;

void FreeContainerStrings(HWND hwndCnr) {
    const auto* pKind = static_cast<const EntryListKind*>(WinQueryWindowPtr(hwndCnr, QWL_USER));
    if (!pKind) return;
    if (const RecordLayout* lay = LayoutOf(pKind->ulKind))
        for (PRECORDCORE p = NextEntry(hwndCnr, nullptr); p; p = NextEntry(hwndCnr, p))
            FreeRecordStrings(hwndCnr, p, *lay);
    readTexts.erase(hwndCnr);
    if (!pKind->fTitleEdits) return;
    for (auto* f = static_cast<PFIELDINFO>(PVOIDFROMMR(
             WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
         f; f = static_cast<PFIELDINFO>(PVOIDFROMMR(
                WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPFROMP(f), MPFROMSHORT(CMA_NEXT))))) {
        if (f->flTitle & CFA_FITITLEREADONLY) continue;
        std::free(f->pTitleData);
        f->pTitleData = nullptr;
    }
    WinSetWindowPtr(hwndCnr, QWL_USER, nullptr);
}

MRESULT EntryContainerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_DESTROY) FreeContainerStrings(hwnd);
    return pfnContainerProc(hwnd, msg, mp1, mp2);
}

// ---- Opening
// -------------------------------------------------------------------------------------

void SetContainerFont(HWND hwndCnr, const NodeData* pData) {
    SetFontPresParam(hwndCnr, pData->fattrs, pData->sPointSize);
}

// The column titles a store puts at the head of a list's blob: the first two columns'.
void QueryTitles(HWND hwndCnr, std::string_view titles[2]) {
    auto* f = static_cast<PFIELDINFO>(
        PVOIDFROMMR(WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
    for (int i = 0; i < 2 && f; ++i) {
        const char* psz = static_cast<const char*>(f->pTitleData);
        titles[i] = psz ? std::string_view(psz) : std::string_view();
        f = static_cast<PFIELDINFO>(PVOIDFROMMR(
            WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPFROMP(f), MPFROMSHORT(CMA_NEXT))));
    }
}

// The columns, their titles (for a kind that keeps its titles: copies of the blob's, else of
// the defaults) and the split into two panes.
void InsertColumns(const EntryListKind& kind, HWND hwndCnr, const std::string_view* pTitles) {
    auto* pFirst = static_cast<PFIELDINFO>(PVOIDFROMMR(
        WinSendMsg(hwndCnr, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(kind.cColumns), MPVOID)));
    if (!pFirst) return;
    PFIELDINFO pLastLeft = nullptr;
    int iTitle = 0;
    PFIELDINFO f = pFirst;
    for (ULONG i = 0; i < kind.cColumns && f; ++i, f = f->pNextFieldInfo) {
        const EntryColumn& c = kind.pColumns[i];
        f->flData = c.flData;
        f->flTitle = c.flTitle;
        f->offStruct = c.offStruct;
        f->cxWidth = 0;
        if (kind.fTitleEdits && !(c.flTitle & CFA_FITITLEREADONLY) && iTitle < 2)
            f->pTitleData = CopyText(pTitles ? pTitles[iTitle++] : std::string_view(c.pszTitle));
        else
            f->pTitleData = const_cast<char*>(c.pszTitle);
        if (i == kind.iLastLeft) pLastLeft = f;
    }
    FIELDINFOINSERT fii = {};
    fii.cb = sizeof fii;
    fii.pFieldInfoOrder = reinterpret_cast<PFIELDINFO>(static_cast<uintptr_t>(CMA_FIRST));
    fii.fInvalidateFieldInfo = TRUE;
    fii.cFieldInfoInsert = kind.cShown;
    WinSendMsg(hwndCnr, CM_INSERTDETAILFIELDINFO, MPFROMP(pFirst), MPFROMP(&fii));
    CNRINFO info = {};
    info.cb = sizeof info;
    info.pFieldInfoLast = pLastLeft;
    WinSendMsg(hwndCnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_PFIELDINFOLAST));
}

// Lists found damaged as their windows load are told in one box: forty damaged lists of a file
// opened at once say it once, naming them. The first one found posts itself the telling, which
// comes after the loads that the reading of the file posted before it.
struct DamagedList {
    std::string name;
    size_t cRead;
};
std::vector<DamagedList> damagedLists;
HWND hwndTellsDamage = NULLHANDLE; // the window that posted itself WMU_TELLDAMAGED

void NoteDamagedList(HWND hwnd, const char* pszName, size_t cRead) {
    damagedLists.push_back({pszName ? pszName : "", cRead});
    if (hwndTellsDamage && WinIsWindow(WinQueryAnchorBlock(hwnd), hwndTellsDamage)) return;
    hwndTellsDamage = hwnd;
    WinPostMsg(hwnd, WMU_TELLDAMAGED, MPVOID, MPVOID);
}

std::string EntriesText(size_t n) {
    return n == 1 ? std::string("entry") : "entries";
}

constexpr size_t kDamagedNamesShown = 20;

MRESULT OnTellDamaged(HWND hwnd) {
    if (hwnd != hwndTellsDamage) return 0;
    hwndTellsDamage = NULLHANDLE;
    const std::vector<DamagedList> lists = std::move(damagedLists);
    damagedLists.clear();
    if (lists.size() == 1) {
        const size_t n = lists[0].cRead;
        ShowError(hwnd, "The entries of this node are damaged. Only its first " +
                            (n == 1 ? std::string("entry") : std::to_string(n) + " entries") +
                            " could be read.");
        return 0;
    }
    if (lists.empty()) return 0;
    std::string text = "The entries of " + std::to_string(lists.size()) +
                       " nodes are damaged. Only the entries before the damage could be read:";
    for (size_t i = 0; i < lists.size() && i < kDamagedNamesShown; i++)
        text += "\n" + lists[i].name + " (" + std::to_string(lists[i].cRead) + " " +
                EntriesText(lists[i].cRead) + ")";
    if (lists.size() > kDamagedNamesShown)
        text += "\nand " + std::to_string(lists.size() - kDamagedNamesShown) + " more";
    ShowError(hwnd, text);
    return 0;
}

// Reads the blob into records at the end of the container. A damaged blob gives the entries
// read whole and says so; nothing is marked modified and the blob stays as it is.
void ReadEntries(const EntryListKind& kind, HWND hwnd, HWND hwndCnr, const NodeRecord* pNode,
                 const BYTE* pbBlob) {
    const NodeData* pData = pNode->pNodeData;
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    if (!lay) return;
    // The texts take at most the blob's bytes, and a to-do list's marks theirs an entry (an
    // entry takes at least sixteen bytes).
    ReadTexts* pTexts = nullptr;
    if (!readTexts.count(hwndCnr)) { // a container is read once
        pTexts = &readTexts[hwndCnr];
        const size_t cbMark = std::strlen(DoneMarkText()) + 1;
        pTexts->cb =
            pData->cbContent + (lay->offMark >= 0 ? cbMark * (pData->cbContent / 16 + 1) : 0);
        pTexts->pb.reset(new (std::nothrow) char[pTexts->cb]);
    }
    // The records come from the container in runs, each run inserted in one message.
    constexpr ULONG kRun = 4096;
    PRECORDCORE pFirst = nullptr, pNext = nullptr;
    ULONG cRun = 0, cFilled = 0, cRead = 0;
    auto insertRun = [&] {
        if (cFilled) {
            RECORDINSERT ri = {};
            ri.cb = sizeof ri;
            ri.pRecordOrder = CMA_END_RECORD;
            ri.zOrder = CMA_TOP;
            ri.cRecordsInsert = cFilled;
            ri.fInvalidateRecord = TRUE;
            WinSendMsg(hwndCnr, CM_INSERTRECORD, MPFROMP(pFirst), MPFROMP(&ri));
        }
        std::vector<PRECORDCORE> unused; // a run the entries did not fill
        for (PRECORDCORE p = pNext; p && cFilled + unused.size() < cRun; p = p->preccNextRecord)
            unused.push_back(p);
        if (!unused.empty())
            WinSendMsg(hwndCnr, CM_FREERECORD, MPFROMP(unused.data()),
                       MPFROMSHORT(static_cast<USHORT>(unused.size())));
        pFirst = pNext = nullptr;
        cRun = cFilled = 0;
    };
    BlobReading got = ReadBlobEntries(
        kind.ulKind, pbBlob, pData->cbContent, pData->cEntries, [&](const EntryFields& e) {
            if (!pNext) {
                insertRun();
                cRun = std::min<ULONG>(kRun, std::max<ULONG>(1, pData->cEntries - cRead));
                pFirst = pNext = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
                    hwndCnr, CM_ALLOCRECORD, MPFROMLONG(lay->cbOwn), MPFROMSHORT(cRun))));
                if (!pNext) cRun = 0;
            }
            ++cRead;
            if (!pNext) return; // no record for it
            FillRecord(pNext, *lay, e, pTexts);
            pNext = ++cFilled < cRun ? pNext->preccNextRecord : nullptr;
        });
    insertRun();
    if (got.fDamaged) NoteDamagedList(hwnd, pNode->pszTree, got.cRead);
}

MRESULT OnLoadNode(const EntryListKind& kind, HWND hwnd, MPARAM mp1) {
    auto* pNode = static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)));
    if (!pNode || !pNode->pNodeData || EntryListContainer(hwnd)) return 0;
    NodeData* pData = pNode->pNodeData;
    // Without its entries the window shows none and stores none: the node keeps its own.
    const NodeContentBytes blob(pData);
    if (!blob.ok()) {
        ShowError(hwnd, std::string("The entries of ") + (pNode->pszTree ? pNode->pszTree : "") +
                            " could not be read.\n" + std::strerror(blob.error()));
        return 0;
    }
    WinSetWindowPtr(hwnd, QWL_ENTRYNODE, pNode);
    ApplyPlacement(pData);

    HWND hwndCnr = WinCreateWindow(hwnd, WC_CONTAINER, nullptr, CCS_SINGLESEL, 0, 0, 0, 0, hwnd,
                                   HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    if (!hwndCnr) return 0;
    pData->hwndContent = hwndCnr;
    WinSetWindowPtr(hwndCnr, QWL_USER, const_cast<EntryListKind*>(&kind));
    PFNWP pfnOld = WinSubclassWindow(hwndCnr, EntryContainerProc);
    if (!pfnContainerProc) pfnContainerProc = pfnOld;

    CNRINFO info = {};
    info.cb = sizeof info;
    info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES;
    WinSendMsg(hwndCnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    SetContainerFont(hwndCnr, pData);

    // A list's titles stand at the head of its blob; a blob whose titles are damaged, or an
    // empty one, gives the default titles.
    std::string_view titles[2];
    bool fBlobTitles = false;
    if (kind.fTitleEdits && pData->cbContent) {
        MemReader r(blob.data(), pData->cbContent);
        fBlobTitles = ReadListTitles(r, titles);
    }
    WinSendMsg(hwndCnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
    InsertColumns(kind, hwndCnr, fBlobTitles ? titles : nullptr);

    SWP swp = {};
    WinQueryWindowPos(hwnd, &swp);
    WinSetWindowPos(hwndCnr, HWND_TOP, 0, 0, swp.cx, swp.cy, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    WinSetFocus(HWND_DESKTOP, hwndCnr);

    if (pData->cbContent == 0 && kind.pfnDefaultSplitBar)
        pData->lSplitBar = kind.pfnDefaultSplitBar(swp.cx);
    info.xVertSplitbar = pData->lSplitBar;
    WinSendMsg(hwndCnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_XVERTSPLITBAR));

    ReadEntries(kind, hwnd, hwndCnr, pNode, blob.data());
    pData->flState |= NS_WINDOWOPEN;
    return 0;
}

// ---- Storing
// ---------------------------------------------------------------------------------------

// The window's entries as its node keeps them, in a new malloc'd blob of *pcb bytes (none when
// that is 0): one walk over the records, then a pass measuring them and a pass writing them.
BYTE* PackBlob(const EntryListKind& kind, HWND hwndCnr, ULONG* pcb, ULONG* pcEntries) {
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    const std::vector<PRECORDCORE> records = ListRecords(hwndCnr);
    std::string_view titles[2];
    ULONG cbTitles = 0;
    if (kind.fTitleEdits) {
        QueryTitles(hwndCnr, titles);
        cbTitles = static_cast<ULONG>(titles[0].size() + 1 + titles[1].size() + 1);
    }
    const ULONG cb = cbTitles + (lay ? static_cast<ULONG>(MeasureEntries(records, *lay)) : 0);
    BYTE* pb = cb ? static_cast<BYTE*>(std::malloc(cb)) : nullptr;
    ULONG cEntries = 0;
    if (pb) {
        MemWriter w(pb, cb);
        if (kind.fTitleEdits) {
            w.String(titles[0]);
            w.String(titles[1]);
        }
        if (lay) cEntries = WriteEntries(records, *lay, pb + cbTitles, cb - cbTitles);
    }
    *pcb = cb;
    *pcEntries = cEntries;
    return pb;
}

MRESULT OnStoreNode(const EntryListKind& kind, HWND hwnd) {
    NodeRecord* pNode = EntryListNode(hwnd);
    HWND hwndCnr = EntryListContainer(hwnd);
    if (!pNode || !pNode->pNodeData || !hwndCnr) return 0;
    NodeData* pData = pNode->pNodeData;
    WinSendMsg(hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID); // a text being typed is kept

    ULONG cb = 0, cEntries = 0;
    BYTE* pb = PackBlob(kind, hwndCnr, &cb, &cEntries);
    AdoptNodeContent(pData, pb, cb);
    pData->cEntries = cEntries;
    pData->fModified = 0;
    StampNow(&pNode->dateWrite, &pNode->timeWrite);
    CapturePlacement(pData);
    CNRINFO info = {};
    info.cb = sizeof info;
    WinSendMsg(hwndCnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
    pData->lSplitBar = info.xVertSplitbar;
    docState.fModified = TRUE;
    return 0;
}

// A text being typed into a cell or a title, when it differs from what its entry holds: the
// edit stays open, and nothing of it is stored.
bool QueryTypedText(HWND hwndCnr, CNREDITTEXT* pShown) {
    if (!WinSendMsg(hwndCnr, CM_QUERYEDITTEXT, MPFROMP(pShown), MPVOID) || !pShown->ppszText)
        return false;
    const char* pszHeld = *pShown->ppszText;
    return !pszHeld || pShown->text != pszHeld;
}

// What the window shows, for the recovery copy, without storing it: its entries packed as a
// store packs them, a text being typed as Enter would put it into its entry, the node, its
// flags and the open edit left alone. Without memory for the copy, the node's own blob stands.
MRESULT OnQueryContent(const EntryListKind& kind, HWND hwnd, MPARAM mp1) {
    NodeRecord* pNode = EntryListNode(hwnd);
    HWND hwndCnr = EntryListContainer(hwnd);
    if (!pNode || !pNode->pNodeData || !hwndCnr) return MRFROMLONG(FALSE);
    CNREDITTEXT typed{};
    const bool fTyped = QueryTypedText(hwndCnr, &typed);
    if (!pNode->pNodeData->fModified && !fTyped) return MRFROMLONG(FALSE);
    auto* pCopy = static_cast<NodeContentCopy*>(PVOIDFROMMP(mp1));
    if (!pCopy) return MRFROMLONG(TRUE);
    // The typed text stands in its entry for the packing only.
    PSZ pszHeld = nullptr;
    if (fTyped) {
        pszHeld = *typed.ppszText;
        *typed.ppszText = typed.text.data();
    }
    ULONG cb = 0, cEntries = 0;
    BYTE* pb = PackBlob(kind, hwndCnr, &cb, &cEntries);
    if (fTyped) *typed.ppszText = pszHeld;
    if (cb && !pb) return MRFROMLONG(FALSE);
    pCopy->pContent = pb;
    pCopy->cbContent = cb;
    pCopy->cEntries = cEntries;
    return MRFROMLONG(TRUE);
}

// A match found in the whole document: its entry becomes the selected one, in sight.
MRESULT OnShowMatch(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    HWND hwndCnr = EntryListContainer(hwnd);
    if (!hwndCnr || SHORT1FROMMP(mp2) != DSF_ENTRY) return 0;
    const std::vector<PRECORDCORE> records = ListRecords(hwndCnr);
    const ULONG iEntry = LONGFROMMP(mp1);
    if (iEntry >= records.size()) return 0;
    WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(records[iEntry]),
               MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    // The window comes to the front as the active one, with the container's focus.
    WinSetWindowPos(WinQueryWindow(hwnd, QW_PARENT), HWND_TOP, 0, 0, 0, 0,
                    SWP_ZORDER | SWP_ACTIVATE);
    WinSetFocus(HWND_DESKTOP, hwndCnr);
    return 0;
}

// ---- Commands
// ----------------------------------------------------------------------------------------

// Today's date as a text for other programs (ISO 8601: every spreadsheet reads it); an unset
// date gives nothing.
std::string DateText(const DateStamp& d) {
    if (!d.day && !d.month && !d.year) return {};
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u", d.year, d.month, d.day);
    return sz;
}

// The entry as one line of text: its texts and dates separated by tabs. A tab or line break
// inside a text becomes a blank, so the line stays one row of one entry.
std::string EntryText(const EntryFields& e, const RecordLayout& lay) {
    std::string out;
    auto add = [&out](std::string_view s, bool fFirst) {
        if (!fFirst) out += '\t';
        for (char c : s)
            out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    };
    for (int i = 0; i < lay.cTexts; ++i)
        add(e.text[i], i == 0);
    for (int i = 0; i < lay.cDates; ++i)
        add(DateText(e.date[i]), false);
    return out;
}

// ---- The history ------------------------------------------------------------------------------

// What Delete calls its step: Cut deletes through it too.
const char* pszRemoveAs = "Delete";

void RecordStep(HWND hwnd, EntryStep step) {
    histories[hwnd].history.Record(std::move(step));
}

// An entry that has just come in (Insert) or is about to go (Remove).
void RecordEntryStep(HWND hwnd, HWND hwndCnr, EntryStepKind kind, const char* pszWhat,
                     PRECORDCORE p, const RecordLayout& lay) {
    const long i = PlaceOf(hwndCnr, p);
    if (i < 0) return;
    EntryStep step;
    step.kind = kind;
    step.what = pszWhat;
    step.iPlace = static_cast<ULONG>(i);
    (kind == EntryStepKind::Insert ? step.after : step.before) = KeptEntry::Of(EntryOf(p, lay));
    RecordStep(hwnd, std::move(step));
}

// The column's place among the container's columns, or -1.
long ColumnPlace(HWND hwndCnr, PFIELDINFO pField) {
    long i = 0;
    for (auto* f = static_cast<PFIELDINFO>(PVOIDFROMMR(
             WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
         f; f = static_cast<PFIELDINFO>(PVOIDFROMMR(
                WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPFROMP(f), MPFROMSHORT(CMA_NEXT)))),
               ++i)
        if (f == pField) return i;
    return -1;
}

PFIELDINFO ColumnAt(HWND hwndCnr, ULONG iPlace) {
    auto* f = static_cast<PFIELDINFO>(
        PVOIDFROMMR(WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
    for (; f && iPlace; --iPlace)
        f = static_cast<PFIELDINFO>(PVOIDFROMMR(
            WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPFROMP(f), MPFROMSHORT(CMA_NEXT))));
    return f;
}

std::string TitleOf(PFIELDINFO f) {
    const char* psz = static_cast<const char*>(f->pTitleData);
    return psz ? psz : "";
}

// A change of one entry (pRecord) or one title (pTitle) begins: what it holds now is kept.
// The change already begun stands when another begins before it ends.
void BeginChange(HWND hwnd, PRECORDCORE pRecord, PFIELDINFO pTitle, const char* pszWhat,
                 const RecordLayout* lay) {
    WindowHistory& h = histories[hwnd];
    if (h.fPending) return;
    h.fPending = true;
    h.pending = PendingChange{};
    h.pending.pRecord = pRecord;
    h.pending.pTitle = pTitle;
    h.pending.what = pszWhat;
    if (pRecord && lay) h.pending.before = KeptEntry::Of(EntryOf(pRecord, *lay));
    if (pTitle) h.pending.titleBefore = TitleOf(pTitle);
}

// The change has ended: a step when it changed anything.
void EndChange(const RecordLayout* lay, HWND hwnd) {
    auto it = histories.find(hwnd);
    if (it == histories.end() || !it->second.fPending) return;
    it->second.fPending = false;
    const PendingChange pc = std::move(it->second.pending);
    const HWND hwndCnr = EntryListContainer(hwnd);
    EntryStep step;
    step.what = pc.what;
    if (pc.pRecord && lay) {
        const long i = PlaceOf(hwndCnr, pc.pRecord);
        step.after = KeptEntry::Of(EntryOf(pc.pRecord, *lay));
        if (i < 0 || step.after == pc.before) return;
        step.kind = EntryStepKind::Change;
        step.iPlace = static_cast<ULONG>(i);
        step.before = pc.before;
    } else if (pc.pTitle) {
        const long i = ColumnPlace(hwndCnr, pc.pTitle);
        step.titleAfter = TitleOf(pc.pTitle);
        if (i < 0 || step.titleAfter == pc.titleBefore) return;
        step.kind = EntryStepKind::Title;
        step.iPlace = static_cast<ULONG>(i);
        step.titleBefore = pc.titleBefore;
    } else {
        return;
    }
    RecordStep(hwnd, std::move(step));
}

// ---- Undo and Redo ------------------------------------------------------------------------------

// Makes the entry the selected and cursored one, in sight.
void ShowEntry(HWND hwndCnr, PRECORDCORE p) {
    if (p)
        WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(p),
                   MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
}

PRECORDCORE InsertAt(HWND hwndCnr, const RecordLayout& lay, ULONG iPlace, const KeptEntry& e) {
    PRECORDCORE pAfter = iPlace ? RecordAt(hwndCnr, iPlace - 1) : nullptr;
    if (iPlace && !pAfter) return nullptr;
    PRECORDCORE p = AllocEntry(hwndCnr, lay);
    if (!p) return nullptr;
    FillRecord(p, lay, e.Fields());
    RECORDINSERT ri = {};
    ri.cb = sizeof ri;
    ri.pRecordOrder = pAfter ? pAfter : CMA_FIRST_RECORD;
    ri.zOrder = CMA_TOP;
    ri.cRecordsInsert = 1;
    ri.fInvalidateRecord = TRUE;
    WinSendMsg(hwndCnr, CM_INSERTRECORD, MPFROMP(p), MPFROMP(&ri));
    return p;
}

// Removes the entry at the place; the entry then standing nearest it.
PRECORDCORE RemoveAt(HWND hwndCnr, const RecordLayout& lay, PRECORDCORE p) {
    PRECORDCORE pNext = NeighbourEntry(hwndCnr, p);
    FreeRecordStrings(hwndCnr, p, lay);
    PRECORDCORE apRecords[1] = {p};
    WinSendMsg(hwndCnr, CM_REMOVERECORD, MPFROMP(apRecords),
               MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
    return pNext;
}

void SetEntry(HWND hwndCnr, const RecordLayout& lay, PRECORDCORE p, const KeptEntry& e) {
    FreeRecordStrings(hwndCnr, p, lay);
    FillRecord(p, lay, e.Fields());
    PRECORDCORE apRecords[1] = {p};
    WinSendMsg(hwndCnr, CM_INVALIDATERECORD, MPFROMP(apRecords), MPFROM2SHORT(1, 0));
}

bool SetTitle(HWND hwndCnr, ULONG iColumn, const std::string& title) {
    PFIELDINFO f = ColumnAt(hwndCnr, iColumn);
    if (!f || (f->flTitle & CFA_FITITLEREADONLY)) return false;
    std::free(f->pTitleData);
    f->pTitleData = CopyText(title);
    WinSendMsg(hwndCnr, CM_INVALIDATEDETAILFIELDINFO, MPVOID, MPVOID);
    return true;
}

SHORT CompareRanks(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage) {
    const auto& ranks = *static_cast<const std::unordered_map<PRECORDCORE, ULONG>*>(pStorage);
    const ULONG a = ranks.at(p1), b = ranks.at(p2);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Puts the entries in a new order: the one at place i now goes to newPlace[i].
bool Reorder(HWND hwndCnr, const std::vector<ULONG>& newPlace) {
    const std::vector<PRECORDCORE> records = ListRecords(hwndCnr);
    if (records.size() != newPlace.size()) return false;
    std::unordered_map<PRECORDCORE, ULONG> ranks;
    ranks.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        ranks.emplace(records[i], newPlace[i]);
    WinSendMsg(hwndCnr, CM_SORTRECORD, reinterpret_cast<MPARAM>(&CompareRanks), MPFROMP(&ranks));
    return true;
}

// Does a step again (fRedo) or takes it back. False when the list does not match it.
bool ApplyStep(HWND hwndCnr, const RecordLayout& lay, const EntryStep& step, bool fRedo) {
    PRECORDCORE p = RecordAt(hwndCnr, step.iPlace);
    switch (step.kind) {
    case EntryStepKind::Insert:
    case EntryStepKind::Remove:
        if ((step.kind == EntryStepKind::Insert) == fRedo) {
            p = InsertAt(hwndCnr, lay, step.iPlace, fRedo ? step.after : step.before);
            ShowEntry(hwndCnr, p);
        } else {
            if (!p) return false;
            ShowEntry(hwndCnr, RemoveAt(hwndCnr, lay, p));
        }
        return true;
    case EntryStepKind::Change:
        if (!p) return false;
        SetEntry(hwndCnr, lay, p, fRedo ? step.after : step.before);
        ShowEntry(hwndCnr, p);
        return true;
    case EntryStepKind::Title:
        return SetTitle(hwndCnr, step.iPlace, fRedo ? step.titleAfter : step.titleBefore);
    case EntryStepKind::Order: {
        // step.order[j] is where the entry at place j after the sort stood before it.
        std::vector<ULONG> newPlace(step.order.size());
        for (size_t j = 0; j < step.order.size(); ++j) {
            if (step.order[j] >= newPlace.size()) return false;
            if (fRedo)
                newPlace[step.order[j]] = static_cast<ULONG>(j);
            else
                newPlace[j] = step.order[j];
        }
        return Reorder(hwndCnr, newPlace);
    }
    }
    return false;
}

void UndoRedo(const EntryListKind& kind, HWND hwnd, HWND hwndCnr, bool fRedo) {
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    auto it = histories.find(hwnd);
    if (!lay || it == histories.end()) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    EntryHistory& history = it->second.history;
    const EntryStep* pStep = fRedo ? history.TakeRedo() : history.TakeUndo();
    if (!pStep) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    if (!ApplyStep(hwndCnr, *lay, *pStep, fRedo)) {
        history = EntryHistory{}; // the list no longer matches: nothing of it can be undone
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    MarkEntriesModified(hwnd);
}

// A shared block holding the bytes, or null (the failure shown).
PVOID AllocClipboardBlock(HWND hwnd, ULONG cb, bool fQuiet) {
    PVOID p = nullptr;
    if (DosAllocSharedMem(&p, nullptr, cb, PAG_COMMIT | PAG_WRITE | OBJ_GIVEABLE | OBJ_GETTABLE) !=
            NO_ERROR ||
        DosGetSharedMem(p, PAG_WRITE) != NO_ERROR) {
        if (p) DosFreeMem(p);
        if (!fQuiet) ShowError(hwnd, "Could not get memory for clipboard.");
        return nullptr;
    }
    return p;
}

// Places the selected entry on the clipboard in the kind's format, and as text. TRUE when the
// entry's block is on the clipboard.
bool CopySelected(const EntryListKind& kind, HWND hwnd, HWND hwndCnr) {
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    PRECORDCORE p = QuerySelectedEntry(hwndCnr);
    if (!lay || !p) return false;
    const EntryFields e = EntryOf(p, *lay);
    const ULONG cb = static_cast<ULONG>(EntrySize(kind.ulKind, e));
    PVOID pBlock = AllocClipboardBlock(hwnd, cb, false);
    if (!pBlock) return false;
    MemWriter w(pBlock, cb);
    WriteEntry(w, kind.ulKind, e);
    const std::string text = EntryText(e, *lay);
    PVOID pText = AllocClipboardBlock(hwnd, static_cast<ULONG>(text.size() + 1), true);
    if (pText) std::memcpy(pText, text.c_str(), text.size() + 1);

    HAB hab = WinQueryAnchorBlock(hwnd);
    WinOpenClipbrd(hab);
    PlaceBlockCodePage(hab, appState.*lay->pcfFormat);
    const BOOL fPlaced = WinSetClipbrdData(hab, pBlock, appState.*lay->pcfFormat, CFI_POINTER);
    if (pText) WinSetClipbrdData(hab, pText, CF_TEXT, CFI_POINTER);
    WinCloseClipbrd(hab);
    return fPlaced != FALSE;
}

// Inserts the entry on the clipboard after the selected one (at the end without one). A block
// that is not exactly one entry of the kind pastes nothing and sounds the alarm.
void PasteEntry(const EntryListKind& kind, HWND hwnd, HWND hwndCnr) {
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    if (!lay) return;
    const ULONG cf = appState.*lay->pcfFormat;
    if (!HasClipboardFormat(hwnd, cf)) return;
    HAB hab = WinQueryAnchorBlock(hwnd);
    WinOpenClipbrd(hab);
    ULONG cb = 0;
    PVOID pBlock = WinQueryClipbrdData(hab, cf, &cb);
    if (!pBlock) {
        WinCloseClipbrd(hab);
        return;
    }
    EntryFields e;
    if (!DecodeEntryBlock(kind.ulKind, pBlock, cb, &e)) {
        WinCloseClipbrd(hab);
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    // An entry copied in a document of another code page: its texts converted into this one's.
    const ULONG cpBlock = QueryBlockCodePage(hab, cf);
    std::vector<std::string> converted;
    if (cpBlock != PmQueryCodePage()) {
        const int cTexts = EntryTextCount(kind.ulKind);
        const std::vector<std::string_view> texts(e.text, e.text + cTexts);
        if (!TakeTextsInto(hwnd, cpBlock, texts, &converted, nullptr)) {
            WinCloseClipbrd(hab);
            WinAlarm(HWND_DESKTOP, WA_ERROR);
            ShowError(hwnd, "The text holds characters that this document cannot store.");
            return;
        }
        for (int i = 0; i < cTexts; ++i)
            e.text[i] = converted[static_cast<size_t>(i)];
    }
    PRECORDCORE pAfter = QuerySelectedEntry(hwndCnr);
    PRECORDCORE p = AllocEntry(hwndCnr, *lay);
    if (p) {
        FillRecord(p, *lay, e); // the texts are copied before the clipboard lets go of them
        InsertEntry(hwndCnr, p, pAfter);
        RecordEntryStep(hwnd, hwndCnr, EntryStepKind::Insert, "Paste", p, *lay);
        MarkEntriesModified(hwnd);
    }
    WinCloseClipbrd(hab);
}

// The entries of a blob after the last record, in runs of records inserted one run a message;
// the first one added is selected, so that the view shows where they begin.
ULONG AddEntries(const EntryListKind& kind, HWND hwnd, const EntryBatch* pBatch) {
    HWND hwndCnr = EntryListContainer(hwnd);
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    if (!hwndCnr || !lay || !pBatch) return 0;
    WinSendMsg(hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID);
    const BlobContents blob =
        DecodeBlob(kind.ulKind, pBatch->pbBlob, pBatch->cbBlob, pBatch->cEntries);
    constexpr size_t kRun = 4096;
    ULONG cAdded = 0;
    PRECORDCORE pFirstAdded = nullptr;
    for (size_t i = 0; i < blob.entries.size(); i += kRun) {
        const USHORT cRun = static_cast<USHORT>(std::min(kRun, blob.entries.size() - i));
        auto* pFirst = static_cast<PRECORDCORE>(PVOIDFROMMR(
            WinSendMsg(hwndCnr, CM_ALLOCRECORD, MPFROMLONG(lay->cbOwn), MPFROMSHORT(cRun))));
        if (!pFirst) break;
        PRECORDCORE p = pFirst;
        for (USHORT k = 0; k < cRun; ++k, p = p->preccNextRecord)
            FillRecord(p, *lay, blob.entries[i + k]);
        RECORDINSERT ri = {};
        ri.cb = sizeof ri;
        ri.pRecordOrder = CMA_END_RECORD;
        ri.zOrder = CMA_TOP;
        ri.cRecordsInsert = cRun;
        ri.fInvalidateRecord = TRUE;
        WinSendMsg(hwndCnr, CM_INSERTRECORD, MPFROMP(pFirst), MPFROMP(&ri));
        if (!pFirstAdded) pFirstAdded = pFirst;
        cAdded += cRun;
    }
    if (!cAdded) return 0;
    MarkEntriesModified(hwnd);
    WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(pFirstAdded),
               MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    return cAdded;
}

void AddEntry(const EntryListKind& kind, HWND hwnd, HWND hwndCnr) {
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    if (!lay) return;
    PRECORDCORE pAfter = QuerySelectedEntry(hwndCnr);
    PRECORDCORE p = AllocEntry(hwndCnr, *lay);
    if (!p) return;
    EntryFields e; // empty texts, zero dates, open
    StampNow(&e.date[lay->iNewDate], nullptr);
    FillRecord(p, *lay, e);
    InsertEntry(hwndCnr, p, pAfter);
    RecordEntryStep(hwnd, hwndCnr, EntryStepKind::Insert, "Add", p, *lay);
    MarkEntriesModified(hwnd);
    WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(p), MPFROM2SHORT(TRUE, CRA_SELECTED));
}

// Removes the selected entry with its strings. The entry that took its place is selected,
// as the view shows it, so that Delete pressed again goes on with it.
void DeleteSelected(const EntryListKind& kind, HWND hwnd, HWND hwndCnr) {
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    PRECORDCORE p = QuerySelectedEntry(hwndCnr);
    if (!lay || !p) return;
    RecordEntryStep(hwnd, hwndCnr, EntryStepKind::Remove, pszRemoveAs, p, *lay);
    PRECORDCORE pNext = NeighbourEntry(hwndCnr, p);
    FreeRecordStrings(hwndCnr, p, *lay);
    PRECORDCORE apRecords[1] = {p};
    WinSendMsg(hwndCnr, CM_REMOVERECORD, MPFROMP(apRecords),
               MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
    MarkEntriesModified(hwnd);
    if (pNext)
        WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(pNext), MPFROM2SHORT(TRUE, CRA_SELECTED));
}

std::vector<const void*> RecordOrder(HWND hwndCnr) {
    const std::vector<PRECORDCORE> records = ListRecords(hwndCnr);
    return std::vector<const void*>(records.begin(), records.end());
}

void SortEntries(HWND hwnd, HWND hwndCnr, const EntrySort& sort) {
    USHORT id = sort.id;
    const std::vector<const void*> before = RecordOrder(hwndCnr);
    WinSendMsg(hwndCnr, CM_SORTRECORD, reinterpret_cast<MPARAM>(sort.pfn),
               sort.fPassId ? MPFROMP(&id) : MPVOID);
    EntryStep step;
    step.kind = EntryStepKind::Order;
    step.what = "Sort";
    step.order = OrderBefore(before, RecordOrder(hwndCnr));
    RecordStep(hwnd, std::move(step));
    MarkEntriesModified(hwnd);
}

void ChooseFont(HWND hwnd, HWND hwndCnr) {
    NodeData* pData = DataOf(hwnd);
    if (!pData) return;
    FONTDLG& dlg = appState.fontDlg;
    dlg.hpsScreen = WinGetScreenPS(HWND_DESKTOP);
    dlg.fAttrs = pData->fattrs;
    WinFontDlg(HWND_DESKTOP, hwnd, &dlg);
    WinReleasePS(dlg.hpsScreen);
    if (dlg.lReturn != DID_OK) return;
    pData->fattrs = dlg.fAttrs;
    pData->sPointSize = static_cast<SHORT>(dlg.sNominalPointSize / 10);
    docState.fModified = TRUE; // the font is the node's at once
    SetContainerFont(hwndCnr, pData);
}

MRESULT OnCommand(const EntryListKind& kind, HWND hwnd, MPARAM mp1) {
    HWND hwndCnr = EntryListContainer(hwnd);
    const USHORT id = SHORT1FROMMP(mp1);
    if (!hwndCnr || !id) return 0;
    // A text being typed into a cell is taken before the command acts.
    WinSendMsg(hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID);
    if (id == kind.idSave) {
        WinSendMsg(hwnd, WMU_STORENODE, MPVOID, MPVOID);
    } else if (id == kind.idFont) {
        ChooseFont(hwnd, hwndCnr);
    } else if (id == kind.idCut) {
        if (CopySelected(kind, hwnd, hwndCnr)) {
            pszRemoveAs = "Cut";
            WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(kind.idDelete),
                       MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            pszRemoveAs = "Delete";
        }
    } else if (id == kind.idUndo || id == kind.idRedo) {
        UndoRedo(kind, hwnd, hwndCnr, id == kind.idRedo);
    } else if (id == kind.idCopy) {
        CopySelected(kind, hwnd, hwndCnr);
    } else if (id == kind.idPaste) {
        PasteEntry(kind, hwnd, hwndCnr);
    } else if (id == kind.idAdd) {
        AddEntry(kind, hwnd, hwndCnr);
    } else if (id == kind.idImport) {
        // Entries an import adds are no step: what came before cannot be taken back past them.
        if (pfnImportEntries) {
            pfnImportEntries(hwnd, kind.ulKind);
            histories[hwnd].history = EntryHistory{};
        }
    } else if (id == kind.idDelete) {
        DeleteSelected(kind, hwnd, hwndCnr);
    } else {
        for (ULONG i = 0; i < kind.cSorts; ++i)
            if (kind.pSorts[i].id == id) SortEntries(hwnd, hwndCnr, kind.pSorts[i]);
    }
    return 0;
}

// ---- Menus
// -----------------------------------------------------------------------------------------

MRESULT OnInitMenu(const EntryListKind& kind, HWND hwnd, MPARAM mp1) {
    TellHelpActive(hwnd, TRUE);
    if (SHORT1FROMMP(mp1) != kind.idEditMenu) return 0;
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    HWND hwndMenu = WinWindowFromID(FrameOf(hwnd), FID_MENU);
    const bool fSelected = QuerySelectedEntry(EntryListContainer(hwnd)) != nullptr;
    SetItemEnabled(hwndMenu, kind.idPaste,
                   lay && HasClipboardFormat(hwnd, appState.*lay->pcfFormat));
    for (USHORT id : {kind.idCut, kind.idCopy, kind.idDelete})
        SetItemEnabled(hwndMenu, id, fSelected);
    const EntryHistory& history = histories[hwnd].history;
    WinSendMsg(hwndMenu, MM_SETITEMTEXT, MPFROMSHORT(kind.idUndo),
               MPFROMP(history.UndoText().c_str()));
    WinSendMsg(hwndMenu, MM_SETITEMTEXT, MPFROMSHORT(kind.idRedo),
               MPFROMP(history.RedoText().c_str()));
    SetItemEnabled(hwndMenu, kind.idUndo, history.CanUndo());
    SetItemEnabled(hwndMenu, kind.idRedo, history.CanRedo());
    return 0;
}

MRESULT OnContextMenu(const EntryListKind& kind, HWND hwnd, PRECORDCORE pRecord) {
    HWND hwndCnr = EntryListContainer(hwnd);
    if (!hwndCnr) return 0;
    if (HWND old = static_cast<HWND>(WinQueryWindowULong(hwnd, QWL_ENTRYPOPUP)))
        WinDestroyWindow(old);
    HWND hwndPopup = WinLoadMenu(hwnd, NULLHANDLE, kind.ulKind);
    WinSetWindowULong(hwnd, QWL_ENTRYPOPUP, hwndPopup);
    if (!hwndPopup) return MRFROMLONG(TRUE);
    SetItemEnabled(hwndPopup, kind.idDelete, pRecord != nullptr);
    if (pRecord)
        WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(pRecord),
                   MPFROM2SHORT(TRUE, CRA_SELECTED));
    POINTL pt = {};
    WinQueryPointerPos(HWND_DESKTOP, &pt);
    WinMapWindowPoints(HWND_DESKTOP, hwnd, &pt, 1);
    WinPopupMenu(hwndCnr, hwnd, hwndPopup, pt.x, pt.y, 0,
                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD);
    return MRFROMLONG(TRUE);
}

// ---- In-place edits
// ------------------------------------------------------------------------------------

// A text of cbText bytes in place of psz, what fits of psz kept; a text of the block read
// stays in the block and a new one takes its place.
PSZ Realloc(HWND hwndCnr, PSZ psz, ULONG cbText) {
    const size_t cb = cbText ? cbText : 1;
    PSZ pNew = nullptr;
    if (psz && InReadTexts(hwndCnr, psz)) {
        pNew = static_cast<PSZ>(std::malloc(cb));
        if (pNew) std::memcpy(pNew, psz, strnlen(psz, cb - 1));
    } else {
        pNew = static_cast<PSZ>(std::realloc(psz, cb));
    }
    if (pNew) pNew[cb - 1] = '\0';
    return pNew;
}

MRESULT OnBeginEdit(HWND hwnd) {
    WinSetWindowULong(hwnd, QWL_ENTRYLOSSES, PmQueryCodePageLossCount());
    return MRFROMLONG(TRUE);
}

// A text typed with a character the code page lacks would be stored with '?' in its place:
// it is refused, the alarm sounds and a message says why when the edit is over.
bool RefuseLostText(HWND hwnd) {
    const ULONG cLosses = PmQueryCodePageLossCount();
    if (cLosses == WinQueryWindowULong(hwnd, QWL_ENTRYLOSSES)) return false;
    WinSetWindowULong(hwnd, QWL_ENTRYLOSSES, cLosses);
    WinAlarm(HWND_DESKTOP, WA_NOTE);
    WinPostMsg(hwnd, WMU_ENTRYTEXTREFUSED, MPVOID, MPVOID);
    return true;
}

MRESULT OnTextRefused(HWND hwnd) {
    ShowError(hwnd, "The text holds characters that this document cannot store.");
    return 0;
}

MRESULT OnReallocPsz(const EntryListKind& kind, HWND hwnd, PCNREDITDATA pEdit) {
    if (!pEdit || !pEdit->pFieldInfo) return MRFROMLONG(FALSE);
    PFIELDINFO f = pEdit->pFieldInfo;
    if (!pEdit->pRecord) { // a column title
        if (!kind.fTitleEdits || (f->flTitle & CFA_FITITLEREADONLY)) return MRFROMLONG(FALSE);
        if (RefuseLostText(hwnd)) return MRFROMLONG(FALSE);
        BeginChange(hwnd, nullptr, f, "Title", nullptr);
        PSZ psz = Realloc(pEdit->hwndCnr, static_cast<PSZ>(f->pTitleData), pEdit->cbText);
        if (!psz) return MRFROMLONG(FALSE);
        f->pTitleData = psz;
        MarkEntriesModified(hwnd);
        return MRFROMLONG(TRUE);
    }
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    if (!lay) return MRFROMLONG(FALSE);
    for (int i = 0; i < lay->cTexts; ++i) {
        if (lay->offText[i] != f->offStruct) continue;
        if (RefuseLostText(hwnd)) return MRFROMLONG(FALSE);
        BeginChange(hwnd, pEdit->pRecord, nullptr, "Edit", lay);
        PSZ* pp = TextSlot(pEdit->pRecord, f->offStruct);
        PSZ psz = Realloc(pEdit->hwndCnr, *pp, pEdit->cbText);
        if (!psz) return MRFROMLONG(FALSE); // the old text stays; the edit is dropped
        *pp = psz;
        StampNow(DateSlot(pEdit->pRecord, lay->offDate[lay->iNewDate]), nullptr);
        MarkEntriesModified(hwnd);
        return MRFROMLONG(TRUE);
    }
    return MRFROMLONG(FALSE);
}

MRESULT OnControl(const EntryListKind& kind, HWND hwnd, MPARAM mp1, MPARAM mp2) {
    if (SHORT1FROMMP(mp1) != ID_CONTAINER) return 0;
    switch (SHORT2FROMMP(mp1)) {
    case CN_CONTEXTMENU:
        return OnContextMenu(kind, hwnd, static_cast<PRECORDCORE>(PVOIDFROMMP(mp2)));
    case CN_BEGINEDIT:
        return OnBeginEdit(hwnd);
    case CN_REALLOCPSZ:
        return OnReallocPsz(kind, hwnd, static_cast<PCNREDITDATA>(PVOIDFROMMP(mp2)));
    case CN_ENDEDIT:
        EndChange(LayoutOf(kind.ulKind), hwnd);
        return 0;
    }
    return 0;
}

// ---- Size, closing
// -------------------------------------------------------------------------------------

MRESULT OnSize(HWND hwnd, MPARAM mp2) {
    if (HWND hwndCnr = EntryListContainer(hwnd))
        WinSetWindowPos(hwndCnr, HWND_TOP, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                        SWP_SIZE | SWP_MOVE | SWP_SHOW);
    return 0;
}

MRESULT OnClose(HWND hwnd) {
    // A text being typed into a cell or a title is ended as Enter would end it, so that the
    // question below asks about it too.
    if (HWND hwndCnr = EntryListContainer(hwnd)) WinSendMsg(hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID);
    NodeData* pData = DataOf(hwnd);
    if (pData && pData->fModified) {
        ULONG answer =
            WinMessageBox(HWND_DESKTOP, hwnd, "This entry has been modified. Save changes ?",
                          "PM Tavelin", 0, MB_YESNOCANCEL | MB_ICONQUESTION);
        // The window may have gone while the question was up (its node deleted).
        if (!WinIsWindow(WinQueryAnchorBlock(hwnd), hwnd)) return 0;
        if (answer != MBID_YES && answer != MBID_NO) return 0; // kept open, edits and all
        if (answer == MBID_YES) WinSendMsg(hwnd, WMU_STORENODE, MPVOID, MPVOID);
        pData = DataOf(hwnd);
    }
    if (pData) {
        pData->flState &= ~NS_WINDOWOPEN;
        pData->hwndFrame = NULLHANDLE;
        pData->hwndContent = NULLHANDLE;
    }
    WinDestroyWindow(FrameOf(hwnd));
    return 0;
}

MRESULT OnDestroy(HWND hwnd) {
    histories.erase(hwnd);
    if (HWND hwndPopup = static_cast<HWND>(WinQueryWindowULong(hwnd, QWL_ENTRYPOPUP)))
        WinDestroyWindow(hwndPopup);
    WinSetWindowULong(hwnd, QWL_ENTRYPOPUP, 0);
    return 0;
}

} // namespace

// ---- The shared parts
// -------------------------------------------------------------------------------------

// ---- A new code page ---------------------------------------------------------------------------

namespace {

// The text in the new code page, in a block of its own; the old one freed. A text the new page
// cannot hold stays as it is (the document's conversion has refused such a page already).
void RecodeText(HWND hwndCnr, PSZ* pp, ULONG cpFrom, ULONG cpTo) {
    if (!*pp) return;
    std::string out;
    if (!PmConvertText(cpFrom, cpTo, *pp, std::strlen(*pp), &out, nullptr)) return;
    FreeText(hwndCnr, *pp);
    *pp = CopyText(out);
}

// The records' texts and marks and a list's titles, from cpFrom to cpTo.
MRESULT OnRecode(const EntryListKind& kind, HWND hwnd, MPARAM mp1, MPARAM mp2) {
    HWND hwndCnr = EntryListContainer(hwnd);
    const RecordLayout* lay = LayoutOf(kind.ulKind);
    if (!hwndCnr || !lay) return 0;
    const ULONG cpFrom = LONGFROMMP(mp1), cpTo = LONGFROMMP(mp2);
    for (PRECORDCORE p = NextEntry(hwndCnr, nullptr); p; p = NextEntry(hwndCnr, p)) {
        for (int i = 0; i < lay->cTexts; ++i)
            RecodeText(hwndCnr, TextSlot(p, lay->offText[i]), cpFrom, cpTo);
        if (lay->offMark >= 0) ShowDoneMark(hwndCnr, p);
    }
    if (kind.fTitleEdits)
        for (auto* f = static_cast<PFIELDINFO>(PVOIDFROMMR(
                 WinSendMsg(hwndCnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
             f; f = static_cast<PFIELDINFO>(PVOIDFROMMR(WinSendMsg(
                    hwndCnr, CM_QUERYDETAILFIELDINFO, MPFROMP(f), MPFROMSHORT(CMA_NEXT))))) {
            if (f->flTitle & CFA_FITITLEREADONLY) continue;
            auto* psz = static_cast<PSZ>(f->pTitleData);
            std::string out;
            if (!psz || !PmConvertText(cpFrom, cpTo, psz, std::strlen(psz), &out, nullptr))
                continue;
            std::free(psz);
            f->pTitleData = CopyText(out);
        }
    WinSendMsg(hwndCnr, CM_INVALIDATEDETAILFIELDINFO, MPVOID, MPVOID);
    WinSendMsg(hwndCnr, CM_INVALIDATERECORD, MPVOID, MPVOID);
    // What Undo gives back is in the new code page too.
    if (auto it = histories.find(hwnd); it != histories.end())
        it->second.history.Recode(cpFrom, cpTo);
    return 0;
}

} // namespace

void ShowDoneMark(HWND hwndCnr, PRECORDCORE pRecord) {
    const RecordLayout* lay = LayoutOf(NK_TODOLIST);
    PSZ* pp = TextSlot(pRecord, static_cast<ULONG>(lay->offMark));
    FreeText(hwndCnr, *pp);
    *pp = nullptr;
    SetMark(pRecord, *lay, nullptr);
}

const char* DoneMarkText() {
    // The check mark of code page 437 (its byte 251) is U+221A; a page without it shows 251.
    static ULONG cpMade = 0;
    static std::string mark;
    if (cpMade != PmQueryCodePage()) {
        cpMade = PmQueryCodePage();
        if (!PmConvertText(437, cpMade, "\xFB", 1, &mark, nullptr))
            mark = std::string(1, static_cast<char>(TODO_DONEMARK));
    }
    return mark.c_str();
}

ULONG PackEntries(HWND hwndCnr, ULONG ulMode, ULONG ulKind, BYTE* pDest, ULONG cbDest) {
    const RecordLayout* lay = LayoutOf(ulKind);
    if (!lay) return 0;
    const std::vector<PRECORDCORE> records = ListRecords(hwndCnr);
    if (ulMode == PACK_MEASURE) return static_cast<ULONG>(MeasureEntries(records, *lay));
    return WriteEntries(records, *lay, pDest, cbDest);
}

PRECORDCORE QuerySelectedEntry(HWND hwndCnr) {
    if (!hwndCnr) return nullptr;
    auto* p = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
        hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST_RECORD), MPFROMSHORT(CRA_SELECTED))));
    return p == reinterpret_cast<PRECORDCORE>(-1) ? nullptr : p;
}

void (*pfnImportEntries)(HWND hwndClient, ULONG ulKind) = nullptr;

void BeginEntryChange(HWND hwndClient, PRECORDCORE pRecord, const char* pszWhat) {
    const auto* pKind = static_cast<const EntryListKind*>(
        WinQueryWindowPtr(EntryListContainer(hwndClient), QWL_USER));
    if (pRecord && pKind)
        BeginChange(hwndClient, pRecord, nullptr, pszWhat, LayoutOf(pKind->ulKind));
}

void EndEntryChange(HWND hwndClient) {
    const auto* pKind = static_cast<const EntryListKind*>(
        WinQueryWindowPtr(EntryListContainer(hwndClient), QWL_USER));
    if (pKind) EndChange(LayoutOf(pKind->ulKind), hwndClient);
}

void MarkEntriesModified(HWND hwndClient) {
    if (NodeData* pData = DataOf(hwndClient)) pData->fModified = 1;
    docState.fModified = TRUE;
}

NodeRecord* EntryListNode(HWND hwndClient) {
    return static_cast<NodeRecord*>(WinQueryWindowPtr(hwndClient, QWL_ENTRYNODE));
}

HWND EntryListContainer(HWND hwndClient) {
    NodeData* pData = DataOf(hwndClient);
    return pData ? pData->hwndContent : NULLHANDLE;
}

MRESULT EntryListWndProc(const EntryListKind& kind, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        return 0;
    case WMU_LOADNODE:
        NoteNodeWatched(static_cast<NodeRecord*>(PVOIDFROMMP(mp1)));
        return OnLoadNode(kind, hwnd, mp1);
    case WMU_STORENODE:
        return OnStoreNode(kind, hwnd);
    case WMU_QUERYCONTENT:
        return OnQueryContent(kind, hwnd, mp1);
    case WMU_SHOWMATCH:
        return OnShowMatch(hwnd, mp1, mp2);
    case WM_SIZE:
        return OnSize(hwnd, mp2);
    case WM_ACTIVATE:
        TellHelpActive(hwnd, SHORT1FROMMP(mp1) != 0);
        return 0;
    case WM_INITMENU:
        return OnInitMenu(kind, hwnd, mp1);
    case WM_COMMAND:
        return OnCommand(kind, hwnd, mp1);
    case WM_CONTROL:
        return OnControl(kind, hwnd, mp1, mp2);
    case WM_CLOSE:
        return OnClose(hwnd);
    case WM_DESTROY:
        return OnDestroy(hwnd);
    case WMU_ENTRYTEXTREFUSED:
        return OnTextRefused(hwnd);
    case WMU_TELLDAMAGED:
        return OnTellDamaged(hwnd);
    case WMU_ADDENTRIES:
        return MRFROMLONG(AddEntries(kind, hwnd, static_cast<const EntryBatch*>(PVOIDFROMMP(mp1))));
    case WMU_RECODE:
        return OnRecode(kind, hwnd, mp1, mp2);
    case WM_ERASEBACKGROUND:
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
