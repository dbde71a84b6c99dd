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

#include "document/bytes.h"
#include "document/content.h"
#include "document/node.h"
#include "document/savefile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#define DOC_MAGIC "VOVUD"
#define CB_DOCMAGIC 5u
#define DOC_VERSION 101u
#define CB_DOCHEADER 139u

// Reads pszPath into the container. TRUE when a document stands afterwards (also the nodes
// read before damage or before memory ran out, which leave the document unnamed and
// modified); FALSE after an error that left no document. hwndOwner owns the message boxes.
BOOL ReadDocument(HWND hwndOwner, PCSZ pszPath);

// Can pszPath be read, and does it begin with the magic? FALSE after the message box that
// ReadDocument would show for it; nothing else changes. Open asks this before the save
// question, so that the document in hand is not given up for a file that cannot be read.
BOOL CheckDocumentFile(HWND hwndOwner, PCSZ pszPath);

// ReadDocument, unless an in-place save of the file at pszPath was cut short and left a copy of
// the file as it was before it (document/savefile.h), different from the file: then the user
// is asked "A save of NAME was cut short. Open the copy of the file as it was before that
// save?". Yes reads the copy as the document of pszPath, modified (a Save puts it back, and
// the copy goes with that save); No reads the file, and the copy stays. A copy that holds what
// the file holds goes at once.
BOOL ReadDocumentOrCutCopy(HWND hwndOwner, PCSZ pszPath);

// The copy of a cut save the document was read from (empty when none): its save may take it.
extern std::string docCutCopyTaken;

// Writes the tree to pszPath carefully (document/savefile.h): a failure leaves the previous
// file as it was. The file replaced is kept as its backup, pszPath~ (a backup that cannot be
// kept is told once for each file). TRUE on success (szFileName and the tree frame's title
// become pszPath; the document's recovery copy is the caller's to discard); FALSE after an
// error message, with the titles and szFileName untouched.
BOOL WriteDocument(HWND hwndOwner, PCSZ pszPath);

// Asks whether to save a modified document (Yes sends Save to the main client), then destroys
// the tree; the document's recovery copy and its lock go with it. An in-place name edit still open
// is ended first, as Enter ends it. Returns MBID_CANCEL (nothing changed), MBID_YES or MBID_NO.
ULONG CloseDocument();

// Told by CloseDocument once the tree has gone: whatever kept track of the old tree's nodes
// (the tree window's history of changes) lets go of them. None: nobody is told.
extern void (*pfnDocumentClosed)();

// Ends an in-place name edit of the tree's container, keeping what was typed (CM_CLOSEEDIT,
// as Enter does); nothing when none is open. Whatever replaces or removes nodes calls it
// first, so that the edit's end never reaches a record that is gone.
void EndNameEdit();
// Ends the texts being typed into the cells and column titles of open entry list windows, as
// Enter would: the windows keep them, and the document is modified.
void EndEntryEdits();

// Whether the reader expands a node read with the flags flNode: one the file has expanded,
// under a parent the file has expanded (pflParent: its flags), or the root at the top level.
// The root is expanded after the reading in any case.
inline bool ReaderExpands(ULONG flNode, const ULONG* pflParent, bool fRoot) {
    if (!(flNode & NF_EXPANDED)) return false;
    return pflParent ? (*pflParent & NF_EXPANDED) != 0 : fRoot;
}

// What the last ReadDocument found.
enum class DocReadOutcome {
    Read,        // the whole file was read
    CannotOpen,  // the file could not be opened for reading
    NotDocument, // no magic
    Damaged,     // the nodes before the damage were read (cNodes may be 0: no document)
    NoMemory,    // the nodes before one too big for memory were read (cNodes may be 0)
};
struct DocReadReport {
    DocReadOutcome outcome = DocReadOutcome::CannotOpen;
    uint64_t cbFile = 0;     // the file's size
    uint64_t offDamage = 0;  // Damaged, NoMemory: where the reading stopped
    std::string reason;      // why, in a few words (CannotOpen: the system's reason)
    ULONG cNodes = 0;        // nodes read and inserted
    ULONG ulVersion = 0;     // the version word, when the header had one
    USHORT usCodePage = 0;   // the tree font's code page as the header holds it (the text is
                             // read in CodePageOfFont of it)
    NodeData placeMain = {}; // the header's placements, ready for ApplyPlacement of the
    NodeData placeTree = {}; // main and tree frames (not applied by the reader)
};
const DocReadReport& LastDocReadReport();

// Reads the file at path through to its end as ReadDocument would, making no node and showing
// nothing: what ReadDocument would find (outcome, reason, offDamage, cNodes). The program
// checks a file this way before it gives up the document in hand for it.
DocReadReport ScanDocumentFile(const std::string& path);

// What the last WriteDocument did.
struct DocWriteReport {
    bool fOk = false;
    bool fInPlace = false;       // written in place over a kept copy (savefile.h)
    bool fBackedUp = false;      // the file replaced is kept as NAME~
    std::string backupFailure;   // why it could not be (the save itself went through)
    const char* pszFailure = ""; // the message's first line, for a failure
    std::string reason;          // the system's reason
};
const DocWriteReport& LastDocWriteReport();

// The header's two placements: WriteDocument captures them from the main and tree frames,
// unless they are given here (tvl writes those it read). Cleared with fGiven FALSE.
struct DocHeaderPlacements {
    BOOL fGiven = FALSE;
    SWP swpMain = {};
    SWP swpTree = {};
};
extern DocHeaderPlacements docHeaderPlacements;

// The first line of a failure message and, on a second, the path and the system's reason:
// "Could not write file.\n/home/ann/notes.TVL: No space left on device".
std::string FailureText(const char* pszText, const std::string& path, const std::string& reason);

// The document as its file would hold it, made in memory in one pass on the window thread for
// the recovery copy, storing nothing: an open node window is asked what it shows
// (WMU_QUERYCONTENT) instead of being told to store it, and no node, stamp or flag changes.
struct DocumentImage {
    struct Free {
        void operator()(BYTE* pb) const { std::free(pb); }
    };
    std::unique_ptr<BYTE, Free> pb;
    size_t cb = 0;
    bool fUnsaved = false; // the document is modified, or a window holds changes not stored
};
// FALSE when there is no document or no memory for the image.
BOOL SnapshotDocument(DocumentImage* pImage);

// The same made a piece at a time, for the recovery journal: the file's header as a save now
// would write it, and one node's record as the snapshot takes it (an open window asked what it
// shows; *pfUnsaved set when it holds changes not stored), with level 0 and without
// NF_HASCHILDREN, which the tree's shape gives. Empty when there is no document or no memory.
// Without fAskWindow the record is what the node has stored, whatever its window shows.
std::string HeaderImageBytes();
std::string NodeImageBytes(NodeRecord* pNode, bool* pfUnsaved = nullptr, bool fAskWindow = true);

// The writer of a save's walk: the file's bytes, the contents read from their files, and where
// each content went in the file written.
struct DocFileWriter {
    explicit DocFileWriter(int fd) : out(fd) {}
    FileWriter out;
    ContentReader contents;
    int errRead = 0; // a content could not be read from its file: the errno
    std::vector<std::pair<NodeData*, uint64_t>> placed;
};

// WALK_WRITE's work on one node (the walk calls it; hFile is the DocFileWriter).
void WriteNodeWork(NodeRecord* pNode, LONG lLevel, bool fHasChild, PVOID hFile);
