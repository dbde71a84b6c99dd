// The tree clipboard: building a subtree's block with the tree walk, checking and pasting a
// block, its text outline, and its life on the desktop's clipboard.
#include "tree/treeclip.h"

#include "state/appstate.h"
#include "document/codepage.h"
#include "document/content.h"
#include "document/entries.h"
#include "document/fields.h"
#include "document/membytes.h"
#include "document/placement.h"
#include "document/walk.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

const char szErrorTitle[] = "PM Tavelin ERROR";
const char szNoMemory[] = "Could not get memory for clipboard.";
const char szDamaged[] = "The clipboard data is damaged.";

// A shared memory object is sized by a 32-bit count.
constexpr size_t CB_BLOCKMAX = 0xFFFFFFFFu;

void ErrorBox(HWND hwndOwner, const char* pszText) {
    WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, szErrorTitle, 0, MB_OK | MB_ICONEXCLAMATION);
}

// ---- Building (WALK_COPY) ---------------------------------------------------------------------

// Copy walks the subtree twice with WALK_COPY: the first walk asks open windows for what they
// show (WMU_QUERYCONTENT, as the recovery copy does: nothing of the node or the window
// changes) and measures the block, the second writes it straight into memory of exactly that
// size (the clipboard's object), so that even a block of hundreds of megabytes is written once
// and held once.
//
// While writing, the block always has room left for the 48 bytes of an end record, and the
// write position stands at their start; each node's pieces are appended there. Every node's
// header is kept on a stack until its closing work writes it, with level -1, as the end
// record: the walk closes nodes in the reverse order of their work, and the copied node's
// closing, which comes last, leaves its own.
// What an open window shows of its node: the node's data with the window's placement and,
// when the window holds changes it has not stored, a copy of its content.
struct ShownNode {
    NodeData data;
    BYTE* pCopy = nullptr;
};

// The shown data of the open windows of one copied subtree, asked for once by the measuring
// walk and used by the writing walk.
class ShownWindows {
  public:
    ShownWindows() = default;
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;
    ~ShownWindows() {
        for (auto& [pNode, shown] : shown_)
            std::free(shown.pCopy);
    }

    // The data the block carries of pNode: the node's own, or what its window shows.
    const NodeData& DataOf(const NodeRecord* pNode) {
        const NodeData* pData = pNode->pNodeData;
        if (!pData->hwndFrame) return *pData;
        auto [it, fNew] = shown_.try_emplace(pNode);
        if (!fNew) return it->second.data;
        ShownNode& shown = it->second;
        shown.data = *pData;
        CapturePlacement(&shown.data);
        NodeContentCopy copy;
        if (LONGFROMMR(WinSendMsg(pData->hwndFrame, WMU_QUERYCONTENT, MPFROMP(&copy), MPVOID))) {
            shown.pCopy = copy.pContent;
            shown.data.pContent = copy.pContent;
            shown.data.cbContent = copy.pContent ? copy.cbContent : 0;
            shown.data.cEntries = copy.cEntries;
        }
        return shown.data;
    }

  private:
    std::unordered_map<const NodeRecord*, ShownNode> shown_;
};

class BlockBuilder {
  public:
    explicit BlockBuilder(ShownWindows& shown) : shown_(shown) {} // measures
    BlockBuilder(ShownWindows& shown, BYTE* pb, size_t cb)        // writes into cb bytes
        : shown_(shown), pb_(pb), cb_(pb ? cb : 0) {}

    const NodeData& DataOf(const NodeRecord* pNode) { return shown_.DataOf(pNode); }

    bool Measuring() const { return pb_ == nullptr; }
    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    // The block's size: measured, or written so far with its end record.
    size_t Size() const { return offWrite_ + CB_TREEHEADER; }
    // Written whole into exactly the memory it was given.
    bool Complete() const { return !failed_ && !Measuring() && Size() == cb_; }

    // A writer over the next cb bytes, which the write position then passes (none while
    // measuring).
    MemWriter Append(size_t cb) {
        if (failed_ || cb > CB_BLOCKMAX - CB_TREEHEADER - offWrite_ ||
            (!Measuring() && offWrite_ + cb + CB_TREEHEADER > cb_)) {
            failed_ = true;
            return MemWriter(nullptr, 0);
        }
        MemWriter w(Measuring() ? nullptr : pb_ + offWrite_, Measuring() ? 0 : cb);
        offWrite_ += cb;
        return w;
    }

    void PushHeader(const std::array<BYTE, CB_TREEHEADER>& header) {
        if (!failed_ && !Measuring()) headers_.push_back(header);
    }

    // The closing work: the node's header as the end record, at the write position.
    void CloseNode() {
        if (failed_ || Measuring() || headers_.empty()) return;
        std::array<BYTE, CB_TREEHEADER>& header = headers_.back();
        MemWriter w(header.data(), 4);
        w.I32(-1);
        std::memcpy(pb_ + offWrite_, header.data(), CB_TREEHEADER);
        headers_.pop_back();
    }

  private:
    ShownWindows& shown_;
    BYTE* pb_ = nullptr;
    size_t cb_ = 0;
    size_t offWrite_ = 0;
    bool failed_ = false;
    std::vector<std::array<BYTE, CB_TREEHEADER>> headers_;
};

// The flags as written: the tree's own word for children and expansion, the rest as held.
ULONG FlagsToWrite(const NodeRecord* pNode, bool fHasChild) {
    ULONG flNode = pNode->flNode & ~(NF_HASCHILDREN | NF_EXPANDED);
    if (fHasChild) flNode |= NF_HASCHILDREN;
    if (pNode->flRecordAttr & CRA_EXPANDED) flNode |= NF_EXPANDED;
    return flNode;
}

void CopyNodeWork(NodeRecord* pNode, LONG lLevel, bool fHasChild, PVOID pv) {
    auto& builder = *static_cast<BlockBuilder*>(pv);
    if (builder.Failed() || !pNode->pNodeData) return;
    // The block carries what the node's window shows.
    const NodeData* pData = &builder.DataOf(pNode);

    const char* pszName = pNode->pszTree ? pNode->pszTree : "";
    const size_t cbName = std::strlen(pszName) + 1; // a longer one than a block holds fails

    std::array<BYTE, CB_TREEHEADER> header;
    MemWriter h(header.data(), header.size());
    h.I32(lLevel + 1);
    h.U32(pNode->ulKind);
    h.U32(FlagsToWrite(pNode, fHasChild));
    h.U32(pNode->ulReserved);
    WriteDate(h, pNode->dateCreate);
    WriteTime(h, pNode->timeCreate);
    WriteDate(h, pNode->dateWrite);
    WriteTime(h, pNode->timeWrite);
    WriteDate(h, pNode->dateAccess);
    WriteTime(h, pNode->timeAccess);
    h.U32(static_cast<ULONG>(cbName));
    h.U32(pData->cbContent);

    MemWriter w = builder.Append(CB_TREEHEADER + cbName);
    w.Bytes(header.data(), header.size());
    w.Bytes(pszName, cbName);
    builder.PushHeader(header);
    if (pData->cbContent == 0) return;

    MemWriter c = builder.Append(CB_TREECONTENTHEADER + size_t{pData->cbContent});
    WriteSwp(c, pData->swpWindow);
    WriteFattrs(c, pData->fattrs);
    c.I16(pData->sPointSize);
    c.U16(0); // padding
    c.U32(pData->flState);
    c.U32(pData->ulSpare);
    c.U32(pData->cEntries);
    if (builder.Measuring()) return;
    const NodeContentBytes content(pData);
    if (!content.ok()) {
        builder.Fail();
        return;
    }
    c.Bytes(content.data(), content.size());
}

void CopyNodeClose(NodeRecord*, PVOID pv) {
    static_cast<BlockBuilder*>(pv)->CloseNode();
}

// ---- Reading a block ---------------------------------------------------------------------------

const char szHeaderPastEnd[] = "a node header runs past the end";
const char szNamePastEnd[] = "a node's name runs past the end";
const char szContentHeaderPastEnd[] = "a content header runs past the end";
const char szContentPastEnd[] = "a node's content runs past the end";
const char szNoEnd[] = "the block has no end record";
const char szFirstLevel[] = "the first node's level is not 0";
const char szBadLevel[] = "a node's level is negative";
const char szNoParent[] = "a node's level has no parent above it";

bool ReadHeader(MemReader& in, TreeBlockNode& n, ULONG& cbName) {
    in.U32(n.ulKind, szHeaderPastEnd);
    in.U32(n.flNode, szHeaderPastEnd);
    in.U32(n.ulReserved, szHeaderPastEnd);
    ReadDate(in, n.dateCreate, szHeaderPastEnd);
    ReadTime(in, n.timeCreate, szHeaderPastEnd);
    ReadDate(in, n.dateWrite, szHeaderPastEnd);
    ReadTime(in, n.timeWrite, szHeaderPastEnd);
    ReadDate(in, n.dateAccess, szHeaderPastEnd);
    ReadTime(in, n.timeAccess, szHeaderPastEnd);
    in.U32(cbName, szHeaderPastEnd);
    return in.U32(n.cbContent, szHeaderPastEnd);
}

bool ReadContent(MemReader& in, TreeBlockNode& n) {
    if (in.Remaining() < CB_TREECONTENTHEADER) {
        in.Fail(szContentHeaderPastEnd);
        return false;
    }
    ReadSwp(in, n.swpWindow, szContentHeaderPastEnd);
    ReadFattrs(in, n.fattrs, szContentHeaderPastEnd);
    in.I16(n.sPointSize, szContentHeaderPastEnd);
    in.Skip(2, szContentHeaderPastEnd); // padding
    in.U32(n.flState, szContentHeaderPastEnd);
    in.U32(n.ulSpare, szContentHeaderPastEnd);
    in.U32(n.cEntries, szContentHeaderPastEnd);
    return in.View(&n.pContent, n.cbContent, szContentPastEnd);
}

// ---- Pasting ----------------------------------------------------------------------------------

// What a pasted node takes over, allocated before any node is made.
struct NodeParts {
    PSZ pszName = nullptr;
    BYTE* pContent = nullptr;
};

void FreeParts(std::vector<NodeParts>& parts) {
    for (NodeParts& p : parts) {
        std::free(p.pszName);
        std::free(p.pContent);
    }
    parts.clear();
}

bool AllocParts(const std::vector<TreeBlockNode>& nodes, std::vector<NodeParts>& parts) {
    parts.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TreeBlockNode& n = nodes[i];
        // The name ends at its NUL; one without a NUL is taken up to its length.
        parts[i].pszName = static_cast<PSZ>(std::malloc(n.name.size() + 1));
        if (!parts[i].pszName) return false;
        std::memcpy(parts[i].pszName, n.name.data(), n.name.size());
        parts[i].pszName[n.name.size()] = '\0';
        if (n.cbContent == 0) continue;
        parts[i].pContent = static_cast<BYTE*>(std::malloc(n.cbContent));
        if (!parts[i].pContent) return false;
        std::memcpy(parts[i].pContent, n.pContent, n.cbContent);
    }
    return true;
}

void FreeUninserted(HWND hwndCnr, std::vector<NodeRecord*>& records) {
    for (NodeRecord* pNode : records) {
        if (!pNode) continue;
        if (pNode->pNodeData) FreeNodeContent(pNode->pNodeData);
        delete pNode->pNodeData;
        pNode->pNodeData = nullptr;
        FreeNodeName(pNode);
        PRECORDCORE apRecords[1] = {pNode};
        WinSendMsg(hwndCnr, CM_FREERECORD, MPFROMP(apRecords), MPFROMSHORT(1));
    }
    records.clear();
}

// The fields of a pasted node: what it had when it was copied.
void FillNode(NodeRecord* pNode, const TreeBlockNode& n, NodeParts& parts) {
    pNode->flNode = n.flNode;
    pNode->ulReserved = n.ulReserved;
    pNode->dateCreate = n.dateCreate;
    pNode->timeCreate = n.timeCreate;
    pNode->dateWrite = n.dateWrite;
    pNode->timeWrite = n.timeWrite;
    pNode->dateAccess = n.dateAccess;
    pNode->timeAccess = n.timeAccess;
    pNode->pszTree = parts.pszName;
    parts.pszName = nullptr;
    NodeData* pData = pNode->pNodeData;
    AdoptNodeContent(pData, parts.pContent, n.cbContent);
    parts.pContent = nullptr;
    if (n.cbContent == 0) return;
    pData->swpWindow = n.swpWindow;
    pData->fattrs = n.fattrs;
    pData->sPointSize = n.sPointSize;
    pData->flState = n.flState;
    pData->ulSpare = n.ulSpare;
    pData->cEntries = n.cEntries;
}

bool InsertPasted(HWND hwndCnr, NodeRecord* pNode, NodeRecord* pParent, PRECORDCORE pOrder) {
    RECORDINSERT ri = {};
    ri.cb = sizeof ri;
    ri.pRecordOrder = pOrder;
    ri.pRecordParent = pParent;
    ri.zOrder = CMA_TOP;
    ri.cRecordsInsert = 1;
    ri.fInvalidateRecord = TRUE;
    return LONGFROMMR(WinSendMsg(hwndCnr, CM_INSERTRECORD, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                                 MPFROMP(&ri))) != 0;
}

// ---- The text outline ------------------------------------------------------------------------

// Deeper levels stand at this indent, so that the text of a deep tree stays linear in size.
constexpr LONG MAX_TEXT_INDENT = 32;

void AppendIndent(std::string& out, LONG lDepth) {
    out.append(static_cast<size_t>(2 * std::min(lDepth, MAX_TEXT_INDENT)), ' ');
}

// A name or a cell on one line: line breaks and tabs become blanks, a NUL ends it.
void AppendCell(std::string& out, std::string_view s) {
    for (char c : s) {
        if (c == '\0') break;
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
}

void AppendDate(std::string& out, const DateStamp& d) {
    if (d.day == 0 && d.month == 0 && d.year == 0) return;
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u", unsigned{d.year}, unsigned{d.month},
                  unsigned{d.day});
    out += sz;
}

void AppendRow(std::string& out, LONG lDepth, std::initializer_list<std::string_view> cells) {
    AppendIndent(out, lDepth);
    bool fFirst = true;
    for (std::string_view cell : cells) {
        if (!fFirst) out += '\t';
        AppendCell(out, cell);
        fFirst = false;
    }
    out += '\n';
}

void AppendPageText(std::string& out, LONG lDepth, std::string_view text) {
    const bool fNul = text.find('\0') != std::string_view::npos;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        if (!line.empty()) {
            AppendIndent(out, lDepth);
            if (!fNul) {
                out.append(line);
            } else {
                for (char c : line)
                    if (c != '\0') out += c;
            }
        }
        out += '\n';
        if (eol == std::string_view::npos) break;
        text.remove_prefix(eol + 1);
    }
}

const char szDoneMark[] = "\xFB"; // what the to-do list shows for a task done

void AppendEntries(std::string& out, LONG lDepth, const TreeBlockNode& n) {
    const BlobContents blob = DecodeBlob(n.ulKind, n.pContent, n.cbContent, n.cEntries);
    std::string d[3];
    switch (n.ulKind) {
    case NK_ADDRBOOK:
        AppendRow(out, lDepth,
                  {"Name", "Area Code", "Phone Number", "Ext.", "Address", "Notes", "Date"});
        for (const EntryFields& e : blob.entries) {
            d[0].clear();
            AppendDate(d[0], e.date[ADDR_DATE]);
            AppendRow(out, lDepth,
                      {e.text[ADDR_NAME], e.text[ADDR_AREACODE], e.text[ADDR_PHONE],
                       e.text[ADDR_EXT], e.text[ADDR_ADDRESS], e.text[ADDR_NOTES], d[0]});
        }
        break;
    case NK_TODOLIST:
        AppendRow(out, lDepth, {"Done Date", "Target Date", "Entry Date", "?", "Task"});
        for (const EntryFields& e : blob.entries) {
            for (int i = 0; i < 3; ++i) {
                d[i].clear();
                AppendDate(d[i], e.date[i]);
            }
            AppendRow(out, lDepth,
                      {d[TODO_DONEDATE], d[TODO_TARGETDATE], d[TODO_ENTRYDATE],
                       e.ulDone ? szDoneMark : "", e.text[TODO_TASK]});
        }
        break;
    case NK_LIST:
        AppendRow(out, lDepth, {blob.titles[0], blob.titles[1]});
        for (const EntryFields& e : blob.entries)
            AppendRow(out, lDepth, {e.text[LST2_COLUMN1], e.text[LST2_COLUMN2]});
        break;
    }
}

// ---- The clipboard ------------------------------------------------------------------------------

PVOID AllocClipboardBlock(size_t cb) {
    if (cb == 0 || cb > CB_BLOCKMAX) return nullptr;
    PVOID p = nullptr;
    if (DosAllocSharedMem(&p, nullptr, static_cast<ULONG>(cb),
                          PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE | OBJ_GETTABLE) != NO_ERROR)
        return nullptr;
    if (DosGetSharedMem(p, PAG_WRITE) != NO_ERROR) {
        DosFreeMem(p);
        return nullptr;
    }
    return p;
}

} // namespace

// ---- TreeBlock ----------------------------------------------------------------------------------

TreeBlock::~TreeBlock() {
    std::free(pb_);
}

void TreeBlock::Adopt(BYTE* pb, size_t cb) {
    std::free(pb_);
    pb_ = pb;
    cb_ = pb ? cb : 0;
}

namespace {

size_t MeasureTreeBlock(NodeRecord* pNode, ShownWindows& shown) {
    if (!pNode) return 0;
    BlockBuilder builder(shown);
    walkCopyHandler = {CopyNodeWork, CopyNodeClose};
    WalkTree(pNode, -1, WALK_COPY, &builder);
    return builder.Failed() ? 0 : builder.Size();
}

bool WriteTreeBlock(NodeRecord* pNode, ShownWindows& shown, BYTE* pb, size_t cb) {
    if (!pNode || !pb) return false;
    BlockBuilder builder(shown, pb, cb);
    walkCopyHandler = {CopyNodeWork, CopyNodeClose};
    WalkTree(pNode, -1, WALK_COPY, &builder);
    return builder.Complete();
}

} // namespace

bool BuildTreeBlock(NodeRecord* pNode, TreeBlock* pBlock) {
    pBlock->Adopt(nullptr, 0);
    ShownWindows shown;
    const size_t cb = MeasureTreeBlock(pNode, shown);
    auto* pb = cb ? static_cast<BYTE*>(std::malloc(cb)) : nullptr;
    if (!pb) return false;
    pBlock->Adopt(pb, cb);
    return WriteTreeBlock(pNode, shown, pb, cb);
}

TreeBlockContents DecodeTreeBlock(const void* pb, size_t cb) {
    TreeBlockContents out;
    MemReader in(pb, cb);
    std::vector<long> parents; // by level: the latest node there with NF_HASCHILDREN
    size_t offBadLevel = 0;
    bool fBadLevel = false;
    for (;;) {
        const size_t offHeader = in.Offset();
        LONG lLevel = 0;
        if (!in.I32(lLevel, szNoEnd)) break;
        if (lLevel == -1) {
            in.Skip(CB_TREEHEADER - 4, szNoEnd);
            break;
        }
        TreeBlockNode n;
        n.offHeader = offHeader;
        n.lLevel = lLevel;
        // A first node of level 0, then levels that have a parent: the list of parents grows
        // by one level at most per node.
        if (lLevel < 0) {
            in.Fail(szBadLevel);
        } else if (out.nodes.empty()) {
            if (lLevel != 0) in.Fail(szFirstLevel);
        } else if (lLevel > 0) {
            const size_t iLevel = static_cast<size_t>(lLevel) - 1;
            if (iLevel >= parents.size())
                in.Fail(szNoParent);
            else
                n.iParent = parents[iLevel];
        }
        if (in.Failed()) {
            fBadLevel = true;
            offBadLevel = offHeader;
            break;
        }
        ULONG cbName = 0;
        if (!ReadHeader(in, n, cbName)) break;
        const BYTE* pbName = nullptr;
        if (!in.View(&pbName, cbName, szNamePastEnd)) break;
        n.name = std::string_view(reinterpret_cast<const char*>(pbName), cbName);
        if (n.cbContent && !ReadContent(in, n)) break;
        if (n.flNode & NF_HASCHILDREN) {
            parents.resize(static_cast<size_t>(lLevel) + 1);
            parents[static_cast<size_t>(lLevel)] = static_cast<long>(out.nodes.size());
        }
        out.nodes.push_back(n);
    }
    if (in.Failed()) {
        out.fDamaged = true;
        out.offDamage = fBadLevel ? offBadLevel : in.FailOffset();
        out.reason = in.FailReason();
        out.nodes.clear();
        return out;
    }
    out.cbUsed = in.Offset();
    return out;
}

std::string TreeBlockText(const TreeBlockContents& contents) {
    std::string out;
    out.reserve(contents.cbUsed + contents.cbUsed / 8); // the text is about the block's size
    for (const TreeBlockNode& n : contents.nodes) {
        AppendIndent(out, n.lLevel);
        AppendCell(out, n.name);
        out += '\n';
        if (n.cbContent == 0) continue;
        if (IsEntryKind(n.ulKind))
            AppendEntries(out, n.lLevel + 1, n);
        else
            AppendPageText(
                out, n.lLevel + 1,
                std::string_view(reinterpret_cast<const char*>(n.pContent), n.cbContent));
    }
    return out;
}

namespace {
ULONG cpLastPlaced = 0; // the code page of the last tree block this program placed
} // namespace

// Other programs ask for the text when they paste, perhaps after this program has changed to a
// document of another code page: the text is made in the code page of the document it came from
// and given in the one the layer now shows.
std::string RenderTreeText(const void* pb, size_t cb) {
    std::string text = TreeBlockText(DecodeTreeBlock(pb, cb));
    if (cpLastPlaced == 0 || cpLastPlaced == PmQueryCodePage()) return text;
    std::string converted, missing;
    if (!PmConvertText(cpLastPlaced, PmQueryCodePage(), text.data(), text.size(), &converted,
                       &missing))
        return text;
    return converted;
}

BOOL CopyTreeToClipboard(HWND hwndOwner, NodeRecord* pNode) {
    if (!pNode) return FALSE;
    ShownWindows shown;
    const size_t cb = MeasureTreeBlock(pNode, shown);
    PVOID pTree = AllocClipboardBlock(cb);
    if (!pTree || !WriteTreeBlock(pNode, shown, static_cast<BYTE*>(pTree), cb)) {
        if (pTree) DosFreeMem(pTree);
        ErrorBox(hwndOwner, szNoMemory);
        return FALSE;
    }

    // The clipboard is not emptied: the block replaces only earlier data of its own format.
    HAB hab = WinQueryAnchorBlock(hwndOwner);
    if (!WinOpenClipbrd(hab)) {
        DosFreeMem(pTree);
        return FALSE;
    }
    // From here the block belongs to the clipboard, placed or not. The text for other
    // programs is made from it when one of them asks.
    PlaceBlockCodePage(hab, appState.cfTree);
    const BOOL fPlaced = WinSetClipbrdData(hab, pTree, appState.cfTree, CFI_POINTER);
    if (fPlaced) cpLastPlaced = PmQueryCodePage();
    if (fPlaced) PmSetClipbrdTextFrom(hab, appState.cfTree, RenderTreeText);
    WinCloseClipbrd(hab);
    return fPlaced;
}

namespace {

// The pasted nodes' texts from the block's code page into the document's, all or none. When the
// document's page lacks a character, the user may convert the document to UTF-8 first.
bool ConvertPasted(const std::vector<NodeRecord*>& records, ULONG cpBlock, HWND hwndOwner) {
    if (cpBlock == 0 || cpBlock == PmQueryCodePage()) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        CodePageMiss miss;
        if (ConvertNodes(records, cpBlock, PmQueryCodePage(), &miss)) return true;
        if (miss.field == "memory") {
            ErrorBox(hwndOwner, szNoMemory);
            return false;
        }
        if (attempt == 1 || PmQueryCodePage() == PM_CP_UTF8 ||
            !OfferUnicodeConversion(hwndOwner, miss.charUtf8.c_str()))
            break;
    }
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    ErrorBox(hwndOwner, "The text holds characters that this document cannot store.");
    return false;
}

} // namespace

BOOL PasteTreeBlock(HWND hwndCnr, const void* pb, ULONG cb, NodeRecord* pParent, PRECORDCORE pOrder,
                    ULONG cpBlock) {
    const HWND hwndOwner = appState.hwndTree;
    const TreeBlockContents block = DecodeTreeBlock(pb, cb);
    if (block.fDamaged || block.nodes.empty()) {
        ErrorBox(hwndOwner, szDamaged);
        return FALSE;
    }
    const std::vector<TreeBlockNode>& nodes = block.nodes;

    // Everything the nodes take is allocated before the tree changes.
    std::vector<NodeParts> parts;
    std::vector<NodeRecord*> records;
    bool fMemory = AllocParts(nodes, parts);
    for (size_t i = 0; fMemory && i < nodes.size(); ++i) {
        NodeRecord* pNode = CreateNode(nullptr, nodes[i].ulKind, FALSE, FALSE);
        fMemory = pNode != nullptr;
        if (pNode) {
            records.push_back(pNode);
            FillNode(pNode, nodes[i], parts[i]);
        }
    }
    FreeParts(parts);
    if (!fMemory) {
        FreeUninserted(hwndCnr, records);
        ErrorBox(hwndOwner, szNoMemory);
        return FALSE;
    }
    if (!ConvertPasted(records, cpBlock, hwndOwner)) {
        FreeUninserted(hwndCnr, records);
        return FALSE;
    }
    if (!InsertPasted(hwndCnr, records[0], pParent, pOrder)) {
        FreeUninserted(hwndCnr, records); // the place to paste at is not in the tree
        return FALSE;
    }

    for (size_t i = 0; i < nodes.size(); ++i) {
        NodeRecord* pNode = records[i];
        if (i > 0) {
            NodeRecord* pUnder = nodes[i].iParent < 0 ? nullptr : records[nodes[i].iParent];
            InsertPasted(hwndCnr, pNode, pUnder, CMA_END_RECORD);
        }
        if (pNode->flNode & NF_EXPANDED)
            WinSendMsg(hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(pNode)), MPVOID);
        if (pNode->pNodeData->flState & NS_WINDOWOPEN)
            WinSendMsg(appState.hwndTree, WMU_OPENNODE, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                       MPVOID);
    }
    // What was pasted is in sight, as an added node is.
    if (pParent)
        WinSendMsg(hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(pParent)), MPVOID);
    CountNodesIn(static_cast<ULONG>(std::min<size_t>(nodes.size(), ~ULONG(0))));
    docState.fModified = TRUE;
    return TRUE;
}

BOOL PasteTreeFromClipboard(HWND hwnd, NodeRecord* pParent, PRECORDCORE pOrder) {
    if (!HasClipboardFormat(hwnd, appState.cfTree)) return FALSE;
    HAB hab = WinQueryAnchorBlock(hwnd);
    if (!WinOpenClipbrd(hab)) return FALSE;
    ULONG cb = 0;
    const PVOID pb = WinQueryClipbrdData(hab, appState.cfTree, &cb);
    const BOOL fPasted = pb ? PasteTreeBlock(appState.hwndCnr, pb, cb, pParent, pOrder,
                                             QueryBlockCodePage(hab, appState.cfTree))
                            : FALSE;
    WinCloseClipbrd(hab);
    return fPasted;
}
