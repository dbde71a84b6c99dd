// Windows, the message queue, positions, frames, menus and message boxes.
#pragma once

#include "platform/pm_types.h"

// ---- Messages -------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_SETWINDOWPARAMS 0x000b   // the window's text changed (w.text holds it)
#define WM_QUERYWINDOWPARAMS 0x000c // refresh w.text from the peer before it is read
#define WM_ACTIVATE 0x000d
#define WM_SETFOCUS 0x000f
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024 // mp1 = the timer's id; posted, at most one per timer waiting
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002a
#define WM_CONTROL 0x0030
#define WM_INITMENU 0x0031
#define WM_MENUSELECT 0x0034
#define WM_MENUEND 0x0035
#define WM_INITDLG 0x003b
// The program became the active one (one of its windows took the keyboard from another
// program): posted to the client of every top-level frame, once no modal window is up.
#define WM_APPACTIVATE 0x0042
#define WM_ERASEBACKGROUND 0x004f
#define WM_PRESPARAMCHANGED 0x005e
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_CHAR 0x007a
#define WM_USER 0x1000

// WM_COMMAND sources (SHORT1FROMMP(mp2)).
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0

// ---- Window styles ----------------------------------------------------------
#define WS_VISIBLE 0x80000000u
#define WS_DISABLED 0x40000000u
#define WS_CLIPCHILDREN 0x20000000u
#define WS_CLIPSIBLINGS 0x10000000u
#define WS_PARENTCLIP 0x08000000u
#define WS_SAVEBITS 0x04000000u
#define WS_SYNCPAINT 0x02000000u
#define WS_MINIMIZED 0x01000000u
#define WS_MAXIMIZED 0x00800000u
#define WS_ANIMATE 0x00400000u
#define WS_GROUP 0x00010000u
#define WS_TABSTOP 0x00020000u

// Frame styles.
#define FS_ICON 0x00000001u
#define FS_ACCELTABLE 0x00000002u
#define FS_SHELLPOSITION 0x00000004u
#define FS_TASKLIST 0x00000008u
#define FS_NOBYTEALIGN 0x00000010u
#define FS_NOMOVEWITHOWNER 0x00000020u
#define FS_SYSMODAL 0x00000040u
#define FS_DLGBORDER 0x00000080u
#define FS_BORDER 0x00000100u
#define FS_SCREENALIGN 0x00000200u
#define FS_MOUSEALIGN 0x00000400u
#define FS_SIZEBORDER 0x00000800u

// Frame creation flags.
#define FCF_TITLEBAR 0x00000001u
#define FCF_SYSMENU 0x00000002u
#define FCF_MENU 0x00000004u
#define FCF_SIZEBORDER 0x00000008u
#define FCF_MINBUTTON 0x00000010u
#define FCF_MAXBUTTON 0x00000020u
#define FCF_MINMAX 0x00000030u
#define FCF_VERTSCROLL 0x00000040u
#define FCF_HORZSCROLL 0x00000080u
#define FCF_DLGBORDER 0x00000100u
#define FCF_BORDER 0x00000200u
#define FCF_SHELLPOSITION 0x00000400u
#define FCF_TASKLIST 0x00000800u
#define FCF_NOBYTEALIGN 0x00001000u
#define FCF_NOMOVEWITHOWNER 0x00002000u
#define FCF_ICON 0x00004000u
#define FCF_ACCELTABLE 0x00008000u

// Frame control ids.
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_CLIENT 0x8008

// Window classes of the layer.
#define WC_FRAME "#1"
#define WC_MENU "#4"
#define WC_TITLEBAR "#9"

// ---- Window words and relations -----------------------------------------------
#define QWL_USER (-4)
#define QWS_XRESTORE (-100)
#define QWS_YRESTORE (-102)
#define QWS_CXRESTORE (-104)
#define QWS_CYRESTORE (-106)

#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5

// ---- Positions ---------------------------------------------------------------
#define SWP_SIZE 0x0001u
#define SWP_MOVE 0x0002u
#define SWP_ZORDER 0x0004u
#define SWP_SHOW 0x0008u
#define SWP_HIDE 0x0010u
#define SWP_NOREDRAW 0x0020u
#define SWP_NOADJUST 0x0040u
#define SWP_ACTIVATE 0x0080u
#define SWP_DEACTIVATE 0x0100u
#define SWP_MINIMIZE 0x0400u
#define SWP_MAXIMIZE 0x0800u
#define SWP_RESTORE 0x1000u

// ---- Menus ---------------------------------------------------------------------
#define MM_INSERTITEM 0x0180
#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_SETITEM 0x0183
#define MM_QUERYITEMCOUNT 0x0184
#define MM_QUERYITEMTEXT 0x018b
#define MM_QUERYITEMTEXTLENGTH 0x018c
#define MM_SETITEMTEXT 0x018e
#define MM_SETITEMATTR 0x0192
#define MM_QUERYITEMATTR 0x0193

#define MIS_TEXT 0x0001
#define MIS_SEPARATOR 0x0004
#define MIS_SUBMENU 0x0010
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0200

#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

#define MIT_END (-1)
#define MIT_NONE (-1)
#define MIT_ERROR (-1)

// An item made at run time (MM_INSERTITEM, mp1 = the MENUITEM, mp2 = its text): a text item
// or a separator, at iPosition among the items of the submenu idSubmenu (0: the menu's own
// items; MIT_END: after the last). MM_DELETEITEM (mp1 = MPFROM2SHORT(id, fIncludeSubmenus))
// takes one away. Both return the items left in that submenu, MIT_ERROR when refused.
struct MENUITEM {
    SHORT iPosition;
    USHORT afStyle;     // MIS_TEXT or MIS_SEPARATOR
    USHORT afAttribute; // MIA_*
    USHORT id;
    SHORT idSubmenu;
};
typedef MENUITEM* PMENUITEM;

// System commands (items of a frame's system menu).
#define SC_SIZE 0x8000
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_RESTORE 0x8008

// WinPopupMenu options.
#define PU_POSITIONONITEM 0x0001
#define PU_HCONSTRAIN 0x0002
#define PU_VCONSTRAIN 0x0004
#define PU_NONE 0x0000
#define PU_MOUSEBUTTON1DOWN 0x0008
#define PU_MOUSEBUTTON2DOWN 0x0010
#define PU_MOUSEBUTTON3DOWN 0x0018
#define PU_SELECTITEM 0x0020
#define PU_MOUSEBUTTON1 0x0040
#define PU_MOUSEBUTTON2 0x0080
#define PU_MOUSEBUTTON3 0x0100
#define PU_KEYBOARD 0x0200

// ---- Message boxes and alarms ----------------------------------------------------
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_ERROR MB_ICONHAND
#define MB_INFORMATION MB_ICONASTERISK
#define MB_WARNING MB_ICONEXCLAMATION
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_MOVEABLE 0x4000

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xffff

#define WA_WARNING 0
#define WA_NOTE 1
#define WA_ERROR 2

// ---- Colours ----------------------------------------------------------------------
#define SYSCLR_WINDOW (-20)
#define CLR_WHITE (-2)
#define CLR_BLACK (-1)
#define CLR_BACKGROUND 0

// ---- The queue ---------------------------------------------------------------------
struct QMSG {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    ULONG time;
    POINTL ptl;
    ULONG reserved;
};
typedef QMSG* PQMSG;

HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Windows -------------------------------------------------------------------------
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams);
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG styleClient, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
ULONG WinQueryWindowUShortId(HWND hwnd); // the window's id
HAB WinQueryAnchorBlock(HWND hwnd);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);

ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
// A frame's title shows "*" before its text while its window holds changes not saved (the
// desktop's mark); the text itself, as queried, stays what was set.
BOOL WinSetUnsavedMark(HWND hwndFrame, BOOL fUnsaved);
BOOL WinQueryUnsavedMark(HWND hwndFrame);

BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndFocus);
HWND WinQueryFocus(HWND hwndDesktop);
HWND WinQueryActiveWindow(HWND hwndParent);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
// The same, with the place a frame was given where a parent too small for it shows it pushed
// into reach: what is kept of it.
BOOL PmQueryPlacedWindowPos(HWND hwnd, PSWP pswp);
// A frame inside a parent whose title bar lies out of the parent's reach is shown pushed into
// reach, keeping the place it was given (as a parent made smaller does). TRUE when moved.
BOOL PmKeepTitleInReach(HWND hwndFrame);
// The frames inside a parent that a user moves between (visible, not dialogs), in the order
// they were made, as Ctrl+F6 goes round them: up to cMax into ahwnd (null: only counted).
// Answers how many there are.
ULONG PmQueryChildFrames(HWND hwndParent, HWND* ahwnd, ULONG cMax);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl);
BOOL WinQueryTaskSizePos(HAB hab, ULONG idProcess, PSWP pswp);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
BOOL WinQueryPointerPos(HWND hwndDesktop, PPOINTL pptl);
// How many key presses, mouse clicks and drops the program's windows have had so far: what a
// user does to them, for work that waits until the user pauses.
ULONG PmQueryInputCount();

// ---- Timers ------------------------------------------------------------------------------
// Posts WM_TIMER (mp1 = idTimer) to hwnd every msTimeout milliseconds until stopped or until
// the window goes; a second start of the same timer changes its period. Returns idTimer, or 0
// when hwnd is no window or idTimer is 0. Timers come from the message loop: a busy window
// thread gets one WM_TIMER when it is free again, not one for every period it missed.
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG msTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

// ---- Painting ----------------------------------------------------------------------------
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);

// ---- Menus -------------------------------------------------------------------------------
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem,
                  ULONG fs);

// ---- Accelerator tables ---------------------------------------------------------------------
// A table is named by its resource: WinLoadAccelTable gives the handle of table idAccelTable
// (none when there is no such table), and a frame's keys follow the table it holds now.
// Resource tables are data of the program; a handle needs no destroying.
HACCEL WinLoadAccelTable(HAB hab, HMODULE hmod, ULONG idAccelTable);
HACCEL WinQueryAccelTable(HAB hab, HWND hwndFrame);            // none: the frame has no table
BOOL WinSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame); // none: the frame takes no keys

// ---- Message boxes ---------------------------------------------------------------------------
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);

// ---- Pointers (icons) -------------------------------------------------------------------------
HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres);
BOOL WinDestroyPointer(HPOINTER hptr);
