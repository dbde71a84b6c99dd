// tvl export FORMAT DOC [OUT]: a document, or one subtree of it, in another format.
#include "document/codepage.h"
#include "document/docstream.h"
#include "tools/formats/formats.h"
#include "tools/tvl_grep.h"
#include "tools/tvl_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Turns the command line into one export and an exit status. A whole document in Markdown goes
// record by record from DocStream through TakeRecord to the writer; other requests parse the file
// into an InterDocument, settle on a node index and hand both to ExportDocument. Both routes set
// the code page from the document's tree font before converting names, and both write through
// WriteExport. A failed write outranks damage: it gives 2, where damage alone gives 1 with the
// readable nodes still written.
const char szExportHelp[] =
    "usage: tvl export FORMAT DOC [OUT] [--node PATH | --index N]\n"
    "\n"
    "Writes the document DOC (*.TVL), or one subtree of it, as UTF-8 in FORMAT to OUT, or to\n"
    "standard output when OUT is missing or \"-\". OUT is replaced only once it is complete.\n"
    "\n"
    "Formats:\n"
    "  markdown  one file: headings by depth (deeper than six levels as nested lists), page\n"
    "            text as written (fenced where it would read as Markdown), address books\n"
    "            and lists as tables, to-do lists as task lists (- [x] done); each text\n"
    "            node's kind in a comment after its heading (<!-- tavelin:page -->),\n"
    "            which tvl import markdown reads and other readers leave out\n"
    "  html      one self-contained page with a contents tree and an anchor per node (#nN)\n"
    "  opml      the outline; the page text in each outline's _note attribute, a text\n"
    "            node's kind in its tavelinKind attribute\n"
    "  text      an indented outline with the texts\n"
    "  json      every field of every node; tvl import json gives the same document back\n"
    "  vcard     an address book as vCard 4.0\n"
    "  ics       a to-do list as iCalendar tasks (VTODO with DUE and COMPLETED)\n"
    "  csv       any address book, to-do list or list as CSV (RFC 4180)\n"
    "\n"
    "Options:\n"
    "  --node PATH   the subtree of the node at PATH, names below the root separated by \"/\"\n"
    "                (\"Book/Chapter\"; \"\\/\" is a slash inside a name)\n"
    "  --index N     the subtree of the N-th node in the order tvl dump prints them (the\n"
    "                root is 0)\n"
    "vcard, ics and csv take the node chosen, or the document's only node of their kind.\n"
    "\n"
    "Exit status: 0 written; 1 DOC is damaged (what could be read is written) or the node\n"
    "asked for is not there; 2 a file could not be read or written, DOC is not a PM Tavelin\n"
    "document, or the command line is wrong.\n";

// Returns the exit status for a bad command line, so a caller can print and leave in one
// statement: return Usage(...).
int Usage(const char* pszWhat) {
    std::fprintf(stderr, "tvl export: %s\n", pszWhat);
    std::fputs(
        "usage: tvl export FORMAT DOC [OUT] [--node PATH | --index N]  (tvl export --help)\n",
        stderr);
    return 2;
}

std::string Utf8Name(const CodePageText& cp, const InterNode& n) {
    return cp.ToUtf8(n.name);
}

// Words the kind that ExportFormatKind gives for a format. Anything but the two cases, including
// the 0 that KindFits treats as no fixed kind, gets the wording for all three.
std::string KindPlural(ULONG ulKind) {
    switch (ulKind) {
    case NK_ADDRBOOK:
        return "address books";
    case NK_TODOLIST:
        return "to-do lists";
    }
    return "address books, to-do lists or lists";
}

// A format tied to one kind accepts that kind alone; a zero from ExportFormatKind means no such
// tie, and then any entry kind will do.
bool KindFits(ExportFormat format, ULONG ulKind) {
    const ULONG want = ExportFormatKind(format);
    return want ? ulKind == want : IsEntryKind(ulKind);
}

// A record's fields as the interchange form holds them; the content is a view of the record's.
void TakeRecord(const DocStreamRecord& r, InterNode* pNode) {
    InterNode& n = *pNode;
    // The streaming loop passes the same node for each record, so a field left unassigned here
    // would keep the previous record's value.
    n.lLevel = r.lLevel;
    n.ulKind = r.ulKind;
    n.flNode = r.rec.flNode;
    n.ulReserved = r.rec.ulReserved;
    n.dateCreate = r.rec.dateCreate;
    n.timeCreate = r.rec.timeCreate;
    n.dateWrite = r.rec.dateWrite;
    n.timeWrite = r.rec.timeWrite;
    n.dateAccess = r.rec.dateAccess;
    n.timeAccess = r.rec.timeAccess;
    n.name = r.Name();
    // Since the bytes stay in the record, the node has to be written out before the next record is
    // read into r.
    n.content = InterBytes::Borrow(
        std::string_view(reinterpret_cast<const char*>(r.data.pContent), r.data.cbContent));
    n.cEntries = r.data.cEntries;
    n.flState = r.data.flState;
    n.ulSpare = r.data.ulSpare;
    n.swpWindow = r.data.swpWindow;
    n.fattrs = r.data.fattrs;
    n.sPointSize = r.data.sPointSize;
    n.lSplitBar = r.data.lSplitBar;
}

// Writes OUT (or standard output) through a sink that write fills, replacing OUT only once
// it is complete; says why when it cannot.
template <typename Write> bool WriteExport(const std::string& outPath, Write write) {
    int errWrite = 0;
    const bool fWritten = TvlWriteFile(
        outPath,
        [&](int fd, int* pErrno) {
            OutSink out(fd);
            write(out);
            // The callback returns nothing, so an output error during it is learned only here,
            // from the sink; returning false with the errno set is what makes the export count as
            // failed.
            if (out.Flush()) return true;
            *pErrno = out.Errno();
            return false;
        },
        &errWrite);
    if (!fWritten)
        std::fprintf(stderr, "tvl: %s: Could not write file. (%s)\n", outPath.c_str(),
                     std::strerror(errWrite));
    return fWritten;
}

// A whole document as Markdown, written as its file is read, record by record: the export
// holds one node at a time, however big the document is.
int ExportMarkdownStreaming(const std::string& docPath, const std::string& outPath) {
    DocStream stream;
    if (!TvlOpenDocument(docPath.c_str(), &stream)) return 2;
    DocStreamRecord r;
    if (!stream.Next(&r)) { // not one node to write: no output
        TvlReportDamage(docPath.c_str(), stream.Report());
        return 1;
    }
    // This comes before cp, which is constructed without naming a code page, and before the first
    // node name is converted.
    PmSetCodePage(CodePageOfFont(stream.TreeFont().usCodePage)); // the document's
    const CodePageText cp;
    const bool fWritten = WriteExport(outPath, [&](OutSink& out) {
        MarkdownExport markdown(cp, out);
        InterNode n;
        // r already holds the first record, read before any output began, so the body runs before
        // Next is called. A failed sink is tested first, which ends the loop without reading
        // further records that could not be written.
        do {
            TakeRecord(r, &n);
            markdown.Node(n);
            out.Step();
        } while (!out.Failed() && stream.Next(&r));
    });
    if (!fWritten) return 2;
    // Next returning false can mean the end or damage; the report tells them apart. If three
    // records are read and the fourth is damaged, the three are written, the damage is reported
    // and the status is 1.
    if (stream.Report().outcome != DocReadOutcome::Read) {
        TvlReportDamage(docPath.c_str(), stream.Report());
        return 1;
    }
    return 0;
}

} // namespace

// Options may stand anywhere among the positional arguments, which gather in args as FORMAT, DOC
// and OUT. The command line is checked completely before the document is opened.
int TvlExportMain(int argc, char** argv) {
    std::vector<std::string> args;
    std::string nodePath;
    // Negative values are refused during parsing, so -1 can stand for no --index given, and later
    // tests need only lIndex >= 0.
    long long lIndex = -1;
    // Kept apart from nodePath so that --node with an empty value still counts as given.
    bool fNode = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(szExportHelp, stdout);
            return 0;
        }
        if (a == "--node" || a == "--index") {
            if (i + 1 >= argc) return Usage((a + " needs a value").c_str());
            // The next argument is taken whatever it looks like: in "--node --help" the path is
            // "--help" and no help is printed.
            const std::string v = argv[++i];
            if (a == "--node") {
                nodePath = v;
                fNode = true;
            } else {
                char* pEnd = nullptr;
                // strtoll signals overflow through errno but does not clear it on success, so an
                // older error would otherwise make a good number look bad.
                errno = 0;
                lIndex = std::strtoll(v.c_str(), &pEnd, 10);
                // The empty value needs its own test, because there *pEnd is already the
                // terminator. "12x" stops at the x, "99999999999999999999" sets errno, and "-1"
                // parses but is below 0.
                if (v.empty() || *pEnd || errno || lIndex < 0)
                    return Usage(("--index takes a number from 0 on, not '" + v + "'").c_str());
            }
            continue;
        }
        // A lone "-" goes on to the positional arguments, where as OUT it means standard output.
        if (a.size() > 1 && a[0] == '-' && a != "-")
            return Usage(("unknown option '" + a + "'").c_str());
        args.push_back(a);
    }
    if (args.size() < 2 || args.size() > 3)
        return Usage("FORMAT and DOC are needed, OUT may follow");
    if (fNode && lIndex >= 0) return Usage("--node and --index choose the same thing: give one");
    ExportFormat format;
    if (!ParseExportFormat(args[0], &format))
        return Usage(
            ("unknown format '" + args[0] + "' (markdown, html, opml, text, json, vcard, ics, csv)")
                .c_str());
    const std::string& docPath = args[1];
    const std::string outPath = args.size() == 3 ? args[2] : "-";
    // Markdown of a chosen node takes the longer route below, since finding a node and cutting out
    // its subtree work on the parsed document.
    if (format == ExportFormat::Markdown && !fNode && lIndex < 0)
        return ExportMarkdownStreaming(docPath, outPath);

    TvlInputFile file;
    int err = 0;
    if (!file.Open(docPath, &err)) {
        std::fprintf(stderr, "tvl: %s: Could not open file. (%s)\n", docPath.c_str(),
                     std::strerror(err));
        return 2;
    }
    InterDocument doc;
    const InterReadResult read = ParseInterDocument(file.Data(), file.Size(), &doc, true);
    if (read.outcome == InterReadResult::NotDocument) {
        std::fprintf(stderr, "tvl: %s: Not a PM Tavelin file.\n", docPath.c_str());
        return 2;
    }
    // Carries the damage status past a successful export: 1 when only part of the document could
    // be read.
    int rc = 0;
    if (read.outcome == InterReadResult::Damaged) {
        std::fprintf(stderr, "tvl: %s: damaged at byte %llu: %s (%zu node%s before it)\n",
                     docPath.c_str(), static_cast<unsigned long long>(read.offDamage),
                     read.reason.c_str(), doc.nodes.size(), doc.nodes.size() == 1 ? "" : "s");
        // With no node recovered there is nothing to write, so this leaves before OUT is touched.
        if (doc.nodes.empty()) return 1;
        rc = 1;
    }

    // The text is in the document's code page, the tree font's.
    PmSetCodePage(CodePageOfFont(doc.fattrsTree.usCodePage));
    const CodePageText cp;
    // The node asked for.
    size_t index = 0;
    bool fChosen = false;
    if (fNode) {
        std::string path, reason;
        // The path arrives as UTF-8 and is converted to the code page set above before the lookup.
        // The lookup is skipped when the conversion fails, which is why an empty reason is then
        // put down to the conversion.
        if (!PmUtf8ToCodePageExact(nodePath, &path) || !FindInterNode(doc, path, &index, &reason)) {
            if (reason.empty()) reason = "the path holds a character the code page cannot hold";
            std::fprintf(stderr, "tvl: %s: %s\n", docPath.c_str(), cp.ToUtf8(reason).c_str());
            return 1;
        }
        fChosen = true;
    } else if (lIndex >= 0) {
        // lIndex is not negative here, so the cast keeps its value. With five nodes, 5 is refused
        // and the message gives 0 to 4; in a damaged document only the nodes read count.
        if (static_cast<unsigned long long>(lIndex) >= doc.nodes.size()) {
            std::fprintf(stderr, "tvl: %s: there is no node %lld; the nodes are 0 to %zu\n",
                         docPath.c_str(), lIndex, doc.nodes.size() - 1);
            return 1;
        }
        index = static_cast<size_t>(lIndex);
        fChosen = true;
    }

    // These formats write the entries of a single node, so they keep the full document and an
    // index into it instead of cutting out a subtree.
    const bool fEntryFormat =
        format == ExportFormat::VCard || format == ExportFormat::Ics || format == ExportFormat::Csv;
    InterDocument sub;
    const InterDocument* pDoc = &doc;
    if (fEntryFormat) {
        if (fChosen && !KindFits(format, doc.nodes[index].ulKind)) {
            // A null name is printed as "a node of an unknown kind"; a name starting with a vowel
            // gets "an".
            const char* pszKind = InterKindName(doc.nodes[index].ulKind);
            std::fprintf(stderr, "tvl: %s: node %zu \"%s\" is %s %s; %s takes %s\n",
                         docPath.c_str(), index, Utf8Name(cp, doc.nodes[index]).c_str(),
                         pszKind && std::strchr("aeiou", pszKind[0]) ? "an" : "a",
                         pszKind ? pszKind : "node of an unknown kind", args[0].c_str(),
                         KindPlural(ExportFormatKind(format)).c_str());
            return 1;
        }
        if (!fChosen) {
            std::vector<size_t> fits;
            for (size_t i = 0; i < doc.nodes.size(); ++i)
                if (KindFits(format, doc.nodes[i].ulKind)) fits.push_back(i);
            // Exactly one match is taken without asking. No match ends with nothing to export;
            // matches at 3 and 7 are listed as "--index 3" and "--index 7", ready to be typed,
            // because fits holds positions in doc.nodes.
            if (fits.size() != 1) {
                std::string list;
                for (size_t i : fits)
                    list += "\n  --index " + std::to_string(i) + "  \"" +
                            Utf8Name(cp, doc.nodes[i]) + "\"";
                std::fprintf(stderr, "tvl: %s: the document holds %zu %s; %s\n", docPath.c_str(),
                             fits.size(), KindPlural(ExportFormatKind(format)).c_str(),
                             fits.empty() ? "there is nothing to export"
                                          : ("choose one with --index or --node:" + list).c_str());
                return 1;
            }
            index = fits[0];
        }
        // Entries that cannot be read are no empty list.
        const InterNode& n = doc.nodes[index];
        // Decoded here only as a check, before any output. With empty content the count is passed
        // as 0, so a node claiming 5 entries beside no bytes does not make the decoder look for
        // five.
        const BlobContents blob =
            DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()), n.content.size(),
                       n.content.empty() ? 0 : n.cEntries);
        if (blob.fDamaged) {
            std::fprintf(
                stderr,
                "tvl: %s: the entries of node %zu \"%s\" cannot be read: %s at byte %zu of "
                "its content (tvl export json keeps its bytes)\n",
                docPath.c_str(), index, Utf8Name(cp, n).c_str(), blob.reason.c_str(),
                blob.offDamage);
            return 1;
        }
    } else if (fChosen) {
        // The subtree is cut with the old index, then pDoc and index change together: 7 in doc
        // would name another node, or none, in sub, where the chosen node is at 0.
        sub = SubtreeDocument(doc, index);
        pDoc = &sub;
        index = 0;
    }

    ExportOptions options;
    options.now = TvlNow();
    const bool fWritten = WriteExport(
        outPath, [&](OutSink& out) { ExportDocument(format, *pDoc, index, cp, options, out); });
    // A failed write gives 2 even for a damaged document; otherwise rc tells whether the export is
    // whole.
    return fWritten ? rc : 2;
}
