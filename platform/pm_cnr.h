// The container control (WC_CONTAINER): records in a tree view or a details view.
#pragma once

#include "platform/pm_types.h"

#include <string>

#define WC_CONTAINER "#37"

// Container styles.
#define CCS_EXTENDSEL 0x00000001u
#define CCS_MULTIPLESEL 0x00000002u
#define CCS_SINGLESEL 0x00000004u
#define CCS_AUTOPOSITION 0x00000008u
#define CCS_VERIFYPOINTERS 0x00000010u
#define CCS_READONLY 0x00000020u
#define CCS_MINIRECORDCORE 0x00000040u

// Record attributes (flRecordAttr).
#define CRA_SELECTED 0x00000001u
#define CRA_TARGET 0x00000002u
#define CRA_CURSORED 0x00000004u
#define CRA_INUSE 0x00000008u
#define CRA_FILTERED 0x00000010u
#define CRA_DROPONABLE 0x00000020u
#define CRA_RECORDREADONLY 0x00000040u
#define CRA_EXPANDED 0x00000080u
#define CRA_COLLAPSED 0x00000100u

// View and window attributes (flWindowAttr).
#define CV_TEXT 0x00000001u
#define CV_NAME 0x00000002u
#define CV_ICON 0x00000004u
#define CV_DETAIL 0x00000008u
#define CV_FLOW 0x00000010u
#define CV_MINI 0x00000020u
#define CV_TREE 0x00000040u
#define CA_CONTAINERTITLE 0x00000200u
#define CA_TITLESEPARATOR 0x00000400u
#define CA_TITLELEFT 0x00000800u
#define CA_TITLERIGHT 0x00001000u
#define CA_TITLECENTER 0x00002000u
#define CA_OWNERDRAW 0x00004000u
#define CA_DETAILSVIEWTITLES 0x00008000u
#define CA_ORDEREDTARGETEMPH 0x00010000u
#define CA_DRAWBITMAP 0x00020000u
#define CA_DRAWICON 0x00040000u
#define CA_TITLEREADONLY 0x00080000u
#define CA_OWNERPAINTBACKGROUND 0x00100000u
#define CA_MIXEDTARGETEMPH 0x00200000u
#define CA_TREELINE 0x00400000u

// Field data and title attributes (FIELDINFO flData, flTitle).
#define CFA_LEFT 0x00000001u
#define CFA_RIGHT 0x00000002u
#define CFA_CENTER 0x00000004u
#define CFA_TOP 0x00000008u
#define CFA_VCENTER 0x00000010u
#define CFA_BOTTOM 0x00000020u
#define CFA_INVISIBLE 0x00000040u
#define CFA_BITMAPORICON 0x00000100u
#define CFA_SEPARATOR 0x00000200u
#define CFA_HORZSEPARATOR 0x00000400u
#define CFA_STRING 0x00000800u
#define CFA_OWNER 0x00001000u
#define CFA_DATE 0x00002000u
#define CFA_TIME 0x00004000u
#define CFA_FIREADONLY 0x00008000u
#define CFA_FITITLEREADONLY 0x00010000u
#define CFA_ULONG 0x00020000u

// Container messages.
#define CM_ALLOCDETAILFIELDINFO 0x0330
#define CM_ALLOCRECORD 0x0331
#define CM_ARRANGE 0x0332
#define CM_ERASERECORD 0x0333
#define CM_FILTER 0x0334
#define CM_FREEDETAILFIELDINFO 0x0335
#define CM_FREERECORD 0x0336
#define CM_HORZSCROLLSPLITWINDOW 0x0337
#define CM_INSERTDETAILFIELDINFO 0x0338
#define CM_INSERTRECORD 0x0339
#define CM_INVALIDATEDETAILFIELDINFO 0x033a
#define CM_INVALIDATERECORD 0x033b
#define CM_PAINTBACKGROUND 0x033c
#define CM_QUERYCNRINFO 0x033d
#define CM_QUERYDETAILFIELDINFO 0x033e
#define CM_QUERYDRAGIMAGE 0x033f
#define CM_QUERYRECORD 0x0340
#define CM_QUERYRECORDEMPHASIS 0x0341
#define CM_QUERYRECORDFROMRECT 0x0342
#define CM_QUERYRECORDRECT 0x0343
#define CM_QUERYVIEWPORTRECT 0x0344
#define CM_REMOVEDETAILFIELDINFO 0x0345
#define CM_REMOVERECORD 0x0346
#define CM_SCROLLWINDOW 0x0347
#define CM_SEARCHSTRING 0x0348
#define CM_SETCNRINFO 0x0349
#define CM_SETRECORDEMPHASIS 0x034a
#define CM_SORTRECORD 0x034b
#define CM_OPENEDIT 0x034c
#define CM_CLOSEEDIT 0x034d
#define CM_COLLAPSETREE 0x034e
#define CM_EXPANDTREE 0x034f
#define CM_QUERYRECORDINFO 0x0350
// Moves a record with its children (mp1 = the TREEMOVE) to another place in the tree: under
// preccNewParent (null: the top level) after pRecordOrder (CMA_FIRST_RECORD, CMA_END_RECORD
// or a child of the new parent). Refused (FALSE) into the record's own branch.
#define CM_MOVETREE 0x0361
// The text an open in-place edit shows now, the edit left open (mp1 = the CNREDITTEXT):
// TRUE with the edited record (null for a column title), its column (null for the record's
// name), where the record keeps the edited text, and the shown text in the code page's bytes
// (an unchanged text keeps its own bytes). FALSE when no edit is open, or when the shown text
// holds a character the code page lacks; nothing is asked and nothing changes.
#define CM_QUERYEDITTEXT 0x0362

// Container attributes for queries, inserts, removals and CNRINFO changes.
#define CMA_TOP 0x0001u
#define CMA_BOTTOM 0x0002u
#define CMA_LEFT 0x0004u
#define CMA_RIGHT 0x0008u
#define CMA_FIRST 0x0010u
#define CMA_LAST 0x0020u
#define CMA_END 0x0040u
#define CMA_PREV 0x0080u
#define CMA_NEXT 0x0100u
#define CMA_HORIZONTAL 0x0200u
#define CMA_VERTICAL 0x0400u
#define CMA_ICON 0x0800u
#define CMA_TEXT 0x1000u
#define CMA_PARTIAL 0x2000u
#define CMA_COMPLETE 0x4000u
#define CMA_PARENT 0x0001u
#define CMA_FIRSTCHILD 0x0002u
#define CMA_LASTCHILD 0x0004u
#define CMA_CNRTITLE 0x0001u
#define CMA_DELTA 0x0002u
#define CMA_FLWINDOWATTR 0x0004u
#define CMA_LINESPACING 0x0008u
#define CMA_PFIELDINFOLAST 0x0010u
#define CMA_PSORTRECORD 0x0020u
#define CMA_PTLORIGIN 0x0040u
#define CMA_SLBITMAPORICON 0x0080u
#define CMA_XVERTSPLITBAR 0x0100u
#define CMA_PFIELDINFOOBJECT 0x0200u
#define CMA_TREEICON 0x0400u
#define CMA_TREEBITMAP 0x0800u
#define CMA_CXTREEINDENT 0x1000u
#define CMA_CXTREELINE 0x2000u
#define CMA_SLTREEBITMAPORICON 0x4000u
#define CMA_FREE 0x0001u
#define CMA_INVALIDATE 0x0002u
#define CMA_ITEMORDER 0x0001u
#define CMA_WINDOW 0x0002u
#define CMA_WORKSPACE 0x0004u
#define CMA_ZORDER 0x0008u

// The order for CM_INSERTRECORD: CMA_FIRST, CMA_END, or a record to follow.
#define CMA_FIRST_RECORD ((PRECORDCORE)(uintptr_t)CMA_FIRST)
#define CMA_END_RECORD ((PRECORDCORE)(uintptr_t)CMA_END)

// Notification codes (high word of WM_CONTROL's mp1).
#define CN_DRAGAFTER 101
#define CN_DRAGLEAVE 102
#define CN_DRAGOVER 103
#define CN_DROP 104
#define CN_DROPHELP 105
#define CN_ENTER 106
#define CN_INITDRAG 107
#define CN_EMPHASIS 108
#define CN_KILLFOCUS 109
#define CN_SCROLL 110
#define CN_QUERYDELTA 111
#define CN_SETFOCUS 112
#define CN_REALLOCPSZ 113
#define CN_BEGINEDIT 114
#define CN_ENDEDIT 115
#define CN_COLLAPSETREE 116
#define CN_EXPANDTREE 117
#define CN_HELP 118
#define CN_CONTEXTMENU 119

// A record: the fields the views use. There are no icon, name or flowed views here, so a
// record carries no icon position, bitmaps or texts for them; the caller's own fields follow.
struct RECORDCORE {
    ULONG cb;
    ULONG flRecordAttr;
    RECORDCORE* preccNextRecord;
    HPOINTER hptrIcon; // the tree's icon (CV_ICON)
    PSZ pszTree;       // the tree's text
};
typedef RECORDCORE* PRECORDCORE;

// A date as a details column shows it (CFA_DATE).
struct CDATE {
    UCHAR day;
    UCHAR month;
    USHORT year;
};

struct FIELDINFO {
    ULONG cb;
    ULONG flData;
    ULONG flTitle;
    PVOID pTitleData;
    ULONG offStruct;
    PVOID pUserData;
    FIELDINFO* pNextFieldInfo;
    ULONG cxWidth;
};
typedef FIELDINFO* PFIELDINFO;

struct CNRINFO {
    ULONG cb;
    PVOID pSortRecord;
    PFIELDINFO pFieldInfoLast;
    PFIELDINFO pFieldInfoObject;
    PSZ pszCnrTitle;
    ULONG flWindowAttr;
    POINTL ptlOrigin;
    ULONG cDelta;
    ULONG cRecords;
    LONG slBitmapOrIcon_cx;
    LONG slBitmapOrIcon_cy;
    LONG slTreeBitmapOrIcon_cx;
    LONG slTreeBitmapOrIcon_cy;
    LHANDLE hbmExpanded;
    LHANDLE hbmCollapsed;
    HPOINTER hptrExpanded;
    HPOINTER hptrCollapsed;
    LONG cyLineSpacing;
    LONG cxTreeIndent;
    LONG cxTreeLine;
    ULONG cFields;
    LONG xVertSplitbar;
};
typedef CNRINFO* PCNRINFO;

struct RECORDINSERT {
    ULONG cb;
    PRECORDCORE pRecordOrder; // CMA_FIRST_RECORD, CMA_END_RECORD or the record to follow
    PRECORDCORE pRecordParent;
    ULONG fInvalidateRecord;
    ULONG zOrder;
    ULONG cRecordsInsert;
};
typedef RECORDINSERT* PRECORDINSERT;

struct TREEMOVE {
    PRECORDCORE preccMove;
    PRECORDCORE preccNewParent;
    PRECORDCORE pRecordOrder;
    BOOL flMoveSiblings; // must be FALSE: the record alone moves, with its children
};
typedef TREEMOVE* PTREEMOVE;

struct FIELDINFOINSERT {
    ULONG cb;
    PFIELDINFO pFieldInfoOrder; // (PFIELDINFO)CMA_FIRST, CMA_END or a column to follow
    ULONG fInvalidateFieldInfo;
    ULONG cFieldInfoInsert;
};
typedef FIELDINFOINSERT* PFIELDINFOINSERT;

struct QUERYRECFROMRECT {
    ULONG cb;
    RECTL rect;
    ULONG fsSearch;
};
typedef QUERYRECFROMRECT* PQUERYRECFROMRECT;

struct NOTIFYRECORDENTER {
    HWND hwndCnr;
    ULONG fKey;
    PRECORDCORE pRecord;
};
typedef NOTIFYRECORDENTER* PNOTIFYRECORDENTER;

struct NOTIFYRECORDEMPHASIS {
    HWND hwndCnr;
    PRECORDCORE pRecord;
    ULONG fEmphasisMask;
};
typedef NOTIFYRECORDEMPHASIS* PNOTIFYRECORDEMPHASIS;

struct CNREDITDATA {
    ULONG cb;
    HWND hwndCnr;
    PRECORDCORE pRecord;
    PFIELDINFO pFieldInfo;
    PSZ* ppszText;
    ULONG cbText;
    ULONG id;
};
typedef CNREDITDATA* PCNREDITDATA;

// CM_QUERYEDITTEXT: an open edit and what its editor shows.
struct CNREDITTEXT {
    PRECORDCORE pRecord;
    PFIELDINFO pFieldInfo;
    PSZ* ppszText;
    std::string text;
};
typedef CNREDITTEXT* PCNREDITTEXT;

// CN_INITDRAG: where a drag began (PM coordinates of the container).
struct CNRDRAGINIT {
    HWND hwndCnr;
    PRECORDCORE pRecord;
    LONG x;
    LONG y;
    LONG cx;
    LONG cy;
};
typedef CNRDRAGINIT* PCNRDRAGINIT;

// A drag of a record inside a tree view. The owner answers CN_INITDRAG with TRUE to have the
// container carry the drag itself: while the button is held the container sends CN_DRAGOVER
// whenever the place under the pointer changes (the owner answers TRUE where it would take
// the record), shows that place (a line between two records, a frame round one), scrolls
// near its top and bottom edges, and at the release sends CN_DROP for an accepted place or
// CN_DRAGLEAVE where there is none; Esc ends the drag with CN_DRAGLEAVE. A place inside the
// dragged record's own branch is refused without asking. mp2 of each is a CNRDRAGTARGET.
#define CDW_NONE 0u   // no place: beside every record, or refused
#define CDW_ONTO 1u   // under pTarget, as its last child
#define CDW_BEFORE 2u // before pTarget, among its siblings
#define CDW_AFTER 3u  // after pTarget, among its siblings
struct CNRDRAGTARGET {
    HWND hwndCnr;
    PRECORDCORE pRecord; // the record dragged
    PRECORDCORE pTarget; // null with CDW_NONE
    ULONG fsWhere;
    BOOL fCopy; // Ctrl held: the owner copies instead of moving
};
typedef CNRDRAGTARGET* PCNRDRAGTARGET;

// Comparison for CM_SORTRECORD: two records and the caller's argument.
typedef SHORT (*PFNCNRSORT)(PRECORDCORE p1, PRECORDCORE p2, PVOID pStorage);

// Registers the container's window class; WinInitialize calls it.
void PmRegisterContainerClass() __attribute__((weak));

// ---- Watching a container's shape -------------------------------------------------------
// Whoever keeps track of a container's records apart from it is told of each change of their
// shape as it is made: a record inserted (each record of an inserted chain), a record about to
// be removed with its subtree (told before anything is taken out), a subtree moved, a record
// expanded or collapsed (by the program or by the user), and the records sorted (record none).
#define CNRW_INSERTED 1u
#define CNRW_REMOVING 2u
#define CNRW_MOVED 3u
#define CNRW_EXPANDED 4u
#define CNRW_SORTED 5u
typedef void (*PFNCNRWATCH)(HWND hwndCnr, PRECORDCORE precc, ULONG ulChange);
// One watcher for all containers (none: nobody is told); the previous one is returned.
PFNCNRWATCH PmSetContainerWatch(PFNCNRWATCH pfn);
// Whether the record is in the container's tree now.
BOOL PmIsRecordInserted(HWND hwndCnr, PRECORDCORE precc);
