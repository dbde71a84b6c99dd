// Finding a text in bytes of the code page, for the program's own searches: the same matcher
// the editors search with, byte for byte or without regard to case by the code page's letters
// (é finds É in code page 437).
#pragma once

#include "platform/pm_types.h"

#include <cstddef>
#include <memory>

// For every byte of the code page: the byte of its lower-case letter where the page holds that
// letter, else the byte itself (256 bytes). Follows PmSetCodePage.
const UCHAR* PmQueryCaseFold();

// A text to find, prepared once for any number of searches.
class PmTextFinder {
  public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    PmTextFinder(const char* pch, size_t cch, bool fCaseSensitive);
    ~PmTextFinder();
    PmTextFinder(const PmTextFinder&) = delete;
    PmTextFinder& operator=(const PmTextFinder&) = delete;

    size_t Size() const; // bytes of the text to find
    // The offset of the first match that lies wholly inside [pch, pch + cch), or npos. An empty
    // text matches nowhere.
    size_t Find(const char* pch, size_t cch) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
