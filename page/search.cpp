/*
 * Carries search text and settings from modeless dialogs to a page window through one shared
 * SearchRequest. Each dialog keeps a plain pointer to the request in its window words; Find writes
 * the fields there and posts WMU_FIND, and the page reads them when that message arrives. With
 * several dialogs on one page, the last Find wins. The dialogs don't own the request, so they must
 * be closed before it is freed.
 */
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
    // Recorded here and removed in OnDestroy, so the list holds a handle until its dialog is
    // destroyed.
    OpenDialogs().push_back(hwndDlg);
    const char* text = pRequest && pRequest->pszText ? pRequest->pszText : "";
    WinSetDlgItemText(hwndDlg, IDC_SEARCH_TEXT, text);
    const bool caseSensitive = pRequest && pRequest->fCaseSensitive;
    WinSendDlgItemMsg(hwndDlg, IDC_SEARCH_CASE, BM_SETCHECK, MPFROMSHORT(caseSensitive ? 1 : 0),
                      MPVOID);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwndDlg, IDC_SEARCH_TEXT));
    return MRFROMLONG(TRUE); // the focus has been set
}

// Find: the field's text and the check box into the request, then the page searches. The
// dialog stays open as the user left it.
void OnFind(HWND hwndDlg) {
    SearchRequest* pRequest = RequestOf(hwndDlg);
    if (!pRequest) return;
    const LONG cch = WinQueryDlgItemTextLength(hwndDlg, IDC_SEARCH_TEXT);
    // One more byte for the terminator: "abc" gives 3 + 1 = 4, and an empty field still gets 1 for
    // an empty string.
    const size_t cb = static_cast<size_t>(std::max<LONG>(cch, 0)) + 1;
    // A failed realloc leaves the old block valid, so pszText is replaced only after the check.
    auto* text = static_cast<PSZ>(std::realloc(pRequest->pszText, cb));
    if (!text) return; // the request keeps its last text
    pRequest->pszText = text;
    WinQueryDlgItemText(hwndDlg, IDC_SEARCH_TEXT, static_cast<LONG>(cb), text);
    pRequest->fCaseSensitive =
        LONGFROMMR(WinSendDlgItemMsg(hwndDlg, IDC_SEARCH_CASE, BM_QUERYCHECK, MPVOID, MPVOID)) ? 1
                                                                                               : 0;
    // Posted, so this handler returns before the page searches.
    WinPostMsg(pRequest->hwndPage, WMU_FIND, MPFROMP(pRequest), MPVOID);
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
