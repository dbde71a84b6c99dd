// The address book window: its columns, its split bar, its sort; the rest is the entry list
// framework's.
#include "lists/addrwnd.h"

#include "lists/entrylist.h"
#include "resources/ids.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr ULONG kText = CFA_STRING | CFA_TOP | CFA_SEPARATOR | CFA_HORZSEPARATOR;

const EntryColumn kColumns[] = {
    {"Name", kText, 0, offsetof(AddrRecord, pszName)},
    {"Area\nCode", kText, 0, offsetof(AddrRecord, pszAreaCode)},
    {"Phone\nNumber", kText, CFA_FITITLEREADONLY, offsetof(AddrRecord, pszPhone)},
    {"Ext.", kText, CFA_FITITLEREADONLY, offsetof(AddrRecord, pszExt)},
    {"Address", kText, CFA_FITITLEREADONLY, offsetof(AddrRecord, pszAddress)},
    {"Notes", kText, CFA_FITITLEREADONLY, offsetof(AddrRecord, pszNotes)},
    {"Date", CFA_DATE | CFA_TOP | CFA_HORZSEPARATOR, CFA_FITITLEREADONLY,
     offsetof(AddrRecord, date)},
};

const EntrySort kSorts[] = {{IDM_ADDR_SORT, CompareAddrNames, FALSE}};

const EntryListKind kAddrKind = {
    NK_ADDRBOOK,
    kColumns,
    7,
    7,
    2, // "Phone\nNumber" ends the left pane
    AddrDefaultSplitBar,
    FALSE, // title edits are refused
    IDM_ADDR_EDIT,
    IDM_ADDR_SAVE,
    IDM_ADDR_FONT,
    IDM_ADDR_CUT,
    IDM_ADDR_COPY,
    IDM_ADDR_PASTE,
    IDM_ADDR_ADD,
    IDM_ADDR_DELETE,
    kSorts,
    1,
    IDM_ADDR_IMPORT,
    IDM_ADDR_UNDO,
    IDM_ADDR_REDO,
};

} // namespace

LONG AddrDefaultSplitBar(LONG cxClient) {
    return cxClient / 4 * 3;
}

SHORT CompareAddrNames(PRECORDCORE p1, PRECORDCORE p2, PVOID) {
    const char* a = reinterpret_cast<AddrRecord*>(p1)->pszName;
    const char* b = reinterpret_cast<AddrRecord*>(p2)->pszName;
    // strcmp compares as unsigned characters, and a text that ends first is the smaller.
    const int c = std::strcmp(a ? a : "", b ? b : "");
    return static_cast<SHORT>(c < 0 ? -1 : c > 0 ? 1 : 0);
}

MRESULT AddrWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return EntryListWndProc(kAddrKind, hwnd, msg, mp1, mp2);
}
