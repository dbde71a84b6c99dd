// A fixture for the document core: what the tree window and the main window provide, made
// small. A main frame with a client that answers Save, a tree frame inside it with a client
// that answers WMU_OPENNODE (optionally opening a small node window), the tree's container,
// the node icons, and helpers to build trees and read and write files.
#pragma once

#include "tests/common/pmtest.h"

#include "state/appstate.h"
#include "document/docfile.h"
#include "document/node.h"
#include "document/placement.h"
#include "document/walk.h"

#include <map>
#include <string>
#include <vector>

class DocTest : public PmTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // New as the main window does it: a root "#<n>" with NF_ICONVIEW, the document's node count 1.
    NodeRecord* NewDocument();
    // A node added under pParent as the tree window's Add does it, optionally renamed and
    // given content (cEntries 1 for text); without fExpandParent the parent stays collapsed.
    NodeRecord* Add(NodeRecord* pParent, ULONG ulKind, const char* pszName = nullptr,
                    const std::string& content = {}, bool fExpandParent = true);
    void Expand(NodeRecord* pNode);

    // A temporary folder of the test, removed afterwards.
    std::string TempPath(const std::string& name);

    // The tree as text, one node a line: indent by level, kind, name, content size, entries,
    // expanded mark. Compares whole trees in one string.
    std::string Outline();
    // Every record of the container in item order.
    std::vector<NodeRecord*> AllNodes();

    // Reads a file expecting no message box; the same with an error box of the given text.
    void ReadClean(const std::string& path);
    void ReadExpectingError(const std::string& path, const std::string& text);
    void WriteClean(const std::string& path);

    HWND hwndMainFrame = 0;
    HWND hwndTreeFrame = 0;
    std::string tempDir;
};

// The node windows the fixture's tree client opens when asked.
struct FixtureNodeWindows {
    bool fOpen = false;               // WMU_OPENNODE opens a node window
    std::vector<NodeRecord*> opened;  // every node WMU_OPENNODE was sent for
    std::map<HWND, std::string> text; // what each window "shows" (its frame); it holds changes
                                      // not stored while that differs from its node's content
    std::vector<NodeRecord*> stored;  // WMU_STORENODE, in order
    std::vector<HWND> destroyed;      // node frames, in the order they went
    int cSaves = 0;                   // Save commands the main client got
    BOOL fSaveResult = FALSE;         // what the last Save's write returned
};
extern FixtureNodeWindows fixtureWindows;

// The tree window's container as text, as DocTest::Outline gives it.
std::string TreeOutline();

// Builds bytes of the file layout field by field, for fixtures small enough to read.
struct DocBytes {
    std::string bytes;
    unsigned codePage = 437; // the usCodePage of every font written after it is set
    DocBytes& U8(unsigned v);
    DocBytes& U16(unsigned v);
    DocBytes& U32(unsigned long v);
    DocBytes& Raw(const std::string& s);
    DocBytes& Zeros(size_t n);
    // The header: magic, version, two zero placements, a font named pszFace of size sPoint.
    DocBytes& Header(unsigned long ulVersion = 101, const char* pszFace = "Helv",
                     unsigned sPoint = 10);
    // A record without content.
    DocBytes& Record(long lLevel, unsigned long ulKind, unsigned long flNode,
                     const std::string& name);
    // A record with content: cEntries, the bytes, flState, then zero placement and font.
    DocBytes& RecordWithContent(long lLevel, unsigned long ulKind, unsigned long flNode,
                                const std::string& name, const std::string& content,
                                unsigned long cEntries = 1, unsigned long flState = 0);
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
