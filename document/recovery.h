// Crash recovery. While the document has unsaved changes (changes of the tree, stored node
// windows, and the text that open page and list windows show but have not stored), the user's
// state folder, $XDG_STATE_HOME/pmtavelin/recovery/ (~/.local/state/pmtavelin/recovery/
// without it), keeps what a recovery needs. It is written a few seconds after the user stops
// changing things, and at least every 25 seconds while changes go on. What is written costs
// what changed: a journal of the changes since the document's file was last read or saved
// (document/recjournal.h), one batch appended and synced by the worker thread for each copy,
// taken on the window thread from the nodes that changed. Only when there is no such file
// (a document never saved, one read damaged), when it is no longer the file it was (another
// program changed it, or it is gone), when a change is not followed node by node, or when the
// journal would grow past the size of its base, is the copy whole: the document as its file
// would hold it (SnapshotDocument), written atomically, and a fresh journal over it. A save,
// and a normal close of the document, remove it all.
//
// One copy is up to three files in that folder: ID.info, the document's path (none for a
// document never saved), the host and process, and what its file was when the copy began,
// made once and held open with an exclusive flock(2) for as long as the copy belongs to a
// running program; ID.TVL, a whole copy as the document's file would hold it; and ID.jnl, the
// journal over ID.TVL or over the document's file. A copy whose flock is free belongs to a
// program that did not end properly: the next start replays its journal on its base into
// ID.TVL (a base that another program changed since leaves nothing to apply it to: the user is
// told and the journal is kept aside) and asks "PM Tavelin did not end properly. Recover the
// unsaved changes of NAME from DATE TIME?". Yes opens the recovered document, modified, under
// its original path (told, when the copy was made whole because another program changed the
// file, that it is this program's own copy); No keeps the copy aside in the same folder under
// a name of its own and says where. A recovery file is read with the damaged-file rules of the
// document reader.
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
// The document now is what the file at path holds (read or saved just now, with that
// identity): from now on a copy is a journal of the changes over it. Lost when the document
// is closed or becomes no file's.
struct FileIdentity;
// fRead: read (else written) just now.
void RecoveryBaseTaken(const std::string& path, const FileIdentity& identity, bool fRead);
void RecoveryBaseLost();
// The files of the current copy (empty when there is none): the journal once one is begun,
// else the whole copy; and ID.info.
std::string RecoveryCopyFile();
std::string RecoveryInfoFile();
// The document a recovery from the current copy would give now: the journal replayed on its
// base, or the whole copy. FALSE when there is none or it cannot be read whole.
BOOL RecoveryCopyImage(std::string* pImage);

// What the files a program left give: its journal (ID.jnl) replayed on its base (the whole
// copy, ID.TVL, or the document's file at docPath, as the journal's head says), or the whole
// copy alone (no journal, one begun and never written, or one whose base is no longer what it
// was while a whole copy made later is there).
struct LeftCopyImage {
    enum Outcome {
        None,        // nothing to recover
        Copy,        // the whole copy as it is
        Replayed,    // image: the journal replayed whole
        Damaged,     // image: the journal replayed up to damage in it
        CannotApply, // the base at basePath is gone (or changed: fBaseChanged) and no copy
    } outcome = None;
    std::string image;
    std::string basePath;
    bool fBaseChanged = false;
    ULONG flags = 0; // the journal head's (JF_*)
    std::string reason;
};
LeftCopyImage ReadLeftCopy(const std::string& copy, const std::string& journal,
                           const std::string& docPath);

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
