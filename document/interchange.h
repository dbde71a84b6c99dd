// A document in memory, apart from any window: the header and every node with all of its
// fields, as the document file holds them. Exporters and importers of other formats meet
// here, and the file's bytes go in and out of it unchanged.
//
// Nodes are kept in pre-order with their levels, as in the file; the parent of each node is
// worked out as the program's reader does it (the last node read at the level above that was
// written with NF_HASCHILDREN), so a model shows the tree the program would show, and its
// levels are that tree's depths.
#pragma once

#include "document/entries.h"
#include "document/node.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A node's content: bytes of its own, or a view of bytes someone else keeps (a document file
// read into memory, which must then outlive the node).
class InterBytes {
  public:
    InterBytes() = default;
    InterBytes(std::string bytes) : own_(std::move(bytes)) {}
    InterBytes(const char* psz) : own_(psz) {}
    static InterBytes Borrow(std::string_view bytes) {
        InterBytes b;
        b.pb_ = bytes.data();
        b.cb_ = bytes.size();
        b.fBorrowed_ = true;
        return b;
    }
    std::string_view View() const {
        return fBorrowed_ ? std::string_view(pb_, cb_) : std::string_view(own_);
    }
    operator std::string_view() const { return View(); }
    const char* data() const { return View().data(); }
    size_t size() const { return View().size(); }
    bool empty() const { return size() == 0; }
    std::string str() const { return std::string(View()); }
    bool operator==(std::string_view other) const { return View() == other; }

  private:
    std::string own_;
    const char* pb_ = nullptr;
    size_t cb_ = 0;
    bool fBorrowed_ = false;
};

struct InterNode {
    LONG lLevel = 0; // 0 at the top level
    ULONG ulKind = NK_PAGE;
    ULONG flNode = 0;
    ULONG ulReserved = 0;
    DateStamp dateCreate = {};
    TimeStamp timeCreate = {};
    DateStamp dateWrite = {};
    TimeStamp timeWrite = {};
    DateStamp dateAccess = {};
    TimeStamp timeAccess = {};
    std::string name;   // code page bytes, without the NUL
    InterBytes content; // cbContent bytes; empty: no content, and none of the fields below
    ULONG cEntries = 0;
    ULONG flState = 0;
    ULONG ulSpare = 0;
    SWP swpWindow = {};
    FATTRS fattrs = {};
    SHORT sPointSize = 0;
    LONG lSplitBar = 0;
};

struct InterDocument {
    ULONG ulVersion = 101;
    SWP swpMain = {};
    SWP swpTree = {};
    FATTRS fattrsTree = {};
    SHORT sPointSizeTree = 0;
    std::vector<InterNode> nodes; // pre-order

    // Worked out from the levels and flags (Link); -1 for a node at the top level.
    std::vector<long> parent;
    // Links parent[] to nodes[] by the program's rule; call after changing the nodes.
    void Link();
    // Puts the nodes in the tree's pre-order with levels as depths (a file with a stale
    // parent entry holds them otherwise).
    void Normalize();
    bool HasChildren(size_t i) const {
        return i + 1 < nodes.size() && nodes[i + 1].lLevel > nodes[i].lLevel;
    }
    // One past the last node of i's subtree.
    size_t SubtreeEnd(size_t i) const;
};

// ---- The document file -------------------------------------------------------------------

struct InterReadResult {
    enum Outcome { Read, NotDocument, Damaged } outcome = Read;
    uint64_t offDamage = 0; // Damaged: where the reading stopped (the nodes before it are kept)
    std::string reason;
};
// Reads the bytes of a document file. Checks every field against the end of the bytes; a
// damaged file keeps the nodes read before the damage. With fBorrow the contents are views
// of pb, which must then outlive the document (no copy of a large file).
InterReadResult ParseInterDocument(const void* pb, size_t cb, InterDocument* pDoc,
                                   bool fBorrow = false);

// The bytes of the document file; flags are written as the nodes hold them.
std::string EncodeInterDocument(const InterDocument& doc);

// Sets NF_HASCHILDREN from the tree and NF_EXPANDED on every node with children, as a tree
// the user built with Add stands. For documents made by an import.
void SettleImportedFlags(InterDocument* pDoc);

// ---- Choosing a subtree ------------------------------------------------------------------

// The node at a path of names below the root ("Book/Chapter"; "\/" stands for a slash
// inside a name, "" for the root). Names are compared as code page bytes. False with a reason
// when no node or more than one matches.
bool FindInterNode(const InterDocument& doc, std::string_view path, size_t* pIndex,
                   std::string* pReason);

// A new document of the subtree at i (levels from 0), with the header of doc.
InterDocument SubtreeDocument(const InterDocument& doc, size_t i);

// ---- Text between the code page and UTF-8 ----------------------------------------------

// The code page's characters as UTF-8, one table for the whole run, taken from the platform's
// own conversion. A byte that the page cannot give back exactly is marked.
class CodePageText {
  public:
    CodePageText(); // the platform's current code page
    ULONG Number() const { return number_; }

    void AppendUtf8(std::string& out, std::string_view bytes) const;
    std::string ToUtf8(std::string_view bytes) const {
        std::string s;
        AppendUtf8(s, bytes);
        return s;
    }
    // The character an editor shows for a byte, as UTF-8: ToUtf8's, but a control byte of a
    // single-byte page that shows a glyph is that glyph. The glyph reads back as the byte
    // (ByteOf, AppendChar), so a text written as it is shown comes back as it was.
    const std::string& ShownUtf8(unsigned char b) const { return shown_[b]; }
    // The bytes give back exactly what they were after a trip through UTF-8.
    bool RoundTrips(std::string_view bytes) const;
    // UTF-8 (1208): bytes are characters of one to four bytes; a byte that is not part of a
    // valid one reads as U+FFFD.
    bool IsUtf8() const { return fUtf8_; }
    // Appends the code page's bytes of a code point; false when the page has none.
    bool AppendChar(std::string& out, char32_t c) const;

    // One character of UTF-8 at s[i]: its code point and length; false for a malformed one.
    static bool DecodeUtf8(std::string_view s, size_t i, char32_t* pc, size_t* pcb);
    // The byte of a code point; false when the page has none.
    bool ByteOf(char32_t c, unsigned char* pb) const {
        if (c < 0x800) {
            if (direct_[c] < 0) return false;
            *pb = static_cast<unsigned char>(direct_[c]);
            return true;
        }
        return ByteOfHigh(c, pb);
    }

  private:
    bool ByteOfHigh(char32_t c, unsigned char* pb) const;
    ULONG number_ = 0;
    bool fUtf8_ = false;
    std::string utf8_[256];
    std::string shown_[256];
    bool exact_[256] = {};
    bool fAllExact_ = false;                                  // every byte gives itself back
    std::vector<std::pair<char32_t, unsigned char>> reverse_; // sorted by code point
    short direct_[0x800];                                     // the byte of a low code point, or -1
};

// ---- Names and fields for people ----------------------------------------------------------

// "document", "book", ..., "address book", "to-do list", "list"; nullptr for another code.
const char* InterKindName(ULONG ulKind);
// "YYYY-MM-DD"; empty for an all-zero date.
std::string InterDateText(const DateStamp& d);
