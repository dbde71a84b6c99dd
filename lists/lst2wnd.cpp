// The two-column list window: its columns and titles, its split bar, its two sorts; the rest
// (titles stored at the head of the blob among it) is the entry list framework's.
#include "lists/lst2wnd.h"

#include "document/entries.h"
#include "lists/entrylist.h"
#include "resources/ids.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr ULONG kText = CFA_STRING | CFA_TOP | CFA_SEPARATOR | CFA_HORZSEPARATOR;

// The two text columns' titles are the user's (these are a new list's); the Date column is
// made ready but not shown.
const EntryColumn kColumns[] = {
    {LST2_DEFAULT_TITLE1, kText, 0, offsetof(Lst2Record, pszColumn1)},
    {LST2_DEFAULT_TITLE2, kText, 0, offsetof(Lst2Record, pszColumn2)},
    {"Date", CFA_DATE | CFA_TOP | CFA_HORZSEPARATOR, CFA_FITITLEREADONLY,
     offsetof(Lst2Record, date)},
};

const EntrySort kSorts[] = {
    {IDM_LST2_SORT1, CompareLst2Columns, TRUE},
    {IDM_LST2_SORT2, CompareLst2Columns, TRUE},
};

const EntryListKind kLst2Kind = {
    NK_LIST,
    kColumns,
    3,
    2,
    0, // column 1 alone in the left pane
    Lst2DefaultSplitBar,
    TRUE, // titles edited in place are kept
    IDM_LST2_EDIT,
    IDM_LST2_SAVE,
    IDM_LST2_FONT,
    IDM_LST2_CUT,
    IDM_LST2_COPY,
    IDM_LST2_PASTE,
    IDM_LST2_ADD,
    IDM_LST2_DELETE,
    kSorts,
    2,
    IDM_LST2_IMPORT,
    IDM_LST2_UNDO,
    IDM_LST2_REDO,
};

} // namespace

LONG Lst2DefaultSplitBar(LONG cxClient) {
    return cxClient / 2;
}

SHORT CompareLst2Columns(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage) {
    const bool fColumn1 = pStorage && *static_cast<const USHORT*>(pStorage) == IDM_LST2_SORT1;
    const auto* a = reinterpret_cast<const Lst2Record*>(p1);
    const auto* b = reinterpret_cast<const Lst2Record*>(p2);
    const char* pszA = fColumn1 ? a->pszColumn1 : a->pszColumn2;
    const char* pszB = fColumn1 ? b->pszColumn1 : b->pszColumn2;
    // strcmp compares as unsigned characters, and a text that ends first is the smaller.
    const int c = std::strcmp(pszA ? pszA : "", pszB ? pszB : "");
    return static_cast<SHORT>(c < 0 ? -1 : c > 0 ? 1 : 0);
}

MRESULT Lst2WndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return EntryListWndProc(kLst2Kind, hwnd, msg, mp1, mp2);
}
