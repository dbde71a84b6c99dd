// The steps of start-up and shut-down, in the order main() runs them.
#pragma once

#include "platform/pm.h"

// Registers the main client's class and creates the main frame (hidden); the client's
// WM_CREATE makes the tree window and the Statistics dialog. Returns the main frame.
HWND CreateMainWindow(HAB hab);
// Opens the help library ("qrv.hlp", else "PMTavlin.hlp") and associates it with the main
// frame; without either, one alarm and no help.
void CreateHelp(HAB hab, HWND hwndFrame);
// The main window where the desktop proposes, shown.
void PlaceMainWindow(HAB hab, HWND hwndFrame);
// The tree window in the left third of the client above its lowest quarter, shown.
void PlaceTreeWindow();
// The Statistics dialog to the client's lower right corner, still hidden.
void PlaceStatistics();
// The node window classes.
void RegisterNodeWindowClasses(HAB hab);
// The four clipboard formats.
void AddFormatAtoms();
// The code page of new documents from "--codepage N" or the settings (app/startopts.h);
// then the document named on the command line (exactly one), else a posted New.
void LoadStartDocument(int argc, char** argv);
// Shut-down before the queue goes: help, atoms, the main window with all inside it.
void ShutDown(HWND hwndFrame);
