// The Find in document dialog: a search of the whole document that runs in slices from the
// dialog's own queue messages, its results in a list box as they come, and opening a result.
#include "tree/finddlg.h"

#include "state/appstate.h"
#include "document/docsearch.h"
#include "document/node.h"
#include "resources/ids.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

#define WMU_FINDSLICE (WM_USER + 60) // to the dialog itself: search on; mp1 = the search's number
#define WMU_FINDSHOW (WM_USER + 61)  // to the dialog itself: a result's window is there now

// One slice of the search: short enough that typing and drawing go on between two.
constexpr std::chrono::milliseconds kSlice{10};

const char szTitle[] = "PM Tavelin";
const char szGone[] = "The text of this result is no longer where it was found. The document "
                      "is searched again.";

struct FindState {
    std::unique_ptr<DocSearch> search; // while it runs
    ULONG ulSearch = 0;                // the number of the latest search; older slices drop
    std::string text;                  // what it looks for
    bool fCase = false, fNames = false;
    std::vector<DocMatch> results; // by their place in the list
    bool fStopped = false;         // by the Stop button
    bool fFull = false;            // at FINDDOC_MAXRESULTS
    // A result whose window is being opened: where its match is to be shown.
    NodeRecord* pShowNode = nullptr;
    DocMatch show;
};

// What the dialog searched for last, for the next time it opens.
struct {
    std::string text;
    bool fCase = false, fNames = false;
} lastFind;

HWND hwndFindDoc = NULLHANDLE;

FindState* StateOf(HWND hwndDlg) {
    return static_cast<FindState*>(WinQueryWindowPtr(hwndDlg, QWL_USER));
}

HWND Item(HWND hwndDlg, ULONG id) {
    return WinWindowFromID(hwndDlg, id);
}

bool Checked(HWND hwndDlg, ULONG id) {
    return LONGFROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

std::string FieldText(HWND hwndDlg) {
    char sz[256] = {};
    WinQueryDlgItemText(hwndDlg, IDC_FINDDOC_TEXT, sizeof sz, sz);
    return sz;
}

void ShowStatus(HWND hwndDlg, const FindState& st) {
    char sz[96];
    const unsigned long n = static_cast<unsigned long>(st.results.size());
    if (st.text.empty())
        sz[0] = '\0';
    else if (st.search)
        std::snprintf(sz, sizeof sz, "Searching... %lu found", n);
    else if (st.fFull)
        std::snprintf(sz, sizeof sz, "The first %lu found", n);
    else if (st.fStopped)
        std::snprintf(sz, sizeof sz, "Stopped: %lu found", n);
    else if (n)
        std::snprintf(sz, sizeof sz, "%lu found", n);
    else
        std::snprintf(sz, sizeof sz, "Nothing found.");
    WinSetDlgItemText(hwndDlg, IDC_FINDDOC_STATUS, sz);
    WinEnableWindow(Item(hwndDlg, IDC_FINDDOC_STOP), st.search ? TRUE : FALSE);
}

// The list shows each result as its node's path, a tab, and the line with the match marked.
void AddResult(HWND hwndList, const DocMatch& m) {
    const std::string text = m.path + "\t" + m.line;
    const LONG i = static_cast<LONG>(LONGFROMMR(
        WinSendMsg(hwndList, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(text.c_str()))));
    if (i < 0) return;
    WinSendMsg(hwndList, LM_SETITEMICON, MPFROMLONG(i), MPFROMLONG(QueryKindIcon(m.ulKind)));
    const size_t offMark = m.path.size() + 1 + m.offInLine;
    if (offMark + m.cbMatch <= 0xFFFF)
        WinSendMsg(hwndList, LM_SETITEMMARK, MPFROMLONG(i), MPFROM2SHORT(offMark, m.cbMatch));
}

// Every change of the text or the options: the search starts anew from an empty list.
void Restart(HWND hwndDlg) {
    FindState* st = StateOf(hwndDlg);
    if (!st) return;
    st->search.reset();
    st->ulSearch++;
    st->results.clear();
    st->fStopped = st->fFull = false;
    st->text = FieldText(hwndDlg);
    st->fCase = Checked(hwndDlg, IDC_FINDDOC_CASE);
    st->fNames = Checked(hwndDlg, IDC_FINDDOC_NAMES);
    lastFind = {st->text, st->fCase, st->fNames};
    WinSendDlgItemMsg(hwndDlg, IDC_FINDDOC_RESULTS, LM_DELETEALL, MPVOID, MPVOID);
    if (!st->text.empty()) {
        DocSearchOptions options;
        options.text = st->text;
        options.fCaseSensitive = st->fCase;
        options.fNamesOnly = st->fNames;
        options.cbMaxLine = FINDDOC_LINEBYTES;
        st->search = std::make_unique<DocSearch>(options);
        WinPostMsg(hwndDlg, WMU_FINDSLICE, MPFROMLONG(st->ulSearch), MPVOID);
    }
    ShowStatus(hwndDlg, *st);
}

MRESULT OnSlice(HWND hwndDlg, MPARAM mp1) {
    FindState* st = StateOf(hwndDlg);
    if (!st || !st->search || LONGFROMMP(mp1) != st->ulSearch) return 0;
    std::vector<DocMatch> found;
    DocSearchState state = st->search->Run(&found, kSlice);
    if (state == DocSearchState::TreeChanged) { // what was found may be gone: from the start
        Restart(hwndDlg);
        return 0;
    }
    const HWND hwndList = Item(hwndDlg, IDC_FINDDOC_RESULTS);
    const bool fFirst = st->results.empty();
    for (DocMatch& m : found) {
        if (st->results.size() >= FINDDOC_MAXRESULTS) {
            st->fFull = true;
            state = DocSearchState::Done;
            break;
        }
        AddResult(hwndList, m);
        st->results.push_back(std::move(m));
    }
    // The first result stands selected, so that Enter opens it.
    if (fFirst && !st->results.empty())
        WinSendMsg(hwndList, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
    if (state == DocSearchState::More)
        WinPostMsg(hwndDlg, WMU_FINDSLICE, mp1, MPVOID);
    else
        st->search.reset();
    ShowStatus(hwndDlg, *st);
    return 0;
}

void OnStop(HWND hwndDlg) {
    FindState* st = StateOf(hwndDlg);
    if (!st || !st->search) return;
    st->search.reset();
    st->fStopped = true;
    ShowStatus(hwndDlg, *st);
}

// The match is still where the search found it: the node is in the tree and the text of its
// field holds the search text at that place.
bool StillThere(const FindState& st, const DocMatch& m) {
    if (m.ulField == DSF_DAMAGED) return IsNodeInTree(m.pNode); // its list says what is wrong
    std::string field;
    if (!QueryFieldText(m.pNode, m.ulField, m.iEntry, m.iText, &field)) return false;
    if (m.offMatch > field.size() || field.size() - m.offMatch < m.cbMatch) return false;
    const PmTextFinder finder(st.text.data(), st.text.size(), st.fCase);
    return finder.Find(field.data() + m.offMatch, m.cbMatch) == 0;
}

// The node alone selected in the tree, with every branch above it expanded, and the cursor
// on it, scrolled into sight.
void SelectInTree(NodeRecord* pNode) {
    const HWND hwndCnr = appState.hwndCnr;
    for (NodeRecord* p = QueryParentNode(pNode); p; p = QueryParentNode(p))
        if (!(p->flRecordAttr & CRA_EXPANDED))
            WinSendMsg(hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(p)), MPVOID);
    auto selectedAfter = [hwndCnr](PRECORDCORE after) {
        return static_cast<PRECORDCORE>(PVOIDFROMMR(
            WinSendMsg(hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(after ? after : CMA_FIRST_RECORD),
                       MPFROMSHORT(CRA_SELECTED))));
    };
    for (PRECORDCORE p = selectedAfter(nullptr); p && p != reinterpret_cast<PRECORDCORE>(-1);) {
        PRECORDCORE next = selectedAfter(p);
        if (p != pNode)
            WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(p),
                       MPFROM2SHORT(FALSE, CRA_SELECTED));
        p = next;
    }
    WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(static_cast<PRECORDCORE>(pNode)),
               MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
}

void PostShowMatch(HWND hwndFrame, const DocMatch& m) {
    if (m.ulField == DSF_TEXT)
        WinPostMsg(hwndFrame, WMU_SHOWMATCH, MPFROMLONG(m.offMatch),
                   MPFROM2SHORT(DSF_TEXT, m.cbMatch));
    else if (m.ulField == DSF_ENTRY)
        WinPostMsg(hwndFrame, WMU_SHOWMATCH, MPFROMLONG(m.iEntry),
                   MPFROM2SHORT(DSF_ENTRY, m.iText));
}

// Opens a result: its node selected in the tree, its window opened as Detail... does, and the
// match shown in it once the window has its node.
void OpenResult(HWND hwndDlg, LONG i) {
    FindState* st = StateOf(hwndDlg);
    if (!st || i < 0 || static_cast<size_t>(i) >= st->results.size()) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return;
    }
    const DocMatch m = st->results[static_cast<size_t>(i)];
    if (!StillThere(*st, m)) {
        WinMessageBox(HWND_DESKTOP, hwndDlg, szGone, szTitle, 0, MB_OK | MB_INFORMATION);
        Restart(hwndDlg);
        return;
    }
    SelectInTree(m.pNode);
    if (const HWND frame = m.pNode->pNodeData->hwndFrame) {
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW);
        PostShowMatch(frame, m);
        return;
    }
    WinPostMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(m.pNode)), MPVOID);
    // Behind the open: the new window has posted its WMU_LOADNODE by then.
    st->pShowNode = m.pNode;
    st->show = m;
    WinPostMsg(hwndDlg, WMU_FINDSHOW, MPVOID, MPVOID);
}

MRESULT OnShow(HWND hwndDlg) {
    FindState* st = StateOf(hwndDlg);
    if (!st || !st->pShowNode) return 0;
    NodeRecord* pNode = st->pShowNode;
    st->pShowNode = nullptr;
    if (IsNodeInTree(pNode) && pNode->pNodeData && pNode->pNodeData->hwndFrame)
        PostShowMatch(pNode->pNodeData->hwndFrame, st->show);
    return 0;
}

LONG SelectedResult(HWND hwndDlg) {
    return static_cast<LONG>(LONGFROMMR(WinSendDlgItemMsg(
        hwndDlg, IDC_FINDDOC_RESULTS, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), MPVOID)));
}

// The dialog goes to the lower right corner of the main window's client, away from the tree
// window at its left and from the node windows that open at the top.
void PlaceDialog(HWND hwndDlg) {
    SWP dlg = {}, client = {};
    if (!WinQueryWindowPos(hwndDlg, &dlg) || !WinQueryWindowPos(appState.hwndClient, &client))
        return;
    POINTL corner = {0, 0};
    WinMapWindowPoints(appState.hwndClient, HWND_DESKTOP, &corner, 1);
    const LONG margin = 8;
    const LONG x = std::max<LONG>(0, corner.x + client.cx - dlg.cx - margin);
    const LONG y = std::max<LONG>(0, corner.y + margin);
    WinSetWindowPos(hwndDlg, HWND_TOP, x, y, 0, 0, SWP_MOVE);
}

MRESULT OnInitDlg(HWND hwndDlg) {
    PlaceDialog(hwndDlg);
    WinSetWindowPtr(hwndDlg, QWL_USER, new FindState);
    hwndFindDoc = hwndDlg;
    WinSendDlgItemMsg(hwndDlg, IDC_FINDDOC_CASE, BM_SETCHECK, MPFROMSHORT(lastFind.fCase), MPVOID);
    WinSendDlgItemMsg(hwndDlg, IDC_FINDDOC_NAMES, BM_SETCHECK, MPFROMSHORT(lastFind.fNames),
                      MPVOID);
    WinSetDlgItemText(hwndDlg, IDC_FINDDOC_TEXT, lastFind.text.c_str());
    // The last text is searched in the document as it is now (a text set starts it already).
    if (StateOf(hwndDlg)->ulSearch == 0) Restart(hwndDlg);
    WinSetFocus(HWND_DESKTOP, Item(hwndDlg, IDC_FINDDOC_TEXT));
    return MRFROMLONG(TRUE); // the focus has been set
}

MRESULT OnControl(HWND hwndDlg, MPARAM mp1) {
    const USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
    if ((id == IDC_FINDDOC_TEXT && code == EN_CHANGE) ||
        ((id == IDC_FINDDOC_CASE || id == IDC_FINDDOC_NAMES) && code == BN_CLICKED)) {
        FindState* st = StateOf(hwndDlg);
        // WM_INITDLG sets the text before the search it starts knows it.
        if (st &&
            (FieldText(hwndDlg) != st->text || Checked(hwndDlg, IDC_FINDDOC_CASE) != st->fCase ||
             Checked(hwndDlg, IDC_FINDDOC_NAMES) != st->fNames))
            Restart(hwndDlg);
    } else if (id == IDC_FINDDOC_RESULTS && code == LN_ENTER) {
        OpenResult(hwndDlg, SelectedResult(hwndDlg));
    }
    return 0;
}

MRESULT OnCommand(HWND hwndDlg, MPARAM mp1) {
    switch (SHORT1FROMMP(mp1)) {
    case IDC_FINDDOC_OPEN: { // also Enter: the selected result, else the first
        const LONG i = SelectedResult(hwndDlg);
        OpenResult(hwndDlg, i == LIT_NONE ? 0 : i);
        break;
    }
    case IDC_FINDDOC_STOP:
        OnStop(hwndDlg);
        break;
    case DID_CANCEL: // Close, Esc and the title bar's close button
        WinDismissDlg(hwndDlg, 0);
        break;
    }
    return 0;
}

void OnDestroy(HWND hwndDlg) {
    delete StateOf(hwndDlg);
    WinSetWindowPtr(hwndDlg, QWL_USER, nullptr);
    if (hwndFindDoc == hwndDlg) hwndFindDoc = NULLHANDLE;
}

} // namespace

MRESULT FindDocDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return OnInitDlg(hwndDlg);
    case WM_CONTROL:
        return OnControl(hwndDlg, mp1);
    case WM_COMMAND:
        return OnCommand(hwndDlg, mp1);
    case WMU_FINDSLICE:
        return OnSlice(hwndDlg, mp1);
    case WMU_FINDSHOW:
        return OnShow(hwndDlg);
    case WM_DESTROY:
        OnDestroy(hwndDlg);
        break;
    }
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

HWND OpenFindDocDialog(HWND hwndTree) {
    if (hwndFindDoc && WinIsWindow(0, hwndFindDoc)) {
        WinSetWindowPos(hwndFindDoc, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_SHOW | SWP_ACTIVATE);
        WinSetFocus(HWND_DESKTOP, Item(hwndFindDoc, IDC_FINDDOC_TEXT));
        return hwndFindDoc;
    }
    return WinLoadDlg(HWND_DESKTOP, hwndTree, FindDocDlgProc, NULLHANDLE, IDD_FINDDOC, nullptr);
}

HWND QueryFindDocDialog() {
    return hwndFindDoc;
}
