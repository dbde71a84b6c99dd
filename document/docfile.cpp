// Reading and writing the document file.
//
// Reading checks every field against where the file ends. A file that ends inside the header
// or a record, a length that reaches past the end, or a level without a parent is damaged:
// the nodes read before the damage stay, unnamed and modified, so that a Save asks for a new
// name and never overwrites the damaged original.
//
// Writing goes to a new file in the target's folder that is flushed, synced and renamed over
// the target only when all of it is on disk: a failed save leaves the previous file as it was.
#include "document/docfile.h"

#include "app/appstate.h"
#include "document/bytes.h"
#include "document/placement.h"
#include "document/walk.h"
#include "resources/ids.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char szErrorTitle[] = "PM Tavelin ERROR";
const char szCouldNotOpen[] = "Could not open file.";
const char szNotDocument[] = "Not a PM Tavelin file.";
const char szCouldNotWrite[] = "Could not write file.";

const char szEndsInHeader[] = "the file ends inside the header";
const char szNoRecord[] = "no node record follows the header";
const char szEndsInRecord[] = "the file ends inside a node record";
const char szNegativeLevel[] = "a node record has a negative level";
const char szNoParent[] = "a node record's level has no parent node above it";
const char szNamePastEnd[] = "a node name reaches past the end of the file";
const char szContentPastEnd[] = "a node's content reaches past the end of the file";
const char szNoMemory[] = "not enough memory for a node";

DocReadReport lastRead;

void ErrorBox(HWND hwndOwner, const char* pszText) {
    WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, szErrorTitle, 0, MB_OK | MB_ICONEXCLAMATION);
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

// ---- Fields of the file ----------------------------------------------------------------------

void ReadDate(FileCursor& in, DateStamp& d, const char* pszWhat) {
    in.U8(d.day, pszWhat);
    in.U8(d.month, pszWhat);
    in.U16(d.year, pszWhat);
}

void ReadTime(FileCursor& in, TimeStamp& t, const char* pszWhat) {
    in.U8(t.hours, pszWhat);
    in.U8(t.minutes, pszWhat);
    in.U8(t.seconds, pszWhat);
    in.U8(t.ucSpare, pszWhat);
}

void ReadSwp(FileCursor& in, SWP& swp, const char* pszWhat) {
    in.U32(swp.fl, pszWhat);
    in.I32(swp.cy, pszWhat);
    in.I32(swp.cx, pszWhat);
    in.I32(swp.y, pszWhat);
    in.I32(swp.x, pszWhat);
    in.U32(swp.hwndInsertBehind, pszWhat);
    in.U32(swp.hwnd, pszWhat);
    in.U32(swp.ulReserved1, pszWhat);
    in.U32(swp.ulReserved2, pszWhat);
}

void ReadFattrs(FileCursor& in, FATTRS& fa, const char* pszWhat) {
    in.U16(fa.usRecordLength, pszWhat);
    in.U16(fa.fsSelection, pszWhat);
    in.I32(fa.lMatch, pszWhat);
    in.Bytes(fa.szFacename, FACESIZE, pszWhat);
    in.U16(fa.idRegistry, pszWhat);
    in.U16(fa.usCodePage, pszWhat);
    in.I32(fa.lMaxBaselineExt, pszWhat);
    in.I32(fa.lAveCharWidth, pszWhat);
    in.U16(fa.fsType, pszWhat);
    in.U16(fa.fsFontUse, pszWhat);
}

void WriteDate(FileWriter& out, const DateStamp& d) {
    out.Bytes(&d.day, 1);
    out.Bytes(&d.month, 1);
    out.U16(d.year);
}

void WriteTime(FileWriter& out, const TimeStamp& t) {
    const UCHAR ab[4] = {t.hours, t.minutes, t.seconds, t.ucSpare};
    out.Bytes(ab, 4);
}

void WriteSwp(FileWriter& out, const SWP& swp) {
    out.U32(swp.fl);
    out.I32(swp.cy);
    out.I32(swp.cx);
    out.I32(swp.y);
    out.I32(swp.x);
    out.U32(swp.hwndInsertBehind);
    out.U32(swp.hwnd);
    out.U32(swp.ulReserved1);
    out.U32(swp.ulReserved2);
}

void WriteFattrs(FileWriter& out, const FATTRS& fa) {
    out.U16(fa.usRecordLength);
    out.U16(fa.fsSelection);
    out.I32(fa.lMatch);
    out.Bytes(fa.szFacename, FACESIZE);
    out.U16(fa.idRegistry);
    out.U16(fa.usCodePage);
    out.I32(fa.lMaxBaselineExt);
    out.I32(fa.lAveCharWidth);
    out.U16(fa.fsType);
    out.U16(fa.fsFontUse);
}

// ---- Reading ---------------------------------------------------------------------------------

// Fields 3 to 21 of a record into scratch records (the name and the content malloc'd);
// false at damage. The node is made only from a record read whole.
bool ReadNodeFields(FileCursor& in, NodeRecord& rec, NodeData& data) {
    in.U32(rec.flNode, szEndsInRecord);
    in.U32(rec.ulReserved, szEndsInRecord);
    ReadDate(in, rec.dateCreate, szEndsInRecord);
    ReadTime(in, rec.timeCreate, szEndsInRecord);
    ReadDate(in, rec.dateWrite, szEndsInRecord);
    ReadTime(in, rec.timeWrite, szEndsInRecord);
    ReadDate(in, rec.dateAccess, szEndsInRecord);
    ReadTime(in, rec.timeAccess, szEndsInRecord);

    ULONG cbName = 0;
    if (!in.U32(cbName, szEndsInRecord)) return false;
    if (cbName > in.Remaining()) {
        in.Fail(szNamePastEnd);
        return false;
    }
    // The name ends at its NUL; one without a NUL is taken up to its length.
    rec.pszTree = static_cast<PSZ>(std::malloc(static_cast<size_t>(cbName) + 1));
    if (!rec.pszTree) {
        in.Fail(szNoMemory);
        return false;
    }
    in.Bytes(rec.pszTree, cbName, szNamePastEnd);
    rec.pszTree[cbName] = '\0';

    if (!in.U32(data.cbContent, szEndsInRecord)) return false;
    if (data.cbContent == 0) return true;

    if (!in.U32(data.cEntries, szEndsInRecord)) return false;
    if (data.cbContent > in.Remaining()) {
        in.Fail(szContentPastEnd);
        return false;
    }
    data.pContent = static_cast<BYTE*>(std::malloc(data.cbContent));
    if (!data.pContent) {
        in.Fail(szNoMemory);
        return false;
    }
    in.Bytes(data.pContent, data.cbContent, szContentPastEnd);
    in.U32(data.flState, szEndsInRecord);
    in.U32(data.ulSpare, szEndsInRecord);
    ReadSwp(in, data.swpWindow, szEndsInRecord);
    ReadFattrs(in, data.fattrs, szEndsInRecord);
    in.I16(data.sPointSize, szEndsInRecord);
    in.I32(data.lSplitBar, szEndsInRecord);
    return !in.Failed();
}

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

// ---- Writing -----------------------------------------------------------------------------------

std::string DirName(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A target that is a symbolic link stays one: the new file replaces what the link names.
std::string ResolveLinks(const std::string& path) {
    std::string cur = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t cch = ::readlink(cur.c_str(), buf.data(), buf.size() - 1);
        if (cch < 0) return cur;
        std::string target(buf.data(), static_cast<size_t>(cch));
        if (!target.empty() && target[0] == '/')
            cur = target;
        else
            cur = DirName(cur) + "/" + target;
    }
    return cur;
}

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void WriteHeader(FileWriter& out) {
    out.Bytes(DOC_MAGIC, CB_DOCMAGIC);
    docState.ulVersion = DOC_VERSION;
    out.U32(docState.ulVersion);

    NodeData place = {};
    place.hwndFrame = MainFrame();
    CapturePlacement(&place);
    WriteSwp(out, place.swpWindow);
    place = {};
    place.hwndFrame = TreeFrame();
    CapturePlacement(&place);
    WriteSwp(out, place.swpWindow);

    WriteFattrs(out, docState.pRoot->pNodeData->fattrs);
    out.I16(docState.pRoot->pNodeData->sPointSize);
}

} // namespace

DocIoHooks DefaultDocIoHooks() {
    return DocIoHooks{::write, ::fsync, ::close, ::rename, 1024 * 1024};
}

DocIoHooks docIo = DefaultDocIoHooks();

const DocReadReport& LastDocReadReport() {
    return lastRead;
}

BOOL ReadDocument(HWND hwndOwner, PCSZ pszPath) {
    lastRead = DocReadReport{};
    const std::string path = pszPath; // the caller's path may be szFileName itself

    FileCursor in;
    if (!in.Open(path.c_str())) {
        lastRead.outcome = DocReadOutcome::CannotOpen;
        ErrorBox(hwndOwner, szCouldNotOpen);
        return FALSE;
    }
    lastRead.cbFile = in.Size();

    docState.szFileName = path;
    // The path names the file in UTF-8; the title shows it in the code page.
    WinSetWindowText(TreeFrame(), PmUtf8ToCodePage(path).c_str());
    docState.pRoot = nullptr;
    docState.pCurrent = nullptr;
    SetCnrWindowAttr(CV_TREE | CV_ICON);

    char achMagic[CB_DOCMAGIC];
    if (!in.Bytes(achMagic, CB_DOCMAGIC, "") ||
        std::memcmp(achMagic, DOC_MAGIC, CB_DOCMAGIC) != 0) {
        in.Close();
        lastRead.outcome = DocReadOutcome::NotDocument;
        ErrorBox(hwndOwner, szNotDocument);
        return FALSE;
    }

    ULONG ulVersion = 0;
    if (in.U32(ulVersion, szEndsInHeader)) {
        docState.ulVersion = ulVersion;
        lastRead.ulVersion = ulVersion;
    }
    lastRead.placeMain.hwndFrame = MainFrame();
    lastRead.placeMain.cbContent = 1;
    ReadSwp(in, lastRead.placeMain.swpWindow, szEndsInHeader);
    lastRead.placeTree.hwndFrame = TreeFrame();
    lastRead.placeTree.cbContent = 1;
    ReadSwp(in, lastRead.placeTree.swpWindow, szEndsInHeader);
    FATTRS fattrsTree = {};
    SHORT sPointSizeTree = 0;
    ReadFattrs(in, fattrsTree, szEndsInHeader);
    in.I16(sPointSizeTree, szEndsInHeader);

    std::vector<NodeRecord*> parents; // by level: the last node read there with children
    std::vector<NodeRecord*> expand;  // nodes to expand after the reading
    ULONG cNodes = 0;
    while (!in.Failed()) {
        if (in.AtEnd()) {
            if (cNodes == 0) in.Fail(szNoRecord);
            break;
        }
        const uint64_t offRecord = in.Offset();
        LONG lLevel = 0;
        ULONG ulKind = 0;
        if (!in.I32(lLevel, szEndsInRecord)) break;
        if (lLevel < 0) {
            in.FailAt(offRecord, szNegativeLevel);
            break;
        }
        NodeRecord* pParent = nullptr;
        if (lLevel > 0) {
            size_t iParent = static_cast<size_t>(lLevel) - 1;
            if (iParent >= parents.size() || !parents[iParent]) {
                in.FailAt(offRecord, szNoParent);
                break;
            }
            pParent = parents[iParent];
        }
        if (!in.U32(ulKind, szEndsInRecord)) break;

        NodeRecord rec = {};
        NodeData data = {};
        NodeRecord* pNode = nullptr;
        if (ReadNodeFields(in, rec, data)) {
            pNode = CreateNode(nullptr, ulKind, FALSE, TRUE);
            if (pNode)
                TakeReadFields(pNode, rec, data);
            else
                in.FailAt(offRecord, szNoMemory);
        }
        std::free(rec.pszTree);
        std::free(data.pContent);
        if (!pNode) break;
        NodeData* pData = pNode->pNodeData;

        if (!docState.pRoot) {
            docState.pRoot = pNode;
            docState.pCurrent = pNode;
            pData->fattrs = fattrsTree;
            pData->sPointSize = sPointSizeTree;
            SetCnrFont(pData);
            SetTreeView(pNode);
            WinShowWindow(appState.hwndStats, (pNode->flNode & NF_STATISTICS) ? TRUE : FALSE);
        }
        if (pNode->flNode & NF_HASCHILDREN) {
            parents.resize(static_cast<size_t>(lLevel) + 1);
            parents[static_cast<size_t>(lLevel)] = pNode;
        }
        InsertNodeRecord(pNode, pParent);
        if ((pNode->flNode & NF_EXPANDED) &&
            ((pParent && (pParent->flNode & NF_EXPANDED)) || (!pParent && pNode == docState.pRoot)))
            expand.push_back(pNode);
        cNodes++;
        lastRead.cNodes = cNodes;
        if (pData->flState & NS_WINDOWOPEN)
            WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                       MPVOID);
        docState.pRoot->pNodeData->cEntries++;
    }
    in.Close();

    const bool fDamaged = in.Failed();
    if (fDamaged) {
        lastRead.outcome = DocReadOutcome::Damaged;
        lastRead.offDamage = in.FailOffset();
        lastRead.reason = in.FailReason();
    } else {
        lastRead.outcome = DocReadOutcome::Read;
    }

    if (!docState.pRoot) {
        // Damaged before its first node: no document, as after a failed open.
        docState.szFileName.clear();
        WinSetWindowText(TreeFrame(), "");
        docState.fModified = FALSE;
        ErrorBox(hwndOwner, DamagedText(0).c_str());
        return FALSE;
    }

    SetTreeView(docState.pRoot);
    WinSendMsg(appState.hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(docState.pRoot)),
               MPVOID);
    for (NodeRecord* pNode : expand)
        WinSendMsg(appState.hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                   MPVOID);

    std::string title = "PM Tavelin - ";
    title += docState.pRoot->pszTree ? docState.pRoot->pszTree : "";
    WinSetWindowText(MainFrame(), title.c_str());

    if (fDamaged) {
        // Keep what could be read, but never under the damaged file's name.
        docState.szFileName.clear();
        WinSetWindowText(TreeFrame(), "");
        docState.fModified = TRUE;
        ErrorBox(hwndOwner, DamagedText(cNodes).c_str());
    }
    return TRUE;
}

void WriteNodeWork(NodeRecord* pNode, LONG lLevel, bool fHasChild, PVOID hFile) {
    FileWriter& out = *static_cast<FileWriter*>(hFile);
    NodeData* pData = pNode->pNodeData;
    if (pData->hwndFrame) WinSendMsg(pData->hwndFrame, WMU_STORENODE, MPVOID, MPVOID);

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
    out.U32(pData->cbContent);
    if (pData->cbContent == 0) return;
    out.U32(pData->cEntries);
    out.Bytes(pData->pContent, pData->cbContent);
    out.U32(pData->flState);
    out.U32(pData->ulSpare);
    WriteSwp(out, pData->swpWindow);
    WriteFattrs(out, pData->fattrs);
    out.I16(pData->sPointSize);
    out.I32(pData->lSplitBar);
}

BOOL WriteDocument(HWND hwndOwner, PCSZ pszPath) {
    const std::string path = pszPath; // the caller's path may be szFileName itself
    if (!docState.pRoot) {
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        return FALSE;
    }

    if (path.empty() || path.back() == '/') {
        ErrorBox(hwndOwner, szCouldNotOpen);
        return FALSE;
    }
    // An existing target must be a file we may write.
    const std::string target = ResolveLinks(path);
    struct stat st;
    const bool fExists = ::stat(target.c_str(), &st) == 0;
    if (fExists) {
        int fdCheck = S_ISREG(st.st_mode) ? ::open(target.c_str(), O_WRONLY | O_CLOEXEC) : -1;
        if (fdCheck < 0) {
            ErrorBox(hwndOwner, szCouldNotOpen);
            return FALSE;
        }
        ::close(fdCheck);
    }

    std::string tmp = DirName(target) + "/.tvlsave-XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        ErrorBox(hwndOwner, szCouldNotOpen);
        return FALSE;
    }
    if (fExists) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Another owner cannot be kept by an ordinary user; the new file is ours.
        }
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, NewFileMode());
    }

    bool fOk;
    {
        FileWriter out(fd);
        WriteHeader(out);
        WalkTree(docState.pRoot, 0, WALK_WRITE, &out);
        fOk = out.Flush();
    }
    fOk = fOk && docIo.pfnFsync(fd) == 0;
    fOk = (docIo.pfnClose(fd) == 0) && fOk;
    fOk = fOk && docIo.pfnRename(tmp.c_str(), target.c_str()) == 0;
    if (!fOk) {
        ::unlink(tmp.c_str());
        ErrorBox(hwndOwner, szCouldNotWrite);
        return FALSE;
    }
    // The rename itself reaches the disk with the folder.
    int fdDir = ::open(DirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir >= 0) {
        ::fsync(fdDir);
        ::close(fdDir);
    }

    docState.szFileName = path;
    // The path names the file in UTF-8; the title shows it in the code page.
    WinSetWindowText(TreeFrame(), PmUtf8ToCodePage(path).c_str());
    return TRUE;
}
