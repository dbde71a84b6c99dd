// Files of the tvl verbs: a whole input read into memory, and an output that replaces its
// file only once it is complete.
#pragma once

#include <ctime>
#include <functional>
#include <string>

// Reads the whole file ("-": standard input); false with errno's value on failure.
bool TvlReadWholeFile(const std::string& path, std::string* pBytes, int* pErrno);

// A whole file mapped into memory for reading (standard input is read into memory instead).
class TvlInputFile {
  public:
    TvlInputFile() = default;
    TvlInputFile(const TvlInputFile&) = delete;
    TvlInputFile& operator=(const TvlInputFile&) = delete;
    ~TvlInputFile();
    bool Open(const std::string& path, int* pErrno); // "-": standard input
    const char* Data() const { return pMap_ ? static_cast<const char*>(pMap_) : read_.data(); }
    size_t Size() const { return pMap_ ? cbMap_ : read_.size(); }

  private:
    void* pMap_ = nullptr;
    size_t cbMap_ = 0;
    std::string read_;
};

// Writes a new file through fill(fd) in the target's folder and renames it over the target
// only when fill succeeded and every byte is on disk; the target keeps its mode. "-" writes
// to standard output. False with errno's value on failure (the target is then untouched).
bool TvlWriteFile(const std::string& path, const std::function<bool(int fd, int* pErrno)>& fill,
                  int* pErrno);

// The time stamps of exports and imports: now, or SOURCE_DATE_EPOCH when it is set, so that
// a build can make the same output twice.
std::time_t TvlNow();
