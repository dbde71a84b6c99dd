// Another running copy of the program, for the tests of what two copies see of each other:
// a child process that takes a document's lock and holds it until told.
#pragma once

#include "document/doclock.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Another running copy: a child process that takes the lock and holds it until told.
class OtherCopy {
  public:
    explicit OtherCopy(const std::string& docPath) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // A program of its own: none of this process's files (and their flocks) with it.
            for (int fd = 3; fd < 1024; fd++)
                if (fd != toChild[0] && fd != fromChild[1]) close(fd);
            DocLock lock;
            TakeDocumentLockQuietly(docPath, &lock);
            char ch = lock.Held() ? 'y' : 'n';
            (void)!write(fromChild[1], &ch, 1);
            while (read(toChild[0], &ch, 1) == 1) {
                if (ch == 'r') lock.Release(); // the document closed normally
                (void)!write(fromChild[1], &ch, 1);
            }
            _exit(0); // as killed: no destructor runs, a lock still held stays behind
        }
        close(toChild[0]);
        close(fromChild[1]);
        to_ = toChild[1];
        from_ = fromChild[0];
        char ch = 0;
        if (read(from_, &ch, 1) == 1) fHeld_ = ch == 'y';
    }
    ~OtherCopy() { End(); }
    bool Held() const { return fHeld_; }
    pid_t Pid() const { return pid_; }
    void Release() {
        char ch = 'r';
        (void)!write(to_, &ch, 1);
        (void)!read(from_, &ch, 1);
    }
    // Ends the process without a word, as kill -9 would.
    void End() {
        if (pid_ <= 0) return;
        close(to_);
        close(from_);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
    int to_ = -1, from_ = -1;
    bool fHeld_ = false;
};
