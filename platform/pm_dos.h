// Control program services the program uses: date and time, process exit.
#pragma once

#include "platform/pm_types.h"

struct DATETIME {
    UCHAR hours;
    UCHAR minutes;
    UCHAR seconds;
    UCHAR hundredths;
    UCHAR day;
    UCHAR month;
    USHORT year;
    SHORT timezone;
    UCHAR weekday;
};
typedef DATETIME* PDATETIME;

APIRET DosGetDateTime(PDATETIME pdt);

#define EXIT_THREAD 0
#define EXIT_PROCESS 1
[[noreturn]] void DosExit(ULONG action, ULONG result);
