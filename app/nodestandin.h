// A stand-in for the entry list windows (address book, to-do list, two-column list) until
// those windows exist: it places and shows its frame when handed its node, and on Close
// destroys the frame and tells the node its window is gone. Everything else it ignores; the
// node's content stays as it is.
#pragma once

#include "platform/pm.h"

MRESULT NodeStandInWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
