// Files of the tvl verbs: a whole input read into memory, and an output that replaces its
// file only once it is complete.
#pragma once

#include <ctime>
#include <functional>
#include <string>

// Reads the whole file ("-": standard input); false with errno's value on failure.
bool TvlReadWholeFile(const std::string& path, std::string* pBytes, int* pErrno);

// A whole file read into memory (never mapped: a file that shrinks while it is read gives a
// short read, not a fault).
class TvlInputFile {
  public:
    TvlInputFile() = default;
    TvlInputFile(const TvlInputFile&) = delete;
    TvlInputFile& operator=(const TvlInputFile&) = delete;
    bool Open(const std::string& path, int* pErrno); // "-": standard input
    const char* Data() const { return read_.data(); }
    size_t Size() const { return read_.size(); }

  private:
    std::string read_;
};

// Writes a new file through fill(fd) in the target's folder and renames it over the target
// only when fill succeeded and every byte is on disk; the target keeps its mode. "-" writes
// to standard output. False with errno's value on failure (the target is then untouched). The
// new file goes on every failure, also when fill throws (the exception goes on).
bool TvlWriteFile(const std::string& path, const std::function<bool(int fd, int* pErrno)>& fill,
                  int* pErrno);

// The time stamps of exports and imports: now, or SOURCE_DATE_EPOCH when it is set, so that
// a build can make the same output twice.
std::time_t TvlNow();
