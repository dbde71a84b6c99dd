// The document's file as another program may change it meanwhile: a sync tool, an editor, a
// second running copy. The file read or last written is known by its device and inode, size
// and modification time to the nanosecond; Save asks before it replaces a file that is no
// longer that one, and on activation the program offers to read a changed file again when
// nothing would be lost by it.
#pragma once

#include "platform/pm.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>

struct FileIdentity {
    bool fKnown = false; // false: no file (none read or written, or it is gone)
    uint64_t dev = 0;
    uint64_t ino = 0;
    uint64_t cb = 0;
    int64_t sec = 0; // modification time
    long nsec = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st);
// The file at path as it is now (links followed); not known when there is none.
FileIdentity IdentityOfPath(const std::string& path);

// The document's file as ReadDocument read it or WriteDocument wrote it last; not known for a
// new document, a damaged one and after the document is closed.
extern FileIdentity docFileIdentity;

// Before Save writes path: when the file there is no longer the one read or last written, asks
// "NAME was changed by another program since it was opened. Replace it with this version?".
// MBID_YES: go on (also when the file is unchanged or gone, or nothing was known of it);
// MBID_NO: the user wants Save as instead; MBID_CANCEL: nothing is to be written.
ULONG ConfirmReplacingChangedFile(HWND hwndOwner, const std::string& path);

// When the file at path is no longer the one read or last written, asks whether to read it
// again ("NAME was changed by another program. Read it again?"); each change is asked about
// once. TRUE for Yes. The caller asks only while the document holds no unsaved change.
BOOL AskReadingChangedFileAgain(HWND hwndOwner, const std::string& path);
