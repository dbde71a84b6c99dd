// The to-do list window: its columns, its date sorts, the done mark and the three date
// changes; the rest is the entry list framework's.
#include "lists/todownd.h"

#include "lists/datedlg.h"
#include "lists/entrylist.h"
#include "resources/ids.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Handles the five messages in which a to-do list behaves in its own way and passes everything
// else, with kToDoKind, to EntryListWndProc. Loading gives a new list its split bar and the node
// data a block of date dialog parameters, which later date commands reuse and WM_DESTROY frees.
// Toggling the done mark and changing a date both write straight into the record, between
// BeginEntryChange and EndEntryChange so that the change can be undone, then repaint the container
// and mark the node modified.
constexpr ULONG kDate = CFA_DATE | CFA_TOP | CFA_SEPARATOR | CFA_HORZSEPARATOR;

const EntryColumn kColumns[] = {
    {"Done\nDate", kDate, CFA_FITITLEREADONLY, offsetof(ToDoRecord, dateDone)},
    {"Target\nDate", kDate, CFA_FITITLEREADONLY, offsetof(ToDoRecord, dateTarget)},
    {"Entry\nDate", kDate, CFA_FITITLEREADONLY, offsetof(ToDoRecord, dateEntry)},
    {"?", CFA_STRING | CFA_FIREADONLY | CFA_SEPARATOR | CFA_HORZSEPARATOR, CFA_FITITLEREADONLY,
     offsetof(ToDoRecord, pszMark)},
    {"Task", CFA_STRING | CFA_TOP | CFA_HORZSEPARATOR, CFA_FITITLEREADONLY,
     offsetof(ToDoRecord, pszTask)},
};

// TRUE hands the comparison a pointer to the command id, which is how one function serves three
// sorts.
const EntrySort kSorts[] = {
    {IDM_TODO_SORTENTRY, CompareToDoDates, TRUE},
    {IDM_TODO_SORTTARGET, CompareToDoDates, TRUE},
    {IDM_TODO_SORTDONE, CompareToDoDates, TRUE},
};

// The values are matched to EntryListKind by position alone, so their order must follow that
// struct. The counts 5, 5 and 3 must change together with kColumns and kSorts.
const EntryListKind kToDoKind = {
    NK_TODOLIST,
    kColumns,
    5,
    5,
    2,       // "Entry\nDate" ends the left pane
    nullptr, // the split bar of a new list: set below, once the container has its font
    FALSE,   // every title is read-only
    IDM_TODO_EDIT,
    IDM_TODO_SAVE,
    IDM_TODO_FONT,
    IDM_TODO_CUT,
    IDM_TODO_COPY,
    IDM_TODO_PASTE,
    IDM_TODO_ADD,
    IDM_TODO_DELETE,
    kSorts,
    3,
    IDM_TODO_IMPORT,
    IDM_TODO_UNDO,
    IDM_TODO_REDO,
};

ToDoRecord* ToDo(PRECORDCORE p) {
    return reinterpret_cast<ToDoRecord*>(p);
}

NodeData* DataOf(HWND hwnd) {
    NodeRecord* pNode = EntryListNode(hwnd);
    return pNode ? pNode->pNodeData : nullptr;
}

// The container doesn't notice a field changed directly in a record, so its details view has to be
// told to draw again.
void Repaint(HWND hwndCnr) {
    WinSendMsg(hwndCnr, CM_INVALIDATEDETAILFIELDINFO, MPVOID, MPVOID);
}

// ---- Opening and closing ---------------------------------------------------------------------

// A list that was never stored (or stored empty) starts with its split bar where the three
// date columns end: room for a date in each, in the container's font.
void SetNewListSplitBar(HWND hwnd) {
    HWND hwndCnr = EntryListContainer(hwnd);
    NodeData* pData = DataOf(hwnd);
    if (!hwndCnr || !pData) return;
    FONTMETRICS fm = {};
    HPS hps = WinGetPS(hwndCnr);
    GpiQueryFontMetrics(hps, sizeof fm, &fm);
    WinReleasePS(hps);
    // A date in the desktop's short form takes up to eleven characters ("12 Sep 2024"), and
    // each column its margins.
    const LONG cxColumn = 12 * fm.lAveCharWidth + 12;
    // With an average character width of 6, a column takes 12 * 6 + 12 = 84 and the bar stands at
    // 252. The node data and the container are both given the position, so that they agree.
    pData->lSplitBar = 3 * cxColumn;
    CNRINFO info = {};
    info.cb = sizeof info;
    info.xVertSplitbar = pData->lSplitBar;
    // CMA_XVERTSPLITBAR makes the container take this one field, so the zeros in the rest of info
    // change nothing.
    WinSendMsg(hwndCnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_XVERTSPLITBAR));
}

MRESULT OnLoadNode(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    auto* pNode = static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)));
    // This and fOpen are read before the framework handles the message, because they describe the
    // state before loading: whether the node had content and whether the window already had its
    // container.
    const bool fNew = pNode && pNode->pNodeData && pNode->pNodeData->cbContent == 0;
    const bool fOpen = EntryListContainer(hwnd) != NULLHANDLE;
    MRESULT mr = EntryListWndProc(kToDoKind, hwnd, msg, mp1, mp2);
    NodeData* pData = DataOf(hwnd);
    // The set-up below is for the first load only. It is also skipped when the framework ended
    // without a container or a node.
    if (fOpen || !pData || !EntryListContainer(hwnd)) return mr;
    if (fNew) SetNewListSplitBar(hwnd);
    if (!pData->pDateDlg) pData->pDateDlg = new DateDlgParams{};
    return mr;
}

// The parameters are freed before the message goes on, while the node can still be reached through
// the window. Clearing the pointer lets a later load of the same node allocate a new block.
MRESULT OnDestroy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (NodeData* pData = DataOf(hwnd)) {
        delete static_cast<DateDlgParams*>(pData->pDateDlg);
        pData->pDateDlg = nullptr;
    }
    return EntryListWndProc(kToDoKind, hwnd, msg, mp1, mp2);
}

MRESULT OnEnter(HWND hwnd, const NOTIFYRECORDENTER* pEnter) {
    // The record is null when the user double-clicks where there is no entry.
    if (!pEnter || !pEnter->pRecord) return 0;
    ToDoRecord* pRec = ToDo(pEnter->pRecord);
    // This comes before the first write to the record, and EndEntryChange after the last, so the
    // flag and a date stamped below are undone as one step.
    BeginEntryChange(hwnd, pEnter->pRecord, "Done mark");
    pRec->ulDone = pRec->ulDone ? 0 : 1;
    // The mark is rebuilt from ulDone, so this must follow the toggle.
    ShowDoneMark(EntryListContainer(hwnd), pEnter->pRecord);
    // A task ticked done without a completion date was done today; unticking keeps the date.
    const DateStamp& done = pRec->dateDone;
    // Three zeros mean no date. A task ticked on the 3rd, unticked, and ticked again on the 10th
    // therefore still shows the 3rd.
    if (pRec->ulDone && done.day == 0 && done.month == 0 && done.year == 0)
        StampNow(&pRec->dateDone, nullptr);
    EndEntryChange(hwnd);
    Repaint(EntryListContainer(hwnd));
    MarkEntriesModified(hwnd);
    return MRFROMLONG(TRUE);
}

// ---- The three date changes -----------------------------------------------------------------

struct DateChange {
    USHORT id;
    const char* pszTitle;
    ULONG offDate;
};
// The offset picks the field in the record, so ChangeDate needs no case for each date.
const DateChange kDateChanges[] = {
    {IDM_TODO_ENTRYDATE, "Entry Date", offsetof(ToDoRecord, dateEntry)},
    {IDM_TODO_TARGETDATE, "Target Date", offsetof(ToDoRecord, dateTarget)},
    {IDM_TODO_DONEDATE, "Completion Date", offsetof(ToDoRecord, dateDone)},
};

void ChangeDate(HWND hwnd, const DateChange& change) {
    HWND hwndCnr = EntryListContainer(hwnd);
    NodeData* pData = DataOf(hwnd);
    PRECORDCORE p = QuerySelectedEntry(hwndCnr);
    if (!p || !pData || !pData->pDateDlg) return;
    auto* pParams = static_cast<DateDlgParams*>(pData->pDateDlg);
    // The dialog is given the address of the record's own field, not a copy, so BeginEntryChange
    // has to run before the dialog opens.
    pParams->pDate = reinterpret_cast<DateStamp*>(reinterpret_cast<char*>(p) + change.offDate);
    std::strncpy(pParams->szTitle, change.pszTitle, CCH_DATEDLGTITLE - 1);
    // strncpy writes no terminator when the title fills the space it is given.
    pParams->szTitle[CCH_DATEDLGTITLE - 1] = '\0';
    BeginEntryChange(hwnd, p, change.pszTitle);
    const ULONG ulResult =
        WinDlgBox(HWND_DESKTOP, hwnd, DateDlgProc, NULLHANDLE, IDD_EDITDATE, pParams);
    // Messages are still dispatched while the dialog is up, so the window can be destroyed under
    // it. OnDestroy has then freed pParams, and nothing of the window may be touched.
    if (!WinIsWindow(WinQueryAnchorBlock(hwnd), hwnd)) return; // gone meanwhile
    // This comes before the result is looked at, so that a cancelled dialog also closes what
    // BeginEntryChange opened; an unchanged entry adds no step.
    EndEntryChange(hwnd);
    if (ulResult != 1) return;
    Repaint(hwndCnr);
    MarkEntriesModified(hwnd);
}

MRESULT OnCommand(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    const USHORT id = SHORT1FROMMP(mp1);
    for (const DateChange& change : kDateChanges)
        if (change.id == id) {
            // A task being typed is taken first, as for every other command.
            WinSendMsg(EntryListContainer(hwnd), CM_CLOSEEDIT, MPVOID, MPVOID);
            ChangeDate(hwnd, change);
            return 0;
        }
    return EntryListWndProc(kToDoKind, hwnd, msg, mp1, mp2);
}

// The date changes follow the selection, as Cut, Copy and Delete do.
MRESULT OnInitMenu(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The framework goes first and its answer is returned; the date items are then set on top of
    // what it did.
    MRESULT mr = EntryListWndProc(kToDoKind, hwnd, msg, mp1, mp2);
    if (SHORT1FROMMP(mp1) != IDM_TODO_EDIT) return mr;
    // The menu belongs to the frame, and hwnd is the frame's client, so the search starts at the
    // parent.
    HWND hwndMenu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
    const bool fSelected = QuerySelectedEntry(EntryListContainer(hwnd)) != nullptr;
    // The first MIA_DISABLED is the mask of attributes to change and the second value their new
    // state: 0 enables the item. TRUE makes the menu look in its submenus too.
    for (const DateChange& change : kDateChanges)
        WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(change.id, TRUE),
                   MPFROM2SHORT(MIA_DISABLED, fSelected ? 0 : MIA_DISABLED));
    return mr;
}

MRESULT OnControl(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // CN_ENTER from the container is answered here and doesn't reach the framework; other
    // notifications do.
    if (SHORT1FROMMP(mp1) == ID_CONTAINER && SHORT2FROMMP(mp1) == CN_ENTER)
        return OnEnter(hwnd, static_cast<const NOTIFYRECORDENTER*>(PVOIDFROMMP(mp2)));
    return EntryListWndProc(kToDoKind, hwnd, msg, mp1, mp2);
}

const DateStamp& SortDate(PRECORDCORE p, USHORT id) {
    const ToDoRecord* pRec = ToDo(p);
    switch (id) {
    case IDM_TODO_SORTENTRY:
        return pRec->dateEntry;
    case IDM_TODO_SORTTARGET:
        return pRec->dateTarget;
    }
    // Any id other than the entry and target sorts ends up here, not just IDM_TODO_SORTDONE.
    return pRec->dateDone;
}

} // namespace

SHORT CompareToDoDates(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage) {
    // Without an id, the entries are compared by entry date.
    const USHORT id = pStorage ? *static_cast<const USHORT*>(pStorage) : IDM_TODO_SORTENTRY;
    const DateStamp& a = SortDate(p1, id);
    const DateStamp& b = SortDate(p2, id);
    // The year decides first, then the month, then the day: 31 Dec 2023 comes before 1 Jan 2024
    // although its day and month are larger. An unset date, all zeros, sorts before any real one,
    // so tasks without a target date come first.
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

MRESULT ToDoWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WMU_LOADNODE:
        return OnLoadNode(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
        return OnCommand(hwnd, msg, mp1, mp2);
    case WM_INITMENU:
        return OnInitMenu(hwnd, msg, mp1, mp2);
    case WM_CONTROL:
        return OnControl(hwnd, msg, mp1, mp2);
    case WM_DESTROY:
        return OnDestroy(hwnd, msg, mp1, mp2);
    }
    return EntryListWndProc(kToDoKind, hwnd, msg, mp1, mp2);
}
