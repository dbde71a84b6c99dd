// Other formats in and out of a document in memory (document/interchange.h): the outline
// formats (Markdown, HTML, OPML, plain text), the lossless JSON form, and the entry formats
// (vCard, iCalendar, CSV). Output is UTF-8; input is UTF-8 and is taken into the code page.
#pragma once

#include "document/interchange.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- Where output goes ---------------------------------------------------------------------

// What another thread follows of an export that writes to a sink: the pieces written so far,
// and a request to stop, which the next piece answers by throwing OutStopped (the exporters
// hold nothing but standard containers, so the throw leaves nothing behind).
struct OutWatch {
    std::atomic<size_t> cSteps{0};
    std::atomic<bool> fStop{false};
};
struct OutStopped {};

// Output gathered in a buffer and written out whenever it has grown past a megabyte (to a
// file), or kept whole (to a string).
class OutSink {
  public:
    explicit OutSink(int fd) : fd_(fd) { buf_.reserve(kFlushAt + 64 * 1024); }
    explicit OutSink(std::string* pWhole) : pWhole_(pWhole) {}
    OutSink(const OutSink&) = delete;
    OutSink& operator=(const OutSink&) = delete;

    std::string& Buf() { return pWhole_ ? *pWhole_ : buf_; }
    void Put(std::string_view s) { Buf().append(s); }
    // Called between pieces of output: writes the buffer out when it is full.
    void Step() {
        if (pWatch_) {
            pWatch_->cSteps.fetch_add(1, std::memory_order_relaxed);
            if (pWatch_->fStop.load(std::memory_order_relaxed)) throw OutStopped{};
        }
        if (!pWhole_ && buf_.size() >= kFlushAt) Flush();
    }
    void Watch(OutWatch* pWatch) { pWatch_ = pWatch; }
    bool Flush(); // false once a write failed
    bool Failed() const { return failed_; }
    int Errno() const { return errno_; }

  private:
    static constexpr size_t kFlushAt = 1 << 20;
    int fd_ = -1;
    std::string* pWhole_ = nullptr;
    OutWatch* pWatch_ = nullptr;
    std::string buf_;
    bool failed_ = false;
    int errno_ = 0;
};

// ---- Export ------------------------------------------------------------------------------------

enum class ExportFormat { Markdown, Html, Opml, Text, Json, VCard, Ics, Csv };
bool ParseExportFormat(std::string_view name, ExportFormat* pFormat);
// The node kind an entry format takes (0 for the outline formats).
ULONG ExportFormatKind(ExportFormat format);

struct ExportOptions {
    std::time_t now = 0; // the export's time (DTSTAMP of iCalendar)
};

// The outline formats and JSON: every node of doc (a whole document or a subtree made by
// SubtreeDocument). vCard, iCalendar and CSV: the node at index, which must be of their kind
// (CSV: any entry kind).
void ExportDocument(ExportFormat format, const InterDocument& doc, size_t index,
                    const CodePageText& cp, const ExportOptions& options, OutSink& out);
// Markdown written one node at a time, in document order, for a reader that holds one node
// (tvl export reads the file record by record): the nodes of a whole document given to Node
// in turn make what ExportDocument makes of it.
class MarkdownExport {
  public:
    MarkdownExport(const CodePageText& cp, OutSink& out);
    ~MarkdownExport();
    MarkdownExport(const MarkdownExport&) = delete;
    MarkdownExport& operator=(const MarkdownExport&) = delete;
    void Node(const InterNode& n);

  private:
    struct Writer;
    std::unique_ptr<Writer> w_;
    bool fFirst_ = true;
};

// The pieces (OutSink::Step) that ExportDocument writes for the same arguments, about.
size_t ExportStepCount(ExportFormat format, const InterDocument& doc, size_t index);

// ---- Import ------------------------------------------------------------------------------------

enum class ImportFormat { Json, Markdown, Opml, VCard, Csv, Ics, CherryTree };
bool ParseImportFormat(std::string_view name, ImportFormat* pFormat);

// A place in the input, counted from 1; line 0 when the input has no lines to speak of.
struct InPlace {
    unsigned long line = 0;
    unsigned long column = 0;
};

// What another thread follows of an import: the line of the input it has reached, and a
// request to stop, which the import answers by failing with fStopped set (it keeps nothing).
struct ImportWatch {
    std::atomic<unsigned long> line{0};
    std::atomic<bool> fStop{false};
};

struct ImportOptions {
    bool fReplace = false; // a character the code page lacks becomes '?' (else: an error)
    std::string rootName;  // the root's name when the input does not give one (UTF-8)
    std::time_t now = 0;   // the stamps of the new nodes
    FATTRS fattrs = {};    // the font of new nodes with content
    SHORT sPointSize = 0;
    // The current code page was chosen for the new document: a JSON document of another page
    // is taken into that one with a note. Else a JSON document keeps its own page, silently.
    bool fCodePageChosen = false;
    ImportWatch* pWatch = nullptr; // followed by another thread, or none
    // The code page must stay as it is (the import runs on another thread): a JSON document
    // of another page is not read, and the result says so (fOtherCodePage).
    bool fKeepCodePage = false;
};

struct ImportResult {
    bool fOk = false;
    InPlace where;                  // when not fOk: where the input is wrong
    std::string error;              // when not fOk: what is wrong
    unsigned long cReplaced = 0;    // characters put in as '?' (with fReplace)
    std::vector<std::string> notes; // what the input held that the document cannot
    bool fStopped = false;          // not fOk: stopped through the watch
    bool fOtherCodePage = false;    // not fOk: fKeepCodePage, and the page would change
};

// Makes what the importers share for the current code page, so that an import may run on
// another thread while this one goes on (which must not change the code page meanwhile; the
// import is then given fKeepCodePage).
void PrepareImportElsewhere();

// Reads a whole input into a new document.
ImportResult ImportDocument(ImportFormat format, std::string_view input,
                            const ImportOptions& options, InterDocument* pDoc);
