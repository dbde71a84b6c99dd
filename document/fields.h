// The records that documents and tree clipboard blocks store field by field: the 4-byte date
// and time stamps, the 36-byte SWP and the 56-byte FATTRS, little-endian, no padding.
//
// Written for any cursor with the shape of the file and memory cursors of document/bytes.h and
// document/membytes.h: a reader has U8, U16, I32, U32 and Bytes taking a failure text, a writer
// has Bytes, U16, U32 and I32. A reader keeps its first failure; the fields it could not read
// stay as they were.
#pragma once

#include "document/node.h"

template <typename Reader> void ReadDate(Reader& in, DateStamp& d, const char* pszWhat) {
    in.U8(d.day, pszWhat);
    in.U8(d.month, pszWhat);
    in.U16(d.year, pszWhat);
}

template <typename Reader> void ReadTime(Reader& in, TimeStamp& t, const char* pszWhat) {
    in.U8(t.hours, pszWhat);
    in.U8(t.minutes, pszWhat);
    in.U8(t.seconds, pszWhat);
    in.U8(t.ucSpare, pszWhat);
}

template <typename Reader> void ReadSwp(Reader& in, SWP& swp, const char* pszWhat) {
    in.U32(swp.fl, pszWhat);
    in.I32(swp.cy, pszWhat);
    in.I32(swp.cx, pszWhat);
    in.I32(swp.y, pszWhat);
    in.I32(swp.x, pszWhat);
    in.U32(swp.hwndInsertBehind, pszWhat);
    in.U32(swp.hwnd, pszWhat);
    in.U32(swp.ulReserved1, pszWhat);
    in.U32(swp.ulReserved2, pszWhat);
}

template <typename Reader> void ReadFattrs(Reader& in, FATTRS& fa, const char* pszWhat) {
    in.U16(fa.usRecordLength, pszWhat);
    in.U16(fa.fsSelection, pszWhat);
    in.I32(fa.lMatch, pszWhat);
    in.Bytes(fa.szFacename, FACESIZE, pszWhat);
    in.U16(fa.idRegistry, pszWhat);
    in.U16(fa.usCodePage, pszWhat);
    in.I32(fa.lMaxBaselineExt, pszWhat);
    in.I32(fa.lAveCharWidth, pszWhat);
    in.U16(fa.fsType, pszWhat);
    in.U16(fa.fsFontUse, pszWhat);
}

template <typename Writer> void WriteDate(Writer& out, const DateStamp& d) {
    const UCHAR ab[2] = {d.day, d.month};
    out.Bytes(ab, 2);
    out.U16(d.year);
}

template <typename Writer> void WriteTime(Writer& out, const TimeStamp& t) {
    const UCHAR ab[4] = {t.hours, t.minutes, t.seconds, t.ucSpare};
    out.Bytes(ab, 4);
}

template <typename Writer> void WriteSwp(Writer& out, const SWP& swp) {
    out.U32(swp.fl);
    out.I32(swp.cy);
    out.I32(swp.cx);
    out.I32(swp.y);
    out.I32(swp.x);
    out.U32(swp.hwndInsertBehind);
    out.U32(swp.hwnd);
    out.U32(swp.ulReserved1);
    out.U32(swp.ulReserved2);
}

template <typename Writer> void WriteFattrs(Writer& out, const FATTRS& fa) {
    out.U16(fa.usRecordLength);
    out.U16(fa.fsSelection);
    out.I32(fa.lMatch);
    out.Bytes(fa.szFacename, FACESIZE);
    out.U16(fa.idRegistry);
    out.U16(fa.usCodePage);
    out.I32(fa.lMaxBaselineExt);
    out.I32(fa.lAveCharWidth);
    out.U16(fa.fsType);
    out.U16(fa.fsFontUse);
}
