// The process-wide application state the windows share: it sits below every other folder
// of the program, so each of them may include it.
#pragma once

#include "platform/pm.h"

struct AppState {
    HWND hwndClient = NULLHANDLE; // the main client; its parent is the main frame
    HWND hwndTree = NULLHANDLE;   // the tree window's client; its parent is the tree frame
    HWND hwndCnr = NULLHANDLE;    // the tree window's container
    HWND hwndStats = NULLHANDLE;  // the Statistics dialog
    HWND hwndHelp = NULLHANDLE;   // the help instance, or NULLHANDLE without help
    ULONG cfTree = 0, cfAddr = 0, cfToDo = 0, cfLst2 = 0; // clipboard format atoms
    ULONG cfCodePage = 0; // beside a block of ours: the code page of the block's texts
    FILEDLG fileDlg = {};                                 // the one standard file dialog record
    FONTDLG fontDlg = {};                                 // the one standard font dialog record
    CHAR szFontFamily[32] = {}; // the family-name buffer fontDlg points to
    HPOINTER hptrIcons[8] = {}; // icons 256, 260, 261, 262, 263, 264, 265, 266
    BOOL fEditing = FALSE;      // the container edits a node name in place
    LONG cyHit = 0;             // side of the square a button-1 press tests for a node
};

extern AppState appState;

// Fills fileDlg and fontDlg (and szFontFamily) with their start-up values; the font
// defaults come from the screen's current font.
void SetUpDialogRecords();

// The Font command of a window whose content has the font fattrs of size sPointSize (the
// tree's, a page's, a list's): runs the shared font dialog starting from that font and size,
// whatever was chosen last elsewhere. TRUE when it ended with OK; fattrs and sPointSize then
// hold the choice (unchanged when the user changed nothing).
BOOL RunFontDialog(HWND hwndOwner, FATTRS* pfattrs, SHORT* psPointSize);

// TRUE when the clipboard holds data of the format. Opens and closes the clipboard itself.
BOOL HasClipboardFormat(HWND hwnd, ULONG fmt);
