#include "page/search.h"

#include "document/node.h"
#include "resources/ids.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Zeroed memory gives a null text and case-insensitive matching; the result is null when memory
// runs out.
SearchRequest* CreateSearchRequest(HWND hwndPage) {
    auto* p = static_cast<SearchRequest*>(std::calloc(1, sizeof(SearchRequest)));
    if (p) p->hwndPage = hwndPage;
    return p;
}

void FreeSearchRequest(SearchRequest* pRequest) {
    if (!pRequest) return;
    std::free(pRequest->pszText);
    std::free(pRequest->pszReplace);
    std::free(pRequest);
}

namespace {

// Every Search dialog that is open, so that a page can close its own when it ends.
std::vector<HWND>& OpenDialogs() {
    static std::vector<HWND> dialogs;
    return dialogs;
}

SearchRequest* RequestOf(HWND hwndDlg) {
    return static_cast<SearchRequest*>(WinQueryWindowPtr(hwndDlg, QWL_USER));
}

MRESULT OnInitDlg(HWND hwndDlg, SearchRequest* pRequest) {
    WinSetWindowPtr(hwndDlg, QWL_USER, pRequest);
    OpenDialogs().push_back(hwndDlg);
    const char* text = pRequest && pRequest->pszText ? pRequest->pszText : "";
    WinSetDlgItemText(hwndDlg, IDC_SEARCH_TEXT, text);
    if (WinWindowFromID(hwndDlg, IDC_REPLACE_WITH))
        WinSetDlgItemText(hwndDlg, IDC_REPLACE_WITH,
                          pRequest && pRequest->pszReplace ? pRequest->pszReplace : "");
    const bool caseSensitive = pRequest && pRequest->fCaseSensitive;
    WinSendDlgItemMsg(hwndDlg, IDC_SEARCH_CASE, BM_SETCHECK, MPFROMSHORT(caseSensitive ? 1 : 0),
                      MPVOID);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, IDC_SEARCH_TEXT));
    return MRFROMLONG(TRUE); // the focus has been set
}

// A field's text into a malloc'd string of the request; false (the string as it was) without
// memory.
bool TakeField(HWND hwndDlg, ULONG id, PSZ* ppsz) {
    const LONG cch = WinQueryDlgItemTextLength(hwndDlg, id);
    const size_t cb = static_cast<size_t>(std::max<LONG>(cch, 0)) + 1;
    auto* text = static_cast<PSZ>(std::realloc(*ppsz, cb));
    if (!text) return false;
    *ppsz = text;
    WinQueryDlgItemText(hwndDlg, id, static_cast<LONG>(cb), text);
    return true;
}

// The find text and the check box into the request.
bool TakeSearch(HWND hwndDlg, SearchRequest* pRequest) {
    if (!TakeField(hwndDlg, IDC_SEARCH_TEXT, &pRequest->pszText)) return false;
    pRequest->fCaseSensitive =
        LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDC_SEARCH_CASE, BM_QUERYCHECK, MPVOID, MPVOID)) ? 1
                                                                                               : 0;
    return true;
}

// Find: the field's text and the check box into the request, then the page searches. The
// dialog stays open as the user left it.
void OnFind(HWND hwndDlg) {
    SearchRequest* pRequest = RequestOf(hwndDlg);
    if (!pRequest || !TakeSearch(hwndDlg, pRequest)) return; // the request keeps its last text
    WinPostMsg(pRequest->hwndPage, WMU_FIND, MPFROMP(pRequest), MPVOID);
}

// Replace and Replace all: both texts and the check box into the request, then the page
// replaces. The dialog stays open.
void OnReplace(HWND hwndDlg, bool fAll) {
    SearchRequest* pRequest = RequestOf(hwndDlg);
    if (!pRequest || !TakeSearch(hwndDlg, pRequest) ||
        !TakeField(hwndDlg, IDC_REPLACE_WITH, &pRequest->pszReplace))
        return;
    WinPostMsg(pRequest->hwndPage, WMU_REPLACE, MPFROMP(pRequest), MPFROMLONG(fAll ? TRUE : 0));
}

void OnDestroy(HWND hwndDlg) {
    auto& open = OpenDialogs();
    open.erase(std::remove(open.begin(), open.end(), hwndDlg), open.end());
    WinSetWindowPtr(hwndDlg, QWL_USER, nullptr);
}

} // namespace

MRESULT SearchDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return OnInitDlg(hwndDlg, static_cast<SearchRequest*>(PVOIDFROMMP(mp2)));
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDC_SEARCH_FIND:
            OnFind(hwndDlg);
            break;
        case IDC_SEARCH_CANCEL:
        case DID_CANCEL: // Esc and the title bar's close button
            WinDismissDlg(hwndDlg, 0);
            break;
        }
        return 0;
    case WM_DESTROY:
        OnDestroy(hwndDlg);
        break;
    }
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

MRESULT ReplaceDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        switch (SHORT1FROMMP(mp1)) {
        case IDC_REPLACE_ONE:
            OnReplace(hwndDlg, false);
            return 0;
        case IDC_REPLACE_ALL:
            OnReplace(hwndDlg, true);
            return 0;
        }
    }
    return SearchDlgProc(hwndDlg, msg, mp1, mp2); // the rest is as in Search
}

HWND OpenReplaceDialog(HWND hwndPage, SearchRequest* pRequest) {
    return WinLoadDlg(HWND_DESKTOP, hwndPage, ReplaceDlgProc, NULLHANDLE, IDD_REPLACE, pRequest);
}

HWND OpenSearchDialog(HWND hwndPage, SearchRequest* pRequest) {
    return WinLoadDlg(HWND_DESKTOP, hwndPage, SearchDlgProc, NULLHANDLE, IDD_SEARCH, pRequest);
}

void CloseSearchDialogs(HWND hwndPage) {
    // Works on a copy: destroying a dialog runs OnDestroy, which erases from the shared list and
    // would invalidate a loop over it.
    const std::vector<HWND> open = OpenDialogs();
    for (HWND dlg : open)
        if (WinQueryWindow(dlg, QW_OWNER) == hwndPage) WinDestroyWindow(dlg);
}
