// The Statistics dialog: the content size, entry count and stamps of the node it is handed.
#include "app/dialogs.h"
#include "document/node.h"
#include "resources/ids.h"

#include <cstdio>

namespace {

// A stamp that was never set: every field zero (the spare byte is not shown).
bool NeverSet(const DateStamp& date, const TimeStamp& time) {
    return date.day == 0 && date.month == 0 && date.year == 0 && time.hours == 0 &&
           time.minutes == 0 && time.seconds == 0;
}

// The year in full, month, day, then the time: "2026/12/20  09:04:42"; empty when never set.
void FormatStamp(char* psz, size_t cb, const DateStamp& date, const TimeStamp& time) {
    if (NeverSet(date, time)) {
        psz[0] = '\0';
        return;
    }
    std::snprintf(psz, cb, "%04u/%02u/%02u  %02u:%02u:%02u", unsigned(date.year),
                  unsigned(date.month), unsigned(date.day), unsigned(time.hours),
                  unsigned(time.minutes), unsigned(time.seconds));
}

void SetFigure(HWND hwnd, ULONG id, const char* psz) {
    WinSetWindowText(WinWindowFromID(hwnd, id), psz);
}

MRESULT OnLoadNode(HWND hwnd, const NodeRecord* pNode) {
    if (!pNode || !pNode->pNodeData) return 0;
    const NodeData* pData = pNode->pNodeData;
    char sz[64];
    std::snprintf(sz, sizeof sz, "%u", unsigned(pData->cbContent));
    SetFigure(hwnd, IDC_STATS_SIZE, sz);
    // The root's figure is the document's node count, its own entry count the others'.
    const ULONG cEntries = pNode == docState.pRoot ? docState.cNodes : pData->cEntries;
    std::snprintf(sz, sizeof sz, "%u", unsigned(cEntries));
    SetFigure(hwnd, IDC_STATS_ENTRIES, sz);
    FormatStamp(sz, sizeof sz, pNode->dateCreate, pNode->timeCreate);
    SetFigure(hwnd, IDC_STATS_CREATE, sz);
    FormatStamp(sz, sizeof sz, pNode->dateWrite, pNode->timeWrite);
    SetFigure(hwnd, IDC_STATS_WRITE, sz);
    FormatStamp(sz, sizeof sz, pNode->dateAccess, pNode->timeAccess);
    SetFigure(hwnd, IDC_STATS_ACCESS, sz);
    return 0;
}

} // namespace

MRESULT StatsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    case WMU_LOADNODE:
        return OnLoadNode(hwnd, static_cast<const NodeRecord*>(PVOIDFROMMP(mp1)));
    case WM_COMMAND: // Enter and Esc do not dismiss it
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
