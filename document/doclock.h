// The mark that a document is open in a running PM Tavelin: a lock file beside it,
// ".~lock.NAME#" in the document's folder (beside what a symbolic link names), holding the
// host, process and user of the copy that has it open. The copy keeps the file open with an
// exclusive flock(2) for as long as it holds the lock, so that a lock whose process is gone
// (killed, crashed, the machine restarted) is known as stale and taken over without a word.
//
// Opening a document that another running copy holds asks first: "NAME is open in another PM
// Tavelin (HOST, process PID). Open it anyway?"; No leaves everything as it was, Yes takes the
// lock over (the other copy, when it closes the document, leaves the new lock alone). A lock
// of another host is asked about even when its flock is free, since a folder shared over the
// network may not carry locks between machines. Where no lock file can be made (a folder that
// takes no new file), the document opens all the same, after a notice.
#pragma once

#include "platform/pm.h"

#include <string>

class DocLock {
  public:
    DocLock() = default;
    DocLock(const DocLock&) = delete;
    DocLock& operator=(const DocLock&) = delete;
    DocLock(DocLock&& other) noexcept;
    DocLock& operator=(DocLock&& other) noexcept;
    ~DocLock(); // releases it

    bool Held() const { return fd_ >= 0; }
    const std::string& File() const { return file_; } // the lock file; empty when none
    // Whether this is the lock a document at docPath takes.
    bool IsFor(const std::string& docPath) const;
    // Removes the lock file when it is still this lock's (not one another copy took over).
    void Release();

  private:
    friend struct DocLockMaker;
    std::string file_;
    std::string folder_, name_; // where it was made: a whole path may be too long to name it
    int fd_ = -1;
};

// The lock of the open document.
extern DocLock docLock;

// Takes the lock of the document at docPath into *pLock (which must hold none), asking when
// another running copy holds it. FALSE only when the user answered No.
BOOL TakeDocumentLock(HWND hwndOwner, const std::string& docPath, DocLock* pLock);
// Takes it only where no question is needed (no lock there, or a stale one); otherwise, and
// where none can be made, *pLock stays without one. Nothing is shown.
void TakeDocumentLockQuietly(const std::string& docPath, DocLock* pLock);

// The lock file's text: "PM Tavelin lock", then host=, process= and user= lines.
struct LockOwner {
    std::string host;
    long pid = 0;
    std::string user;
};
std::string LockText(const LockOwner& owner);
// FALSE when the bytes are not such a text (cb bytes at pb; at most 4 KB are looked at).
BOOL ParseLockText(const char* pb, size_t cb, LockOwner* pOwner);
// This process on this host as the user running it.
LockOwner ThisLockOwner();
