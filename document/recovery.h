// Crash recovery. While the document has unsaved changes (changes of the tree, stored node
// windows, and the text that open page and list windows show but have not stored), a copy of
// the whole document is kept in the user's state folder, $XDG_STATE_HOME/pmtavelin/recovery/
// (~/.local/state/pmtavelin/recovery/ without it). It is written a few seconds after the user
// stops changing things, and at least every 25 seconds while changes go on; the snapshot is
// taken on the window thread in one pass (SnapshotDocument: it stores nothing and changes no
// flag) and written by the worker thread, atomically. A save, and a normal close of the
// document, remove it.
//
// One copy is two files in that folder: ID.info, the document's path (none for a document
// never saved), the host and process, and what its file was when the copy began, made once
// and held open with an exclusive flock(2) for as long as the copy belongs to a running
// program; and ID.TVL, the document as its file would hold it. A copy whose flock is free
// belongs to a program that did not end properly: the next start asks "PM Tavelin did not
// end properly. Recover the unsaved changes of NAME from DATE TIME?". Yes opens the recovered
// document, modified, under its original path; No keeps the copy aside in the same folder
// under a name of its own and says where. A recovery file is read with the damaged-file rules
// of the document reader.
#pragma once

#include "platform/pm.h"

#include <cstdint>
#include <string>

#define WMU_RECOVERYWRITTEN (WM_USER + 60) // to the main client: mp1 = the write that ended
#define TID_RECOVERY 1u                    // the main client's timer of the recovery copy
#define MS_RECOVERYTICK 1000u

// When a copy is due, from the user's input and the clock: a few seconds after the input
// stops, or when changes have gone on for the longest wait since the last copy. Never while
// the last copy is still being written (it is due again once that one is through).
class RecoverySchedule {
  public:
    static constexpr uint64_t kmsQuiet = 2000;
    static constexpr uint64_t kmsLongest = 25000;
    // One look at the input count; true when a copy is to be taken now.
    bool Tick(ULONG cInputs, uint64_t msNow, bool fWriting);
    // Something changed without the user's input (a document recovered, say).
    void Changed(uint64_t msNow);

  private:
    bool fStarted_ = false;
    ULONG cInputs_ = 0;
    bool fPending_ = false;
    uint64_t msSince_ = 0;     // the first change not in a copy
    uint64_t msLastInput_ = 0; // the last input
};

// $XDG_STATE_HOME/pmtavelin/recovery, else $HOME/.local/state/pmtavelin/recovery; empty when
// neither names a folder (with the reason in *pReason).
std::string RecoveryFolder(std::string* pReason = nullptr);

// The document has changes not in its file: it is modified, or an open window holds changes
// it has not stored (WMU_QUERYCONTENT).
bool DocumentHasUnsavedChanges();

// The main client's WM_TIMER of TID_RECOVERY: a copy when one is due. hwndNotify gets
// WMU_RECOVERYWRITTEN when the worker has written it.
void RecoveryTimerTick(HWND hwndNotify);
// Takes the snapshot now and hands its write to the worker (TRUE), unless nothing is unsaved
// (any copy there is removed then) or the last write is still going on.
BOOL WriteRecoveryCopyNow(HWND hwndNotify);
// WMU_RECOVERYWRITTEN: a write ended. One that failed says so, once for the document.
void RecoveryWriteDone(PVOID pWrite);
// Waits for a write still going on and takes in its outcome (tests, shut-down).
void WaitForRecoveryWrite();
// The document was saved or closed: its copy goes, after any write still going on.
void DiscardRecoveryCopy();
// The document was closed: the next one is told again should its copy fail.
void ForgetRecoveryNotices();
// The files of the current copy (empty when there is none), and whether ID.TVL is written.
std::string RecoveryCopyFile();
std::string RecoveryInfoFile();

// Start-up: offers to recover the copies left by programs that did not end properly, newest
// first, until one is taken. TRUE when a recovered document now stands (modified, named as
// the original was, the copy from now on this program's); FALSE when none was taken.
// hwndOwner owns the questions and the reader's messages.
BOOL OfferRecovery(HWND hwndOwner);

// What ID.info holds.
struct RecoveryInfo {
    std::string path; // the document's file; empty for a document never saved
    std::string host;
    long pid = 0;
    bool fIdentity = false; // the file as it was when the copy began
    uint64_t dev = 0, ino = 0, cb = 0;
    int64_t sec = 0;
    long nsec = 0;
};
std::string RecoveryInfoText(const RecoveryInfo& info);
// FALSE when the bytes are not such a text; at most 16 KB are looked at.
BOOL ParseRecoveryInfo(const char* pb, size_t cb, RecoveryInfo* pInfo);
