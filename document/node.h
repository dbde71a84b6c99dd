// The document's node tree: node kinds, stamps, the two node records, the document state,
// and the creation of a node.
//
// Every node is one record of the tree window's container (a NodeRecord: the container's
// RECORDCORE followed by the node's own fields) and owns one NodeData block. Names and
// contents are malloc'd blocks: the record owns its name (pszTree), the NodeData its content
// (pContent). Use the helpers below to replace either, so that every owner frees alike. A
// content read from a file may be left there (pContent null, pFile and offContent set:
// document/content.h); read it through NodeContentBytes or a ContentReader, never pContent.
#pragma once

#include "platform/pm.h"

#include <cstdint>
#include <string>

// ---- Node kinds (also the tree window's Add command ids for 260 to 266) ----------------
typedef ULONG NodeKind;
#define NK_DOCUMENT 258u
#define NK_BOOK 260u
#define NK_CHAPTER 261u
#define NK_SECTION 262u
#define NK_PAGE 263u
#define NK_ADDRBOOK 264u
#define NK_TODOLIST 265u
#define NK_LIST 266u

// Entry nodes keep a content blob; every other kind (the root too) is a text node.
inline bool IsEntryKind(ULONG ulKind) {
    return ulKind == NK_ADDRBOOK || ulKind == NK_TODOLIST || ulKind == NK_LIST;
}

// ---- Node flags (flNode) ----------------------------------------------------------------
#define NF_HASCHILDREN 0x01u // as written: the node has at least one child
#define NF_EXPANDED 0x02u    // as written: the node is expanded in the tree
#define NF_ICONVIEW 0x08u    // root only: the tree shows the kind icons
#define NF_STATISTICS 0x20u  // root only: the Statistics dialog is shown

// ---- Node window state (NodeData::flState) ----------------------------------------------
#define NS_WINDOWOPEN 0x04u

// ---- Messages between the tree window, node windows and the Statistics dialog -----------
#define WMU_LOADNODE (WM_USER + 1)  // mp1 = the NodeRecord; posted
#define WMU_STORENODE (WM_USER + 2) // no parameters; sent
#define WMU_OPENNODE (WM_USER + 3)  // mp1 = the NodeRecord; to the tree window's client
#define WMU_FIND (WM_USER + 4)      // mp1 = the search request or 0; posted
// Sent to an open node window to learn what it shows without storing anything: no content,
// entry count, flag, stamp or placement of the node changes, nor the window's own changed
// flag. mp1 = a NodeContentCopy to fill, or 0 to ask only. The answer is TRUE when the window
// holds changes it has not stored into the node (and, given a record, has filled it with a
// copy of what it shows); FALSE when the node's own content is what the window shows (the
// record is left as it was). The recovery copy of the document asks this.
#define WMU_QUERYCONTENT (WM_USER + 5)

struct NodeContentCopy {
    BYTE* pContent = nullptr; // malloc'd, the asker's to free; none when cbContent is 0
    ULONG cbContent = 0;      // as WMU_STORENODE would store it
    ULONG cEntries = 0;
};

// To an open node window: show a match of a text found in the whole document. mp2's low half
// is where it stands (DSF_*). DSF_TEXT: mp1 = the editor position where it starts, mp2's high
// half its length; the page selects it and scrolls it into view. DSF_ENTRY: mp1 = the entry,
// counted from 0 in the window's order, mp2's high half which of its texts; the entry list
// selects the entry. DSF_NAME: nothing to show. Posted behind WMU_LOADNODE, or to an open one.
#define WMU_SHOWMATCH (WM_USER + 6)

// Where in a node a text can be found.
#define DSF_NAME 1    // the node's name
#define DSF_TEXT 2    // the text of a text node
#define DSF_ENTRY 3   // one of the texts of an entry of an address book, to-do list or list
#define DSF_DAMAGED 4 // not a match: entries that cannot all be read, where one may hide

// ---- Stamps -------------------------------------------------------------------------------
struct DateStamp {
    UCHAR day;   // 1 to 31
    UCHAR month; // 1 to 12
    USHORT year; // the full year; all zero: never set
};
struct TimeStamp {
    UCHAR hours;
    UCHAR minutes;
    UCHAR seconds;
    UCHAR ucSpare; // never written by StampNow; kept as read
};
static_assert(sizeof(DateStamp) == 4 && sizeof(TimeStamp) == 4, "stamps are 4 bytes");

// ---- The node's data block ------------------------------------------------------------------
class ContentFile; // document/content.h

struct NodeData {
    HWND hwndFrame;      // the node window's frame while it is open
    HWND hwndContent;    // the control showing the content inside the node window
    PVOID pSearch;       // the page window's search request while open
    PVOID pDateDlg;      // the to-do list window's Edit Date parameters while open
    SWP swpWindow;       // the node window's placement as last captured
    FATTRS fattrs;       // the content's font; the root's is the tree's font
    SHORT sPointSize;    // that font's nominal size in points
    LONG lSplitBar;      // split bar position of an entry list window
    ULONG fModified;     // 1 while the open window holds changes not stored here
    ULONG cEntries;      // entry count; the root's as for any text node (its node count is
                         // DocumentState::cNodes)
    ULONG cbContent;     // content size; 0: no content
    BYTE* pContent;      // the content, cbContent bytes, malloc'd, owned here; null while it
                         // is still in pFile
    ULONG flState;       // NS_WINDOWOPEN
    ULONG ulSpare;       // never interpreted; kept as read
    ContentFile* pFile;  // with pContent null: the file the content lies in
    uint64_t offContent; // and where
};

// ---- The node record ------------------------------------------------------------------------
// The container's record first; the program sets flRecordAttr, hptrIcon and pszTree of it.
struct NodeRecord : RECORDCORE {
    ULONG ulKind;
    ULONG flNode;
    ULONG ulReserved; // never interpreted; kept as read
    DateStamp dateCreate;
    TimeStamp timeCreate;
    DateStamp dateWrite;
    TimeStamp timeWrite;
    DateStamp dateAccess;
    TimeStamp timeAccess;
    NodeData* pNodeData;
    ULONG ulJournalId; // the node's number in the recovery journal; 0: none given yet
};
typedef NodeRecord* PNODERECORD;

// The bytes a node record needs beyond its RECORDCORE (CM_ALLOCRECORD's mp1).
constexpr ULONG CB_NODEOWNFIELDS = sizeof(NodeRecord) - sizeof(RECORDCORE);

// ---- The document -------------------------------------------------------------------------------
struct DocumentState {
    NodeRecord* pRoot = nullptr;    // none before New or a load, and after the tree is destroyed
    NodeRecord* pCurrent = nullptr; // the node the tree window's commands act on
    BOOL fModified = FALSE;         // changes not yet written
    std::string szFileName;         // the file last read or written; empty after New
    ULONG ulVersion = 0;            // the format version word last read or written
    LONG lNameCounter = 0;          // the number the next default name gets; never reset
    ULONG cNodes = 0;               // the nodes in the tree, the root and its neighbours
                                    // included: what Statistics shows for the root
};

extern DocumentState docState;

// ---- Operations ---------------------------------------------------------------------------

// Creates a node record in the tree window's container (appState.hwndCnr). With fInit the node gets
// the default name "#<n>", the creation stamp and the main client's font; with fInsert it goes in
// as the last child of pParent (or at the end of the top level) and pParent is expanded.
NodeRecord* CreateNode(NodeRecord* pParent, ULONG ulKind, BOOL fInsert, BOOL fInit);

// What reading a document file creates for each record: the node CreateNode(none, ulKind,
// FALSE, TRUE) gives, with the main client's font that the reader took once (QueryWindowFont)
// instead of once a node. The default name and the create stamp are left out, as the record
// read replaces both at once; the node still uses up its number of the name counter.
NodeRecord* CreateReadNode(ULONG ulKind, const FATTRS& fattrs, SHORT sPointSize);

// The tree icon of a kind: the icons the tree window loaded into appState.hptrIcons.
HPOINTER QueryKindIcon(ULONG ulKind);

// Fills either record (none: left alone) from the clock; the spare byte is left as it is.
void StampNow(DateStamp* pDate, TimeStamp* pTime);

// The font a window draws with, as a FATTRS and a point size (rounded toward zero).
void QueryWindowFont(HWND hwnd, FATTRS* pfattrs, SHORT* psPointSize);

// Makes a window draw with the font: its PP_FONTNAMESIZE, "<points>.<face name>".
void SetFontPresParam(HWND hwnd, const FATTRS& fattrs, SHORT sPointSize);

// Inserts a record as the last child of pParent, or at the end of the top level.
void InsertNodeRecord(NodeRecord* pNode, NodeRecord* pParent);

// Names and contents: malloc'd blocks.
PSZ AllocNodeName(const char* pch, size_t cch); // cch bytes and a NUL
void SetNodeName(NodeRecord* pNode, const char* pszName);
void FreeNodeName(NodeRecord* pNode);
// Replaces pContent and cbContent together; the bytes are copied (none when cb is 0).
void SetNodeContent(NodeData* pData, const void* pb, ULONG cb);
// Takes over a malloc'd block as the content.
void AdoptNodeContent(NodeData* pData, BYTE* pb, ULONG cb);
void FreeNodeContent(NodeData* pData);

// The document's node count follows every change of the tree: whatever inserts nodes
// counts them in, whatever takes a subtree down counts it out first (CountSubtreeNodes
// before the walk destroys it). The count never wraps below 0.
ULONG CountSubtreeNodes(NodeRecord* pNode); // pNode and everything below it
void CountNodesIn(ULONG cNodes);
void CountNodesOut(ULONG cNodes);

// Record navigation in the tree window's container (CM_QUERYRECORD in item order).
NodeRecord* QueryFirstChild(NodeRecord* pNode);
NodeRecord* QueryNextSibling(NodeRecord* pNode);
NodeRecord* QueryParentNode(NodeRecord* pNode);
