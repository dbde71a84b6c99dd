// A list whose entries cannot all be read and whose bytes hold the text gives a result of its
// own (DSF_DAMAGED) that says so, since a match may be among the entries not read.
//
// Finding a text in the whole document: every node's name, the text of every text node and the
// texts of every entry of address books, to-do lists and lists, in document order (the tree's
// item order, each node's name before its content). An open node window's content is searched
// as it stands in the window (WMU_QUERYCONTENT), so what the user typed and has not stored yet
// is found too.
//
// A match lies within one line of one text: a text that holds a line break matches nowhere,
// and a match never runs from one text, entry or node into the next. A line with several
// matches is one result, at its first match, as grep counts lines. Without regard to case the
// code page's letters fold (é finds É).
//
// The search runs in slices (Run), so that a window can stay responsive while it searches a big
// document, and can be stopped between two slices. The tree may change between slices: the
// search notices when the node it was about to search has gone, and says so.
#pragma once

#include "document/content.h"
#include "document/node.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct DocSearchOptions {
    std::string text;            // bytes of the code page
    bool fCaseSensitive = false; // else the code page's letters fold
    bool fNamesOnly = false;     // the names alone
    bool fOpenWindows = true;    // open node windows' content as they show it
    size_t cbMaxLine = 0;        // a longer line is cut to this much around its match (0: whole)
};

struct DocMatch {
    NodeRecord* pNode = nullptr; // valid while the node is in the tree (IsNodeInTree)
    ULONG ulKind = 0;            // the node's kind when it was found
    ULONG ulField = DSF_NAME;    // DSF_NAME, DSF_TEXT, DSF_ENTRY, or DSF_DAMAGED (line says why)
    ULONG iEntry = 0;            // DSF_ENTRY: the entry, from 0 in the list's order
    ULONG iText = 0;             // DSF_ENTRY: which of its texts (ADDR_NAME ..., TODO_TASK, ...)
    ULONG ulLine = 1;            // the match's line in that text, from 1
    ULONG offMatch = 0;          // where the match starts in that text
    ULONG cbMatch = 0;
    std::string path;     // the names from the top down, " / " between them (without the root)
    std::string line;     // the match's line, or the part of it around the match, with "..."
                          // where it was cut
    size_t offInLine = 0; // where the match starts in line
};

enum class DocSearchState {
    More,        // there is more to search: call Run again
    Done,        // the whole document was searched (or the search was stopped)
    TreeChanged, // the node to be searched next left the tree: the results may be incomplete
};

class DocSearch {
  public:
    // A search of the tree in the tree window's container (appState.hwndCnr), from its first
    // record on.
    explicit DocSearch(const DocSearchOptions& options);
    ~DocSearch();
    DocSearch(const DocSearch&) = delete;
    DocSearch& operator=(const DocSearch&) = delete;

    // Searches on for about the given time (at least one node, or one piece of a long text)
    // and appends the matches it finds to *pMatches; the node with the search's first matches
    // ends the slice early, so that they can be shown at once.
    DocSearchState Run(std::vector<DocMatch>* pMatches, std::chrono::microseconds budget);
    // Everything at once.
    DocSearchState RunToEnd(std::vector<DocMatch>* pMatches);
    void Stop(); // it searches no further; Run answers Done
    ULONG NodesSearched() const;

  private:
    friend class DocNodeSearch; // the same search of one node
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The search of one node's name and content as DocSearch makes it, for a reader that keeps no
// tree (tvl grep reads the file record by record): the same matches, in the same order, with
// no pNode and no path (the reader knows the node's path: NodePathOfNames).
class DocNodeSearch {
  public:
    explicit DocNodeSearch(const DocSearchOptions& options);
    ~DocNodeSearch();
    DocNodeSearch(const DocNodeSearch&) = delete;
    DocNodeSearch& operator=(const DocNodeSearch&) = delete;

    bool CanMatch() const; // false: nothing can match (a text with a line break)
    // The matches of a node of kind ulKind named pszName with cb bytes of content at pb (the
    // entries of an address book, to-do list or list decoded), appended to *pMatches.
    void Search(ULONG ulKind, const char* pszName, const BYTE* pb, size_t cb, ULONG cEntries,
                std::vector<DocMatch>* pMatches);

  private:
    std::unique_ptr<DocSearch::Impl> impl_;
};

// The node is still in the tree window's container (a pointer kept across the queue may name a
// node that was deleted since).
bool IsNodeInTree(NodeRecord* pNode);

// The node's path as a match shows it: the names from the top down, joined by " / ", without
// the document's root unless it is the node itself; of a node more than 32 levels deep, the
// 32 lowest levels after "...".
std::string NodePath(NodeRecord* pNode);
// The same from the names of the node's ancestors below the root and its own, from the top
// down (the root alone for the root itself).
std::string NodePathOfNames(const std::vector<std::string>& names);

// A copy of what an open node window shows (WMU_QUERYCONTENT), freed with it.
class WindowContent {
  public:
    WindowContent() = default;
    WindowContent(const WindowContent&) = delete;
    WindowContent& operator=(const WindowContent&) = delete;
    ~WindowContent() { Clear(); }
    void Clear();
    NodeContentCopy copy;
};

// The node's content as the user sees it: an open window's changes not stored yet (into
// *pScratch), else the stored content (read through stored when it is still in its file). The
// bytes stay valid until the node, *pScratch or stored changes.
struct ContentView {
    const BYTE* pb = nullptr;
    size_t cb = 0;
    ULONG cEntries = 0;
    bool fWindow = false; // the window's copy in *pScratch
    int errRead = 0;      // the stored content could not be read from its file (nothing given)
};
ContentView QueryCurrentContent(NodeRecord* pNode, WindowContent* pScratch, ContentReader& stored);

// The text of one field of a node as it stands now (an open window's for a page or an entry),
// for checking that a match found earlier is still there; false when the field is gone.
bool QueryFieldText(NodeRecord* pNode, ULONG ulField, ULONG iEntry, ULONG iText,
                    std::string* pText);
