// Saving a file so that nothing the user had is lost, as careful editors do.
//
// When the new file can take the old one's place and keep its identity (one link, the same
// owner and group, a folder that takes new files), the bytes go into a new unnamed file
// beside it (O_TMPFILE; a named one where the file system has none), which is synced and
// only then linked in and renamed over the old name: a failed or killed save leaves the old
// file as it was and no temporary file behind (a named one left by a kill has a name of its
// own for that document, which its next save removes).
//
// Otherwise (hard links, another owner, a folder where no new file can be made) a copy of the
// old file is kept first, beside it (in the user's cache folder when the folder takes no new
// file), and the file is written in place and synced; a failure puts the old bytes back from
// the copy. The copy goes once the save is over. One that a killed save left is the way back
// to the file as it was before that save (CutSaveCopyOf finds it, and the program offers it
// when the file is opened): a later save removes it only when the file holds the same bytes
// or the content saved was read from it; otherwise it is first set aside under a name of its
// own, which the result gives.
//
// A target that is a symbolic link stays one: what the link names is saved.
//
// A save may keep the file it replaces as a backup, NAME~ beside it: one copy, replaced at the
// next save, with the file's permissions (when the new file replaces the old one, the old
// file itself becomes the backup under its new name). A failed save leaves both files as
// they were; a backup that cannot be kept does not stop the save, and the result says why.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// The file calls a save makes, for tests that make each of them fail in turn.
struct DocIoHooks {
    ssize_t (*pfnWrite)(int fd, const void* pb, size_t cb);
    int (*pfnFsync)(int fd);
    int (*pfnClose)(int fd);
    int (*pfnOpenat)(int fdDir, const char* pszPath, int fl, mode_t mode);
    int (*pfnLinkat)(int fdFrom, const char* pszFrom, int fdTo, const char* pszTo, int fl);
    int (*pfnRenameat)(int fdFrom, const char* pszFrom, int fdTo, const char* pszTo);
    int (*pfnFtruncate)(int fd, off_t cb);
    int (*pfnFchown)(int fd, uid_t uid, gid_t gid);
    void* (*pfnMalloc)(size_t cb); // the reader's blocks for names and contents
    size_t cbBuffer;               // the writer's buffer: each full buffer is one write call
};
extern DocIoHooks docIo;
DocIoHooks DefaultDocIoHooks();

// Writes all cb bytes through docIo, again after a short write or a signal; false with *pErr
// set (ENOSPC when the system wrote nothing and said nothing).
bool WriteAll(int fd, const void* pv, size_t cb, int* pErr);

// At most cbMax bytes from the start of an open file: fewer at its end or after an error.
std::string ReadAtMost(int fd, size_t cbMax);

// Writes the file's new content into fd (open for writing at offset 0); false with *pErr
// (an errno value) when a write failed. Called once per save.
using SaveWriter = bool (*)(int fd, void* pContext, int* pErr);

struct SaveOptions {
    bool fBackup = false;      // keep the file replaced as NAME~ beside it
    mode_t modeNew = 0;        // permission bits of a new file; 0: 0666 less the umask
    bool fReplaceOnly = false; // never write in place: where the file cannot be replaced, fail
    bool fFromCutCopy = false; // the content was read from the copy a cut save left (the user
                               // took it): that copy goes once this save is over
    bool fNoFollow = false;    // a target that is a symbolic link is refused (ELOOP), never
                               // written through: files in a folder of the program's own
};

struct SaveResult {
    bool fOk = false;
    bool fOpened = false;       // the target could be opened: a failure is "could not write"
    bool fInPlace = false;      // written in place, after a copy of the old file was kept
    std::string reason;         // a failure: the system's reason
    std::string keptCopy;       // a failed in-place save whose old bytes could not be put back:
                                // where the copy of the old file stays
    bool fWrittenKnown = false; // stWritten describes the file written (fstat once synced)
    struct stat stWritten = {};
    std::string cutCopySetAside; // the copy a cut save left was kept under this name
    bool fBackedUp = false;      // the replaced file is now NAME~
    std::string backupFailure;   // a backup was asked for and could not be kept: why
};

SaveResult SaveFileCarefully(const std::string& path, SaveWriter write, void* pContext,
                             const SaveOptions& options = {});

// The copy of the file at path that an in-place save left when it was killed while writing
// (beside the file, or in the cache folder under a name made from the file's path); empty
// when there is none.
std::string CutSaveCopyOf(const std::string& path);

// Whether the two files hold the same bytes (false when either cannot be read).
bool SameFileBytes(const std::string& pathA, const std::string& pathB);

// The file a path names, through every symbolic link on the way (a path that is no link is
// itself): where a save writes, and what a lock or a backup goes beside.
std::string ResolvedPath(const std::string& path);

// The name of the backup of the file at path (resolved): "/home/ann/notes.TVL~".
std::string BackupPathOf(const std::string& path);
