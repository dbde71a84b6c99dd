// Base copies: what a document's file held when this machine last read or wrote it, so that a
// later merge of two versions made on two machines can tell a change from a deletion.
//
// One file per document path in the user's state folder, $XDG_STATE_HOME/pmtavelin/base/
// (~/.local/state/pmtavelin/base/ without it), named after the path. It holds the version
// last read or written and a few before it, newest first, each compressed and marked as read
// or written here; keeping a version again that is the same bytes as the latest changes
// nothing. When the file is full the oldest goes, but never the newest version read, which
// is the one most likely to be what the other machines have too. A base copy is a help,
// never a duty: one that cannot be kept or read is silently not there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// $XDG_STATE_HOME/pmtavelin/base, else $HOME/.local/state/pmtavelin/base; empty without either.
std::string BaseCopyFolder();
// Makes folder and the folders above it (mode 0700) where they are missing; false when one
// cannot be made.
bool MakeFolders(const std::string& folder);

// The file that keeps the base copies of the document at path (resolved and absolute).
std::string BaseCopyFileOf(const std::string& path);

// How many versions a base copy file holds at most.
constexpr size_t kcBaseVersions = 8;

// Read from the file; written here; written as the result of a merge.
enum class BaseCopyKind { Read, Written, Merged };

// Keeps bytes as the latest version of the document at path; false when it could not.
bool KeepBaseCopy(const std::string& path, std::string_view bytes, BaseCopyKind kind);
// Keeps what the file at path holds now.
bool KeepBaseCopyOfFile(const std::string& path, BaseCopyKind kind);

struct BaseCopy {
    BaseCopyKind kind = BaseCopyKind::Read;
    std::string bytes; // the document's bytes
};
// The versions kept for path, newest first; false when none is. A version whose bytes do
// not come back whole is left out.
bool LoadBaseCopies(const std::string& path, std::vector<BaseCopy>* pCopies);
