// The two-column list window (class VOVudLst2, resources 266): rows of two texts under two
// column titles the user writes, kept at the head of the node's blob; sorted by either text.
#pragma once

#include "platform/pm.h"

#define WC_LST2WND "VOVudLst2"

MRESULT Lst2WndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Where the split bar of a never-stored list starts: half the client's width (rounded
// toward zero).
LONG Lst2DefaultSplitBar(LONG cxClient);

// The list's order: the column 1 texts when the command id (a USHORT that pStorage points
// at) is 803, else the column 2 texts; byte by byte as unsigned characters, a text that ends
// first sorting first (so capitals before small letters). -1, 0 or 1.
SHORT CompareLst2Columns(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);
