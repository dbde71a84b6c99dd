// Presentation spaces, font metrics and presentation parameters.
#pragma once

#include "platform/pm_types.h"

// Presentation parameters.
#define PP_FOREGROUNDCOLOR 1
#define PP_BACKGROUNDCOLOR 3
#define PP_FONTNAMESIZE 15

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam);
// The search looks for id1 first, then id2, and stores the one it found through pulId; an id of 0
// asks for nothing. The result is the number of bytes put in pbBuf, 0 when neither is set.
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf,
                        ULONG fs);
#define QPF_NOINHERIT 0x0001

// Font metrics of a presentation space's current font; 228 bytes.
struct FONTMETRICS {
    CHAR szFamilyname[FACESIZE];
    CHAR szFacename[FACESIZE];
    USHORT idRegistry;
    USHORT usCodePage;
    LONG lEmHeight;
    LONG lXHeight;
    LONG lMaxAscender;
    LONG lMaxDescender;
    LONG lLowerCaseAscent;
    LONG lLowerCaseDescent;
    LONG lInternalLeading;
    LONG lExternalLeading;
    LONG lAveCharWidth;
    LONG lMaxCharInc;
    LONG lEmInc;
    // Ascender plus descender, so it already holds the internal leading but not lExternalLeading:
    // with 12, 4 and 1, this is 16 and lines stand 17 apart.
    LONG lMaxBaselineExt;
    SHORT sCharSlope;
    SHORT sInlineDir;
    SHORT sCharRot;
    USHORT usWeightClass;
    USHORT usWidthClass;
    SHORT sXDeviceRes;
    SHORT sYDeviceRes;
    SHORT sFirstChar;
    SHORT sLastChar;
    SHORT sDefaultChar;
    SHORT sBreakChar;
    SHORT sNominalPointSize; // tenths of a point
    SHORT sMinimumPointSize;
    SHORT sMaximumPointSize;
    USHORT fsType;
    USHORT fsDefn;
    USHORT fsSelection;
    USHORT fsCapabilities;
    LONG lSubscriptXSize;
    LONG lSubscriptYSize;
    LONG lSubscriptXOffset;
    LONG lSubscriptYOffset;
    LONG lSuperscriptXSize;
    LONG lSuperscriptYSize;
    LONG lSuperscriptXOffset;
    LONG lSuperscriptYOffset;
    LONG lUnderscoreSize;
    LONG lUnderscorePosition;
    LONG lStrikeoutSize;
    LONG lStrikeoutPosition;
    SHORT sKerningPairs;
    SHORT sFamilyClass;
    LONG lMatch;
    LONG FamilyNameAtom;
    LONG FaceNameAtom;
    BYTE panose[12];
};
typedef FONTMETRICS* PFONTMETRICS;
// With 32-byte names and four-byte LONGs the parts add up without padding: 64 + 4 + 48 + 36 + 48 +
// 4 + 12 + 12 = 228. A SHORT added alone would misalign the LONGs after it.
static_assert(sizeof(FONTMETRICS) == 228, "FONTMETRICS is a 228-byte record");

HPS WinGetPS(HWND hwnd);
HPS WinGetScreenPS(HWND hwndDesktop);
// Pairs with each WinGetPS and WinGetScreenPS; query the metrics before this call, as the handle
// is invalid afterwards.
BOOL WinReleasePS(HPS hps);
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);
