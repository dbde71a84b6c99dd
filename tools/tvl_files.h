// Files of the tvl verbs: a whole input read into memory, an output that replaces its file
// only once it is complete, and the small pieces of a command line.
#pragma once

#include <ctime>
#include <functional>
#include <string>

// Reads the whole file ("-": standard input); false with errno's value on failure.
bool TvlReadWholeFile(const std::string& path, std::string* pBytes, int* pErrno);

// Writes a new file through fill(fd) in the target's folder and renames it over the target
// only when fill succeeded and every byte is on disk; the target keeps its mode. "-" writes
// to standard output. False with errno's value on failure (the target is then untouched).
bool TvlWriteFile(const std::string& path, const std::function<bool(int fd, int* pErrno)>& fill,
                  int* pErrno);

// The time stamps of exports and imports: now, or SOURCE_DATE_EPOCH when it is set, so that
// a build can make the same output twice.
std::time_t TvlNow();

// The verbs, called by main with the arguments after the verb.
int TvlExportMain(int argc, char** argv);
int TvlImportMain(int argc, char** argv);

// The headless desktop the document code needs (main window, tree window, container).
bool TvlSetUpDesktop();
