// Shared pieces of the exporters and importers, and the two entry points.
#include "tools/formats/common.h"

#include <cerrno>
#include <map>
#include <memory>
#include <cstdio>
#include <unistd.h>

// ---- Output ---------------------------------------------------------------------------------

bool OutSink::Flush() {
    // Two cases skip the descriptor: with pWhole_ set the bytes stay gathered in buf_, and after
    // an earlier failure nothing more is written. A failure is therefore sticky, and each later
    // call reports it again.
    if (pWhole_ || failed_) return !failed_;
    size_t off = 0;
    while (off < buf_.size()) {
        ssize_t cb = ::write(fd_, buf_.data() + off, buf_.size() - off);
        // A signal that interrupts the write before any byte moved is no error, so the same range
        // is tried again.
        if (cb < 0 && errno == EINTR) continue;
        // A return of 0 counts as failure too, with EIO standing in because errno says nothing
        // then. Retrying it could loop forever, since off would not move.
        if (cb <= 0) {
            failed_ = true;
            errno_ = cb < 0 ? errno : EIO;
            break;
        }
        // write may take fewer bytes than asked; the loop carries on from the first byte not yet
        // taken.
        off += static_cast<size_t>(cb);
    }
    // The buffer is emptied after a failure as well, so unwritten bytes are dropped and errno_
    // keeps the cause.
    buf_.clear();
    return !failed_;
}

// Writes one code point as one to four UTF-8 bytes: the lead byte carries the top bits and each
// further byte six more. U+20AC takes the third branch and becomes E2 82 AC. The value is not
// range-checked here, so the caller has to pass a real code point.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Works out once, for each of the 256 bytes, the text an exporter writes for it, so that later
// output is a table lookup. escape is the format's own rule: it returns true and fills the string
// when a character needs special spelling, and false when the character may stand as it is.
ByteMap::ByteMap(const CodePageText& cp, const std::function<bool(char32_t, std::string*)>& escape)
    : fUtf8_(cp.IsUtf8()), escape_(escape) {
    for (int b = 0; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        std::string utf8 = cp.ToUtf8(std::string_view(&ch, 1));
        char32_t c = 0;
        size_t cb = 0;
        std::string esc;
        // Some bytes have a displayed form that differs from their plain conversion, and one of
        // the two has to be chosen before escaping.
        if (const std::string& shown = cp.ShownUtf8(static_cast<unsigned char>(b)); shown != utf8) {
            std::string picture;
            // The format's own escape for the plain character wins, because it keeps the character
            // itself. An escape that merely yields the control picture does not count as its own:
            // for U+0001 and an escape of U+2401 the displayed form is used instead.
            const bool fOwnEscape = CodePageText::DecodeUtf8(utf8, 0, &c, &cb) && escape(c, &esc) &&
                                    !(ControlPicture(c, &picture) && picture == esc);
            if (!fOwnEscape) utf8 = shown;
            esc.clear();
        }
        // The chosen text is decoded again because it may now be another character than the one
        // tested above, and that one may need escaping in its turn.
        if (CodePageText::DecodeUtf8(utf8, 0, &c, &cb) && escape(c, &esc)) {
            to_[b] = esc;
        } else {
            to_[b] = utf8;
            // A byte is plain when it maps to itself as a single byte. AppendUtf8Text uses this to
            // push the byte without going through the string table.
            plain_[b] = utf8.size() == 1 && utf8[0] == ch;
        }
    }
}

// Appends text that is UTF-8 already, applying the same escapes. Bytes under 0x80 come from the
// tables built by the constructor; anything higher is part of a multi-byte character, so it is
// decoded and escape_ is asked directly.
void ByteMap::AppendUtf8Text(std::string& out, std::string_view bytes) const {
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            if (plain_[b])
                out.push_back(static_cast<char>(b));
            else
                out.append(to_[b]);
            ++i;
            continue;
        }
        char32_t c = 0;
        size_t cb = 0;
        std::string esc;
        // A byte that does not start a valid sequence becomes one U+FFFD and the scan moves on by
        // one byte, so the text after it survives: 'a', FF, 'b' gives 'a', U+FFFD, 'b'. The format
        // may still escape the replacement character.
        if (!CodePageText::DecodeUtf8(bytes, i, &c, &cb)) {
            c = 0xFFFD;
            cb = 1;
            if (!escape_(c, &esc)) esc = "\xEF\xBF\xBD";
            out.append(esc);
        } else if (escape_(c, &esc)) {
            out.append(esc);
        } else {
            // The cb bytes of the original sequence are copied as they stand, with no need to
            // encode c again.
            out.append(bytes.substr(i, cb));
        }
        i += cb;
    }
}

// Gives the visible symbol for a control character: U+0001 becomes U+2401 by adding 0x2400, while
// U+007F lies outside that run and is set to U+2421 by hand. Tab and line feed are refused because
// they are layout in text. On false *pOut is left untouched.
bool ControlPicture(char32_t c, std::string* pOut) {
    if (c == '\t' || c == '\n') return false;
    if (c < 0x20) {
        pOut->clear();
        AppendUtf8(*pOut, 0x2400 + c);
        return true;
    }
    if (c == 0x7F) {
        pOut->clear();
        AppendUtf8(*pOut, 0x2421);
        return true;
    }
    return false;
}

// ---- Entries ---------------------------------------------------------------------------------

bool DecodeNodeEntries(const InterNode& node, BlobContents* pBlob) {
    *pBlob = DecodeBlob(node.ulKind, reinterpret_cast<const BYTE*>(node.content.data()),
                        node.content.size(), node.content.empty() ? 0 : node.cEntries);
    // An empty content is decoded with a count of 0, whatever cEntries says. After a false return
    // *pBlob is still of use: EntryTextLines takes its reason for the message.
    return !pBlob->fDamaged;
}

// The callers below take an empty string to mean there is no date to show, and leave out the label
// with it.
std::string DateText(const DateStamp& d) {
    return InterDateText(d);
}

namespace {

// Lines of a field: the first after its label, the others indented under it.
void FieldLines(std::vector<std::string>& lines, const std::string& indent,
                const std::string& label, std::string_view text) {
    // An empty field gives no line at all, not even its label, so callers can pass optional fields
    // without testing them.
    if (text.empty()) return;
    size_t start = 0;
    bool fFirst = true;
    // The <= lets a text that ends in a line break yield a last empty line. The loop still ends,
    // because start becomes size + 1 once the last piece is taken.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        // Later lines are padded by the label's width so that they line up under the first. With
        // indent "  " and label "Notes: ", "a\nb" gives "  Notes: a" and then "b" after nine
        // spaces.
        lines.push_back(fFirst ? indent + label + std::string(line)
                               : indent + std::string(label.size(), ' ') + std::string(line));
        fFirst = false;
        start = nl + 1;
    }
}

// Turns line breaks into spaces, so that a list's two titles stay together on one heading line.
std::string OneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}

} // namespace

// Renders a node's entries as readable lines, one group per entry, in the order they are stored.
// Entries that cannot be decoded give a single line with the reason rather than a partial listing.
// A kind outside the switch adds nothing.
std::vector<std::string> EntryTextLines(const InterNode& node) {
    std::vector<std::string> lines;
    BlobContents blob;
    if (!DecodeNodeEntries(node, &blob)) {
        lines.push_back("(the entries cannot be read: " + blob.reason + ")");
        return lines;
    }
    if (node.ulKind == NK_LIST && !node.content.empty())
        lines.push_back(OneLine(blob.titles[0]) + " | " + OneLine(blob.titles[1]));
    for (const EntryFields& e : blob.entries) {
        switch (node.ulKind) {
        case NK_ADDRBOOK: {
            // The placeholder keeps a first line for a nameless entry; without it FieldLines would
            // drop the empty name and the indented fields would seem to belong to the entry
            // before.
            FieldLines(lines, "", "", e.text[ADDR_NAME].empty() ? "(no name)" : e.text[ADDR_NAME]);
            // Joins whichever of the three parts are present, with a space only between parts:
            // "12", "345" and "6" give "12 345 ext. 6", and an extension alone gives "ext. 6".
            // With none present the Phone line is left out.
            std::string phone(e.text[ADDR_AREACODE]);
            if (!e.text[ADDR_PHONE].empty())
                phone += (phone.empty() ? "" : " ") + std::string(e.text[ADDR_PHONE]);
            if (!e.text[ADDR_EXT].empty())
                phone += (phone.empty() ? "ext. " : " ext. ") + std::string(e.text[ADDR_EXT]);
            FieldLines(lines, "  ", "Phone: ", phone);
            FieldLines(lines, "  ", "Address: ", e.text[ADDR_ADDRESS]);
            FieldLines(lines, "  ", "Notes: ", e.text[ADDR_NOTES]);
            FieldLines(lines, "  ", "Date: ", DateText(e.date[ADDR_DATE]));
            break;
        }
        case NK_TODOLIST: {
            std::string task(e.text[TODO_TASK]);
            std::string dates;
            const struct {
                const char* label;
                int i;
            } aDates[] = {
                {"entered", TODO_ENTRYDATE}, {"due", TODO_TARGETDATE}, {"done", TODO_DONEDATE}};
            // Collects the dates that are set into one bracket, such as "(entered X, due Y)". A
            // task with no dates gets no bracket.
            for (const auto& d : aDates) {
                std::string t = DateText(e.date[d.i]);
                if (!t.empty())
                    dates += (dates.empty() ? "" : ", ") + std::string(d.label) + " " + t;
            }
            if (!dates.empty()) task += " (" + dates + ")";
            // The check box is passed as the label, so further lines of a long task are indented
            // by its four characters.
            FieldLines(lines, "", e.ulDone ? "[x] " : "[ ] ", task);
            break;
        }
        case NK_LIST:
            FieldLines(lines, "", "",
                       std::string(e.text[LST2_COLUMN1]) + " | " +
                           std::string(e.text[LST2_COLUMN2]));
            break;
        }
    }
    return lines;
}

// ---- Entry points ----------------------------------------------------------------------------

bool ParseExportFormat(std::string_view name, ExportFormat* pFormat) {
    // Several names may lead to one format. The match is exact, so upper case is not recognised,
    // and *pFormat keeps its old value when the name is unknown.
    static const struct {
        const char* psz;
        ExportFormat format;
    } aFormats[] = {{"markdown", ExportFormat::Markdown},
                    {"md", ExportFormat::Markdown},
                    {"html", ExportFormat::Html},
                    {"opml", ExportFormat::Opml},
                    {"text", ExportFormat::Text},
                    {"txt", ExportFormat::Text},
                    {"json", ExportFormat::Json},
                    {"vcard", ExportFormat::VCard},
                    {"vcf", ExportFormat::VCard},
                    {"ics", ExportFormat::Ics},
                    {"csv", ExportFormat::Csv}};
    for (const auto& f : aFormats)
        if (name == f.psz) {
            *pFormat = f.format;
            return true;
        }
    return false;
}

// Tells which kind of node a format is bound to, or 0 when it is bound to none. Csv falls under
// the default even though it exports a single node.
ULONG ExportFormatKind(ExportFormat format) {
    switch (format) {
    case ExportFormat::VCard:
        return NK_ADDRBOOK;
    case ExportFormat::Ics:
        return NK_TODOLIST;
    default:
        return 0;
    }
}

// The document formats receive the whole doc and ignore index. VCard, Ics and Csv write the one
// node at index, which must be within doc.nodes because it is not checked here. Of all the
// exporters, only the Ics one is handed the options.
void ExportDocument(ExportFormat format, const InterDocument& doc, size_t index,
                    const CodePageText& cp, const ExportOptions& options, OutSink& out) {
    switch (format) {
    case ExportFormat::Markdown:
        ExportMarkdown(doc, cp, out);
        break;
    case ExportFormat::Html:
        ExportHtml(doc, cp, out);
        break;
    case ExportFormat::Opml:
        ExportOpml(doc, cp, out);
        break;
    case ExportFormat::Text:
        ExportText(doc, cp, out);
        break;
    case ExportFormat::Json:
        ExportJson(doc, cp, out);
        break;
    case ExportFormat::VCard:
        ExportVCard(doc.nodes[index], cp, out);
        break;
    case ExportFormat::Ics:
        ExportIcs(doc.nodes[index], cp, options, out);
        break;
    case ExportFormat::Csv:
        ExportCsv(doc.nodes[index], cp, out);
        break;
    }
}

namespace {

// One table serves both writing and reading the marks, so the two cannot drift apart. Changing a
// string here means that files exported earlier lose their kinds on import.
const struct {
    ULONG ulKind;
    const char* pszMark;
} kKindMarks[] = {
    {NK_DOCUMENT, "<!-- tavelin:document -->"}, {NK_BOOK, "<!-- tavelin:book -->"},
    {NK_CHAPTER, "<!-- tavelin:chapter -->"},   {NK_SECTION, "<!-- tavelin:section -->"},
    {NK_PAGE, "<!-- tavelin:page -->"},
};

} // namespace

// Null means that the kind has no mark, and a caller has to test for it before writing.
const char* MarkdownKindMark(ULONG ulKind) {
    for (const auto& m : kKindMarks)
        if (m.ulKind == ulKind) return m.pszMark;
    return nullptr;
}

// The reverse of MarkdownKindMark. Spaces around the mark and line ends after it are ignored, so "
// <!-- tavelin:page --> \r\n" still gives NK_PAGE, but the rest has to match exactly. 0 means that
// the text is not a mark.
ULONG MarkdownMarkedKind(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    for (const auto& m : kKindMarks)
        if (text == m.pszMark) return m.ulKind;
    return 0;
}

// Entry kinds give null, so a caller has to test the result before using it as a string.
const char* OpmlKindName(ULONG ulKind) {
    return IsEntryKind(ulKind) ? nullptr : InterKindName(ulKind);
}

// Takes a null value, as for an absent attribute, and answers 0 just as for an unknown name.
ULONG OpmlMarkedKind(const char* pszValue) {
    if (!pszValue) return 0;
    // The five kinds listed must stay outside IsEntryKind: OpmlKindName would return null for such
    // a kind, and a string_view cannot be compared with that.
    for (ULONG k : {NK_DOCUMENT, NK_BOOK, NK_CHAPTER, NK_SECTION, NK_PAGE})
        if (std::string_view(pszValue) == OpmlKindName(k)) return k;
    return 0;
}

// Counts entries for the formats that export one node, and nodes for the others. A document of 10
// nodes counts 20 for Html and 10 for Markdown. An index past the end gives 0 instead of reading
// outside the vector.
size_t ExportStepCount(ExportFormat format, const InterDocument& doc, size_t index) {
    switch (format) {
    case ExportFormat::VCard:
    case ExportFormat::Ics:
    case ExportFormat::Csv:
        return index < doc.nodes.size() ? doc.nodes[index].cEntries : 0;
    case ExportFormat::Html:
        return 2 * doc.nodes.size(); // the contents, then the nodes
    default:
        return doc.nodes.size();
    }
}

// Works like ParseExportFormat, but the two lists differ: "html", "text" and "txt" are export
// names only, and "ctd" and "cherrytree" are import names only.
bool ParseImportFormat(std::string_view name, ImportFormat* pFormat) {
    static const struct {
        const char* psz;
        ImportFormat format;
    } aFormats[] = {{"json", ImportFormat::Json},      {"markdown", ImportFormat::Markdown},
                    {"md", ImportFormat::Markdown},    {"opml", ImportFormat::Opml},
                    {"vcard", ImportFormat::VCard},    {"vcf", ImportFormat::VCard},
                    {"csv", ImportFormat::Csv},        {"ics", ImportFormat::Ics},
                    {"ctd", ImportFormat::CherryTree}, {"cherrytree", ImportFormat::CherryTree}};
    for (const auto& f : aFormats)
        if (name == f.psz) {
            *pFormat = f.format;
            return true;
        }
    return false;
}

namespace {

// A file that begins with the byte order mark of UTF-16 (as spreadsheets and address books on
// other systems save "Unicode text") as UTF-8 with its mark, which every reader takes; false
// for a file that is not UTF-16 or one whose units are broken (an odd length, a lone half of
// a surrogate pair), *pfBroken then set.
bool Utf16AsUtf8(std::string_view input, std::string* pOut, bool* pfBroken) {
    *pfBroken = false;
    // Too short to hold a mark, so the input is left to the readers as it is and not called
    // broken.
    if (input.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(input[0]);
    const auto b1 = static_cast<unsigned char>(input[1]);
    // FF FE means that the low byte comes first, FE FF the high byte. Anything else is not taken
    // for UTF-16.
    const bool fLittle = b0 == 0xFF && b1 == 0xFE;
    if (!fLittle && !(b0 == 0xFE && b1 == 0xFF)) return false;
    if (input.size() % 2 != 0) {
        *pfBroken = true;
        return false;
    }
    // Reads the 16-bit unit at a byte offset in the file's own byte order. The caller keeps at + 1
    // inside the input; the even length checked above ensures that.
    const auto unit = [&](size_t at) -> unsigned {
        const auto lo = static_cast<unsigned char>(input[at + (fLittle ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(input[at + (fLittle ? 1 : 0)]);
        return static_cast<unsigned>(hi) << 8 | lo;
    };
    std::string out;
    // Enough for the worst case, so the string need not grow: a two-byte unit becomes at most
    // three bytes, and a four-byte pair becomes four.
    out.reserve(input.size() * 3 / 2);
    // Starts at the mark itself, which is converted like any other character and comes out as the
    // UTF-8 mark EF BB BF.
    for (size_t at = 0; at < input.size(); at += 2) {
        unsigned cp = unit(at);
        // The second half of a pair is consumed together with its first half below, so one met
        // here stands alone.
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            *pfBroken = true;
            return false;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // At the end of the input 0 stands in for the missing unit; it fails the range test,
            // so a cut-off pair is reported as broken.
            const unsigned low = at + 2 < input.size() ? unit(at + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                *pfBroken = true;
                return false;
            }
            // Each half carries ten bits, counted from 0x10000. D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = U+1F600. The extra step of at skips the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    *pOut = std::move(out);
    return true;
}

} // namespace

// Called for its side effect: the table of the current code page is built now and kept, so a later
// import under the same code page finds it ready.
void PrepareImportElsewhere() {
    CurrentCodePageText();
}

ImportResult ImportDocument(ImportFormat format, std::string_view input,
                            const ImportOptions& options, InterDocument* pDoc) {
    *pDoc = InterDocument{};
    ImportResult result;
    std::string fromUtf16;
    bool fBroken = false;
    // The XML reader takes UTF-16 by itself, and by what the file declares.
    const bool fXml = format == ImportFormat::Opml || format == ImportFormat::CherryTree;
    // From here on input points into fromUtf16, so that string has to live as long as the readers
    // run; this is why it is declared at function level.
    if (!fXml && Utf16AsUtf8(input, &fromUtf16, &fBroken)) input = fromUtf16;
    if (fBroken) {
        result.where = {1, 1};
        result.error = "the file is UTF-16 but not whole: it ends in half a character or holds "
                       "half of a surrogate pair";
        return result;
    }
    // Tested before any reader sees the input, so the user gets this explanation instead of a
    // syntax error from the chosen format.
    if (input.substr(0, 5) == "VOVUD") {
        result.where = {1, 1};
        result.error = "this is a PM Tavelin document already (tvl resave IN OUT copies one)";
        return result;
    }
    // Stopped is stopped, whatever the reader made of the texts it was refused.
    const auto stopped = [&](ImportResult* pResult) {
        // Without a watch an import cannot be stopped. When the flag is set, both the document and
        // the reader's result are thrown away, even if the reader succeeded, so no half-built
        // document reaches the caller.
        if (!options.pWatch || !options.pWatch->fStop.load()) return false;
        *pDoc = InterDocument{};
        *pResult = ImportResult{};
        pResult->fStopped = true;
        pResult->error = "the import was stopped";
        return true;
    };
    switch (format) {
    case ImportFormat::Json:
        // Json returns from here so that the tree font set by its reader is not overwritten by the
        // defaults at the end of the function.
        result = ImportJson(input, options, pDoc);
        stopped(&result);
        return result;
    case ImportFormat::Markdown:
        result = ImportMarkdown(input, options, pDoc);
        break;
    case ImportFormat::Opml:
        result = ImportOpml(input, options, pDoc);
        break;
    case ImportFormat::CherryTree:
        result = ImportCherryTree(input, options, pDoc);
        break;
    case ImportFormat::VCard:
        result = ImportVCard(input, options, pDoc);
        break;
    case ImportFormat::Csv:
        result = ImportCsv(input, options, pDoc);
        break;
    case ImportFormat::Ics:
        result = ImportIcs(input, options, pDoc);
        break;
    }
    // Has to come before the font is set, so that a stopped import hands back an untouched, empty
    // document.
    if (stopped(&result)) return result;
    // A new document's tree font is its root's: the default font.
    pDoc->fattrsTree = options.fattrs;
    pDoc->sPointSizeTree = options.sPointSize;
    return result;
}

// ---- Import ----------------------------------------------------------------------------------

const CodePageText& CurrentCodePageText() {
    // One table per code page, built on first use and kept until the program ends. Entries are
    // never erased and each table sits behind its own pointer, so a returned reference stays valid
    // while others are added; ImportContext relies on that for pcp_.
    static std::map<ULONG, std::unique_ptr<CodePageText>> tables;
    std::unique_ptr<CodePageText>& p = tables[PmQueryCodePage()];
    if (!p) p = std::make_unique<CodePageText>();
    return *p;
}

// The code page is fixed here for the whole import, even if the current one changes later.
// *pResult is reset and then written through the pointer, so it has to outlive the context.
ImportContext::ImportContext(const ImportOptions& options, ImportResult* pResult)
    : options_(options), pResult_(pResult), pcp_(&CurrentCodePageText()) {
    *pResult_ = ImportResult{};
}

void ImportContext::Fail(InPlace where, const std::string& what) {
    // The first failure wins. Later ones are often consequences of it and would hide the place
    // where the trouble began.
    if (fFailed_) return;
    fFailed_ = true;
    pResult_->fOk = false;
    pResult_->where = where;
    pResult_->error = what;
}

// Each distinct note is kept once, in the order of first appearance, so a remark that holds for a
// thousand entries does not appear a thousand times.
void ImportContext::Note(const std::string& what) {
    for (const std::string& n : pResult_->notes)
        if (n == what) return;
    pResult_->notes.push_back(what);
}

// Turns a byte offset into a line and column, both counted from 1. Columns count characters:
// continuation bytes (10xxxxxx) are passed over, so in "é=" the "=" at offset 2 is at column 2. An
// offset past the end gives the end of the text. It scans from the start on each call, so it suits
// error reports better than inner loops.
InPlace PlaceOf(std::string_view text, size_t off) {
    InPlace p{1, 1};
    for (size_t i = 0; i < off && i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            p.line++;
            p.column = 1;
        } else if ((b & 0xC0) != 0x80) {
            p.column++;
        }
    }
    return p;
}

// Converts like ToCodePage but first refuses U+0000, even when replacing is allowed. The place
// reported is the start of the text, not that of the character.
bool ImportContext::EntryText(std::string_view utf8, InPlace where, std::string* pOut) {
    if (fFailed_) return false;
    if (utf8.find('\0') != std::string_view::npos) {
        Fail(where, "an entry's text or a list's title cannot hold the character U+0000");
        return false;
    }
    return ToCodePage(utf8, where, pOut);
}

// Reports progress and asks whether to give up. ToCodePage calls it for each text, so a stop takes
// effect between texts, not within one.
bool ImportContext::Stopping(unsigned long line) {
    ImportWatch* pWatch = options_.pWatch;
    if (!pWatch) return false;
    // The reported line never moves back, though texts may be converted out of order.
    if (line > pWatch->line.load(std::memory_order_relaxed))
        pWatch->line.store(line, std::memory_order_relaxed);
    if (!pWatch->fStop.load(std::memory_order_relaxed)) return false;
    // Fail makes the context refuse further work. It does nothing if an error was recorded
    // earlier, so fStopped is set separately.
    Fail({}, "the import was stopped");
    pResult_->fStopped = true;
    return true;
}

// Converts UTF-8 to the code page chosen at construction and follows the place as it goes, so an
// error names the exact character. *pOut is assigned on success alone; after false it still holds
// its old value.
bool ImportContext::ToCodePage(std::string_view utf8, InPlace where, std::string* pOut) {
    if (fFailed_ || Stopping(where.line)) return false;
    std::string out;
    out.reserve(utf8.size());
    InPlace at = where;
    for (size_t i = 0; i < utf8.size();) {
        // Plain ASCII first, which most texts are.
        unsigned char bAscii = 0;
        const unsigned char b0 = static_cast<unsigned char>(utf8[i]);
        // CR and LF are kept out of this shortcut because they need the line handling further
        // down.
        if (b0 < 0x80 && b0 != '\r' && b0 != '\n' && pcp_->ByteOf(b0, &bAscii)) {
            out.push_back(static_cast<char>(bAscii));
            at.column++;
            i++;
            continue;
        }
        char32_t c = 0;
        size_t cb = 0;
        if (!CodePageText::DecodeUtf8(utf8, i, &c, &cb)) {
            if (!options_.fReplace) {
                Fail(at, "the text is not valid UTF-8");
                return false;
            }
            // One "?" per invalid byte, each counted in cReplaced. Moving on by a single byte lets
            // the decoder find the next valid character.
            out.push_back('?');
            pResult_->cReplaced++;
            i++;
            at.column++;
            continue;
        }
        // Moves past the character before the CR test, so that utf8[i] there is the character
        // after the CR.
        i += cb;
        if (c == '\r' && !fKeepCr_) {
            // CR LF and a lone CR are line breaks, kept as LF.
            if (i < utf8.size() && utf8[i] == '\n') continue;
            c = '\n';
        }
        // AppendChar both tests and writes: true means that the character has been added to out.
        if (pcp_->AppendChar(out, c)) {
            // taken
        } else if (options_.fReplace) {
            out.push_back('?');
            pResult_->cReplaced++;
        } else {
            FailCharacter(at, c);
            return false;
        }
        if (c == '\n') {
            at.line++;
            at.column = 1;
        } else {
            at.column++;
        }
    }
    *pOut = std::move(out);
    return true;
}

// Names the character both as itself and by number, padded to at least four digits, as in U+00E9
// or U+1F600.
void ImportContext::FailCharacter(InPlace at, char32_t c) {
    char szCode[16];
    std::snprintf(szCode, sizeof szCode, "U+%04X", static_cast<unsigned>(c));
    std::string ch;
    AppendUtf8(ch, c);
    Fail(at, "the character \"" + ch + "\" (" + szCode + ") has no place in code page " +
                 std::to_string(pcp_->Number()) + " (--replace puts \"?\" in its place)");
}

// A trial run of the conversion that keeps no output, for finding a bad character early. placeOf
// turns a byte offset into a place and is called on failure alone, so it may be slow.
bool ImportContext::CheckText(std::string_view utf8,
                              const std::function<InPlace(size_t)>& placeOf) {
    if (fFailed_) return false;
    // With replacing on, bad bytes and characters become "?" in ToCodePage, so there is nothing to
    // refuse here.
    if (options_.fReplace) return true;
    std::string scratch;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        size_t cb = 0;
        if (!CodePageText::DecodeUtf8(utf8, i, &c, &cb)) {
            Fail(placeOf(i), "the text is not valid UTF-8");
            return false;
        }
        // Only the answer of AppendChar matters; the scratch text is emptied each time so that it
        // does not grow with the input.
        scratch.clear();
        if (c != '\r' && c != '\n' && !pcp_->AppendChar(scratch, c)) {
            FailCharacter(placeOf(i), c);
            return false;
        }
        i += cb;
    }
    return true;
}

// The day comes from options_.now in local time, not from the clock, so everything made in one
// import carries the same date. tm_mon counts from 0 and tm_year from 1900, hence the two
// additions.
DateStamp ImportContext::Today() const {
    std::tm tm = {};
    const std::time_t t = options_.now;
    localtime_r(&t, &tm);
    DateStamp d;
    d.day = static_cast<UCHAR>(tm.tm_mday);
    d.month = static_cast<UCHAR>(tm.tm_mon + 1);
    d.year = static_cast<USHORT>(tm.tm_year + 1900);
    return d;
}

// Date and time are both taken from options_.now, so they cannot fall on different sides of
// midnight.
void ImportContext::Now(DateStamp* pd, TimeStamp* pt) const {
    std::tm tm = {};
    const std::time_t t = options_.now;
    localtime_r(&t, &tm);
    *pd = Today();
    pt->hours = static_cast<UCHAR>(tm.tm_hour);
    pt->minutes = static_cast<UCHAR>(tm.tm_min);
    pt->seconds = static_cast<UCHAR>(tm.tm_sec);
}

// Stamps the creation date and time but sets no write date and no font; SetContent does that once
// the node has content.
InterNode ImportContext::NewNode(ULONG ulKind, LONG lLevel, std::string name) const {
    InterNode n;
    n.ulKind = ulKind;
    n.lLevel = lLevel;
    n.name = std::move(name);
    Now(&n.dateCreate, &n.timeCreate);
    if (ulKind == NK_DOCUMENT) n.flNode = NF_ICONVIEW;
    return n;
}

// node.ulKind has to be set before this call, because the split bar depends on it.
void ImportContext::SetContent(InterNode& node, std::string content, ULONG cEntries) const {
    node.content = std::move(content);
    // Without content the count is forced to 0, whatever was passed, and the write date, font and
    // split bar stay as they were.
    if (node.content.empty()) {
        node.cEntries = 0;
        return;
    }
    node.cEntries = cEntries;
    Now(&node.dateWrite, &node.timeWrite);
    node.fattrs = options_.fattrs;
    node.sPointSize = options_.sPointSize;
    // The entry windows' split bars, as they stand in a window 400 pixels wide.
    if (node.ulKind == NK_ADDRBOOK) node.lSplitBar = 300;
    if (node.ulKind == NK_TODOLIST || node.ulKind == NK_LIST) node.lSplitBar = 200;
}

// Gives the kind for a nesting level when the source names none: 0 is the document, 3 a section,
// and 4 or deeper a page. A negative depth gives a page too.
ULONG KindForDepth(long depth) {
    switch (depth) {
    case 0:
        return NK_DOCUMENT;
    case 1:
        return NK_BOOK;
    case 2:
        return NK_CHAPTER;
    case 3:
        return NK_SECTION;
    }
    return NK_PAGE;
}

void FinishImport(InterDocument* pDoc) {
    SettleImportedFlags(pDoc);
}
