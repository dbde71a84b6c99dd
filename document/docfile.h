// The document file: reading it into the tree window's container, writing the tree into it,
// and closing the document with the save question.
//
// Layout (little-endian, no padding): "VOVUD", the version word (101), the placements of the
// main window's and the tree window's frames (SWP, 36 bytes each), the tree font (FATTRS, 56
// bytes) and its point size (i16); then one record per node in pre-order to the end of the
// file: level, kind, flags, reserved word, six stamps, name length and name with its NUL,
// content size, and only when that is not 0: entry count, content, state, spare word,
// window placement, font, point size, split bar position.
#pragma once

#include "document/node.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

#define DOC_MAGIC "VOVUD"
#define CB_DOCMAGIC 5u
#define DOC_VERSION 101u
#define CB_DOCHEADER 139u

// Reads pszPath into the container. TRUE when a document stands afterwards (also a damaged
// file's nodes before the damage, which leave the document unnamed and modified); FALSE after
// an error that left no document. hwndOwner owns the message boxes.
BOOL ReadDocument(HWND hwndOwner, PCSZ pszPath);

// Writes the tree to pszPath through a new file in the same folder that replaces it only
// when every byte is on disk. TRUE on success (szFileName and the tree frame's title become
// pszPath); FALSE after an error message, with the previous file and the titles untouched.
BOOL WriteDocument(HWND hwndOwner, PCSZ pszPath);

// Asks whether to save a modified document (Yes sends Save to the main client), then destroys
// the tree. Returns MBID_CANCEL (nothing changed), MBID_YES or MBID_NO.
ULONG CloseDocument();

// What the last ReadDocument found.
enum class DocReadOutcome {
    Read,        // the whole file was read
    CannotOpen,  // the file could not be opened for reading
    NotDocument, // no magic
    Damaged,     // the nodes before the damage were read (cNodes may be 0: no document)
};
struct DocReadReport {
    DocReadOutcome outcome = DocReadOutcome::CannotOpen;
    uint64_t cbFile = 0;     // the file's size
    uint64_t offDamage = 0;  // Damaged: where the reading stopped
    std::string reason;      // Damaged: why, in a few words
    ULONG cNodes = 0;        // nodes read and inserted
    ULONG ulVersion = 0;     // the version word, when the header had one
    NodeData placeMain = {}; // the header's placements, ready for ApplyPlacement of the
    NodeData placeTree = {}; // main and tree frames (not applied by the reader)
};
const DocReadReport& LastDocReadReport();

// The file calls a save makes, for tests that make each of them fail in turn.
struct DocIoHooks {
    ssize_t (*pfnWrite)(int fd, const void* pb, size_t cb);
    int (*pfnFsync)(int fd);
    int (*pfnClose)(int fd);
    int (*pfnRename)(const char* pszFrom, const char* pszTo);
    size_t cbBuffer; // the writer's buffer: each full buffer is one write call
};
extern DocIoHooks docIo;
DocIoHooks DefaultDocIoHooks();

// WALK_WRITE's work on one node (the walk calls it; hFile is the document writer).
void WriteNodeWork(NodeRecord* pNode, LONG lLevel, bool fHasChild, PVOID hFile);
