// Import and Export of other formats in the program.
//
// Export takes a picture of the document as its file would hold it (what open windows show
// included, nothing stored), and writes it on the worker thread while the user goes on: a
// modeless dialog follows its progress and can stop it. The file is written beside the
// target and renamed over it only once it is complete, so a stopped or failed export leaves
// no part of a file behind.
//
// Import reads a long file on the worker thread while a modal dialog follows its progress and
// can stop it (a stopped import keeps nothing); a short one, or a JSON document of another
// code page (whose reader switches the page for a while), is read on the window thread. The
// new document is handed to the document reader, as a file would be.
#include "app/transfer.h"

#include "state/appstate.h"
#include "app/client.h"
#include "document/docfile.h"
#include "document/entries.h"
#include "document/interchange.h"
#include "document/ondisk.h"
#include "document/walk.h"
#include "lists/entrylist.h"
#include "resources/ids.h"
#include "tools/formats/files.h"
#include "tools/formats/formats.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char szTitle[] = "PM Tavelin";
const char szErrorTitle[] = "PM Tavelin ERROR";
char szImportTitle[] = "Import";
char szImportButton[] = "~Import";
char szExportTitle[] = "Export";
char szExportButton[] = "~Export";

#define WMU_EXPORTDONE (WM_USER + 70) // to the progress dialog: mp1 = the job that ended
#define WMU_IMPORTDONE (WM_USER + 71) // to the import's progress dialog: mp1 = its job
#define TID_EXPORTPROGRESS 1u
#define TID_IMPORTPROGRESS 2u
// The interval of both progress timers, in milliseconds.
#define MS_EXPORTPROGRESS 100u
// Files from this size on are read with the progress dialog.
constexpr size_t kCbImportWithProgress = 256 * 1024;

// ---- The formats, by their usual extensions ---------------------------------------------

struct ExportType {
    ExportFormat format;
    const char* pszType; // as the file dialog offers it
    // The first ending is the one added to a name typed without a known ending; the second may be
    // null.
    const char* apszExt[2];
};
// The file dialog lists the types in this order and answers with an index, which is used directly
// as an index into this table.
const ExportType kExportTypes[] = {
    {ExportFormat::Markdown, "Markdown (*.md *.markdown)", {".md", ".markdown"}},
    {ExportFormat::Html, "HTML (*.html *.htm)", {".html", ".htm"}},
    {ExportFormat::Opml, "OPML (*.opml)", {".opml", nullptr}},
    {ExportFormat::Text, "Plain text (*.txt)", {".txt", nullptr}},
    {ExportFormat::Json, "PM Tavelin JSON (*.json)", {".json", nullptr}},
    {ExportFormat::VCard, "vCard (*.vcf *.vcard)", {".vcf", ".vcard"}},
    {ExportFormat::Ics, "iCalendar (*.ics *.ical)", {".ics", ".ical"}},
    {ExportFormat::Csv, "CSV (*.csv)", {".csv", nullptr}},
};

struct ImportType {
    ImportFormat format;
    const char* pszType;
    const char* apszExt[2];
    const char* pszName; // in messages: "not a vCard file"
};
const ImportType kImportTypes[] = {
    {ImportFormat::Json, "PM Tavelin JSON (*.json)", {".json", nullptr}, "PM Tavelin JSON"},
    {ImportFormat::Markdown, "Markdown (*.md *.markdown)", {".md", ".markdown"}, "Markdown"},
    {ImportFormat::Opml, "OPML (*.opml)", {".opml", nullptr}, "OPML"},
    {ImportFormat::VCard, "vCard (*.vcf *.vcard)", {".vcf", ".vcard"}, "vCard"},
    {ImportFormat::Csv, "CSV (*.csv)", {".csv", nullptr}, "CSV"},
    {ImportFormat::Ics, "iCalendar (*.ics *.ical)", {".ics", ".ical"}, "iCalendar"},
    {ImportFormat::CherryTree, "CherryTree (*.ctd)", {".ctd", nullptr}, "CherryTree"},
};

// The name must be longer than the ending, and case does not count: "notes.MD" ends with ".md",
// but a file called just ".md" does not.
bool EndsWithNoCase(const std::string& s, const char* pszEnd) {
    const size_t cch = std::strlen(pszEnd);
    return s.size() > cch && strncasecmp(s.c_str() + s.size() - cch, pszEnd, cch) == 0;
}

// Gives the index of the first type with a matching ending, or -1. Only the part after the last
// "/" is looked at, so a folder called "old.md" does not decide the type.
template <typename Type> int TypeOfPath(const std::string& path, const Type* pTypes, size_t c) {
    const std::string name = path.substr(path.rfind('/') + 1);
    for (size_t i = 0; i < c; ++i)
        for (const char* pszExt : pTypes[i].apszExt)
            if (pszExt && EndsWithNoCase(name, pszExt)) return static_cast<int>(i);
    return -1;
}

std::string BaseName(const std::string& path) {
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    return path.substr(path.rfind('/') + 1);
}

// Only the last ending goes: "plan.v2.txt" becomes "plan.v2". A name whose only dot comes first,
// such as ".plan", is kept whole.
std::string WithoutEnding(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// ---- Messages ---------------------------------------------------------------------------------

void ErrorBox(HWND hwndOwner, const std::string& text) {
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), szErrorTitle, 0,
                  MB_OK | MB_ICONEXCLAMATION);
}

void InfoBox(HWND hwndOwner, const std::string& text) {
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), szTitle, 0, MB_OK | MB_ICONASTERISK);
}

// A path or a reader's words (UTF-8) as the message boxes show them.
std::string Shown(const std::string& utf8) {
    return PmUtf8ToCodePage(utf8);
}

// No is the default button, so Enter alone does not replace a file.
bool AskReplace(HWND hwnd, const std::string& path) {
    const std::string text = Shown(BaseName(path)) + " already exists. Replace it?";
    return WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), szTitle, 0,
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == MBID_YES;
}

// ---- The file dialog with a list of types --------------------------------------------------

// The folder the dialog starts in: the document's.
std::string DocumentFolder() {
    const std::string& file = docState.szFileName;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Runs the shared file dialog offering the types; the path chosen and the type shown at the
// end (-1: none). The record is left as Open and Save as expect it.
template <typename Type>
bool ChooseTypedFile(HWND hwnd, PSZ pszTitle, PSZ pszButton, const std::string& start,
                     const Type* pTypes, size_t cTypes, std::string* pPath, int* piType) {
    // The dialog record takes pointers to writable text, hence the copies. The pointers in list
    // are collected only after names is complete, because a growing vector may move its strings.
    std::vector<std::string> names;
    for (size_t i = 0; i < cTypes; ++i)
        names.emplace_back(pTypes[i].pszType);
    std::vector<PSZ> list;
    for (std::string& n : names)
        list.push_back(n.data());
    // The type list ends with a null pointer.
    list.push_back(nullptr);

    FILEDLG& dlg = appState.fileDlg;
    dlg.pszTitle = pszTitle;
    dlg.pszOKButton = pszButton;
    dlg.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    dlg.papszITypeList = list.data();
    dlg.pszIType = list[0];
    // A start too long for the record's buffer is dropped whole, not cut, and the dialog opens
    // without one. The size test is strict to leave room for the closing zero that memcpy copies
    // too.
    const std::string initial = start.size() < sizeof dlg.szFullFile ? start : std::string();
    std::memcpy(dlg.szFullFile, initial.c_str(), initial.size() + 1);
    const HWND hwndDlg = WinFileDlg(HWND_DESKTOP, hwnd, &dlg);
    const bool fChosen = hwndDlg && dlg.lReturn == DID_OK;
    const int iType = dlg.sEAType;
    // fileDlg is shared and outlives this call, while list and names do not, so the pointers into
    // them are cleared on the chosen and on the cancelled path.
    dlg.papszITypeList = nullptr;
    dlg.pszIType = nullptr;
    if (!fChosen) return false;
    *pPath = dlg.szFullFile;
    *piType = iType >= 0 && static_cast<size_t>(iType) < cTypes ? iType : -1;
    return true;
}

// ---- Export ---------------------------------------------------------------------------------

struct ExportJob {
    // Must live as long as doc, which points into its bytes. Being declared first, it is destroyed
    // last.
    DocumentImage image;
    InterDocument doc; // views of the image's bytes
    InterDocument branch;
    bool fBranch = false;
    size_t index = 0; // the node of an entry format
    ExportFormat format = ExportFormat::Html;
    CodePageText cp;
    ExportOptions options;
    std::string path;
    OutWatch watch;
    // The estimate that the percentage is reckoned against; the real count of steps may exceed it.
    size_t cStepsAbout = 0;
    // Known once the job has ended.
    bool fOk = false;
    bool fStopped = false;
    int err = 0;
    uint64_t cbWritten = 0;

    const InterDocument& Source() const { return fBranch ? branch : doc; }
};

// Set by OnExportInit and cleared on WM_DESTROY. While it is set, ExportDocumentCommand refuses to
// begin another export.
HWND hwndExportDlg = NULLHANDLE;

// Runs on the worker thread and touches no window. It leaves its outcome in the job, and the
// message given to PmStartWorkerJob then brings the job back to the dialog.
void RunExport(PVOID pv) {
    auto* job = static_cast<ExportJob*>(pv);
    job->fOk = TvlWriteFile(
        job->path,
        [job](int fd, int* pErrno) {
            OutSink out(fd);
            out.Watch(&job->watch);
            try {
                ExportDocument(job->format, job->Source(), job->index, job->cp, job->options, out);
            } catch (const OutStopped&) {
                // Tells a stop apart from a failure, so that OnExportDone can word it differently.
                // A stop asked for too late to raise OutStopped leaves this false, and the export
                // ends as done.
                job->fStopped = true;
                *pErrno = ECANCELED;
                return false;
            } catch (const std::bad_alloc&) {
                *pErrno = ENOMEM;
                return false;
            }
            // Bytes still held by the sink are written here, so a write error may show only now;
            // it must be checked before the file counts as complete.
            if (!out.Flush()) {
                *pErrno = out.Errno();
                return false;
            }
            return true;
        },
        &job->err);
    // The size is asked for after TvlWriteFile has returned, so it is that of the finished file.
    // If stat fails, cbWritten stays 0.
    struct stat st;
    if (job->fOk && ::stat(job->path.c_str(), &st) == 0)
        job->cbWritten = static_cast<uint64_t>(st.st_size);
}

// Changes unit at ten of the next one and rounds down: 10239 gives "10239 bytes", 10240 gives "10
// KB", and 10 MB is reached at 10485760.
std::string SizeText(uint64_t cb) {
    char sz[48];
    if (cb < 10 * 1024)
        std::snprintf(sz, sizeof sz, "%llu bytes", static_cast<unsigned long long>(cb));
    else if (cb < 10ull * 1024 * 1024)
        std::snprintf(sz, sizeof sz, "%llu KB", static_cast<unsigned long long>(cb / 1024));
    else
        std::snprintf(sz, sizeof sz, "%llu MB",
                      static_cast<unsigned long long>(cb / (1024 * 1024)));
    return sz;
}

// Null once OnExportDone has run; the other handlers take that as the sign that the job has ended.
ExportJob* JobOf(HWND hwndDlg) {
    return static_cast<ExportJob*>(WinQueryWindowPtr(hwndDlg, QWL_USER));
}

void ShowExportProgress(HWND hwndDlg) {
    const ExportJob* job = JobOf(hwndDlg);
    // After a stop the line keeps saying "Stopping..." and is not overwritten by a percentage.
    if (!job || job->watch.fStop.load()) return;
    // Relaxed order is enough, as the count is only shown and no other data is read on the
    // strength of it.
    const size_t cDone = job->watch.cSteps.load(std::memory_order_relaxed);
    const size_t cAll = std::max<size_t>(job->cStepsAbout, 1);
    // Held at 99, because only WMU_EXPORTDONE says that the file is complete: 50 of 200 steps show
    // 25%, and 230 of an estimated 200 show 99%. The 1 as least divisor covers an estimate of 0.
    const unsigned uPercent = static_cast<unsigned>(std::min<size_t>(cDone * 100 / cAll, 99));
    char sz[64];
    std::snprintf(sz, sizeof sz, "%u%% written", uPercent);
    WinSetDlgItemText(hwndDlg, IDC_TRANSFER_STATUS, sz);
}

MRESULT OnExportInit(HWND hwndDlg, ExportJob* job) {
    WinSetWindowPtr(hwndDlg, QWL_USER, job);
    hwndExportDlg = hwndDlg;
    const std::string text = "Exporting to " + Shown(BaseName(job->path));
    WinSetDlgItemText(hwndDlg, IDC_TRANSFER_TEXT, text.c_str());
    WinSetDlgItemText(hwndDlg, IDC_TRANSFER_STATUS, "0% written");
    WinStartTimer(WinQueryAnchorBlock(hwndDlg), hwndDlg, TID_EXPORTPROGRESS, MS_EXPORTPROGRESS);
    return 0;
}

// The job has ended: what came of it, and Close in place of Stop.
void OnExportDone(HWND hwndDlg, ExportJob* job) {
    // The timer is stopped before the job is deleted, since its handler reads the job.
    WinStopTimer(WinQueryAnchorBlock(hwndDlg), hwndDlg, TID_EXPORTPROGRESS);
    std::string status;
    if (job->fOk) {
        const size_t cNodes = job->Source().nodes.size();
        status = "Done: " + SizeText(job->cbWritten) + " written";
        if (ExportFormatKind(job->format) == 0)
            status += ", " + std::to_string(cNodes) + (cNodes == 1 ? " node" : " nodes");
    } else if (job->fStopped) {
        status = "Stopped: no file was written";
    } else {
        status = "Could not write file: " + Shown(std::strerror(job->err));
    }
    WinSetDlgItemText(hwndDlg, IDC_TRANSFER_STATUS, status.c_str());
    WinSetDlgItemText(hwndDlg, IDC_TRANSFER_STOP, "Close");
    // Cleared before the job is deleted. From here on JobOf gives null, which turns the button
    // from Stop into Close and makes a late WM_TIMER do nothing.
    WinSetWindowPtr(hwndDlg, QWL_USER, nullptr);
    delete job;
}

// Stop while the job runs (the file is not written), Close once it has ended.
void OnExportStopOrClose(HWND hwndDlg) {
    if (ExportJob* job = JobOf(hwndDlg)) {
        // This only asks. The job stays with the dialog, and the worker goes on using it, until
        // WMU_EXPORTDONE arrives.
        job->watch.fStop.store(true);
        WinSetDlgItemText(hwndDlg, IDC_TRANSFER_STATUS, "Stopping...");
        return;
    }
    WinDismissDlg(hwndDlg, DID_OK);
}

MRESULT TransferDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return OnExportInit(hwndDlg, static_cast<ExportJob*>(PVOIDFROMMP(mp2)));
    case WM_TIMER:
        if (LONGFROMMP(mp1) == TID_EXPORTPROGRESS) ShowExportProgress(hwndDlg);
        return 0;
    case WMU_EXPORTDONE:
        OnExportDone(hwndDlg, static_cast<ExportJob*>(PVOIDFROMMP(mp1)));
        return 0;
    case WM_COMMAND:
        // DID_CANCEL is what Esc sends; it acts like the button. Other commands are swallowed,
        // because WinDefDlgProc would dismiss the dialog on them.
        if (SHORT1FROMMP(mp1) == IDC_TRANSFER_STOP || SHORT1FROMMP(mp1) == DID_CANCEL)
            OnExportStopOrClose(hwndDlg);
        return 0;
    case WM_DESTROY:
        // A job still running (the program is ending) finishes its file on the worker; its
        // record is then left to the end of the process.
        if (hwndExportDlg == hwndDlg) hwndExportDlg = NULLHANDLE;
        break;
    }
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

// The node's place in the document's pre-order, as the picture holds the nodes.
size_t IndexOfNode(const NodeRecord* pWanted) {
    // A node that is not in the tree gives 0, the same as the root.
    size_t i = 0, found = 0;
    VisitTree(docState.pRoot, 0, [&](NodeRecord* pNode, LONG, bool) {
        if (pNode == pWanted) found = i;
        ++i;
    });
    return found;
}

std::string QuotedName(const InterNode& n) {
    return "\"" + n.name + "\"";
}

// The node an entry format writes: the current one when it is of the kind, else the
// document's only one; false after saying why there is none.
bool ChooseEntryNode(HWND hwnd, const ExportJob& job, size_t iCurrent, size_t* pIndex) {
    // 0 means that the format takes an entry node of any kind; otherwise only nodes of that kind
    // fit.
    const ULONG want = ExportFormatKind(job.format);
    const auto fits = [want](ULONG ulKind) { return want ? ulKind == want : IsEntryKind(ulKind); };
    // iCurrent must be a valid index; the caller has limited it to the nodes there are.
    if (fits(job.doc.nodes[iCurrent].ulKind)) {
        *pIndex = iCurrent;
        return true;
    }
    // With exactly one fitting node there is nothing to ask, so it is taken without being
    // selected. With several, the user has to select one.
    std::vector<size_t> all;
    for (size_t i = 0; i < job.doc.nodes.size(); ++i)
        if (fits(job.doc.nodes[i].ulKind)) all.push_back(i);
    if (all.size() == 1) {
        *pIndex = all[0];
        return true;
    }
    const char* pszWhat = want == NK_ADDRBOOK   ? "address book"
                          : want == NK_TODOLIST ? "to-do list"
                                                : "address book, to-do list or list";
    ErrorBox(hwnd, all.empty() ? std::string("The document holds no ") + pszWhat +
                                     " to export in this format."
                               : std::string("Select the ") + pszWhat +
                                     " to export in the tree window, then export again.");
    return false;
}

} // namespace

HWND QueryExportDialog() {
    return hwndExportDlg;
}

void ExportDocumentCommand(HWND hwnd) {
    EndNameEdit();
    if (!docState.pRoot) return;
    if (hwndExportDlg) {
        InfoBox(hwnd, "An export is under way. Wait for it to end, or stop it.");
        return;
    }
    // The dialog proposes the document's own name without its ending, in the document's folder.
    std::string start = DocumentFolder();
    if (!docState.szFileName.empty()) start += WithoutEnding(BaseName(docState.szFileName));
    std::string path;
    int iType = -1;
    if (!ChooseTypedFile(hwnd, szExportTitle, szExportButton, start, kExportTypes,
                         std::size(kExportTypes), &path, &iType))
        return;
    // The ending of the name goes before the type shown in the dialog. Only a name without a known
    // ending gets the type's first one: "plan.v2" with Markdown shown becomes "plan.v2.md".
    int iFormat = TypeOfPath(path, kExportTypes, std::size(kExportTypes));
    if (iFormat < 0 && iType >= 0) {
        iFormat = iType;
        path += kExportTypes[iType].apszExt[0];
    }
    if (iFormat < 0) {
        ErrorBox(hwnd, "Choose a type in the dialog, or end the name with .md, .html, .opml, "
                       ".txt, .json, .vcf, .ics or .csv.");
        return;
    }
    // Checked only now, because the ending added above may have turned the path into that of
    // another file.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ErrorBox(hwnd,
                     "Could not write file.\n" + Shown(path) + ": " + Shown(std::strerror(EISDIR)));
            return;
        }
        if (!AskReplace(hwnd, path)) return;
    }

    auto job = std::make_unique<ExportJob>();
    job->format = kExportTypes[iFormat].format;
    job->path = path;
    // The picture is taken on the window thread, before the worker starts; changes made to the
    // document from then on do not reach the export.
    if (!SnapshotDocument(&job->image)) {
        ErrorBox(hwnd, "Not enough memory to export the document.");
        return;
    }
    const InterReadResult read =
        ParseInterDocument(job->image.pb.get(), job->image.cb, &job->doc, true);
    // The test for no nodes also protects size() - 1 below, which would wrap around at 0.
    if (read.outcome != InterReadResult::Read || job->doc.nodes.empty()) {
        ErrorBox(hwnd, "The document could not be exported: " + read.reason);
        return;
    }
    const size_t iCurrent = std::min(IndexOfNode(docState.pCurrent), job->doc.nodes.size() - 1);
    // These formats write the entries of one node, so the question about a branch is not asked for
    // them.
    if (ExportFormatKind(job->format) != 0 || job->format == ExportFormat::Csv) {
        if (!ChooseEntryNode(hwnd, *job, iCurrent, &job->index)) return;
    } else if (iCurrent != 0) {
        const std::string question = "Export only " + QuotedName(job->doc.nodes[iCurrent]) +
                                     " and the nodes below it?\n\nNo exports the whole document.";
        switch (WinMessageBox(HWND_DESKTOP, hwnd, question.c_str(), szExportTitle, 0,
                              MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case MBID_YES:
            job->branch = SubtreeDocument(job->doc, iCurrent);
            job->fBranch = true;
            break;
        case MBID_NO:
            break;
        // Cancel ends the command before anything is written; the unique_ptr frees the job.
        default:
            return;
        }
    }
    job->options.now = TvlNow();
    // Counted after the choice of node or branch, since it depends on both.
    job->cStepsAbout = ExportStepCount(job->format, job->Source(), job->index);

    // From here the job is owned by hand: OnExportDone deletes it once the worker has it, and the
    // failure path below deletes it when the start fails.
    ExportJob* pJob = job.release();
    // The dialog must exist before the worker starts, as it is the window the end of the job is
    // reported to.
    const HWND hwndDlg =
        WinLoadDlg(HWND_DESKTOP, hwnd, TransferDlgProc, NULLHANDLE, IDD_TRANSFER, pJob);
    if (!hwndDlg || !PmStartWorkerJob(RunExport, pJob, hwndDlg, WMU_EXPORTDONE)) {
        // The dialog goes first: it holds a pointer to the job, and its timer would read it.
        if (hwndDlg) WinDestroyWindow(hwndDlg);
        delete pJob;
        ErrorBox(hwnd, "The export could not be started.");
    }
}

// ---- Import ---------------------------------------------------------------------------------

namespace {

struct ImportRun {
    std::string path;
    int iType = -1;
    ImportResult result;
    InterDocument doc;
};

// Lives on the stack of ReadInput and only views the input text, so ReadInput must not return
// while the worker still runs.
struct ImportJob {
    ImportFormat format = ImportFormat::VCard;
    std::string_view input;
    ImportOptions options;
    ImportWatch watch;
    ImportResult result;
    InterDocument doc;
    std::string name; // the file's, as the dialog shows it
    // Starts at 1 because ShowImportProgress divides by it.
    unsigned long cLines = 1;
    // Still false after WinDlgBox means that WM_INITDLG never ran and nothing has been read.
    bool fStarted = false;
    std::atomic<bool> fDone{false};
};

void RunImport(PVOID pv) {
    auto* job = static_cast<ImportJob*>(pv);
    try {
        job->result = ImportDocument(job->format, job->input, job->options, &job->doc);
    } catch (const std::bad_alloc&) {
        // What was read before memory ran out is dropped, so a failed import hands on no
        // half-filled document.
        job->doc = InterDocument{};
        job->result = ImportResult{};
        job->result.error = "there is not enough memory to read it";
    }
    // Must stay the last step: ReadInput takes a true fDone to mean that result and doc are
    // complete.
    job->fDone.store(true);
}

ImportJob* ImportJobOf(HWND hwndDlg) {
    return static_cast<ImportJob*>(WinQueryWindowPtr(hwndDlg, QWL_USER));
}

MRESULT OnImportInit(HWND hwndDlg, ImportJob* job) {
    WinSetWindowPtr(hwndDlg, QWL_USER, job);
    WinSetWindowText(hwndDlg, "Importing");
    const std::string text = "Importing " + job->name;
    WinSetDlgItemText(hwndDlg, IDC_TRANSFER_TEXT, text.c_str());
    WinSetDlgItemText(hwndDlg, IDC_TRANSFER_STATUS, "0% read");
    WinStartTimer(WinQueryAnchorBlock(hwndDlg), hwndDlg, TID_IMPORTPROGRESS, MS_EXPORTPROGRESS);
    job->fStarted = PmStartWorkerJob(RunImport, job, hwndDlg, WMU_IMPORTDONE);
    if (!job->fStarted) {
        // No worker to hand it to: read here, without the chance to stop.
        RunImport(job);
        job->fStarted = true;
        // Posted, so that the dialog finishes its set-up first and then ends in the same way as
        // after a worker.
        WinPostMsg(hwndDlg, WMU_IMPORTDONE, MPFROMP(job), MPVOID);
    }
    return 0;
}

void ShowImportProgress(HWND hwndDlg) {
    const ImportJob* job = ImportJobOf(hwndDlg);
    if (!job || job->watch.fStop.load()) return;
    const unsigned long line = job->watch.line.load(std::memory_order_relaxed);
    const unsigned uPercent =
        static_cast<unsigned>(std::min<unsigned long long>(line * 100ull / job->cLines, 99));
    char sz[64];
    std::snprintf(sz, sizeof sz, "%u%% read", uPercent);
    WinSetDlgItemText(hwndDlg, IDC_TRANSFER_STATUS, sz);
}

// The dialog ends with its job: Stop asks the job to end soon.
MRESULT ImportDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        return OnImportInit(hwndDlg, static_cast<ImportJob*>(PVOIDFROMMP(mp2)));
    case WM_TIMER:
        if (LONGFROMMP(mp1) == TID_IMPORTPROGRESS) ShowImportProgress(hwndDlg);
        return 0;
    case WMU_IMPORTDONE:
        // The end of the job, whether read, failed or stopped, always comes through here;
        // ReadInput tells the cases apart by the result.
        WinStopTimer(WinQueryAnchorBlock(hwndDlg), hwndDlg, TID_IMPORTPROGRESS);
        WinSetWindowPtr(hwndDlg, QWL_USER, nullptr);
        WinDismissDlg(hwndDlg, DID_OK);
        return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDC_TRANSFER_STOP || SHORT1FROMMP(mp1) == DID_CANCEL) {
            if (ImportJob* job = ImportJobOf(hwndDlg)) {
                // The dialog stays up after Stop, and WMU_IMPORTDONE closes it, since the worker
                // still uses the job until then.
                job->watch.fStop.store(true);
                WinSetDlgItemText(hwndDlg, IDC_TRANSFER_STATUS, "Stopping...");
            }
        }
        return 0;
    }
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

// Reads the input into pDoc: a long one with the progress dialog, owned by hwnd.
ImportResult ReadInput(HWND hwnd, ImportFormat format, const std::string& input,
                       const ImportOptions& options, const std::string& name, InterDocument* pDoc) {
    // Input below 262144 bytes is read directly on this thread and shows no progress.
    if (input.size() < kCbImportWithProgress) return ImportDocument(format, input, options, pDoc);
    PrepareImportElsewhere();
    ImportJob job;
    job.format = format;
    job.input = input;
    job.options = options;
    job.options.pWatch = &job.watch;
    // The worker must not switch the code page while windows are in use. With this set, a document
    // of another page comes back with fOtherCodePage and is read again below on this thread.
    job.options.fKeepCodePage = true;
    job.name = name;
    // One more than the line feeds, which counts a last line without one and keeps the divisor
    // above 0.
    job.cLines = std::max<unsigned long>(
        1, static_cast<unsigned long>(std::count(input.begin(), input.end(), '\n')) + 1);
    WinDlgBox(HWND_DESKTOP, hwnd, ImportDlgProc, NULLHANDLE, IDD_TRANSFER, &job);
    if (!job.fStarted) {
        RunImport(&job); // the dialog could not be shown
    } else if (!job.fDone.load()) {
        // The dialog went before its job (its owner was closed): nothing is taken.
        job.watch.fStop.store(true);
        // The worker holds a pointer to the job on this stack, so it has to end before this
        // function returns.
        PmWaitForWorkerJobs();
    }
    // A JSON document of another code page is read here, where the page may change.
    if (job.result.fOtherCodePage) return ImportDocument(format, input, options, pDoc);
    *pDoc = std::move(job.doc);
    return job.result;
}

// Chooses a file of one of the types and imports it: false after telling why nothing came.
bool ChooseAndImport(HWND hwnd, const std::vector<ImportType>& types, ImportRun* pRun) {
    int iShown = -1;
    if (!ChooseTypedFile(hwnd, szImportTitle, szImportButton, DocumentFolder(), types.data(),
                         types.size(), &pRun->path, &iShown))
        return false;
    // The index is into types, which may be only a part of kImportTypes. The file's ending goes
    // before the type shown in the dialog, as in export.
    int iType = TypeOfPath(pRun->path, types.data(), types.size());
    if (iType < 0) iType = iShown;
    if (iType < 0) {
        std::string exts;
        for (const ImportType& t : types)
            exts += std::string(exts.empty() ? "" : ", ") + t.apszExt[0];
        ErrorBox(hwnd, "Choose a type in the dialog for " + Shown(BaseName(pRun->path)) +
                           ", or choose a file whose name ends with " + exts + ".");
        return false;
    }
    pRun->iType = iType;
    std::string input;
    int err = 0;
    if (!TvlReadWholeFile(pRun->path, &input, &err)) {
        ErrorBox(hwnd,
                 "Could not open file.\n" + Shown(pRun->path) + ": " + Shown(std::strerror(err)));
        return false;
    }
    ImportOptions options;
    options.now = TvlNow();
    // The root is named after the file: "plan.opml" gives "plan".
    options.rootName = WithoutEnding(BaseName(pRun->path));
    QueryWindowFont(appState.hwndClient, &options.fattrs, &options.sPointSize);
    pRun->result = ReadInput(hwnd, types[iType].format, input, options, Shown(BaseName(pRun->path)),
                             &pRun->doc);
    // Tested before fOk, so that the user's own stop is met with a plain notice and not an error.
    if (pRun->result.fStopped) {
        InfoBox(hwnd, "The import of " + Shown(BaseName(pRun->path)) +
                          " was stopped: nothing was imported.");
        return false;
    }
    if (!pRun->result.fOk) {
        std::string text = Shown(BaseName(pRun->path)) + " could not be imported as " +
                           types[iType].pszName + ".\n";
        if (pRun->result.where.line)
            text += "Line " + std::to_string(pRun->result.where.line) + ", column " +
                    std::to_string(pRun->result.where.column) + ": ";
        text += Shown(pRun->result.error);
        ErrorBox(hwnd, text);
        return false;
    }
    return true;
}

// The notes of an import, and the characters it put in as '?'.
std::vector<std::string> NotesOf(const ImportResult& result) {
    // A copy, so the result keeps its own notes as the reader left them.
    std::vector<std::string> notes = result.notes;
    if (result.cReplaced)
        notes.push_back(std::to_string(result.cReplaced) +
                        (result.cReplaced == 1 ? " character" : " characters") +
                        " the code page cannot hold became \"?\"");
    return notes;
}

// The new document into the tree, read as the document file it would be; false after the
// reader's message.
bool ReadImported(const InterDocument& doc) {
    // The document is encoded as a document file would be and goes through a temporary file, so
    // ReadDocument builds the tree in the same way as for a file the user opens.
    const std::string bytes = EncodeInterDocument(doc);
    const char* pszTmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as not set. mkostemp replaces the six X in tmp itself, so the later
    // read, unlink and messages use the real name.
    std::string tmp = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/pmtavelin-import-XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        ErrorBox(appState.hwndClient,
                 "Could not write file.\n" + Shown(tmp) + ": " + Shown(std::strerror(errno)));
        return false;
    }
    size_t off = 0;
    bool fWritten = true;
    while (off < bytes.size()) {
        const ssize_t cb = ::write(fd, bytes.data() + off, bytes.size() - off);
        // A write broken off by a signal is tried again. One that takes only part of the bytes
        // goes on from off, and one that takes none counts as failed, since the loop would not end
        // otherwise.
        if (cb < 0 && errno == EINTR) continue;
        if (cb <= 0) {
            fWritten = false;
            break;
        }
        off += static_cast<size_t>(cb);
    }
    // Kept now, because close and unlink may change errno before the message is made.
    const int errWrite = errno;
    ::close(fd);
    if (!fWritten) {
        ::unlink(tmp.c_str());
        ErrorBox(appState.hwndClient,
                 "Could not write file.\n" + Shown(tmp) + ": " + Shown(std::strerror(errWrite)));
        return false;
    }
    const BOOL fRead = ReadDocument(appState.hwndTree, tmp.c_str());
    ::unlink(tmp.c_str());
    // The document has no file of its own yet: Save asks for one.
    docState.szFileName.clear();
    // Reset together with the name, whether or not the read succeeded, so that nothing ties the
    // document to the temporary file.
    docFileIdentity = {};
    WinSetWindowText(WinQueryWindow(appState.hwndTree, QW_PARENT), "");
    if (!fRead) return false;
    // Set after the read: the new document is in no file yet, so it has to count as not saved.
    docState.fModified = TRUE;
    AfterDocumentRead();
    return true;
}

std::vector<ImportType> AllImportTypes() {
    return {std::begin(kImportTypes), std::end(kImportTypes)};
}

// What a kind's window takes: vCard or CSV for an address book, iCalendar or CSV for a to-do
// list, CSV for a list.
std::vector<ImportType> ImportTypesOf(ULONG ulKind) {
    std::vector<ImportType> types;
    for (const ImportType& t : kImportTypes)
        if (t.format == ImportFormat::Csv ||
            (t.format == ImportFormat::VCard && ulKind == NK_ADDRBOOK) ||
            (t.format == ImportFormat::Ics && ulKind == NK_TODOLIST))
            types.push_back(t);
    return types;
}

const char* KindText(ULONG ulKind) {
    switch (ulKind) {
    case NK_ADDRBOOK:
        return "an address book";
    case NK_TODOLIST:
        return "a to-do list";
    case NK_LIST:
        return "a list";
    }
    // Also reached with 0, which ImportEntriesCommand passes when the file held no entry node at
    // all.
    return "no entries";
}

// ---- The notes dialog -----------------------------------------------------------------------

struct NotesParams {
    const std::string* pHeading;
    const std::vector<std::string>* pNotes;
};

void CopyNotes(HWND hwndDlg, const std::vector<std::string>& notes) {
    std::string text;
    for (const std::string& n : notes)
        text += Shown(n) + "\n";
    PVOID p = nullptr;
    // One more byte for the closing zero, which CF_TEXT needs.
    const ULONG cb = static_cast<ULONG>(text.size() + 1);
    if (DosAllocSharedMem(&p, nullptr, cb, PAG_COMMIT | PAG_WRITE | OBJ_GIVEABLE | OBJ_GETTABLE) !=
            NO_ERROR ||
        DosGetSharedMem(p, PAG_WRITE) != NO_ERROR) {
        // p may be set although the second call failed; the memory is then still ours and has to
        // be freed.
        if (p) DosFreeMem(p);
        ErrorBox(hwndDlg, "Could not get memory for clipboard.");
        return;
    }
    std::memcpy(p, text.c_str(), cb);
    HAB hab = WinQueryAnchorBlock(hwndDlg);
    WinOpenClipbrd(hab);
    WinEmptyClipbrd(hab);
    // From here the memory belongs to the clipboard, so it is neither freed nor used again. The
    // clipboard must be open and emptied before this call.
    WinSetClipbrdData(hab, p, CF_TEXT, CFI_POINTER);
    WinCloseClipbrd(hab);
}

MRESULT NotesDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG: {
        const auto* params = static_cast<const NotesParams*>(PVOIDFROMMP(mp2));
        WinSetWindowPtr(hwndDlg, QWL_USER, const_cast<NotesParams*>(params));
        WinSetDlgItemText(hwndDlg, IDC_NOTES_TEXT, params->pHeading->c_str());
        for (const std::string& n : *params->pNotes) {
            std::string line = Shown(n);
            // Only the line in the list box is changed; Copy works from the notes themselves and
            // keeps their tabs.
            std::replace(line.begin(), line.end(), '\t', ' ');
            WinSendDlgItemMsg(hwndDlg, IDC_NOTES_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                              MPFROMP(line.c_str()));
        }
        return 0;
    }
    case WM_COMMAND:
        // Copy leaves the dialog open. Any other command, Esc included, closes it with its id as
        // the result.
        if (SHORT1FROMMP(mp1) == IDC_NOTES_COPY) {
            if (const auto* params =
                    static_cast<const NotesParams*>(WinQueryWindowPtr(hwndDlg, QWL_USER)))
                CopyNotes(hwndDlg, *params->pNotes);
            return 0;
        }
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return 0;
    }
    return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

} // namespace

void ShowImportNotes(HWND hwndOwner, const std::string& heading,
                     const std::vector<std::string>& notes) {
    NotesParams params{&heading, &notes};
    WinDlgBox(HWND_DESKTOP, hwndOwner, NotesDlgProc, NULLHANDLE, IDD_IMPORTNOTES, &params);
}

void ImportDocumentCommand(HWND hwnd) {
    EndNameEdit();
    ImportRun run;
    if (!ChooseAndImport(hwnd, AllImportTypes(), &run)) return;
    // The file is read before the document in hand is given up.
    if (CloseDocument() == MBID_CANCEL) return;
    // The old document has been given up by now, so its modified and editing flags must not carry
    // over to the one about to be read.
    docState.fModified = FALSE;
    appState.fEditing = FALSE;
    if (!ReadImported(run.doc)) {
        // The old document is already gone, so a failed read is followed by a New to leave one in
        // hand. It is sent, not posted, and has run before this command returns.
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_NEW), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return;
    }
    const std::vector<std::string> notes = NotesOf(run.result);
    if (!notes.empty())
        ShowImportNotes(hwnd,
                        Shown(BaseName(run.path)) + " held what the document cannot keep:", notes);
}

void ImportEntriesCommand(HWND hwndList, ULONG ulKind) {
    ImportRun run;
    if (!ChooseAndImport(hwndList, ImportTypesOf(ulKind), &run)) return;
    // The file and progress dialogs let other messages through, so the list's window may have gone
    // while they were up.
    if (!WinIsWindow(WinQueryAnchorBlock(hwndList), hwndList)) return; // closed meanwhile
    const InterNode* pFound = nullptr;
    // The first entry node in the file decides, even when one of the wanted kind comes after it.
    for (const InterNode& n : run.doc.nodes)
        if (IsEntryKind(n.ulKind)) {
            pFound = &n;
            break;
        }
    const std::string name = Shown(BaseName(run.path));
    if (!pFound || pFound->ulKind != ulKind) {
        ErrorBox(hwndList, name + " holds " + KindText(pFound ? pFound->ulKind : 0) + ", not " +
                               KindText(ulKind) + ": nothing was added.");
        return;
    }
    // The batch only points into run.doc. That is enough because WinSendMsg returns after the
    // window has handled it. Empty content is passed as 0 entries, whatever the node's count says.
    EntryBatch batch{reinterpret_cast<const BYTE*>(pFound->content.data()), pFound->content.size(),
                     pFound->content.empty() ? 0 : pFound->cEntries};
    const ULONG cAdded = LONGFROMMR(WinSendMsg(hwndList, WMU_ADDENTRIES, MPFROMP(&batch), MPVOID));
    std::vector<std::string> notes = NotesOf(run.result);
    // The window answers with the number it added: with 120 in the batch and 118 added, the note
    // speaks of 2.
    if (cAdded < batch.cEntries)
        notes.push_back(std::to_string(batch.cEntries - cAdded) +
                        " entries could not be added (not enough memory)");
    if (ulKind == NK_LIST && batch.cEntries) {
        // Decoded only to learn the column titles, which are turned into UTF-8 because the notes
        // dialog converts its notes from UTF-8.
        const BlobContents blob = DecodeBlob(ulKind, batch.pbBlob, batch.cbBlob, 0);
        if (!blob.titles[0].empty() || !blob.titles[1].empty())
            notes.push_back("the column titles of the file (\"" +
                            PmCodePageToUtf8(blob.titles[0].data(), blob.titles[0].size()) +
                            "\", \"" +
                            PmCodePageToUtf8(blob.titles[1].data(), blob.titles[1].size()) +
                            "\") were not taken: the list keeps its own");
    }
    if (!notes.empty())
        ShowImportNotes(hwndList,
                        name + ": " + std::to_string(cAdded) +
                            (cAdded == 1 ? " entry" : " entries") +
                            " added; what the entries cannot keep:",
                        notes);
}

// Other code reaches the three commands through these pointers. main() calls this before the first
// document is loaded and the message loop starts, so no menu command comes earlier.
void InstallTransferCommands() {
    pfnImportDocument = ImportDocumentCommand;
    pfnExportDocument = ExportDocumentCommand;
    pfnImportEntries = ImportEntriesCommand;
}
