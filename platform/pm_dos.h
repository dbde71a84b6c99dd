// Control program services the program uses: date and time, process exit, work on a thread
// of its own.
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

// ---- Work away from the window thread ----------------------------------------------------
// Jobs run one after another on one worker thread of the layer. When a job has returned,
// msgDone is posted to hwndNotify (mp1 = pArg): the window thread learns of it through its
// queue. A job touches nothing the window thread uses meanwhile; it may not call the window
// layer. FALSE when the job could not be handed over (no message queue).
typedef void (*PFNWORKERJOB)(PVOID pArg);
BOOL PmStartWorkerJob(PFNWORKERJOB pfnJob, PVOID pArg, HWND hwndNotify, ULONG msgDone);
// Waits until every job handed over has returned (their done messages are on their way).
void PmWaitForWorkerJobs();
