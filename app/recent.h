// Documents used lately: the File menu's list of the last eight opened or saved (kept in the
// settings), the desktop's list of recently used files (recently-used.xbel, which file
// managers and file dialogs show), and the folder the file dialogs start in.
#pragma once

#include <string>
#include <vector>

#define CRECENTDOCUMENTS 8

// The document at path (UTF-8) was opened or saved: first in the program's list and in the
// desktop's, and its folder is the one the file dialogs start in next time.
void NoteRecentDocument(const std::string& path);

// The program's list, latest first: only documents that still exist (the others are dropped
// from the settings as well).
std::vector<std::string> RecentDocuments();

// The folder of the document opened or saved last, with a closing "/"; empty when none.
std::string LastDocumentFolder();

// The desktop's list: $XDG_DATA_HOME/recently-used.xbel, else ~/.local/share/recently-used.xbel.
std::string RecentlyUsedPath();
// Adds path (a file) to the desktop's list, or marks it as used again now, keeping every other
// program's entry; the file is rewritten whole or not at all. A list that does not read as
// one is left alone. False when it could not be written.
bool AddToRecentlyUsed(const std::string& path, const std::string& mimeType);
// "file://" and the path, its bytes outside the unreserved ones and "/" written as %XX.
std::string FileUri(const std::string& path);
