// The clipboard, the system atom table and giveable shared memory.
//
// The clipboard is the desktop's own. Plain text (CF_TEXT) is exchanged with every program:
// bytes of the code page, NUL-terminated, with LF line ends. A private format is an atom of
// the system atom table; its data travels under a type derived from the atom's name, so
// every running copy of the program that adds the same name reads the same blocks.
#pragma once

#include "platform/pm_types.h"

#include <cstddef>
#include <string>

typedef PVOID* PPVOID;

// ---- Error codes of the control program services --------------------------------------------
#define NO_ERROR 0
#define ERROR_ACCESS_DENIED 5
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INVALID_ADDRESS 487

// ---- Shared memory ---------------------------------------------------------------------------
#define PAG_READ 0x0001u
#define PAG_WRITE 0x0002u
#define PAG_COMMIT 0x0010u
#define OBJ_GETTABLE 0x0100u
#define OBJ_GIVEABLE 0x0200u

// An unnamed object of cb bytes, zero-filled (pszName must be null).
APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);
// Access to an object this process allocated (PAG_READ / PAG_WRITE).
APIRET DosGetSharedMem(PVOID pb, ULONG flag);
APIRET DosFreeMem(PVOID pb);
// For tests: allocations larger than cbMax fail with ERROR_NOT_ENOUGH_MEMORY (0: no limit).
void PmSetSharedMemLimit(ULONG cbMax);

// ---- The system atom table ----------------------------------------------------------------------
// The same name gives the same atom in every running copy of the program. Each copy counts
// its own references: deleting an atom in one copy never takes it from another.
HATOMTBL WinQuerySystemAtomTable();
ATOM WinAddAtom(HATOMTBL hAtomTbl, PCSZ pszAtomName);  // 0 for a null or empty name
ATOM WinFindAtom(HATOMTBL hAtomTbl, PCSZ pszAtomName); // 0 when not added here
ATOM WinDeleteAtom(HATOMTBL hAtomTbl, ATOM atom);      // 0 once deleted, else the atom
ULONG WinQueryAtomName(HATOMTBL hAtomTbl, ATOM atom, PSZ pchBuffer, ULONG cchBufferMax);

// ---- The clipboard
// ---------------------------------------------------------------------------------
#define CF_TEXT 1
#define CFI_POINTER 0x0400u

BOOL WinOpenClipbrd(HAB hab);
BOOL WinCloseClipbrd(HAB hab);
BOOL WinEmptyClipbrd(HAB hab);
// The formats on the clipboard, one per call: start with 0, pass the previous one, 0 at the
// end. Only CF_TEXT and the atoms added in this process are listed.
ULONG WinEnumClipbrdFmts(HAB hab, ULONG fmt);
// Places a block from DosAllocSharedMem as the data of one format (CFI_POINTER), replacing
// earlier data of that format only. The block belongs to the layer from then on, whether
// the call succeeds or not. For CF_TEXT the block holds NUL-terminated text.
BOOL WinSetClipbrdData(HAB hab, PVOID pData, ULONG fmt, ULONG rgfFmtInfo);
// Text made from a private format when a program first asks for text: CF_TEXT then stands on
// the clipboard as what pfnRender makes of the bytes of fmtFrom as they are now, which must be
// there already (bytes of the code page with LF line ends, no NUL needed). Placing CF_TEXT
// ends it; a later block of fmtFrom does not change it.
typedef std::string (*PFNRENDERTEXT)(const void* pb, size_t cb);
BOOL PmSetClipbrdTextFrom(HAB hab, ULONG fmtFrom, PFNRENDERTEXT pfnRender);
// The data of a format, or null; *pcbData (if given) receives its size in bytes (for
// CF_TEXT, the text with its NUL). The block belongs to the layer and stays valid until the
// clipboard is closed; readers must not go past its size.
PVOID WinQueryClipbrdData(HAB hab, ULONG fmt, PULONG pcbData);
