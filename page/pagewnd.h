// The page window: the editor of a text node (the root, books, chapters, sections and pages).
// Its client holds one multi-line entry field that always fills it; the node's text moves
// into the editor when the window is handed its node and back into the node on every store.
#pragma once

#include "platform/pm.h"

// The client window class of the page window's frame.
#define WC_PAGEWND "VOVudPage"

MRESULT PageWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The size of the buffer the text moves through between the node and the editor.
#define CB_PAGETRANSFER 64000u
// The size of the pieces a file is imported in.
#define CB_PAGEIMPORT 1024u
