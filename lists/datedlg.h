// The Edit Date dialog (template 3000): the year, month and day of one date in three spin
// buttons, run modally by the to-do list window for the date it changes.
#pragma once

#include "document/node.h"

#define CCH_DATEDLGTITLE 80

// The dialog's creation parameters. The to-do list window keeps one block while it is open
// and points it at each date it changes.
struct DateDlgParams {
    CHAR szTitle[CCH_DATEDLGTITLE]; // the dialog's title, NUL-terminated
    DateStamp* pDate;               // the date edited: written on OK, left alone on Cancel
};

// The dialog procedure. It starts at the edited date, or at today when its year is 0 (an
// unset date); the day's upper limit follows the month (and, for February, the year) each
// time the month or the day changes. Ends with 1 for OK, 0 for Cancel.
MRESULT DateDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
