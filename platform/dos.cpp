// Date and time, process exit.
#include "platform/pm_dos.h"
#include "platform/pm_test.h"

#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace {
bool fFixed = false;
DATETIME fixedDateTime = {};
} // namespace

// A non-null pointer freezes the clock at a copy of the caller's value; null returns
// DosGetDateTime to the system clock.
void PmFixDateTime(const DATETIME* pdt) {
    fFixed = pdt != nullptr;
    if (pdt) fixedDateTime = *pdt;
}

APIRET DosGetDateTime(PDATETIME pdt) {
    if (!pdt) return 87; // invalid parameter
    if (fFixed) {
        *pdt = fixedDateTime;
        return 0;
    }
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    pdt->hours = static_cast<UCHAR>(local.tm_hour);
    pdt->minutes = static_cast<UCHAR>(local.tm_min);
    pdt->seconds = static_cast<UCHAR>(local.tm_sec);
    // tv_usec stays below 1000000, so this is 0 to 99: 345678 microseconds give 34.
    pdt->hundredths = static_cast<UCHAR>(tv.tv_usec / 10000);
    pdt->day = static_cast<UCHAR>(local.tm_mday);
    pdt->month = static_cast<UCHAR>(local.tm_mon + 1);
    pdt->year = static_cast<USHORT>(local.tm_year + 1900);
    // tm_gmtoff counts seconds east of UTC, while this field takes minutes west of it: one hour
    // east is 3600 and becomes -60.
    pdt->timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);
    pdt->weekday = static_cast<UCHAR>(local.tm_wday);
    return 0;
}

void DosExit(ULONG, ULONG result) {
    std::exit(static_cast<int>(result));
}
