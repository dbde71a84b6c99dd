// The main window's client: a workspace holding the tree window, the Statistics dialog and
// the node windows, with the document commands of the File menu, the Statistics toggle,
// help and About.
#pragma once

#include "platform/pm.h"

#define WC_MAINCLIENT "PMTavelin"

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The main window's frame (the client's parent).
HWND MainFrame();

// After a document was read: the Statistics dialog shown or hidden as the root says, and the
// tree window's placement from the file back when it fits inside the main client (otherwise
// the tree window stays where it is).
void AfterDocumentRead();
void RestoreTreePlacement();

// The "*" of unsaved changes: on the main window's title while the document holds any, on a
// node window's title while its content differs from its node. The main client refreshes
// them on a short timer and after each document command.
#define TID_UNSAVEDMARKS 2u
#define MS_UNSAVEDMARKS 250u
void ShowUnsavedMarks();

// File > Import... and Export... of the main window: the formats live beside the program,
// which sets these at start-up; while one is null its item is disabled.
extern void (*pfnImportDocument)(HWND hwndClient);
extern void (*pfnExportDocument)(HWND hwndClient);
