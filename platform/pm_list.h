// List boxes (WC_LISTBOX): a column of items, one a row, of which the user selects one (arrow
// keys, pages, Home, End, a click) and opens one (Enter, a double click).
//
// Each item is a text of the code page and a handle the program keeps with it; this layer adds
// an icon drawn before the text and a marked part of the text, drawn in bold on a light
// background. A tab ends the text's first column: the part before it stands in a column of its
// own, as wide as the widest first part needs (at most half the list's width), the rest after
// it; a longer text is cut at the right with an ellipsis.
#pragma once

#include "platform/pm_types.h"

#define WC_LISTBOX "#7"

// Item indexes.
#define LIT_END (-1)   // LM_INSERTITEM: after the last item
#define LIT_NONE (-1)  // no item
#define LIT_FIRST (-1) // LM_QUERYSELECTION: the selected item
#define LIT_ERROR (-3) // refused

// Messages.
#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161          // mp1 = index or LIT_END, mp2 = PSZ; answers its index
#define LM_SELECTITEM 0x0164          // mp1 = index (LIT_NONE: none), mp2 = TRUE or FALSE
#define LM_QUERYSELECTION 0x0165      // mp1 = LIT_FIRST; answers the index or LIT_NONE
#define LM_QUERYITEMTEXTLENGTH 0x0167 // mp1 = index; answers the bytes, LIT_ERROR for none
#define LM_QUERYITEMTEXT 0x0168       // mp1 = MPFROM2SHORT(index, buffer size), mp2 = the buffer
#define LM_SETITEMHANDLE 0x0169       // mp1 = index, mp2 = the handle
#define LM_QUERYITEMHANDLE 0x016a     // mp1 = index; answers its handle (0 for none)
#define LM_DELETEALL 0x016e
// This layer's own: mp1 = index; mp2 = the icon (HPOINTER, 0: none), or MPFROM2SHORT(offset,
// length) of the marked part of the item's text (length 0: none).
#define LM_SETITEMICON 0x01a0
#define LM_SETITEMMARK 0x01a1

// Notifications to the owner (WM_CONTROL, high half of mp1), mp2 = the list box.
#define LN_SELECT 1 // the selection changed (by the user or LM_SELECTITEM)
#define LN_ENTER 5  // the user opened the selected item

void PmRegisterListBoxClass() __attribute__((weak));

// ---- For tests ------------------------------------------------------------------------------
// Brings the drawn view of a list box up to date now, as the next event-loop turn would.
void PmListBoxCatchUp(HWND hwndList);
