#include "page/search.h"

#include <cstdlib>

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
