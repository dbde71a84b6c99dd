// The help manager: a help instance shows the panels of a help library in a help window.
//
// The library is a text file of our own format, looked for beside the program, in its
// installed data folder and under the program's own prefix (share/pmtavelin); tests may name
// the folders to search instead in PMTAVELIN_HELP_PATH (colon-separated). The format:
//
//   # a comment line
//   .panel 301 New
//   Text of the panel. Lines join into paragraphs; an empty line ends a paragraph.
//   - a line starting with "- " is an item of a list
//   [[302]] links to panel 302, shown with its title.
//
// Panel 0 is the help on using help (HM_DISPLAY_HELP with no panel).
#pragma once

#include "platform/pm_types.h"

#include <string>

// Messages to the help instance.
#define HM_DISPLAY_HELP 0x0222      // mp1 = panel id (0: using help), mp2 = HM_RESOURCEID
#define HM_EXT_HELP 0x0223          // the extended help panel of the active window
#define HM_HELP_INDEX 0x0227        // the index of all panels
#define HM_KEYS_HELP 0x0228         // the keys help panel the active window names
#define HM_SET_ACTIVE_WINDOW 0x022c // mp1 = active window, mp2 = relative window
// Sent by the help manager to the active window's client: answer with the keys help panel.
#define HM_QUERY_KEYS_HELP 0x0230

#define HM_RESOURCEID 0
#define HM_PANELNAME 1

// What a failed WinCreateHelpInstance leaves in ulReturnCode.
#define HMERR_NO_FRAME_WND_IN_CHAIN 0x1001
#define HMERR_LOAD_DLL 0x1003      // no help library of that name was found or it holds no panel
#define HMERR_NO_HELP_TABLE 0x100b // the help table resource does not exist

// A help table given as a resource id: the id with 0xFFFF in the high word.
#define HELPTABLE_FROM_ID(id) ((PVOID)(uintptr_t)(0xFFFF0000u | (USHORT)(id)))

struct HELPINIT {
    ULONG cb;
    ULONG ulReturnCode;
    PSZ pszTutorialName;
    PVOID phtHelpTable; // HELPTABLE_FROM_ID(id) for a table of the program's resources
    HMODULE hmodHelpTableModule;
    HMODULE hmodAccelActionBarModule;
    ULONG idAccelTable;
    ULONG idActionBar;
    PCSZ pszHelpWindowTitle;
    ULONG fShowPanelId;
    PCSZ pszHelpLibraryName;
};
typedef HELPINIT* PHELPINIT;

HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinit);
BOOL WinDestroyHelpInstance(HWND hwndHelp);
// Associates the instance with a frame; the frame's child windows and the frames inside its
// client find it through WinQueryHelpInstance.
BOOL WinAssociateHelpInstance(HWND hwndHelp, HWND hwndApp);
HWND WinQueryHelpInstance(HWND hwndApp);

// ---- Seams for tests --------------------------------------------------------------------
#define PMHELP_NOPANEL 0xFFFFFFFFu // nothing shown yet
#define PMHELP_INDEX 0xFFFFFFFEu   // the index is shown
// The panel the instance's help window shows now, and the file its library came from.
ULONG PmHelpShownPanel(HWND hwndHelp);
std::string PmHelpLibraryPath(HWND hwndHelp);
// The title of a panel of the instance's library; empty when the library has no such panel.
std::string PmHelpPanelTitle(HWND hwndHelp, ULONG idPanel);
// The active and relative windows the instance was last told of (HM_SET_ACTIVE_WINDOW).
HWND PmHelpActiveWindow(HWND hwndHelp);
HWND PmHelpRelativeWindow(HWND hwndHelp);
// What F1 does: the panel for a menu item of the active window (idItem != 0) or for the
// active window itself (idItem 0); shows it and returns its id, or PMHELP_NOPANEL.
ULONG PmHelpF1(HWND hwndHelp, ULONG idItem);
