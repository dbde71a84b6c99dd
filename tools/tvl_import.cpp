// tvl import FORMAT IN [OUT.TVL]: a new document from a file of another program.
#include "state/appstate.h"
#include "tools/formats/formats.h"
#include "tools/tvl_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a file of another format into a new document on disk, in one pass from command line to
// exit status. TvlImportMain sorts options from positional arguments, settles the output path,
// reads the whole input into memory, has ImportDocument build an InterDocument from it, then
// encodes that and writes the bytes. The code page has to be set before the desktop is, and the
// desktop before the font is asked for. Each failure returns before the output is touched, except
// a failure of the write itself.
const char szImportHelp[] =
    "usage: tvl import FORMAT IN [OUT.TVL] [--codepage N] [--replace]\n"
    "\n"
    "Makes a new document (*.TVL) from IN (\"-\": standard input, OUT.TVL then needed). When\n"
    "OUT.TVL is missing it is IN with the ending .TVL, which must not exist yet; a named\n"
    "OUT.TVL is replaced once the new document is complete.\n"
    "\n"
    "Formats:\n"
    "  json      a document in the form tvl export json writes: the same document comes back\n"
    "  markdown  headings become books, chapters, sections and pages by depth, counted from\n"
    "            the shallowest heading (a lone first-level heading at the top names the\n"
    "            document), the source under each, as written, its page text\n"
    "  opml      outlines become nodes, their _note attributes the page texts, and other\n"
    "            attributes lines \"name: value\" after them\n"
    "  vcard     vCards (2.1, 3.0, 4.0) into an address book\n"
    "  csv       a header line and records (RFC 4180) into an address book (a Name column\n"
    "            and others of Area Code, Phone Number, Ext., Address, Notes, Date), a\n"
    "            to-do list (a Task column; Done, Due, Completed and Status are taken,\n"
    "            other columns kept in the task's text) or a list (one or two columns\n"
    "            and a Date; a last column \"List Date\", as tvl export csv writes it,\n"
    "            makes it a list whatever the titles)\n"
    "  ics       iCalendar tasks (VTODO) into a to-do list\n"
    "  ctd       a CherryTree document (XML): its nodes and their texts as plain text, a\n"
    "            link's target after its text between < and >\n"
    "\n"
    "The new document is in UTF-8 (code page 1208), which holds every character; --codepage N\n"
    "makes it a document of the single-byte code page N (437, 850...) instead. A character\n"
    "that page cannot hold is an error that names its line and column, unless --replace is\n"
    "given: then it becomes \"?\" and is counted.\n"
    "What the input holds that a document cannot is listed as notes.\n"
    "\n"
    "Exit status: 0 written, with everything IN holds; 3 written, but the notes name what\n"
    "IN holds that the document could not keep (or characters became \"?\"); 1 IN is not\n"
    "what FORMAT says (the line, column and what is wrong are printed), nothing is\n"
    "written; 2 a file could not be read or written, or the command line is wrong.\n";

// Returns the exit status for a wrong command line, so that a caller can report and leave in one
// statement. Both texts go to stderr, which keeps stdout for the help that was asked for.
int Usage(const char* pszWhat) {
    std::fprintf(stderr, "tvl import: %s\n", pszWhat);
    std::fputs("usage: tvl import FORMAT IN [OUT.TVL] [--codepage N] [--replace]  (tvl import "
               "--help)\n",
               stderr);
    return 2;
}

// "in/notes.md" gives "notes.md"; a path without a slash comes back whole, and one that ends in a
// slash gives an empty string.
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot, but only when that dot lies inside the last path component and is not its
// first character. "a/b.tar.gz" gives "a/b.tar", while "dir.d/notes" and "dir/.notes" come back
// unchanged.
std::string WithoutEnding(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return path;
    return path.substr(0, dot);
}

} // namespace

int TvlImportMain(int argc, char** argv) {
    std::vector<std::string> args;
    bool fReplace = false;
    ULONG ulCodePage = PM_CP_UTF8;
    // Kept apart from the number, since "--codepage 1208" gives the same value as the default and
    // the importer is told whether the page was asked for.
    bool fCodePageChosen = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--codepage" || a.rfind("--codepage=", 0) == 0) {
            // With the separate form the next argument is consumed whatever it looks like. When
            // there is none, n is empty and is refused below like any other bad number.
            const std::string n = a == "--codepage" ? (i + 1 < argc ? argv[++i] : "")
                                                    : a.substr(std::string("--codepage=").size());
            // Digits only, and at most five of them, so std::stoul can neither throw nor overflow.
            // "850" gives 850; "85x", "123456" and an empty value give 0, which stands for not
            // valid.
            ulCodePage = n.find_first_not_of("0123456789") == std::string::npos && !n.empty() &&
                                 n.size() <= 5
                             ? static_cast<ULONG>(std::stoul(n))
                             : 0;
            if (!ulCodePage || !PmIsKnownCodePage(ulCodePage))
                return Usage(("code page '" + n + "' is not known (1208, 437, 850...)").c_str());
            fCodePageChosen = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(szImportHelp, stdout);
            return 0;
        }
        if (a == "--replace") {
            fReplace = true;
            continue;
        }
        // A lone "-" is no option: it falls through to the positional arguments, where it means
        // standard input as IN.
        if (a.size() > 1 && a[0] == '-' && a != "-")
            return Usage(("unknown option '" + a + "'").c_str());
        // Positional arguments are collected in order, so options may stand before, between or
        // after them.
        args.push_back(a);
    }
    if (args.size() < 2 || args.size() > 3)
        return Usage("FORMAT and IN are needed, OUT.TVL may follow");
    ImportFormat format;
    if (!ParseImportFormat(args[0], &format))
        return Usage(
            ("unknown format '" + args[0] + "' (json, markdown, opml, vcard, csv, ics, ctd)")
                .c_str());
    // A reference into args, and pszIn below may point into the same string, so args must not
    // change from here on.
    const std::string& inPath = args[1];
    std::string outPath;
    if (args.size() == 3) {
        outPath = args[2];
    } else {
        if (inPath == "-") return Usage("reading standard input, name OUT.TVL");
        outPath = WithoutEnding(inPath) + ".TVL";
        struct stat st;
        // Only a derived name is refused when something is already there: "notes.md" leads to
        // "notes.TVL", which the user never typed. A name given as OUT.TVL skips this test.
        if (::stat(outPath.c_str(), &st) == 0) {
            std::fprintf(stderr,
                         "tvl: %s exists; name it as OUT.TVL to replace it, or choose another\n",
                         outPath.c_str());
            return 2;
        }
    }

    std::string input;
    int err = 0;
    // The input is held in memory in full before any output is opened, so IN and a named OUT.TVL
    // may be the same file.
    if (!TvlReadWholeFile(inPath, &input, &err)) {
        std::fprintf(stderr, "tvl: %s: Could not open file. (%s)\n", inPath.c_str(),
                     std::strerror(err));
        return 2;
    }

    // New nodes get the font the program gives them, in the new document's code page.
    PmSetCodePage(ulCodePage);
    if (!TvlSetUpDesktop()) {
        std::fprintf(stderr, "tvl: the window layer could not be set up\n");
        return 2;
    }
    ImportOptions options;
    options.fReplace = fReplace;
    options.fCodePageChosen = fCodePageChosen;
    options.now = TvlNow();
    // The root is named after the file without directory or ending: "in/notes.md" gives "notes".
    options.rootName = inPath == "-" ? std::string("Imported") : WithoutEnding(BaseName(inPath));
    QueryWindowFont(appState.hwndClient, &options.fattrs, &options.sPointSize);

    InterDocument doc;
    const ImportResult result = ImportDocument(format, input, options, &doc);
    const char* pszIn = inPath == "-" ? "(standard input)" : inPath.c_str();
    if (!result.fOk) {
        if (result.where.line)
            std::fprintf(stderr, "tvl: %s: line %lu, column %lu: %s\n", pszIn, result.where.line,
                         result.where.column, result.error.c_str());
        else
            std::fprintf(stderr, "tvl: %s: %s\n", pszIn, result.error.c_str());
        return 1;
    }
    // Notes do not stop the import; the document is still written, and they only change the exit
    // status at the end.
    for (const std::string& note : result.notes)
        std::fprintf(stderr, "tvl: %s: note: %s\n", pszIn, note.c_str());
    if (result.cReplaced)
        std::fprintf(stderr, "tvl: %s: %lu character%s the code page cannot hold became \"?\"\n",
                     pszIn, result.cReplaced, result.cReplaced == 1 ? "" : "s");

    // Encoded in full beforehand, so the callback below has nothing to do but move finished bytes.
    const std::string bytes = EncodeInterDocument(doc);
    int errWrite = 0;
    const bool fWritten = TvlWriteFile(
        outPath,
        [&](int fd, int* pErrno) {
            size_t off = 0;
            // write may take fewer bytes than it was offered, so the loop goes on from off until
            // all are out.
            while (off < bytes.size()) {
                ssize_t cb = ::write(fd, bytes.data() + off, bytes.size() - off);
                // Interrupted by a signal before anything was written: off is unchanged and the
                // same range is tried again.
                if (cb < 0 && errno == EINTR) continue;
                // A return of 0 sets no errno, so EIO is reported in its place; going on instead
                // could loop without end.
                if (cb <= 0) {
                    *pErrno = cb < 0 ? errno : EIO;
                    return false;
                }
                off += static_cast<size_t>(cb);
            }
            return true;
        },
        &errWrite);
    if (!fWritten) {
        std::fprintf(stderr, "tvl: %s: Could not write file. (%s)\n", outPath.c_str(),
                     std::strerror(errWrite));
        return 2;
    }
    // A script learns whether anything was left out without reading the notes.
    return result.notes.empty() && !result.cReplaced ? 0 : 3;
}
