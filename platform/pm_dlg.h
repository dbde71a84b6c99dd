// Dialogs, their controls, and the standard file and font dialogs.
#pragma once

#include "platform/pm_types.h"

#include <string>

#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xffff

// ---- Dialogs from templates --------------------------------------------------------------
// A dialog is a frame window made from a template of the program's resources (PmFindDialog);
// its controls are its children. Template positions and sizes are in dialog units of the
// dialog's font (a quarter of its average character width, an eighth of its height), with
// the origin at the lower left of the area inside the border and below the title bar.
//
// A dialog whose parent is a client window lives inside that client; HWND_DESKTOP makes a
// window of its own on the desktop, placed from the template position measured from the
// lower left of its owner (or at the mouse pointer with FS_MOUSEALIGN); it is destroyed
// when its owner is.
//
// WinLoadDlg: modeless; the procedure gets WM_INITDLG (mp1 = the focus window, mp2 = the
// creation parameter) before the dialog is shown. Returns the dialog, or NULLHANDLE.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
// WinDlgBox: modal; runs a nested loop (posted messages keep flowing) until the dialog is
// dismissed, destroys it and returns the value given to WinDismissDlg (DID_ERROR when the
// dialog could not be made).
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
// Ends a dialog: a modal one returns ulResult from WinDlgBox; a modeless one is hidden and
// destroyed once the message being handled is done.
BOOL WinDismissDlg(HWND hwndDlg, ULONG ulResult);
// Default processing of dialog messages:
//  WM_INITDLG                 FALSE (the layer gives the focus to the first tab stop)
//  WM_CHAR Enter              presses the focused push button, else the default one
//  WM_CHAR Esc                WM_COMMAND DID_CANCEL (CMDSRC_OTHER)
//  WM_CLOSE                   WM_COMMAND DID_CANCEL
//  WM_COMMAND                 dismisses the dialog with the command id
// anything else goes to the frame's own processing.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer);
LONG WinQueryDlgItemTextLength(HWND hwndDlg, ULONG idItem);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Keys (WM_CHAR) ------------------------------------------------------------------------
// mp1: key flags in the low word, repeat count in the third byte, scan code in the fourth;
// mp2: the character in the low word, the virtual key (VK_*) in the high word.
#ifndef KC_CHAR
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
#define KC_KEYUP 0x0040
#endif

// ---- Controls --------------------------------------------------------------------------------
#define WC_BUTTON "#3"
#define WC_STATIC "#5"
#define WC_ENTRYFIELD "#6"

// Static control styles: the kind in the low bits, text alignment from DT_*.
#define SS_TEXT 0x0001u
#define SS_ICON 0x0003u
#define SS_GROUPBOX 0x0005u // a frame with its text as title, drawn behind the controls in it
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0100u
#define DT_RIGHT 0x0200u
#define DT_TOP 0x0000u
#define DT_VCENTER 0x0400u
#define DT_BOTTOM 0x0800u
#define DT_WORDBREAK 0x4000u

// Button styles: the kind in the low bits.
#define BS_PUSHBUTTON 0x0000u
#define BS_AUTOCHECKBOX 0x0002u // a check box that the user's click or Space toggles
#define BS_DEFAULT 0x0400u

// Button messages. A push button posts WM_COMMAND (its id, CMDSRC_PUSHBUTTON) to its owner
// when pressed. BM_CLICK presses a push button and toggles an automatic check box.
#define BM_CLICK 0x0120
#define BM_QUERYCHECK 0x0124 // answers 1 when the check box is checked, else 0
#define BM_SETCHECK 0x0125   // mp1 = 1 checks, 0 unchecks; answers the state it had
// A check box the user or BM_CLICK toggled tells its owner: WM_CONTROL (its id, BN_CLICKED),
// mp2 = the check box (BM_SETCHECK does not).
#define BN_CLICKED 1

// ---- Entry fields ---------------------------------------------------------------------------
// A line of text of the code page that the user edits with the desktop's usual keys (arrows,
// Home, End, Backspace, Delete, Shift to select, Ctrl+Z to undo) and clipboard (Ctrl+C, Ctrl+X,
// Ctrl+V, Ctrl+Insert, Shift+Delete, Shift+Insert, the context menu). The window text is the
// field's text (WinSetWindowText, WinQueryWindowText). The user's text is at most
// ENTRYFIELD_DEFAULT_LIMIT characters long; a character beyond it, or one that the code page
// cannot hold, is refused with the alarm, and a paste that holds such a character is refused
// whole. A line break in pasted text becomes a space. A text the program sets is cut to the
// limit and stands selected, so that typing replaces it.
#define ES_AUTOSCROLL 0x0004u // the text scrolls sideways when it is wider than the field
#define ES_MARGIN 0x0008u     // a margin is drawn around the field, outside its rectangle
#define ENTRYFIELD_DEFAULT_LIMIT 32
// Every change of the text, the user's and the program's, tells the owner: WM_CONTROL (the
// field's id, EN_CHANGE), mp2 = the field.
#define EN_CHANGE 0x0004

// ---- Spin buttons ------------------------------------------------------------------------------
// A numeric spin button: a field with a whole number between a lower and an upper limit and a
// pair of arrows beside it. The user changes the number with the arrows (which wrap around at
// the limits), the Up and Down keys (Page Up and Page Down step by ten), the mouse wheel, or
// by typing; a character that cannot lead to a number within the limits is refused. Each
// change the user makes is told to the owner at once: WM_CONTROL with MPFROM2SHORT(id,
// SPBN_CHANGE) and mp2 = the spin button. Changes made by the messages below are not told.
#define WC_SPINBUTTON "#32"

#define SPBS_NUMERICONLY 0x0001u // numbers only (the one kind of spin button there is here)
#define SPBS_JUSTCENTER 0x000Cu  // the number centred in its field
#define SPBS_MASTER 0x0010u      // the spin button has its own arrows (every one does here)

// mp1 = the upper limit, mp2 = the lower limit (LONG each). A value outside the new limits
// goes to the nearer one: a new upper limit below it drops it to that limit. FALSE, and no
// change, when the upper limit is below the lower one.
#define SPBM_SETLIMITS 0x0207
// mp1 = the new value (LONG), brought into the limits; FALSE when it had to be.
#define SPBM_SETCURRENTVALUE 0x0208
// mp1 = a LONG that receives the value; mp2 = MPFROM2SHORT(0, SPBQ_*), what becomes of a
// number the user is still typing (one that does not lie within the limits yet):
//  SPBQ_UPDATEIFVALID  it is dropped and the field shows the value again;
//  SPBQ_ALWAYSUPDATE   it is taken, brought into the limits (told as SPBN_CHANGE);
//  SPBQ_DONOTUPDATE    it stays as typed; the value is answered as it is.
// Answers FALSE when a number being typed was dropped or corrected, else TRUE.
#define SPBM_QUERYVALUE 0x0205
#define SPBQ_UPDATEIFVALID 0
#define SPBQ_ALWAYSUPDATE 1
#define SPBQ_DONOTUPDATE 3

#define SPBN_CHANGE 0x020d

// ---- The standard file dialog --------------------------------------------------------------
#define CCHMAXPATH 4096

#define FDS_CENTER 0x00000001u
#define FDS_OPEN_DIALOG 0x00000100u

struct FILEDLG {
    ULONG cbSize; // the program sets 328
    ULONG fl;     // FDS_*
    ULONG ulUser;
    LONG lReturn; // DID_OK or DID_CANCEL after the dialog
    LONG lSRC;
    PSZ pszTitle;
    PSZ pszOKButton;
    PFNWP pfnDlgProc;
    PSZ pszIType;        // in: the type shown first (one of papszITypeList), else the first
    PSZ* papszITypeList; // types offered, "vCard (*.vcf *.vcard)", ending with a null; or null
    PSZ pszIDrive;
    PSZ* papszIDriveList;
    HMODULE hMod;
    // In: a file name or a pattern ("*.TVL"; "*.*" means every file), optionally after a
    // folder. Out: the full path chosen, in the file system's encoding.
    CHAR szFullFile[CCHMAXPATH];
    PSZ* papszFQFilename;
    ULONG ulFQFCount;
    USHORT usDlgId;
    SHORT x;
    SHORT y;
    SHORT sEAType; // out: the index in papszITypeList of the type shown at the end, or -1
};
typedef FILEDLG* PFILEDLG;

// Runs the file dialog modally. The open style lets the user choose an existing file or type
// a new name (the program uses it for Save as too). Returns a non-zero handle when the
// dialog ran (the handle is stale by then); the answer is in lReturn and szFullFile.
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);

// ---- The standard font dialog --------------------------------------------------------------
typedef LONG FIXED;

#define FNTS_CENTER 0x0001u
#define FNTS_INITFROMFATTRS 0x0080u
#define FNTS_BITMAPONLY 0x0100u // no meaning here: every font is offered

struct FONTDLG {
    ULONG cbSize; // the program sets 168
    HPS hpsScreen;
    HPS hpsPrinter;
    PSZ pszTitle;
    PSZ pszPreview;
    PSZ pszPtSizeList;
    PFNWP pfnDlgProc;
    PSZ pszFamilyname; // in and out: the family name, a buffer of usFamilyBufLen bytes
    FIXED fxPointSize; // out: the point size, 16.16
    ULONG fl;          // FNTS_*
    ULONG flFlags;
    ULONG flType;
    ULONG flTypeMask;
    ULONG flStyle;
    ULONG flStyleMask;
    LONG clrFore;
    LONG clrBack;
    ULONG ulUser;
    LONG lReturn; // DID_OK or DID_CANCEL after the dialog
    LONG lSRC;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lExternalLeading;
    HMODULE hMod;
    FATTRS fAttrs;           // in (FNTS_INITFROMFATTRS) and out: the font
    SHORT sNominalPointSize; // in and out: tenths of a point
    USHORT usWeight;
    USHORT usWidth;
    SHORT x;
    SHORT y;
    USHORT usDlgId;
    USHORT usFamilyBufLen;
    USHORT usReserved;
};
typedef FONTDLG* PFONTDLG;

// Runs the font dialog modally; returns a non-zero handle when it ran.
HWND WinFontDlg(HWND hwndParent, HWND hwndOwner, PFONTDLG pfntd);

// ---- The scripted desktop ---------------------------------------------------------------------
// Expects a font dialog and chooses the font "%d.%s" (point size, face name), with the
// FATTR_SEL_* bits of fsSelection; an empty text cancels.
void PmScriptExpectFontDialog(const std::string& pointsDotFace, USHORT fsSelection = 0);
