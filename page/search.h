// A page window's search request: what the page's Search dialogs last asked for, kept while
// the window is open (in its node's pSearch) and released with the window.
#pragma once

#include "platform/pm.h"

struct SearchRequest {
    HWND hwndPage;        // the page window's client, which searches
    PSZ pszText;          // the last text asked for, malloc'd; null before the first Find
    ULONG fCaseSensitive; // 1: case must match
};

SearchRequest* CreateSearchRequest(HWND hwndPage);
void FreeSearchRequest(SearchRequest* pRequest); // with its text; none is fine
