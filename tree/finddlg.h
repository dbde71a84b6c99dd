// The Find in document dialog of the tree window: a text, "Case sensitive" and "Names only",
// and the results of a search of the whole document, which fill the list while the search runs
// in slices; every change of the text or the options starts it anew. Opening a result selects
// its node in the tree, opens the node's window as Detail... does and shows the match there.
#pragma once

#include "platform/pm.h"

MRESULT FindDocDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// The tree window's command: the dialog, loaded once and brought to the front after that.
// Answers the dialog.
HWND OpenFindDocDialog(HWND hwndTree);

// The dialog while it is open, else NULLHANDLE.
HWND QueryFindDocDialog();

// Results at most: a search that finds more stops there and says so.
#define FINDDOC_MAXRESULTS 10000u
// Bytes of a line that a result shows around its match.
#define FINDDOC_LINEBYTES 160u
