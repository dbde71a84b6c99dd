// Documents in and out of other programs' formats, in the program: File > Import... makes a
// new document from a file, File > Export... writes the document or a branch of it, and an
// entry list window's File > Import... adds entries from a file. The formats themselves are
// the tvl tool's (tools/formats), in a library of their own beside the program; installing
// these commands is what links them in.
#pragma once

#include "platform/pm.h"

#include <string>
#include <vector>

// Sets the main window's and the entry list windows' Import and Export commands.
void InstallTransferCommands();

// The commands themselves (hwndClient: the main client, or the entry list window's client).
void ImportDocumentCommand(HWND hwndClient);
void ExportDocumentCommand(HWND hwndClient);
void ImportEntriesCommand(HWND hwndClient, ULONG ulKind);

// The notes of an import, one a line of a list to read, with Copy to put them all on the
// clipboard as text (code page bytes); runs modally, owned by hwndOwner.
void ShowImportNotes(HWND hwndOwner, const std::string& heading,
                     const std::vector<std::string>& notes);

// The export running in the background, if any: its progress dialog (NULLHANDLE: none).
HWND QueryExportDialog();
