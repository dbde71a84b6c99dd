// The Statistics and About dialogs of the main window.
#pragma once

#include "platform/pm.h"

// The modeless Statistics dialog (template 1002): shows the figures of the node that
// WMU_LOADNODE hands it.
MRESULT StatsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The modal About dialog (template 1000): OK ends it.
MRESULT AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
