// A page window's search request: what the page's Search dialogs last asked for, kept while
// the window is open (in its node's pSearch) and released with the window.
#pragma once

#include "platform/pm.h"

struct SearchRequest {
    HWND hwndPage;        // the page window's client, which searches
    PSZ pszText;          // the last text asked for, malloc'd; null before the first Find
    ULONG fCaseSensitive; // 1: case must match
    PSZ pszReplace;       // what the last Replace put in, malloc'd; null before the first
};

// To the page from a Replace dialog, posted: mp1 = the request, mp2 = TRUE for Replace all.
#define WMU_REPLACE (WM_USER + 8)

SearchRequest* CreateSearchRequest(HWND hwndPage);
void FreeSearchRequest(SearchRequest* pRequest); // with its text; none is fine

// The Search dialog (template IDD_SEARCH), modeless, any number per page. Its creation
// parameter is the page's request: the dialog starts from the request's text and setting,
// and its Find button writes them and posts WMU_FIND with the request to the page.
MRESULT SearchDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
// Opens another Search dialog of the page, owned by the page window.
HWND OpenSearchDialog(HWND hwndPage, SearchRequest* pRequest);
// The Replace dialog (template IDD_REPLACE), modeless, any number per page, like Search: it
// starts from the request's texts and setting, and Replace and Replace all write them and post
// WMU_REPLACE to the page.
MRESULT ReplaceDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
HWND OpenReplaceDialog(HWND hwndPage, SearchRequest* pRequest);
// Destroys the page's open Search and Replace dialogs, before its request goes.
void CloseSearchDialogs(HWND hwndPage);
