// Reading and writing the document file.
//
// Reading checks every field against where the file ends. A file that ends inside the header
// or a record, a length that reaches past the end, or a level without a parent is damaged:
// the nodes read before the damage stay, unnamed and modified, so that a Save asks for a new
// name and never overwrites the damaged original.
//
// Writing goes through SaveFileCarefully (document/savefile.h): a failed save leaves the
// previous file as it was.
//
// Every failure message gives the path and the system's reason on a second line.
#include "document/docfile.h"

#include "document/codepage.h"
#include "document/content.h"
#include "state/appstate.h"
#include "document/basecopy.h"
#include "document/bytes.h"
#include "document/docstream.h"
#include "document/fields.h"
#include "document/membytes.h"
#include "document/ondisk.h"
#include "document/placement.h"
#include "document/recjournal.h"
#include "document/recovery.h"
#include "document/walk.h"
#include "resources/ids.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

const char szErrorTitle[] = "PM Tavelin ERROR";
const char szCouldNotOpen[] = "Could not open file.";
const char szNotDocument[] = "Not a PM Tavelin file.";
const char szCouldNotWrite[] = "Could not write file.";
const char szNoMemoryToRead[] = "Not enough memory to read the file.";
const char szNoMagic[] = "it does not begin with \"VOVUD\"";

DocReadReport lastRead;
DocWriteReport lastWrite;

void ErrorBox(HWND hwndOwner, const std::string& text) {
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), szErrorTitle, 0,
                  MB_OK | MB_ICONEXCLAMATION);
}

HWND TreeFrame() {
    return WinQueryWindow(appState.hwndTree, QW_PARENT);
}
HWND MainFrame() {
    return WinQueryWindow(appState.hwndClient, QW_PARENT);
}

void SetCnrWindowAttr(ULONG flWindowAttr) {
    CNRINFO ci = {};
    ci.cb = sizeof(CNRINFO);
    WinSendMsg(appState.hwndCnr, CM_QUERYCNRINFO, MPFROMP(&ci), MPFROMSHORT(sizeof(CNRINFO)));
    ci.flWindowAttr = flWindowAttr;
    WinSendMsg(appState.hwndCnr, CM_SETCNRINFO, MPFROMP(&ci), MPFROMLONG(CMA_FLWINDOWATTR));
}

void SetTreeView(const NodeRecord* pRoot) {
    ULONG fl = CA_TREELINE | CV_TREE | ((pRoot->flNode & NF_ICONVIEW) ? CV_ICON : CV_TEXT);
    SetCnrWindowAttr(fl);
}

void SetCnrFont(const NodeData* pData) {
    char szFont[16 + FACESIZE];
    int cch = std::snprintf(szFont, sizeof szFont, "%d.%.*s", pData->sPointSize, FACESIZE,
                            pData->fattrs.szFacename);
    if (cch < 0) return;
    WinSetPresParam(appState.hwndCnr, PP_FONTNAMESIZE, static_cast<ULONG>(std::strlen(szFont) + 1),
                    szFont);
}

// ---- Reading ---------------------------------------------------------------------------------

// The fields read replace the node's defaults: its name, its stamps and, with content, its
// font and placement. A node without content keeps the default font it was made with.
void TakeReadFields(NodeRecord* pNode, NodeRecord& rec, NodeData& data) {
    pNode->flNode = rec.flNode;
    pNode->ulReserved = rec.ulReserved;
    pNode->dateCreate = rec.dateCreate;
    pNode->timeCreate = rec.timeCreate;
    pNode->dateWrite = rec.dateWrite;
    pNode->timeWrite = rec.timeWrite;
    pNode->dateAccess = rec.dateAccess;
    pNode->timeAccess = rec.timeAccess;
    FreeNodeName(pNode);
    pNode->pszTree = rec.pszTree;
    rec.pszTree = nullptr;

    NodeData* pData = pNode->pNodeData;
    if (data.pFile)
        PointNodeContent(pData, data.pFile, data.offContent, data.cbContent);
    else
        AdoptNodeContent(pData, data.pContent, data.cbContent);
    data.pContent = nullptr;
    if (pData->cbContent == 0) return;
    pData->cEntries = data.cEntries;
    pData->flState = data.flState;
    pData->ulSpare = data.ulSpare;
    pData->swpWindow = data.swpWindow;
    pData->fattrs = data.fattrs;
    pData->sPointSize = data.sPointSize;
    pData->lSplitBar = data.lSplitBar;
}

std::string DamagedText(ULONG cNodes) {
    if (cNodes == 0) return "The file is damaged. No node could be read.";
    if (cNodes == 1) return "The file is damaged. Only its first node could be read.";
    char sz[96];
    std::snprintf(sz, sizeof sz, "The file is damaged. Only its first %lu nodes could be read.",
                  static_cast<unsigned long>(cNodes));
    return sz;
}

// Opens pszPath and checks its magic; false after the message box for what was wrong.
bool OpenDocumentFile(HWND hwndOwner, const std::string& path, FileCursor& in) {
    if (!in.Open(path.c_str())) {
        lastRead.outcome = DocReadOutcome::CannotOpen;
        lastRead.reason = in.OpenError();
        ErrorBox(hwndOwner, FailureText(szCouldNotOpen, path, in.OpenError()));
        return false;
    }
    lastRead.cbFile = in.Size();
    return true;
}

bool HasMagic(FileCursor& in) {
    char achMagic[CB_DOCMAGIC];
    return in.Bytes(achMagic, CB_DOCMAGIC, "") &&
           std::memcmp(achMagic, DOC_MAGIC, CB_DOCMAGIC) == 0;
}

void RefuseNotDocument(HWND hwndOwner, const std::string& path) {
    lastRead.outcome = DocReadOutcome::NotDocument;
    lastRead.reason = szNoMagic;
    ErrorBox(hwndOwner, FailureText(szNotDocument, path, szNoMagic));
}

// ---- Writing -----------------------------------------------------------------------------------

// The header's two placements: as given (tvl), else captured from the main and tree frames.
void HeaderPlacements(SWP& swpMain, SWP& swpTree) {
    if (docHeaderPlacements.fGiven) {
        swpMain = docHeaderPlacements.swpMain;
        swpTree = docHeaderPlacements.swpTree;
        return;
    }
    NodeData place = {};
    place.hwndFrame = MainFrame();
    CapturePlacement(&place);
    swpMain = place.swpWindow;
    place = {};
    place.hwndFrame = TreeFrame();
    CapturePlacement(&place);
    swpTree = place.swpWindow;
}

template <typename Writer> void WriteHeader(Writer& out, const SWP& swpMain, const SWP& swpTree) {
    out.Bytes(DOC_MAGIC, CB_DOCMAGIC);
    out.U32(DOC_VERSION);
    WriteSwp(out, swpMain);
    WriteSwp(out, swpTree);
    WriteFattrs(out, docState.pRoot->pNodeData->fattrs);
    out.I16(docState.pRoot->pNodeData->sPointSize);
}

// A node's content: the file writer writes it from where it is, the others copy it.
template <typename Writer> void WriteContent(Writer& out, const void* pv, size_t cb) {
    out.Bytes(pv, cb);
}
void WriteContent(FileWriter& out, const void* pv, size_t cb) {
    out.Block(pv, cb);
}

// Fields 1 to 21 of a node's record, with data as the node's data and pbContent its content's
// bytes.
template <typename Writer>
void WriteRecord(Writer& out, const NodeRecord* pNode, LONG lLevel, bool fHasChild,
                 const NodeData& data, const BYTE* pbContent) {
    ULONG flNode = pNode->flNode & ~(NF_HASCHILDREN | NF_EXPANDED);
    if (fHasChild) flNode |= NF_HASCHILDREN;
    if (pNode->flRecordAttr & CRA_EXPANDED) flNode |= NF_EXPANDED;

    const char* pszName = pNode->pszTree ? pNode->pszTree : "";
    const size_t cbName = std::strlen(pszName) + 1;

    out.I32(lLevel);
    out.U32(pNode->ulKind);
    out.U32(flNode);
    out.U32(pNode->ulReserved);
    WriteDate(out, pNode->dateCreate);
    WriteTime(out, pNode->timeCreate);
    WriteDate(out, pNode->dateWrite);
    WriteTime(out, pNode->timeWrite);
    WriteDate(out, pNode->dateAccess);
    WriteTime(out, pNode->timeAccess);
    out.U32(static_cast<ULONG>(cbName));
    out.Bytes(pszName, cbName);
    out.U32(data.cbContent);
    if (data.cbContent == 0) return;
    out.U32(data.cEntries);
    WriteContent(out, pbContent, data.cbContent);
    out.U32(data.flState);
    out.U32(data.ulSpare);
    WriteSwp(out, data.swpWindow);
    WriteFattrs(out, data.fattrs);
    out.I16(data.sPointSize);
    out.I32(data.lSplitBar);
}

// The bytes of a record before its content: fields 1 to 12, the name, the content size and
// the entry count.
uint64_t CbRecordBeforeContent(const NodeRecord* pNode) {
    const char* pszName = pNode->pszTree ? pNode->pszTree : "";
    return 4 * 4 + 6 * 4 + 4 + (std::strlen(pszName) + 1) + 4 + 4;
}

// A save whose backup could not be kept says so, once for each file in a run: a folder that
// takes no new file would otherwise say it at every save.
void TellBackupNotKept(HWND hwndOwner, const std::string& path, const std::string& reason) {
    static std::set<std::string> told;
    if (!told.insert(path).second) return;
    const std::string name = PmUtf8ToCodePage(path.substr(path.rfind('/') + 1));
    const std::string text = name + " was saved, but its previous version could not be kept as " +
                             name + "~ beside it.\n" + PmUtf8ToCodePage(BackupPathOf(path)) + ": " +
                             PmUtf8ToCodePage(reason);
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0, MB_OK | MB_ICONASTERISK);
}

// A save found the copy that an earlier, cut save of the file left, and the file no longer
// holds it: the copy is kept under a name of its own, and the user is told where.
void TellCutCopySetAside(HWND hwndOwner, const std::string& path, const std::string& aside) {
    const std::string name = PmUtf8ToCodePage(path.substr(path.rfind('/') + 1));
    const std::string text = "A save of " + name +
                             " was cut short before. The copy of the file as it was before that "
                             "save is kept as " +
                             PmUtf8ToCodePage(aside) + ".";
    WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0, MB_OK | MB_ICONASTERISK);
}

// The document's bytes into fd, for SaveFileCarefully; pContext is the DocFileWriter's place.
bool WriteDocumentBytes(int fd, void* pContext, int* pErr) {
    auto& pWriter = *static_cast<std::unique_ptr<DocFileWriter>*>(pContext);
    pWriter = std::make_unique<DocFileWriter>(fd);
    DocFileWriter& w = *pWriter;
    SWP swpMain = {}, swpTree = {};
    HeaderPlacements(swpMain, swpTree);
    docState.ulVersion = DOC_VERSION;
    WriteHeader(w.out, swpMain, swpTree);
    WalkTree(docState.pRoot, 0, WALK_WRITE, &w);
    if (w.out.Flush() && !w.errRead) return true;
    *pErr = w.errRead ? w.errRead : w.out.Error();
    return false;
}

// After a save: the file written holds every content where the writer put it, and it becomes
// what the contents are read from, so that the blocks of those that changed can go. Where it
// cannot be held (no lease), or is no longer the file written, the contents stay as they are.
void LeaveContentsInFileWritten(const std::string& path, const SaveResult& r,
                                const DocFileWriter& w) {
    if (!r.fWrittenKnown || !fContentFilesWanted) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ContentFile* pFile = ContentFile::Hold(fd);
    ::close(fd);
    if (!pFile || !(IdentityOf(pFile->Stat()) == IdentityOf(r.stWritten))) return;
    for (const auto& [pData, off] : w.placed)
        PointNodeContent(pData, pFile, off, pData->cbContent);
    ReleaseUnusedContentFiles(pFile);
}

} // namespace

DocHeaderPlacements docHeaderPlacements;

const DocReadReport& LastDocReadReport() {
    return lastRead;
}

const DocWriteReport& LastDocWriteReport() {
    return lastWrite;
}

std::string FailureText(const char* pszText, const std::string& path, const std::string& reason) {
    // The path names the file in UTF-8; the box shows the code page.
    std::string text = pszText;
    text += "\n";
    text += PmUtf8ToCodePage(path);
    if (!reason.empty()) text += ": " + PmUtf8ToCodePage(reason);
    return text;
}

std::string docCutCopyTaken;

namespace {

bool AskTakeCutCopy(HWND hwndOwner, const std::string& path) {
    const std::string text = PmUtf8ToCodePage(path.substr(path.rfind('/') + 1)) +
                             " was cut short. Open the copy of the file as it was before that "
                             "save?";
    return WinMessageBox(HWND_DESKTOP, hwndOwner, ("A save of " + text).c_str(), "PM Tavelin", 0,
                         MB_YESNO | MB_ICONQUESTION) == MBID_YES;
}

} // namespace

BOOL ReadDocumentOrCutCopy(HWND hwndOwner, PCSZ pszPath) {
    const std::string path = pszPath;
    const std::string cut = CutSaveCopyOf(path);
    if (cut.empty()) return ReadDocument(hwndOwner, pszPath);
    if (SameFileBytes(cut, path)) {
        ::unlink(cut.c_str()); // the save was cut before it wrote anything
        return ReadDocument(hwndOwner, pszPath);
    }
    if (!AskTakeCutCopy(hwndOwner, path)) return ReadDocument(hwndOwner, pszPath);
    if (!ReadDocument(hwndOwner, cut.c_str())) return FALSE;
    // A damaged copy stands unnamed, as any damaged file does; the copy stays.
    if (lastRead.outcome != DocReadOutcome::Read) return TRUE;
    docState.szFileName = path;
    docFileIdentity = IdentityOfPath(path);
    docState.fModified = TRUE;
    docCutCopyTaken = cut;
    WinSetWindowText(TreeFrame(), PmUtf8ToCodePage(path).c_str());
    return TRUE;
}

BOOL CheckDocumentFile(HWND hwndOwner, PCSZ pszPath) {
    lastRead = DocReadReport{};
    const std::string path = pszPath;
    FileCursor in;
    if (!OpenDocumentFile(hwndOwner, path, in)) return FALSE;
    if (!HasMagic(in)) {
        RefuseNotDocument(hwndOwner, path);
        return FALSE;
    }
    lastRead = DocReadReport{};
    return TRUE;
}

DocReadReport ScanDocumentFile(const std::string& path) {
    DocStream stream;
    if (stream.Open(path)) {
        DocStreamRecord r;
        while (stream.Next(&r)) {
        }
    }
    return stream.Report();
}

BOOL ReadDocument(HWND hwndOwner, PCSZ pszPath) {
    lastRead = DocReadReport{};
    const std::string path = pszPath; // the caller's path may be szFileName itself

    DocStream stream;
    stream.LeaveContentsInFile();
    const bool fOpened = stream.Open(path);
    if (!fOpened && stream.Report().outcome == DocReadOutcome::CannotOpen) {
        lastRead.outcome = DocReadOutcome::CannotOpen;
        lastRead.reason = stream.Report().reason;
        ErrorBox(hwndOwner, FailureText(szCouldNotOpen, path, lastRead.reason));
        return FALSE;
    }
    lastRead.cbFile = stream.Report().cbFile;

    docState.szFileName = path;
    docFileIdentity = {};
    // The path names the file in UTF-8; the title shows it in the code page.
    WinSetWindowText(TreeFrame(), PmUtf8ToCodePage(path).c_str());
    docState.pRoot = nullptr;
    docState.pCurrent = nullptr;
    docState.cNodes = 0;
    SetCnrWindowAttr(CV_TREE | CV_ICON);

    if (!fOpened) {
        RefuseNotDocument(hwndOwner, path);
        return FALSE;
    }

    if (stream.HasVersion()) {
        docState.ulVersion = stream.Report().ulVersion;
        lastRead.ulVersion = stream.Report().ulVersion;
    }
    lastRead.placeMain.hwndFrame = MainFrame();
    lastRead.placeMain.cbContent = 1;
    lastRead.placeMain.swpWindow = stream.MainPlacement();
    lastRead.placeTree.hwndFrame = TreeFrame();
    lastRead.placeTree.cbContent = 1;
    lastRead.placeTree.swpWindow = stream.TreePlacement();
    // The tree font's code page is the document's: every name and text is read in it.
    lastRead.usCodePage = stream.TreeFont().usCodePage;
    UseCodePage(CodePageOfFont(stream.TreeFont().usCodePage));
    WinSetWindowText(TreeFrame(), PmUtf8ToCodePage(path).c_str());

    // The font every node gets before its record's own replaces it: the main client's, the
    // same for every node of the file.
    FATTRS fattrsDefault = {};
    SHORT sPointSizeDefault = 0;
    QueryWindowFont(appState.hwndClient, &fattrsDefault, &sPointSizeDefault);

    std::vector<NodeRecord*> parents; // by level: the last node read there with children
    std::vector<NodeRecord*> expand;  // nodes to expand after the reading
    ULONG cNodes = 0;
    DocStreamRecord r;
    while (stream.Next(&r)) {
        const LONG lLevel = r.lLevel;
        // The stream has checked that a record below the top has its parent.
        NodeRecord* pParent = lLevel > 0 ? parents[static_cast<size_t>(lLevel) - 1] : nullptr;
        NodeRecord* pNode = CreateReadNode(r.ulKind, fattrsDefault, sPointSizeDefault);
        if (!pNode) {
            stream.StopForMemory("record");
            break;
        }
        TakeReadFields(pNode, r.rec, r.data);
        NodeData* pData = pNode->pNodeData;

        if (!docState.pRoot) {
            docState.pRoot = pNode;
            docState.pCurrent = pNode;
            pData->fattrs = stream.TreeFont();
            pData->sPointSize = stream.TreePointSize();
            SetCnrFont(pData);
            SetTreeView(pNode);
            WinShowWindow(appState.hwndStats, (pNode->flNode & NF_STATISTICS) ? TRUE : FALSE);
        }
        if (pNode->flNode & NF_HASCHILDREN) {
            parents.resize(static_cast<size_t>(lLevel) + 1);
            parents[static_cast<size_t>(lLevel)] = pNode;
        }
        InsertNodeRecord(pNode, pParent);
        if (ReaderExpands(pNode->flNode, pParent ? &pParent->flNode : nullptr,
                          pNode == docState.pRoot))
            expand.push_back(pNode);
        cNodes++;
        lastRead.cNodes = cNodes;
        // The document's node count; the root's own entry count stays as it was stored.
        docState.cNodes = cNodes;
        if (pData->flState & NS_WINDOWOPEN)
            WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                       MPVOID);
    }
    const DocReadReport& report = stream.Report();
    lastRead.outcome = report.outcome;
    lastRead.offDamage = report.offDamage;
    lastRead.reason = report.reason;
    const bool fStopped = report.outcome != DocReadOutcome::Read;
    const bool fNoMemory = report.outcome == DocReadOutcome::NoMemory;
    const std::string stopText =
        fStopped ? FailureText(fNoMemory ? szNoMemoryToRead : DamagedText(cNodes).c_str(), path,
                               stream.StopReason())
                 : std::string();

    if (!docState.pRoot) {
        // Stopped before its first node: no document, as after a failed open.
        docState.szFileName.clear();
        WinSetWindowText(TreeFrame(), "");
        docState.fModified = FALSE;
        docState.cNodes = 0;
        ErrorBox(hwndOwner, stopText);
        return FALSE;
    }

    SetTreeView(docState.pRoot);
    WinSendMsg(appState.hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(docState.pRoot)),
               MPVOID);
    for (NodeRecord* pNode : expand)
        WinSendMsg(appState.hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                   MPVOID);
    // The root is the current node: the highlight shows it.
    WinSendMsg(appState.hwndCnr, CM_SETRECORDEMPHASIS,
               MPFROMP(static_cast<PRECORDCORE>(docState.pRoot)), MPFROM2SHORT(TRUE, CRA_SELECTED));

    std::string title = "PM Tavelin - ";
    title += docState.pRoot->pszTree ? docState.pRoot->pszTree : "";
    WinSetWindowText(MainFrame(), title.c_str());

    if (fStopped) {
        // Keep what could be read, but never under the name of the file it is only a part of.
        docState.szFileName.clear();
        WinSetWindowText(TreeFrame(), "");
        docState.fModified = TRUE;
        RecoveryBaseLost();
        ErrorBox(hwndOwner, stopText);
    } else {
        docFileIdentity = IdentityOf(stream.OpenedStat());
        RecoveryBaseTaken(path, docFileIdentity, true);
        KeepBaseCopyOfFile(path, BaseCopyKind::Read);
    }
    return TRUE;
}

void WriteNodeWork(NodeRecord* pNode, LONG lLevel, bool fHasChild, PVOID hFile) {
    DocFileWriter& w = *static_cast<DocFileWriter*>(hFile);
    NodeData* pData = pNode->pNodeData;
    if (pData->hwndFrame) {
        // What is gathered goes out first: a store replaces content blocks.
        w.out.Flush();
        WinSendMsg(pData->hwndFrame, WMU_STORENODE, MPVOID, MPVOID);
    }
    // A content read from its file into the reader's piece: what points into the piece
    // before it goes out first.
    if (w.contents.Reads(pData)) w.out.Flush();
    int err = 0;
    const BYTE* pb = w.contents.Get(pData, &err);
    if (!pb) {
        if (!w.errRead) w.errRead = err ? err : EIO;
        w.out.Fail(w.errRead);
        return;
    }
    const uint64_t offRecord = w.out.Position();
    WriteRecord(w.out, pNode, lLevel, fHasChild, *pData, pb);
    if (pData->cbContent) w.placed.emplace_back(pData, offRecord + CbRecordBeforeContent(pNode));
}

BOOL WriteDocument(HWND hwndOwner, PCSZ pszPath) {
    const std::string path = pszPath; // the caller's path may be szFileName itself
    lastWrite = DocWriteReport{};
    if (!docState.pRoot) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return FALSE;
    }

    SaveOptions options;
    options.fBackup = true;
    options.fFromCutCopy = !docCutCopyTaken.empty() && CutSaveCopyOf(path) == docCutCopyTaken;
    std::unique_ptr<DocFileWriter> pWriter;
    const SaveResult r = SaveFileCarefully(path, WriteDocumentBytes, &pWriter, options);
    if (!r.cutCopySetAside.empty()) TellCutCopySetAside(hwndOwner, path, r.cutCopySetAside);
    lastWrite.fOk = r.fOk;
    lastWrite.fInPlace = r.fInPlace;
    lastWrite.fBackedUp = r.fBackedUp;
    lastWrite.backupFailure = r.backupFailure;
    if (!r.fOk) {
        lastWrite.pszFailure = r.fOpened ? szCouldNotWrite : szCouldNotOpen;
        lastWrite.reason = r.reason;
        std::string text = FailureText(lastWrite.pszFailure, path, r.reason);
        if (!r.keptCopy.empty())
            text += "\nThe previous content is kept in " + PmUtf8ToCodePage(r.keptCopy) + ".";
        ErrorBox(hwndOwner, text);
        return FALSE;
    }

    docState.szFileName = path;
    docCutCopyTaken.clear();
    docFileIdentity = r.fWrittenKnown ? IdentityOf(r.stWritten) : IdentityOfPath(path);
    if (pWriter) LeaveContentsInFileWritten(path, r, *pWriter);
    RecoveryBaseTaken(path, docFileIdentity, false);
    // The path names the file in UTF-8; the title shows it in the code page.
    WinSetWindowText(TreeFrame(), PmUtf8ToCodePage(path).c_str());
    KeepBaseCopyOfFile(path, BaseCopyKind::Written);
    if (!r.backupFailure.empty()) TellBackupNotKept(hwndOwner, path, r.backupFailure);
    return TRUE;
}

namespace {

// The size of what a writer would write.
struct CountingWriter {
    size_t cb = 0;
    void Bytes(const void*, size_t n) { cb += n; }
    void U16(USHORT) { cb += 2; }
    void I16(SHORT) { cb += 2; }
    void U32(ULONG) { cb += 4; }
    void I32(LONG) { cb += 4; }
};

struct SnapshotNode {
    NodeRecord* pNode;
    LONG lLevel;
    bool fHasChild;
    int iWindow; // into the open windows' data, or -1: the node's own
};

// An open window's node data as the window shows it, with its copy of the content.
struct ShownData {
    NodeData data;
    BYTE* pCopy = nullptr;
};

// The image into out, its contents through pContents (none: a writer that only counts);
// false when a content could not be read.
template <typename Writer>
bool WriteImage(Writer& out, const SWP& swpMain, const SWP& swpTree,
                const std::vector<SnapshotNode>& nodes, const std::vector<ShownData>& shown,
                ContentReader* pContents) {
    static const BYTE bNone = 0;
    WriteHeader(out, swpMain, swpTree);
    for (const SnapshotNode& n : nodes) {
        const NodeData& data =
            n.iWindow < 0 ? *n.pNode->pNodeData : shown[static_cast<size_t>(n.iWindow)].data;
        int err = 0;
        const BYTE* pb = pContents ? pContents->Get(&data, &err) : &bNone;
        if (!pb) return false;
        WriteRecord(out, n.pNode, n.lLevel, n.fHasChild, data, pb);
    }
    return true;
}

// Bytes a writer gives, made in one std::string: counted first, then written.
template <typename Fn> std::string ImageBytes(Fn write) {
    CountingWriter count;
    write(count);
    std::string bytes(count.cb, '\0');
    MemWriter out(reinterpret_cast<BYTE*>(bytes.data()), bytes.size());
    write(out);
    if (out.Failed() || out.Offset() != bytes.size()) return {};
    return bytes;
}

} // namespace

std::string HeaderImageBytes() {
    if (!docState.pRoot) return {};
    SWP swpMain = {}, swpTree = {};
    HeaderPlacements(swpMain, swpTree);
    return ImageBytes([&](auto& out) { WriteHeader(out, swpMain, swpTree); });
}

std::string NodeImageBytes(NodeRecord* pNode, bool* pfUnsaved, bool fAskWindow) {
    const NodeData* pData = pNode->pNodeData;
    if (!pData) return {};
    if (!pData->hwndFrame || !fAskWindow) {
        const NodeContentBytes content(pData);
        if (!content.ok()) return {};
        return ImageBytes(
            [&](auto& out) { WriteRecord(out, pNode, 0, false, *pData, content.data()); });
    }
    ShownData w{*pData};
    CapturePlacement(&w.data);
    NodeContentCopy copy;
    if (LONGFROMMR(WinSendMsg(pData->hwndFrame, WMU_QUERYCONTENT, MPFROMP(&copy), 0))) {
        if (pfUnsaved) *pfUnsaved = true;
        w.pCopy = copy.pContent;
        w.data.pContent = copy.pContent;
        w.data.cbContent = copy.pContent ? copy.cbContent : 0;
        w.data.cEntries = copy.cEntries;
    }
    const NodeContentBytes content(&w.data);
    if (!content.ok()) {
        std::free(w.pCopy);
        return {};
    }
    std::string bytes =
        ImageBytes([&](auto& out) { WriteRecord(out, pNode, 0, false, w.data, content.data()); });
    std::free(w.pCopy);
    return bytes;
}

BOOL SnapshotDocument(DocumentImage* pImage) {
    *pImage = DocumentImage{};
    if (!docState.pRoot) return FALSE;
    std::vector<SnapshotNode> nodes;
    nodes.reserve(docState.cNodes);
    std::vector<ShownData> shown;
    struct FreeCopies {
        std::vector<ShownData>& shown;
        ~FreeCopies() {
            for (ShownData& w : shown)
                std::free(w.pCopy);
        }
    } freeCopies{shown};

    bool fUnsaved = docState.fModified;
    VisitTree(docState.pRoot, 0, [&](NodeRecord* pNode, LONG lLevel, bool fHasChild) {
        const NodeData* pData = pNode->pNodeData;
        int iWindow = -1;
        if (pData->hwndFrame) {
            ShownData w{*pData};
            CapturePlacement(&w.data);
            NodeContentCopy copy;
            if (LONGFROMMR(WinSendMsg(pData->hwndFrame, WMU_QUERYCONTENT, MPFROMP(&copy), 0))) {
                fUnsaved = true;
                w.pCopy = copy.pContent;
                w.data.pContent = copy.pContent;
                w.data.cbContent = copy.pContent ? copy.cbContent : 0;
                w.data.cEntries = copy.cEntries;
            }
            iWindow = static_cast<int>(shown.size());
            shown.push_back(w);
        }
        nodes.push_back({pNode, lLevel, fHasChild, iWindow});
    });

    SWP swpMain = {}, swpTree = {};
    HeaderPlacements(swpMain, swpTree);
    CountingWriter count;
    WriteImage(count, swpMain, swpTree, nodes, shown, nullptr);
    DocumentImage image;
    image.pb.reset(static_cast<BYTE*>(std::malloc(count.cb)));
    if (!image.pb) return FALSE;
    MemWriter out(image.pb.get(), count.cb);
    ContentReader contents;
    if (!WriteImage(out, swpMain, swpTree, nodes, shown, &contents)) return FALSE;
    if (out.Failed() || out.Offset() != count.cb) return FALSE;
    image.cb = count.cb;
    image.fUnsaved = fUnsaved;
    *pImage = std::move(image);
    return TRUE;
}
