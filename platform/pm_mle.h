// The multi-line entry field (WC_MLE): an editor of text that is bytes of the code page.
//
// Positions count one per byte and one per line break. The text moves in and out through an
// import and export area the program owns (MLM_SETIMPORTEXPORT), in the format MLM_FORMAT
// chose: MLFIE_CFTEXT (the default) takes LF or CR LF as one line break and gives CR LF;
// MLFIE_NOTRANS takes and gives one byte a character and one LF a line break. Every change of
// the text sets the changed flag (MLM_QUERYCHANGED); a change the user makes, in the editor or
// by MLM_CUT, MLM_PASTE and MLM_CLEAR, also tells the owner MLN_CHANGE (MLM_IMPORT and
// MLM_DELETE, the program's own changes, do not). Cut, copy and
// paste use the desktop's clipboard: the code page bytes (CF_TEXT) and the same text as
// Unicode for other programs. Text that the code page cannot hold is never taken in: a typed
// character sounds the alarm; a paste sounds the alarm and tells the owner MLN_CLPBDFAIL.
#pragma once

#include "platform/pm_types.h"

#define WC_MLE "#10"

// Styles: scroll bars, shown when the text needs them. Lines never wrap.
#define MLS_VSCROLL 0x00000004u
#define MLS_HSCROLL 0x00000008u

// An insertion point: a position in the text.
typedef LONG IPT;
typedef IPT* PIPT;

// Messages.
#define MLM_SETTEXTLIMIT 0x01b0 // mp1 = LONG limit in bytes (-1: none); FALSE if the text is longer
#define MLM_QUERYTEXTLIMIT 0x01b1        // the limit (-1: none)
#define MLM_QUERYCHANGED 0x01b2          // the changed flag
#define MLM_SETCHANGED 0x01b3            // mp1 = BOOL; answers the flag it had
#define MLM_QUERYSEL 0x01b4              // mp1 = MLFQS_*; answers that position
#define MLM_QUERYTEXTLENGTH 0x01b5       // positions in the text
#define MLM_QUERYFORMATTEXTLENGTH 0x01b6 // mp1 = start, mp2 = length: bytes in the format
#define MLM_SETFONT 0x01b7               // mp1 = PFATTRS
#define MLM_FORMAT 0x01b8                // mp1 = MLFIE_*
#define MLM_SETIMPORTEXPORT 0x01b9       // mp1 = the area, mp2 = its size in bytes
#define MLM_IMPORT 0x01ba // mp1 = PIPT (moved past the text), mp2 = bytes; answers bytes taken
#define MLM_EXPORT                                                                                 \
    0x01bb                // mp1 = PIPT (moved past the text), mp2 = PULONG bytes wanted
                          // (less what was written); answers bytes written
#define MLM_DELETE 0x01bc // mp1 = start, mp2 = length; answers positions deleted
#define MLM_CUT 0x01bd    // the selection to the clipboard, then deleted
#define MLM_COPY 0x01be   // the selection to the clipboard
#define MLM_PASTE 0x01bf  // the clipboard's text in place of the selection; FALSE if refused
#define MLM_CLEAR 0x01c0  // the selection deleted
#define MLM_SEARCH 0x01c1 // mp1 = MLFSEARCH_*, mp2 = PMLE_SEARCHDATA; see below
// mp1 = anchor, mp2 = cursor (-1 or beyond: the end). A cursor out of view goes to the middle
// of the view.
#define MLM_SETSEL 0x01c2
// Lines longer than the window wrap at its edge (mp1 = TRUE) or run on past it (FALSE, as
// at first); the text itself is the same either way. MLM_QUERYWRAP answers the setting.
#define MLM_SETWRAP 0x01c3
#define MLM_QUERYWRAP 0x01c4
// Puts the bytes of the string at mp1 (NUL-terminated, the code page's) in place of the
// selection, the cursor behind them, as a paste does (the owner hears MLN_CHANGE); FALSE, with
// nothing changed, when they do not fit.
#define MLM_INSERT 0x01c5

// Import and export formats.
#define MLFIE_CFTEXT 0
#define MLFIE_NOTRANS 1

// MLM_QUERYSEL.
#define MLFQS_MINMAXSEL 0 // both ends: the lower in the low half, the upper in the high half
#define MLFQS_MINSEL 1
#define MLFQS_MAXSEL 2
#define MLFQS_ANCHORSEL 3
#define MLFQS_CURSORSEL 4

// MLM_SEARCH looks from iptStart (negative: the cursor) up to iptStop (negative: the end of
// the text) for the first occurrence of the cchFind bytes at pchFind that lies wholly inside,
// byte for byte with MLFSEARCH_CASESENSITIVE, else with the case of the code page's letters
// ignored (an accented capital finds its small letter). It runs over the editor's bytes, from
// the cursor on: nothing before it is searched. Found: iptStart is where it begins, cchFound
// its length, and with MLFSEARCH_SELECTMATCH it becomes the selection with the cursor at its
// end, scrolled into view; answers TRUE. Not found (an empty text never is): cchFound is 0,
// the selection and the cursor stay as they were; FALSE.
//
// With MLFSEARCH_CHANGEALL every match in the range, one after another without overlapping, is
// replaced by the cchReplace bytes at pchReplace, all in one change that the view's Undo takes
// back in one step; the cursor goes behind the last replacement and the owner hears
// MLN_CHANGE. Answers how many were replaced; 0 with iptStart -1 when the new text would not
// fit (nothing is changed then).
#define MLFSEARCH_CASESENSITIVE 0x00000001u
#define MLFSEARCH_SELECTMATCH 0x00000002u
#define MLFSEARCH_CHANGEALL 0x00000004u

struct MLE_SEARCHDATA {
    USHORT cb;        // sizeof(MLE_SEARCHDATA)
    PCHAR pchFind;    // the text to find
    PCHAR pchReplace; // MLFSEARCH_CHANGEALL: what replaces each match
    SHORT cchFind;
    SHORT cchReplace;
    IPT iptStart; // in: where to start (negative: the cursor); out: where the match begins
    IPT iptStop;  // where to stop (negative: the end of the text)
    USHORT cchFound;
};
typedef MLE_SEARCHDATA* PMLE_SEARCHDATA;

// Notifications to the owner (WM_CONTROL, high half of mp1).
#define MLN_CHANGE 7       // the text changed
#define MLN_CLPBDFAIL 15   // a paste was refused; mp2 says why:
#define MLPF_FOREIGNTEXT 1 //   the text holds characters that the code page cannot hold
#define MLPF_NOROOM 2      //   the text does not fit (the text limit, or memory)

// Registers the class; WinInitialize calls it.
void PmRegisterMleClass() __attribute__((weak));

// ---- For tests ------------------------------------------------------------------------------
// Brings the drawn view of an editor up to date with its text and selection now, as the next
// event-loop turn would.
void PmMleCatchUp(HWND hwndMle);
// Texts of more than cbMax bytes fail as if memory ran out (0: no limit).
void PmSetMleMemoryLimit(size_t cbMax);
