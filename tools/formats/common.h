// What the exporters and importers share: code page bytes written out with a format's own
// escapes, entry texts as lines, and the importers' reading context.
#pragma once

#include "tools/formats/formats.h"

#include <functional>
#include <string>
#include <string_view>

// ---- Output ---------------------------------------------------------------------------------

// How each byte of the code page is written in one format: as itself (a plain ASCII byte) or
// as a replacement (its UTF-8, or an escape of the format).
class ByteMap {
  public:
    // escape(c, &out) gives the escape of a code point, or false for none; code points the
    // function leaves alone are written as their UTF-8.
    // A control byte that the page shows as a glyph (single-byte pages) goes as that glyph,
    // unless the format has an escape of its own for it (a numeric reference, \u0014).
    ByteMap(const CodePageText& cp, const std::function<bool(char32_t, std::string*)>& escape);
    void Append(std::string& out, std::string_view bytes) const {
        if (fUtf8_) return AppendUtf8Text(out, bytes);
        // Runs of plain bytes go in whole.
        const char* p = bytes.data();
        const char* const pEnd = p + bytes.size();
        while (p < pEnd) {
            const char* pRun = p;
            while (p < pEnd && plain_[static_cast<unsigned char>(*p)])
                ++p;
            if (p > pRun) out.append(pRun, static_cast<size_t>(p - pRun));
            if (p < pEnd) out.append(to_[static_cast<unsigned char>(*p++)]);
        }
    }

  private:
    // UTF-8: plain ASCII bytes as themselves, every other character whole (its escape, or its
    // bytes); a byte that is no part of a valid character as U+FFFD.
    void AppendUtf8Text(std::string& out, std::string_view bytes) const;
    bool plain_[256] = {};
    std::string to_[256];
    bool fUtf8_ = false;
    std::function<bool(char32_t, std::string*)> escape_;
};

// Characters a markup format cannot carry (C0 controls other than tab and line feed, and DEL)
// as the Unicode control pictures that show them (U+2400 and on).
bool ControlPicture(char32_t c, std::string* pOut);
void AppendUtf8(std::string& out, char32_t c);

// ---- Entries ---------------------------------------------------------------------------------

// The entries of an entry node, decoded; false when its blob cannot be read whole.
bool DecodeNodeEntries(const InterNode& node, BlobContents* pBlob);

// An entry node's entries as lines of plain text (code page bytes), for the text outline and
// the OPML note: an address book entry's name and then its other fields, a task with its mark
// and dates, a list entry's two columns (the titles first).
std::vector<std::string> EntryTextLines(const InterNode& node);

// "YYYY-MM-DD" of a set date, else empty.
std::string DateText(const DateStamp& d);

// ---- Import ----------------------------------------------------------------------------------

// The importers' reading state: the first error (with its place), the code page conversion
// with its refusals or replacements, and the notes of what was left out.
// The platform's current code page as a table, made once for each page.
const CodePageText& CurrentCodePageText();

class ImportContext {
  public:
    ImportContext(const ImportOptions& options, ImportResult* pResult);
    const ImportOptions& Options() const { return options_; }
    ImportResult& Result() { return *pResult_; }

    bool Failed() const { return fFailed_; }
    // Tells the watch the line the import has reached; true (the import failed, stopped)
    // when it was asked to stop.
    bool Stopping(unsigned long line);
    // The first failure stays.
    void Fail(InPlace where, const std::string& what);
    void Note(const std::string& what);

    // UTF-8 text that stood at where in the input (its line and column counted on through the
    // text) into code page bytes; false after a failure. Line breaks become LF.
    bool ToCodePage(std::string_view utf8, InPlace where, std::string* pOut);
    // Refuses (unless --replace is on) the first byte of utf8 that is no part of a valid
    // character, or the first character the code page lacks, at placeOf(its offset); false
    // after a failure. For a text whose characters stand apart in the input.
    bool CheckText(std::string_view utf8, const std::function<InPlace(size_t)>& placeOf);
    // The same for an entry's text or a list's title, which the blob ends at its NUL: a text
    // holding the character U+0000 is refused (at where, the place of the text).
    bool EntryText(std::string_view utf8, InPlace where, std::string* pOut);

    // A new node as Add makes it: created now, with the default font when it has content.
    InterNode NewNode(ULONG ulKind, LONG lLevel, std::string name) const;
    // Gives a node its content as a store does (write stamp, entry count, font).
    void SetContent(InterNode& node, std::string content, ULONG cEntries) const;
    DateStamp Today() const;
    void Now(DateStamp* pd, TimeStamp* pt) const; // the import's time

    const CodePageText& Cp() const { return *pcp_; }
    // After the platform's code page changed (a JSON document names its own).
    void TakeCurrentCodePage() { pcp_ = &CurrentCodePageText(); }
    // Formats that keep a carriage return as a character of its own (JSON, XML) say so; in
    // the others CR LF and a lone CR are line breaks.
    void KeepCarriageReturns() { fKeepCr_ = true; }

  private:
    void FailCharacter(InPlace at, char32_t c);
    const ImportOptions& options_;
    ImportResult* pResult_;
    const CodePageText* pcp_;
    bool fFailed_ = false;
    bool fKeepCr_ = false;
};

// The place of byte off of text, counted from its start.
InPlace PlaceOf(std::string_view text, size_t off);

// The kinds by depth below the root: 1 book, 2 chapter, 3 section, deeper a page.
ULONG KindForDepth(long depth);

// Finishes an imported tree: its flags follow the levels.
void FinishImport(InterDocument* pDoc);

ImportResult ImportJson(std::string_view input, const ImportOptions& options, InterDocument* pDoc);
ImportResult ImportMarkdown(std::string_view input, const ImportOptions& options,
                            InterDocument* pDoc);
ImportResult ImportOpml(std::string_view input, const ImportOptions& options, InterDocument* pDoc);
ImportResult ImportCherryTree(std::string_view input, const ImportOptions& options,
                              InterDocument* pDoc);
ImportResult ImportVCard(std::string_view input, const ImportOptions& options, InterDocument* pDoc);
ImportResult ImportCsv(std::string_view input, const ImportOptions& options, InterDocument* pDoc);
ImportResult ImportIcs(std::string_view input, const ImportOptions& options, InterDocument* pDoc);

// Outline exports (export_outline.cpp), JSON (export_json.cpp), entries (export_entries.cpp).
void ExportMarkdown(const InterDocument& doc, const CodePageText& cp, OutSink& out);
void ExportHtml(const InterDocument& doc, const CodePageText& cp, OutSink& out);
void ExportOpml(const InterDocument& doc, const CodePageText& cp, OutSink& out);
void ExportText(const InterDocument& doc, const CodePageText& cp, OutSink& out);
void ExportJson(const InterDocument& doc, const CodePageText& cp, OutSink& out);
void ExportVCard(const InterNode& node, const CodePageText& cp, OutSink& out);
void ExportIcs(const InterNode& node, const CodePageText& cp, const ExportOptions& options,
               OutSink& out);
void ExportCsv(const InterNode& node, const CodePageText& cp, OutSink& out);

// The comment after a text node's heading in Markdown that names its kind for our import
// ("<!-- tavelin:page -->"); every other reader leaves it out. Null for the entry kinds.
const char* MarkdownKindMark(ULONG ulKind);
// The kind a mark names, or 0 when text is no mark.
ULONG MarkdownMarkedKind(std::string_view text);
// The attribute of an OPML outline that names a text node's kind for our import, and the
// kind it names (0 for none or another value).
inline constexpr const char kOpmlKindAttr[] = "tavelinKind";
ULONG OpmlMarkedKind(const char* pszValue);
const char* OpmlKindName(ULONG ulKind); // null for the entry kinds
