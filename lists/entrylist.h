// The entry list windows: what the address book, to-do list and two-column list windows
// share. Each window is a frame whose client holds one container (id 259) in details view,
// one record per entry. The window builds its records from the node's content blob when it
// is handed its node (WMU_LOADNODE) and writes them back when told to store (WMU_STORENODE);
// in between the user edits cells in place, adds, deletes, sorts, cuts, copies and pastes
// single entries through the kind's private clipboard format, and chooses a font.
//
// A kind is a small table (EntryListKind) and a window procedure that hands every message
// to EntryListWndProc with that table, after handling the few that are its own.
#pragma once

#include "document/node.h"

// ---- The entry records: a RECORDCORE, then the kind's own fields ---------------------------
// Each text is a malloc'd string of exactly its length plus one, owned by the record. Dates
// are held in the record (the layout of a CDATE, which date columns show).
struct AddrRecord {
    RECORDCORE recc;
    PSZ pszName;
    PSZ pszAreaCode;
    PSZ pszPhone;
    PSZ pszExt;
    PSZ pszAddress;
    PSZ pszNotes;
    DateStamp date; // the entry's last change
};

struct ToDoRecord {
    RECORDCORE recc;
    DateStamp dateEntry;
    DateStamp dateDone;
    DateStamp dateTarget;
    ULONG ulDone; // 0 open, 1 done
    PSZ pszMark;  // " " or the check mark (251), rebuilt from ulDone; never stored
    PSZ pszTask;
};

struct Lst2Record {
    RECORDCORE recc;
    DateStamp date; // the entry's last change
    PSZ pszColumn1;
    PSZ pszColumn2;
};

// The mark a to-do entry shows when done: a check mark in code page 437.
#define TODO_DONEMARK 251
// That mark in the current code page: the same check mark (U+221A) where the page has one,
// else the byte 251.
const char* DoneMarkText();
// A to-do record of the container shows the mark of its done flag.
void ShowDoneMark(HWND hwndCnr, PRECORDCORE pRecord);

// ---- What sets one kind's window apart ------------------------------------------------------
struct EntryColumn {
    const char* pszTitle; // for a list's two text columns: the title a new list starts with
    ULONG flData;
    ULONG flTitle;
    ULONG offStruct; // the field, counted from the record's start
};

struct EntrySort {
    USHORT id;      // the command
    PFNCNRSORT pfn; // the comparison
    BOOL fPassId;   // the comparison gets a pointer to the command id as its argument
};

struct EntryListKind {
    ULONG ulKind; // NK_ADDRBOOK, NK_TODOLIST or NK_LIST; also the frame's resource id
    // Columns in display order; the first cShown are shown, iLastLeft ends the left pane.
    const EntryColumn* pColumns;
    ULONG cColumns;
    ULONG cShown;
    ULONG iLastLeft;
    // The split bar of a node whose content size is 0, from the client's width; null: the
    // position kept in the node.
    LONG (*pfnDefaultSplitBar)(LONG cxClient);
    BOOL fTitleEdits; // titles edited in place are kept (and stored at the blob's head)
    // Commands (0: none).
    USHORT idEditMenu;
    USHORT idSave, idFont, idCut, idCopy, idPaste, idAdd, idDelete;
    const EntrySort* pSorts;
    ULONG cSorts;
    USHORT idImport; // entries added from a file of another program (0: none)
    USHORT idUndo, idRedo;
};

// The procedure of every entry list window's client: kinds call it with their table.
MRESULT EntryListWndProc(const EntryListKind& kind, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Window words of an entry list client (cbWindowData at least CB_ENTRYLISTWORDS): 0 the
// NodeRecord, 4 the last context menu, 8 the code page's losses when the current edit began.
#define CB_ENTRYLISTWORDS 12u

// The window's own message: an edited text was refused (say why once the edit is over).
#define WMU_ENTRYTEXTREFUSED (WM_USER + 50)

// The window's own message: tell the lists found damaged as they loaded, in one box.
#define WMU_TELLDAMAGED (WM_USER + 52)

// Sent to an entry list client: adds the entries of a blob of the window's kind at the end
// (a list's titles at the blob's head are not taken: the window keeps its own). mp1 = the
// EntryBatch; answers the number of entries added (the blob's whole entries, as far as
// memory goes).
#define WMU_ADDENTRIES (WM_USER + 51)
struct EntryBatch {
    const BYTE* pbBlob;
    size_t cbBlob;
    ULONG cEntries;
};

// Runs File > Import... of an entry list window (the formats live beside the program, which
// sets this at start-up; while it is null the command does nothing).
extern void (*pfnImportEntries)(HWND hwndClient, ULONG ulKind);

// The modes of PackEntries.
#define PACK_MEASURE 0u
#define PACK_WRITE 1u

// Visits the container's records in display order: in measure mode returns the bytes their
// entries take in the kind's layout; in write mode writes them to pDest (cbDest bytes, room
// for the measured size) and returns the number of entries written. 0 for any other kind.
ULONG PackEntries(HWND hwndCnr, ULONG ulMode, ULONG ulKind, BYTE* pDest, ULONG cbDest);

// ---- For the kinds' own commands -------------------------------------------------------------
// The selected entry (single selection), or null.
PRECORDCORE QuerySelectedEntry(HWND hwndCnr);
// A kind's own change of one entry (the done mark, a date): Begin before it keeps what the
// entry holds, End after it makes the step Undo takes back, when the entry changed.
void BeginEntryChange(HWND hwndClient, PRECORDCORE pRecord, const char* pszWhat);
void EndEntryChange(HWND hwndClient);
// Sets the node-modified flag and the document's modified flag.
void MarkEntriesModified(HWND hwndClient);
// The node and the container of an entry list client.
NodeRecord* EntryListNode(HWND hwndClient);
HWND EntryListContainer(HWND hwndClient);
