// Basic types, handles and message-parameter packing of the window layer.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-width types keep the stored records the same size on every platform; a plain long is 8
// bytes on some 64-bit systems.
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
// An unsigned 32-bit number, not a C++ bool: a nonzero value other than 1 counts as true in a
// condition but does not equal TRUE.
typedef ULONG BOOL;
typedef CHAR* PSZ;
typedef const CHAR* PCSZ;
typedef CHAR* PCHAR;
typedef void* PVOID;
typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef ULONG APIRET;

#ifndef TRUE
#define TRUE 1u
#endif
#ifndef FALSE
#define FALSE 0u
#endif

// Every handle is 32 bits wide: documents and clipboard blocks store them.
typedef ULONG LHANDLE;
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HPS;
typedef LHANDLE HPOINTER;
typedef LHANDLE HATOMTBL;
typedef LHANDLE HMODULE;
typedef LHANDLE HACCEL;
typedef ULONG ATOM;
typedef HWND* PHWND;

#define NULLHANDLE ((LHANDLE)0)

#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

// Message parameters and results are pointer sized.
typedef void* MPARAM;
typedef void* MRESULT;
typedef MRESULT (*PFNWP)(HWND, ULONG, MPARAM, MPARAM);

#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(void*)(p))
#define MPFROMHWND(h) ((MPARAM)(uintptr_t)(ULONG)(h))
// The ULONG cast makes the widening zero-extend: -1 travels as 0xFFFFFFFF, and LONGFROMMP returns
// it unsigned, so a signed reader casts to LONG.
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
// s1 goes in the low half, s2 in the high: (5, 2) packs to 0x00020005. The USHORT casts keep a
// negative s1 from overwriting s2: (-1, 2) gives 0x0002FFFF.
#define MPFROM2SHORT(s1, s2) ((MPARAM)(uintptr_t)((ULONG)(USHORT)(s1) | ((ULONG)(USHORT)(s2) << 16)))
#define PVOIDFROMMP(mp) ((void*)(mp))
#define HWNDFROMMP(mp) ((HWND)(uintptr_t)(mp))
// Keeps the low 32 bits only, so a pointer must come back through PVOIDFROMMP.
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((uintptr_t)(mp) >> 16))
#define MRFROMP(p) ((MRESULT)(void*)(p))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define MRFROMSHORT(s) ((MRESULT)(uintptr_t)(USHORT)(s))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(uintptr_t)(mr))
#define PVOIDFROMMR(mr) ((void*)(mr))

struct POINTL {
    LONG x;
    LONG y;
};
typedef POINTL* PPOINTL;

struct RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
};
typedef RECTL* PRECTL;

// Window position record; 36 bytes, the layout documents store.
struct SWP {
    ULONG fl;
    // Height precedes width and y precedes x, so positional initializers must follow that order.
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
};
typedef SWP* PSWP;
static_assert(sizeof(SWP) == 36, "SWP is stored as 36 bytes");

// Font attributes; 56 bytes, the layout documents store.
#define FACESIZE 32
struct FATTRS {
    USHORT usRecordLength;
    USHORT fsSelection;
    LONG lMatch;
    // A terminated name has at most 31 bytes.
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lMaxBaselineExt;
    LONG lAveCharWidth;
    USHORT fsType;
    USHORT fsFontUse;
};
typedef FATTRS* PFATTRS;
// The two leading USHORTs and the idRegistry pair keep each LONG 4-byte aligned, so no padding
// arises: 8 + 32 + 4 + 8 + 4 = 56.
static_assert(sizeof(FATTRS) == 56, "FATTRS is stored as 56 bytes");

// fsSelection bits.
#define FATTR_SEL_ITALIC 0x0001
#define FATTR_SEL_UNDERSCORE 0x0002
#define FATTR_SEL_OUTLINE 0x0008
#define FATTR_SEL_STRIKEOUT 0x0010
// Styles combine by OR: bold italic is 0x0021.
#define FATTR_SEL_BOLD 0x0020
