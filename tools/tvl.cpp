// tvl: a command-line companion for PM Tavelin documents, on the program's own reader and
// writer and a headless desktop (no window is shown, nothing waits for an answer).
//
//   tvl check FILE       is the file sound? a one-line summary, or where it is damaged
//   tvl dump FILE        the outline: one node a line, indented by level (up to a limit)
//   tvl resave IN OUT    read IN and write it again as OUT
//   tvl export, import   other formats (tvl_export.cpp, tvl_import.cpp)
//   tvl grep TEXT DOC    the lines that hold TEXT (tvl_grep.cpp)
//   tvl merge OURS THEIRS OUT   two versions made into one (tvl_merge.cpp)
#include "state/appstate.h"
#include "document/codepage.h"
#include "document/docfile.h"
#include "document/docsearch.h"
#include "document/docstream.h"
#include "document/entries.h"
#include "document/interchange.h"
#include "document/node.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "tools/tvl_files.h"
#include "tools/tvl_grep.h"
#include "tools/tvl_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

const char szUsage[] = "usage: tvl check FILE\n"
                       "       tvl dump FILE\n"
                       "       tvl resave IN OUT\n"
                       "       tvl convert --codepage N IN OUT\n"
                       "       tvl export FORMAT DOC [OUT] [--node PATH | --index N]\n"
                       "       tvl import FORMAT IN [OUT.TVL] [--replace]\n"
                       "       tvl grep [-i] [-n] TEXT DOC\n"
                       "       tvl merge [--base BASE] OURS THEIRS OUT\n"
                       "       tvl --help\n";

const char szHelp[] =
    "tvl - check, print, re-save, export and import PM Tavelin documents (*.TVL)\n"
    "\n"
    "  tvl check FILE      check FILE and print a one-line summary: the nodes by kind\n"
    "                      and the bytes of content; for a damaged file, the byte where\n"
    "                      the damage starts and what is wrong there; notes follow for a\n"
    "                      code page that is not known (the text is read as 437) and,\n"
    "                      in a UTF-8 document, for bytes that are not UTF-8\n"
    "  tvl dump FILE       print the outline of FILE, one node a line, indented by level\n"
    "                      (two blanks a level, at most 32 levels deep): kind, name,\n"
    "                      content size, entry count, level, flags, window state, and\n"
    "                      the create, write and access stamps; control characters in\n"
    "                      names are shown escaped (\\n, \\t, \\x1b), as are \\ and \"\n"
    "  tvl resave IN OUT   read IN and write it as OUT, as the program saves a document;\n"
    "                      of a damaged IN, the nodes before the damage are written\n"
    "  tvl convert --codepage N IN OUT\n"
    "                      IN with its text in code page N (1208 is UTF-8; 437, 850...\n"
    "                      are single-byte pages) as OUT; when a text holds a character\n"
    "                      that N has no place for, its node and the character are\n"
    "                      named and nothing is written\n"
    "  tvl export FORMAT DOC [OUT]\n"
    "                      DOC, or one subtree of it, as markdown, html, opml, text, json,\n"
    "                      vcard, ics or csv (tvl export --help)\n"
    "  tvl import FORMAT IN [OUT.TVL]\n"
    "                      a new document from json, markdown, opml, vcard, csv, ics or a\n"
    "                      CherryTree document, ctd (tvl import --help)\n"
    "  tvl grep [-i] [-n] TEXT DOC\n"
    "                      print every line of DOC's names, page texts and entries that\n"
    "                      holds TEXT, after the path of its node; -i ignores case, -n\n"
    "                      adds where the line is (a line number, name, or entry N);\n"
    "                      exit status 0 when a line matched, 1 when none did, 2 on errors\n"
    "  tvl merge [--base BASE] OURS THEIRS OUT\n"
    "                      merge two versions of one document (the file a sync tool kept\n"
    "                      and its conflict copy) into OUT, one line a node or entry it\n"
    "                      changed: taken, kept both, added, deleted, kept; three-way with\n"
    "                      BASE, or with the base copy kept of OURS when both versions\n"
    "                      descend from it, else two-way (nothing deleted); exit status 0,\n"
    "                      1 when something was changed on both sides and kept both ways,\n"
    "                      2 on errors\n"
    "\n"
    "Exit status of check, dump, resave and convert: 0 the file is sound (and OUT was\n"
    "written); 1 convert found a character code page N cannot hold;\n"
    "1 the file is damaged, or too big for memory; 2 a file could not be opened or\n"
    "written, is not a PM Tavelin document, the output could not be written, or the\n"
    "command line is wrong.\n";

// The deepest indent of tvl dump, in levels: beyond it the level number alone tells the
// depth, so that the output stays linear in the document.
constexpr int kMaxIndentLevels = 32;

const char szTreeClass[] = "TvlTree";
const char szClientClass[] = "TvlClient";

// The tree client: node windows are not opened here, so their nodes keep their state.
MRESULT TreeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WMU_OPENNODE) return 0;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace

// The windows the document code works with: main frame and client, tree frame and client,
// and the tree's container.
bool TvlSetUpDesktop() {
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, szClientClass, WinDefWindowProc, 0, 4);
    WinRegisterClass(hab, szTreeClass, TreeWndProc, 0, 4);
    ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;
    HWND hwndMain = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, szClientClass, "PM Tavelin", 0,
                                       NULLHANDLE, 0, &appState.hwndClient);
    WinSetWindowPos(hwndMain, HWND_TOP, 0, 0, 800, 600, SWP_MOVE | SWP_SIZE);
    HWND hwndTreeFrame = WinCreateStdWindow(appState.hwndClient, 0, &fl, szTreeClass, nullptr, 0,
                                            NULLHANDLE, 0, &appState.hwndTree);
    WinSetWindowPos(hwndTreeFrame, HWND_TOP, 0, 150, 260, 400, SWP_MOVE | SWP_SIZE);
    appState.hwndCnr = WinCreateWindow(appState.hwndTree, WC_CONTAINER, nullptr,
                                       CCS_EXTENDSEL | CCS_AUTOPOSITION, 0, 0, 260, 380,
                                       appState.hwndTree, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    const ULONG aidIcons[8] = {IDP_PROGRAM, IDP_BOOK,     IDP_CHAPTER,  IDP_SECTION,
                               IDP_PAGE,    IDP_ADDRBOOK, IDP_TODOLIST, IDP_LIST};
    for (int i = 0; i < 8; i++)
        appState.hptrIcons[i] = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, aidIcons[i]);
    return appState.hwndCnr != NULLHANDLE;
}

namespace {

// The desktop reports message boxes on standard error; tvl words its own messages, so
// the reader's boxes are kept quiet while it runs.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 2);
            ::close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }

  private:
    int saved_ = -1;
};

std::string KindText(ULONG ulKind) {
    const char* psz = InterKindName(ulKind);
    return psz ? psz : "kind " + std::to_string(ulKind);
}

std::string Plural(const std::string& noun, unsigned long n) {
    if (n == 1) return noun;
    if (noun == "address book") return "address books";
    if (noun == "to-do list") return "to-do lists";
    if (noun.rfind("kind ", 0) == 0) return "nodes of " + noun;
    return noun + "s";
}

std::string StampText(const DateStamp& d, const TimeStamp& t) {
    if (d.day == 0 && d.month == 0 && d.year == 0 && t.hours == 0 && t.minutes == 0 &&
        t.seconds == 0)
        return "-";
    char sz[48];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u %02u:%02u:%02u", d.year, d.month, d.day, t.hours,
                  t.minutes, t.seconds);
    return sz;
}

NodeRecord* FirstTopLevel() {
    MRESULT mr = WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPVOID,
                            MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER));
    return static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(mr)));
}

// Visits every node in file order with its level, without recursion.
template <typename Fn> void ForEachNode(Fn fn) {
    struct Item {
        NodeRecord* pNode;
        int level;
    };
    std::vector<Item> stack;
    if (NodeRecord* p = FirstTopLevel()) stack.push_back({p, 0});
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        fn(it.pNode, it.level);
        if (NodeRecord* pNext = QueryNextSibling(it.pNode)) stack.push_back({pNext, it.level});
        if (NodeRecord* pChild = QueryFirstChild(it.pNode)) stack.push_back({pChild, it.level + 1});
    }
}

// Reads FILE; returns the exit status for a file that cannot be used (2), else -1.
int Read(const char* pszPath) {
    {
        QuietStderr quiet;
        ReadDocument(appState.hwndTree, pszPath);
    }
    const DocReadReport& r = LastDocReadReport();
    if (r.outcome == DocReadOutcome::CannotOpen) {
        std::fprintf(stderr, "tvl: %s: Could not open file. (%s)\n", pszPath, r.reason.c_str());
        return 2;
    }
    if (r.outcome == DocReadOutcome::NotDocument) {
        std::fprintf(stderr, "tvl: %s: Not a PM Tavelin file. (%s)\n", pszPath, r.reason.c_str());
        return 2;
    }
    return -1;
}

// The reading stopped before the end: damage, or a node too big for memory.
bool Stopped() {
    const DocReadOutcome o = LastDocReadReport().outcome;
    return o == DocReadOutcome::Damaged || o == DocReadOutcome::NoMemory;
}

void ReportDamage(const char* pszPath, const DocReadReport& r) {
    const char* pszWhat =
        r.outcome == DocReadOutcome::NoMemory ? "Not enough memory to read the file" : "damaged";
    std::fprintf(stderr, "tvl: %s: %s at byte %llu: %s (%lu node%s before it)\n", pszPath, pszWhat,
                 static_cast<unsigned long long>(r.offDamage), r.reason.c_str(),
                 static_cast<unsigned long>(r.cNodes), r.cNodes == 1 ? "" : "s");
}

// A name on one line: the code page shown in UTF-8; control bytes, the backslash and the
// quote escaped, so that no name breaks the line or reaches the terminal as a command.
std::string EscapedName(const char* pszName) {
    std::string out, run;
    auto flush = [&] {
        out += PmCodePageToUtf8(run.data(), run.size());
        run.clear();
    };
    for (const char* p = pszName; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const char* pszEscape = c == '\n'   ? "\\n"
                                : c == '\t' ? "\\t"
                                : c == '\r' ? "\\r"
                                : c == '\\' ? "\\\\"
                                : c == '"'  ? "\\\""
                                            : nullptr;
        if (pszEscape || c < 0x20 || c == 0x7f) {
            flush();
            char sz[8];
            if (!pszEscape) std::snprintf(sz, sizeof sz, "\\x%02x", c);
            out += pszEscape ? pszEscape : sz;
            continue;
        }
        run.push_back(static_cast<char>(c));
    }
    flush();
    return out;
}

// Where a text of a UTF-8 document holds bytes that are not UTF-8: "PATH": FIELD: offset N.
void NoteInvalidUtf8(std::vector<std::string>* pNotes, const std::string& path,
                     const std::string& field, std::string_view text) {
    const size_t off = PmFindInvalidUtf8(text.data(), text.size());
    if (off == static_cast<size_t>(-1)) return;
    pNotes->push_back("\"" + EscapedName(path.c_str()) + "\": " + field +
                      ": bytes that are not UTF-8 at offset " + std::to_string(off));
}

// The notes of check on one record of a UTF-8 document.
void NoteRecordUtf8(const DocStreamRecord& r, const std::string& path,
                    std::vector<std::string>* pNotes) {
    NoteInvalidUtf8(pNotes, path, "name", r.Name());
    const NodeData& d = r.data;
    if (!d.cbContent || !d.pContent) return;
    if (!IsEntryKind(r.ulKind)) {
        NoteInvalidUtf8(pNotes, path, "text",
                        std::string_view(reinterpret_cast<const char*>(d.pContent), d.cbContent));
        return;
    }
    const BlobContents blob = DecodeBlob(r.ulKind, d.pContent, d.cbContent, d.cEntries);
    if (r.ulKind == NK_LIST)
        for (int i = 0; i < 2; ++i)
            NoteInvalidUtf8(pNotes, path, "title " + std::to_string(i + 1), blob.titles[i]);
    for (size_t n = 0; n < blob.entries.size(); ++n)
        for (int i = 0; i < EntryTextCount(r.ulKind); ++i)
            NoteInvalidUtf8(pNotes, path,
                            "entry " + std::to_string(n + 1) + " text " + std::to_string(i + 1),
                            blob.entries[n].text[i]);
}

// The file is read record by record: a check holds one node at a time, whatever the
// document's size.
int Check(const char* pszPath) {
    DocStream stream;
    if (!TvlOpenDocument(pszPath, &stream)) return 2;
    // The text is in the code page of the tree font.
    const USHORT usCodePage = stream.TreeFont().usCodePage;
    PmSetCodePage(CodePageOfFont(usCodePage));
    const bool fUtf8 = PmQueryCodePage() == PM_CP_UTF8;
    std::vector<std::string> notes;
    std::map<ULONG, unsigned long> byKind;
    unsigned long long cbContent = 0;
    unsigned long cNodes = 0;
    std::string damage; // of the first list whose entries cannot all be read
    TvlNodePaths paths;
    DocStreamRecord r;
    while (stream.Next(&r)) {
        byKind[r.ulKind]++;
        cbContent += r.data.cbContent;
        cNodes++;
        if (damage.empty()) {
            const std::string why =
                BlobDamageText(r.ulKind, r.data.pContent, r.data.cbContent, r.data.cEntries);
            if (!why.empty())
                damage = KindText(r.ulKind) + " \"" + EscapedName(paths.PathOf(r).c_str()) +
                         "\": " + why;
        }
        if (fUtf8) NoteRecordUtf8(r, paths.PathOf(r), &notes);
        paths.Read(r);
    }
    if (stream.Report().outcome != DocReadOutcome::Read) {
        ReportDamage(pszPath, stream.Report());
        return 1;
    }
    if (!damage.empty()) {
        std::fprintf(stderr, "tvl: %s: damaged: %s\n", pszPath, damage.c_str());
        return 1;
    }
    std::string kinds;
    for (auto [ulKind, n] : byKind) {
        if (!kinds.empty()) kinds += ", ";
        kinds += std::to_string(n) + " " + Plural(KindText(ulKind), n);
    }
    std::printf("%s: sound, %lu node%s (%s), %llu bytes of content\n", pszPath, cNodes,
                cNodes == 1 ? "" : "s", kinds.c_str(), cbContent);
    if (CodePageOfFont(usCodePage) != usCodePage)
        std::printf("%s: note: the tree font's code page %u is not known; the text is read as "
                    "code page %u\n",
                    pszPath, usCodePage, CP_DOCDEFAULT);
    for (const std::string& note : notes)
        std::printf("%s: note: %s\n", pszPath, note.c_str());
    return 0;
}

int Dump(const char* pszPath) {
    if (int rc = Read(pszPath); rc >= 0) return rc;
    ForEachNode([&](NodeRecord* p, int level) {
        if (std::ferror(stdout)) return; // the output is gone: stop writing it
        const NodeData* d = p->pNodeData;
        std::printf("%*s%s \"%s\" size=%lu entries=%lu level=%d flags=0x%02lx state=0x%02lx "
                    "created=%s written=%s accessed=%s\n",
                    std::min(level, kMaxIndentLevels) * 2, "", KindText(p->ulKind).c_str(),
                    EscapedName(p->pszTree ? p->pszTree : "").c_str(),
                    static_cast<unsigned long>(d->cbContent),
                    static_cast<unsigned long>(d->cEntries), level,
                    static_cast<unsigned long>(p->flNode), static_cast<unsigned long>(d->flState),
                    StampText(p->dateCreate, p->timeCreate).c_str(),
                    StampText(p->dateWrite, p->timeWrite).c_str(),
                    StampText(p->dateAccess, p->timeAccess).c_str());
    });
    if (Stopped()) {
        ReportDamage(pszPath, LastDocReadReport());
        return 1;
    }
    return 0;
}

// The re-saved file keeps the header's placements of the two frames as they were read,
// minimized or maximized ones too: tvl's own frames are not the user's.
void KeepHeaderPlacements() {
    docHeaderPlacements.fGiven = TRUE;
    docHeaderPlacements.swpMain = LastDocReadReport().placeMain.swpWindow;
    docHeaderPlacements.swpTree = LastDocReadReport().placeTree.swpWindow;
}

int Resave(const char* pszIn, const char* pszOut) {
    if (int rc = Read(pszIn); rc >= 0) return rc;
    const bool fDamaged = Stopped();
    if (fDamaged) {
        ReportDamage(pszIn, LastDocReadReport());
        if (!docState.pRoot) return 1;
    }
    KeepHeaderPlacements();
    BOOL fWritten;
    {
        QuietStderr quiet;
        fWritten = WriteDocument(appState.hwndClient, pszOut);
    }
    if (!fWritten) {
        const DocWriteReport& w = LastDocWriteReport();
        std::fprintf(stderr, "tvl: %s: %s (%s)\n", pszOut, w.pszFailure, w.reason.c_str());
        return 2;
    }
    if (fDamaged) {
        const unsigned long cNodes = LastDocReadReport().cNodes;
        std::fprintf(stderr, "tvl: %s: written with the %lu node%s that could be read\n", pszOut,
                     cNodes, cNodes == 1 ? "" : "s");
    }
    return fDamaged ? 1 : 0;
}

int Write(const char* pszOut) {
    KeepHeaderPlacements();
    BOOL fWritten;
    {
        QuietStderr quiet;
        fWritten = WriteDocument(appState.hwndClient, pszOut);
    }
    if (fWritten) return 0;
    const DocWriteReport& w = LastDocWriteReport();
    std::fprintf(stderr, "tvl: %s: %s (%s)\n", pszOut, w.pszFailure, w.reason.c_str());
    return 2;
}

// tvl convert --codepage N IN OUT (or --codepage=N); a damaged IN is not converted.
int Convert(int argc, char** argv) {
    std::string number;
    std::vector<const char*> files;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--codepage" && i + 1 < argc)
            number = argv[++i];
        else if (a.rfind("--codepage=", 0) == 0)
            number = a.substr(std::strlen("--codepage="));
        else
            files.push_back(argv[i]);
    }
    if (number.empty() || files.size() != 2) {
        std::fputs("usage: tvl convert --codepage N IN OUT\n", stderr);
        return 2;
    }
    const ULONG cpTo =
        number.size() <= 5 && number.find_first_not_of("0123456789") == std::string::npos
            ? static_cast<ULONG>(std::stoul(number))
            : 0;
    if (!cpTo || !PmIsKnownCodePage(cpTo)) {
        std::fprintf(stderr, "tvl: convert: code page '%s' is not known (1208, 437, 850...)\n",
                     number.c_str());
        return 2;
    }
    if (int rc = Read(files[0]); rc >= 0) return rc;
    if (Stopped()) {
        ReportDamage(files[0], LastDocReadReport());
        std::fprintf(stderr, "tvl: %s: not converted; nothing written\n", files[0]);
        return 1;
    }
    CodePageMiss miss;
    if (!ConvertDocument(cpTo, &miss)) {
        std::fprintf(stderr,
                     "tvl: %s: node \"%s\": its %s holds \"%s\", which code page %lu has no "
                     "place for; nothing written\n",
                     files[0], miss.path.c_str(), miss.field.c_str(), miss.charUtf8.c_str(),
                     static_cast<unsigned long>(cpTo));
        return 1;
    }
    return Write(files[1]);
}

// Standard output closed when tvl started: what it prints must not land in a file it opens.
bool fStdoutClosed = false;

void HoldClosedStdout() {
    if (::fcntl(1, F_GETFD) != -1 || errno != EBADF) return;
    fStdoutClosed = true;
    // Every write to the placeholder fails, as it would have on the closed descriptor.
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd >= 0 && fd != 1) {
        ::dup2(fd, 1);
        ::close(fd);
    }
}

// Everything printed reached the output; else said on stderr.
bool OutputWritten() {
    int err = 0;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) err = errno ? errno : EIO;
    if (!err) return true;
    if (fStdoutClosed) err = EBADF;
    std::fprintf(stderr, "tvl: could not write the output: %s\n", std::strerror(err));
    return false;
}

int Usage() {
    std::fputs(szUsage, stderr);
    return 2;
}

} // namespace

bool TvlOpenDocument(const char* pszPath, DocStream* pStream) {
    if (pStream->Open(pszPath)) {
        // Names and texts are bytes of the document's code page, as the program reads them.
        UseCodePage(CodePageOfFont(pStream->TreeFont().usCodePage));
        return true;
    }
    const DocReadReport& r = pStream->Report();
    std::fprintf(stderr, "tvl: %s: %s (%s)\n", pszPath,
                 r.outcome == DocReadOutcome::CannotOpen ? "Could not open file."
                                                         : "Not a PM Tavelin file.",
                 r.reason.c_str());
    return false;
}

void TvlReportDamage(const char* pszPath, const DocReadReport& report) {
    ReportDamage(pszPath, report);
}

int main(int argc, char** argv) {
    HoldClosedStdout();
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(szHelp, stdout);
        return OutputWritten() ? 0 : 2;
    }
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    if (cmd == "export" || cmd == "import") {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false", 0);
        PmSetDesktopMode(PmDesktopMode::Headless);
        PmSetResources(&ProgramResources());
        return cmd == "export" ? TvlExportMain(argc - 2, argv + 2)
                               : TvlImportMain(argc - 2, argv + 2);
    }
    const bool fOneFile = (cmd == "check" || cmd == "dump") && argc == 3;
    const bool fTwoFiles = cmd == "resave" && argc == 4;
    const bool fGrep = cmd == "grep";
    const bool fMerge = cmd == "merge";
    const bool fConvert = cmd == "convert";
    if (!fOneFile && !fTwoFiles && !fGrep && !fMerge && !fConvert) {
        if (cmd != "check" && cmd != "dump" && cmd != "resave")
            std::fprintf(stderr, "tvl: unknown command '%s'\n", cmd.c_str());
        return Usage();
    }

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The toolkit's own diagnostics are not for the tool's users (errors still show).
    setenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false", 0);
    PmSetDesktopMode(PmDesktopMode::Headless);
    PmSetResources(&ProgramResources());
    if (!TvlSetUpDesktop()) {
        std::fprintf(stderr, "tvl: the window layer could not be set up\n");
        return 2;
    }
    int rc;
    if (cmd == "check")
        rc = Check(argv[2]);
    else if (cmd == "dump")
        rc = Dump(argv[2]);
    else if (fGrep)
        rc = TvlGrep(argc - 2, argv + 2);
    else if (fMerge)
        rc = TvlMerge(argc - 2, argv + 2);
    else if (fConvert)
        rc = Convert(argc - 2, argv + 2);
    else
        rc = Resave(argv[2], argv[3]);
    if (!OutputWritten()) rc = 2;
    docState.fModified = FALSE;
    CloseDocument();
    return rc;
}
