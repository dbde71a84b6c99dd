// The address book window (class VOVudAddr, resources 264): one entry per person or firm,
// with seven columns, sorted by name.
#pragma once

#include "platform/pm.h"

#define WC_ADDRWND "VOVudAddr"

MRESULT AddrWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Where the split bar of a never-stored address book starts: three quarters of the client's
// width (the width divided by 4, rounded toward zero, times 3).
LONG AddrDefaultSplitBar(LONG cxClient);

// The address book's order: Name texts byte by byte as unsigned characters, a text that ends
// first sorting first (so capitals before small letters); -1, 0 or 1.
SHORT CompareAddrNames(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);
