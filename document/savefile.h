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
// the copy. The copy goes once the save is over; one that a killed save left is replaced by
// the next save's.
//
// A target that is a symbolic link stays one: what the link names is saved.
#pragma once

#include <cstdint>
#include <string>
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

// Writes the file's new content into fd (open for writing at offset 0); false with *pErr
// (an errno value) when a write failed. Called once per save.
using SaveWriter = bool (*)(int fd, void* pContext, int* pErr);

struct SaveResult {
    bool fOk = false;
    bool fOpened = false;  // the target could be opened: a failure is "could not write"
    bool fInPlace = false; // written in place, after a copy of the old file was kept
    std::string reason;    // a failure: the system's reason
    std::string keptCopy;  // a failed in-place save whose old bytes could not be put back:
                           // where the copy of the old file stays
};

SaveResult SaveFileCarefully(const std::string& path, SaveWriter write, void* pContext);
