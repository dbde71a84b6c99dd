// The Edit Date dialog procedure.
#include "lists/datedlg.h"

#include "resources/ids.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr LONG kFirstYear = 1900;
constexpr LONG kLastYear = 3000;

// February has 29 days in the years divisible by 4, except the centuries not divisible by
// 400 (1900 and 2100 have 28).
bool IsLeapYear(LONG lYear) {
    return (lYear % 4 == 0 && lYear % 100 != 0) || lYear % 400 == 0;
}

LONG DaysInMonth(LONG lYear, LONG lMonth) {
    switch (lMonth) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 2:
        return IsLeapYear(lYear) ? 29 : 28;
    }
    return 30;
}

void SetSpin(HWND hwndDlg, ULONG id, LONG lLower, LONG lUpper, LONG lValue) {
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETLIMITS, MPFROMLONG(lUpper), MPFROMLONG(lLower));
    WinSendDlgItemMsg(hwndDlg, id, SPBM_SETCURRENTVALUE, MPFROMLONG(lValue), MPVOID);
}

LONG QuerySpin(HWND hwndDlg, ULONG id, USHORT fsQuery) {
    LONG lValue = 0;
    WinSendDlgItemMsg(hwndDlg, id, SPBM_QUERYVALUE, MPFROMP(&lValue), MPFROM2SHORT(0, fsQuery));
    return lValue;
}

DateDlgParams* ParamsOf(HWND hwnd) {
    return static_cast<DateDlgParams*>(WinQueryWindowPtr(hwnd, QWL_USER));
}

MRESULT OnInitDlg(HWND hwnd, DateDlgParams* pParams) {
    WinSetWindowPtr(hwnd, QWL_USER, pParams);
    if (!pParams || !pParams->pDate) {
        WinDismissDlg(hwnd, 0);
        return MRFROMLONG(TRUE);
    }
    const std::string title(pParams->szTitle, strnlen(pParams->szTitle, CCH_DATEDLGTITLE));
    WinSetWindowText(hwnd, title.c_str());
    DateStamp start = *pParams->pDate;
    if (start.year == 0) StampNow(&start, nullptr);
    SetSpin(hwnd, IDC_DATE_YEAR, kFirstYear, kLastYear, start.year);
    SetSpin(hwnd, IDC_DATE_MONTH, 1, 12, start.month);
    SetSpin(hwnd, IDC_DATE_DAY, 1, 31, start.day);
    // The year is ready for typing or the arrow keys; Enter ends with OK from any field.
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, IDC_DATE_YEAR));
    return MRFROMLONG(TRUE);
}

void OnOk(HWND hwnd) {
    DateDlgParams* pParams = ParamsOf(hwnd);
    if (pParams && pParams->pDate) {
        // A number still being typed counts, brought into its limits; taking the month first
        // lets the day follow it.
        const LONG lYear = QuerySpin(hwnd, IDC_DATE_YEAR, SPBQ_ALWAYSUPDATE);
        const LONG lMonth = QuerySpin(hwnd, IDC_DATE_MONTH, SPBQ_ALWAYSUPDATE);
        LONG lDay = QuerySpin(hwnd, IDC_DATE_DAY, SPBQ_ALWAYSUPDATE);
        // The day's limit does not follow a change of the year alone (29 February 2000 made
        // 1999), nor a start at a day the month lacks: a day that does not exist is never
        // written, the month's last day is.
        lDay = std::min(lDay, DaysInMonth(lYear, lMonth));
        pParams->pDate->year = static_cast<USHORT>(lYear);
        pParams->pDate->month = static_cast<UCHAR>(lMonth);
        pParams->pDate->day = static_cast<UCHAR>(lDay);
    }
    WinDismissDlg(hwnd, 1);
}

MRESULT OnCommand(HWND hwnd, USHORT idCommand) {
    switch (idCommand) {
    case IDC_DATE_OK:
        OnOk(hwnd);
        break;
    case IDC_DATE_CANCEL:
    case DID_CANCEL: // Esc and the close button
        WinDismissDlg(hwnd, 0);
        break;
    }
    return 0;
}

// The month or the day changed: the day may go up to the month's last day.
MRESULT OnControl(HWND hwnd, USHORT id, USHORT usCode) {
    if (usCode != SPBN_CHANGE || (id != IDC_DATE_MONTH && id != IDC_DATE_DAY)) return 0;
    const LONG lMonth = QuerySpin(hwnd, IDC_DATE_MONTH, SPBQ_DONOTUPDATE);
    const LONG lYear = QuerySpin(hwnd, IDC_DATE_YEAR, SPBQ_DONOTUPDATE);
    WinSendDlgItemMsg(hwnd, IDC_DATE_DAY, SPBM_SETLIMITS, MPFROMLONG(DaysInMonth(lYear, lMonth)),
                      MPFROMLONG(1));
    return 0;
}

} // namespace

MRESULT DateDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return OnInitDlg(hwnd, static_cast<DateDlgParams*>(PVOIDFROMMP(mp2)));
    case WM_COMMAND:
        return OnCommand(hwnd, SHORT1FROMMP(mp1));
    case WM_CONTROL:
        return OnControl(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
