// The to-do list window (class VOVudToDo, resources 265): tasks with an entry date, a target
// date, a completion date and a done mark, sorted by any of the dates; the dates change in the
// Edit Date dialog.
#pragma once

#include "platform/pm.h"

#define WC_TODOWND "VOVudToDo"

MRESULT ToDoWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The to-do list's order: the date the command id (a USHORT that pStorage points at) names,
// 703 the entry date, 704 the target date, any other the completion date; by year, then
// month, then day, so unset (all-zero) dates come first. -1, 0 or 1.
SHORT CompareToDoDates(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);
