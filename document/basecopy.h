// Base copies: what a document's file held when this machine last read or wrote it, so that a
// later merge of two versions made on two machines can tell a change from a deletion.
//
// One file per document path in the user's state folder, $XDG_STATE_HOME/pmtavelin/base/
// (~/.local/state/pmtavelin/base/ without it), named after the path. It holds the version
// last read or written and the one before it, each compressed; keeping a new version pushes
// the latest back, unless the new one is the same bytes. A base copy is a help, never a
// duty: one that cannot be kept or read is silently not there.
#pragma once

#include <string>
#include <string_view>

// $XDG_STATE_HOME/pmtavelin/base, else $HOME/.local/state/pmtavelin/base; empty without either.
std::string BaseCopyFolder();

// The file that keeps the base copies of the document at path (resolved and absolute).
std::string BaseCopyFileOf(const std::string& path);

// Keeps bytes as the latest version of the document at path; false when it could not.
bool KeepBaseCopy(const std::string& path, std::string_view bytes);
// Keeps what the file at path holds now.
bool KeepBaseCopyOfFile(const std::string& path);

struct BaseCopies {
    bool fLatest = false, fPrevious = false;
    std::string latest, previous; // the documents' bytes
};
// The versions kept for path; false when none is (or the file is damaged).
bool LoadBaseCopies(const std::string& path, BaseCopies* pCopies);
