// The document fixture: small stand-ins for the main window, the tree window and node windows.
#include "document/content.h"
#include "tests/common/doc_fixture.h"

#include "resources/ids.h"
#include "document/recjournal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

// Runs the document code against real windows and messages while a test steers and inspects the
// outcome. SetUp clears the global state, then creates a main frame, a tree frame and the
// container; their window procedures answer save, open, load, store and query messages and log
// most of them in fixtureWindows. A test grows a tree through NewDocument and Add, or reads a file
// that DocBytes laid out byte by byte, and compares the result as text. Handles live in appState
// and the document in docState, so both must be reset before windows are created and the document
// closed before they are destroyed.
FixtureNodeWindows fixtureWindows;

namespace {

const char szClientClass[] = "DocTestClient";
const char szTreeClass[] = "DocTestTree";
const char szNodeClass[] = "DocTestNode";

// The frame procedure that was in place before subclassing; NodeFrameProc hands on to it whatever
// it does not finish itself.
PFNWP pfnFrameProc = nullptr;
// Filled by WMU_LOADNODE rather than at creation, so a new frame has no node here until its posted
// load has run.
std::map<HWND, NodeRecord*> frameNodes;

// The main client: Save writes to the document's file (Save as would ask; here it does not).
MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == IDM_SAVE) {
        fixtureWindows.cSaves++;
        // Reset before the name is tested, so saving an unnamed document reports FALSE and not the
        // result of an earlier save.
        fixtureWindows.fSaveResult = FALSE;
        if (!docState.szFileName.empty()) {
            fixtureWindows.fSaveResult = WriteDocument(hwnd, docState.szFileName.c_str());
            if (fixtureWindows.fSaveResult) docState.fModified = FALSE;
        }
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A node window's frame: loads and stores its node as the real node windows do.
MRESULT NodeFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WMU_LOADNODE: {
        // The sender passed a PRECORDCORE, so the pointer goes back through that type before it
        // becomes a NodeRecord.
        NodeRecord* pNode = static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)));
        frameNodes[hwnd] = pNode;
        pNode->pNodeData->flState |= NS_WINDOWOPEN;
        ApplyPlacement(pNode->pNodeData);
        return 0;
    }
    case WMU_STORENODE: {
        NodeRecord* pNode = frameNodes[hwnd];
        // A store that arrives before the load has no node to write to and is left out of the
        // stored list.
        if (!pNode) return 0;
        NodeData* pData = pNode->pNodeData;
        const std::string& text = fixtureWindows.text[hwnd];
        SetNodeContent(pData, text.data(), static_cast<ULONG>(text.size()));
        pData->cEntries = 1;
        StampNow(&pNode->dateWrite, &pNode->timeWrite);
        CapturePlacement(pData);
        docState.fModified = TRUE;
        fixtureWindows.stored.push_back(pNode);
        return 0;
    }
    case WMU_QUERYCONTENT: {
        // What it shows differs from what the node holds: changes not stored.
        NodeRecord* pNode = frameNodes[hwnd];
        if (!pNode) return MRFROMLONG(FALSE);
        const NodeData* pData = pNode->pNodeData;
        const std::string& text = fixtureWindows.text[hwnd];
        // Equal text means there is nothing unsaved, and the caller's copy structure is left
        // untouched.
        if (text == std::string(NodeContentBytes(pData).view())) return MRFROMLONG(FALSE);
        // A null mp1 asks only whether there are changes. Otherwise the text is copied into a
        // malloc'ed buffer that this code keeps no pointer to, so it passes to the caller; empty
        // text gives a null pointer and size 0.
        if (auto* pCopy = static_cast<NodeContentCopy*>(PVOIDFROMMP(mp1))) {
            pCopy->cbContent = static_cast<ULONG>(text.size());
            pCopy->pContent = static_cast<BYTE*>(text.empty() ? nullptr : std::malloc(text.size()));
            if (pCopy->pContent) std::memcpy(pCopy->pContent, text.data(), text.size());
            pCopy->cEntries = 1;
        }
        return MRFROMLONG(TRUE);
    }
    case WM_DESTROY: {
        fixtureWindows.destroyed.push_back(hwnd);
        auto it = frameNodes.find(hwnd);
        if (it != frameNodes.end() && it->second->pNodeData) {
            // The node outlives its window, so its handle and open flag are cleared here;
            // otherwise it would go on naming a destroyed frame.
            it->second->pNodeData->hwndFrame = NULLHANDLE;
            it->second->pNodeData->flState &= ~NS_WINDOWOPEN;
        }
        frameNodes.erase(hwnd);
        break;
    }
    }
    return pfnFrameProc(hwnd, msg, mp1, mp2);
}

// The tree client: opens a node window for WMU_OPENNODE when the test asks for windows.
MRESULT TreeWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg != WMU_OPENNODE) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    NodeRecord* pNode = static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)));
    // Logged before fOpen is tested, so a test can check open requests without any window being
    // made.
    fixtureWindows.opened.push_back(pNode);
    if (!fixtureWindows.fOpen) return 0;
    ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;
    HWND hwndFrame = WinCreateStdWindow(appState.hwndClient, 0, &fl, szNodeClass, pNode->pszTree, 0,
                                        NULLHANDLE, 0, nullptr);
    PFNWP pfnOld = WinSubclassWindow(hwndFrame, NodeFrameProc);
    // The node frames share one frame class, so the procedure saved from the first serves the
    // later ones too.
    if (!pfnFrameProc) pfnFrameProc = pfnOld;
    pNode->pNodeData->hwndFrame = hwndFrame;
    // Posted, not sent: the load runs once the queue is processed. That is why hwndFrame is set
    // directly above, while NS_WINDOWOPEN appears only with the load.
    WinPostMsg(hwndFrame, WMU_LOADNODE, MPFROMP(static_cast<PRECORDCORE>(pNode)), MPVOID);
    StampNow(&pNode->dateAccess, &pNode->timeAccess);
    return 0;
}

MRESULT NodeClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Visits a node, then its subtree one level deeper, then its next sibling. A null start visits
// nothing. The links are read after fn returns, so fn must not remove the node it is given.
void Walk(NodeRecord* pNode, int level, const std::function<void(NodeRecord*, int)>& fn) {
    for (; pNode; pNode = QueryNextSibling(pNode)) {
        fn(pNode, level);
        Walk(QueryFirstChild(pNode), level + 1, fn);
    }
}

NodeRecord* FirstTopLevel() {
    MRESULT mr = WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPVOID,
                            MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER));
    return static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(mr)));
}

} // namespace

void DocTest::SetUp() {
    PmTest::SetUp();
    PmSetCodePage(437); // the code page a test has set goes with it
    fixtureWindows = FixtureNodeWindows{};
    frameNodes.clear();
    pfnFrameProc = nullptr;
    // These resets must precede window creation, because the calls below store the client, tree
    // and container handles in appState.
    docState = DocumentState{};
    appState = AppState{};
    docIo = DefaultDocIoHooks();

    WinRegisterClass(hab, szClientClass, ClientWndProc, 0, 4);
    WinRegisterClass(hab, szTreeClass, TreeWndProc, 0, 4);
    WinRegisterClass(hab, szNodeClass, NodeClientProc, 0, 4);

    ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;
    hwndMainFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, szClientClass, "PM Tavelin", 0,
                                       NULLHANDLE, 0, &appState.hwndClient);
    WinSetWindowPos(hwndMainFrame, HWND_TOP, 10, 10, 900, 700, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    hwndTreeFrame = WinCreateStdWindow(appState.hwndClient, 0, &fl, szTreeClass, nullptr, 0,
                                       NULLHANDLE, 0, &appState.hwndTree);
    WinSetWindowPos(hwndTreeFrame, HWND_TOP, 0, 100, 300, 500, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    // Set before the container is created, so the watch is already in place when its first records
    // arrive.
    PmSetContainerWatch(JournalContainerWatch);
    appState.hwndCnr = WinCreateWindow(
        appState.hwndTree, WC_CONTAINER, nullptr, WS_VISIBLE | CCS_EXTENDSEL | CCS_AUTOPOSITION, 0,
        0, 280, 460, appState.hwndTree, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    ASSERT_NE(appState.hwndCnr, NULLHANDLE) << "no container";
    // The position here is the index in hptrIcons: IDP_PROGRAM lands in slot 0 and IDP_LIST in
    // slot 7.
    const ULONG aidIcons[8] = {IDP_PROGRAM, IDP_BOOK,     IDP_CHAPTER,  IDP_SECTION,
                               IDP_PAGE,    IDP_ADDRBOOK, IDP_TODOLIST, IDP_LIST};
    for (int i = 0; i < 8; i++)
        appState.hptrIcons[i] = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, aidIcons[i]);

    // A writable array, since mkdtemp replaces the X characters in place. If it fails, /tmp itself
    // is used, which TearDown then takes care not to delete.
    char szTemplate[] = "/tmp/doctest-XXXXXX";
    tempDir = mkdtemp(szTemplate) ? szTemplate : "/tmp";
}

void DocTest::TearDown() {
    // Cleared first so that closing finds no unsaved changes to ask about. The windows must still
    // exist while the document closes.
    docState.fModified = FALSE;
    CloseDocument();
    WinDestroyWindow(hwndMainFrame);
    appState = AppState{};
    docState = DocumentState{};
    docIo = DefaultDocIoHooks();
    if (tempDir != "/tmp") std::filesystem::remove_all(tempDir);
    PmTest::TearDown();
}

NodeRecord* DocTest::NewDocument() {
    NodeRecord* pRoot = CreateNode(nullptr, NK_DOCUMENT, TRUE, TRUE);
    pRoot->flNode = NF_ICONVIEW;
    docState.cNodes = 1;
    docState.pRoot = docState.pCurrent = pRoot;
    // The document starts unmodified and unnamed, so IDM_SAVE writes nothing until a test sets
    // szFileName.
    docState.fModified = FALSE;
    docState.szFileName.clear();
    return pRoot;
}

NodeRecord* DocTest::Add(NodeRecord* pParent, ULONG ulKind, const char* pszName,
                         const std::string& content, bool fExpandParent) {
    NodeRecord* pNode = CreateNode(pParent, ulKind, fExpandParent, TRUE);
    // When the parent is to stay collapsed, the record is put into the container by this separate
    // call.
    if (!fExpandParent) InsertNodeRecord(pNode, pParent);
    if (pszName) SetNodeName(pNode, pszName);
    // Empty content leaves the node as CreateNode made it, with its entry count untouched.
    if (!content.empty()) {
        SetNodeContent(pNode->pNodeData, content.data(), static_cast<ULONG>(content.size()));
        pNode->pNodeData->cEntries = 1;
    }
    CountNodesIn(1);
    return pNode;
}

void DocTest::Expand(NodeRecord* pNode) {
    WinSendMsg(appState.hwndCnr, CM_EXPANDTREE, MPFROMP(static_cast<PRECORDCORE>(pNode)), MPVOID);
}

std::string DocTest::TempPath(const std::string& name) {
    return tempDir + "/" + name;
}

std::vector<NodeRecord*> DocTest::AllNodes() {
    std::vector<NodeRecord*> nodes;
    Walk(FirstTopLevel(), 0, [&](NodeRecord* p, int) { nodes.push_back(p); });
    return nodes;
}

std::string DocTest::Outline() {
    return TreeOutline();
}

// An expanded node of kind 3 at level 1, named Notes and holding five bytes in one entry, gives
// two spaces and then "3 Notes cb=5 n=1 +".
std::string TreeOutline() {
    std::ostringstream os;
    Walk(FirstTopLevel(), 0, [&](NodeRecord* p, int level) {
        os << std::string(static_cast<size_t>(level) * 2, ' ') << p->ulKind << ' '
           << (p->pszTree ? p->pszTree : "(null)") << " cb=" << p->pNodeData->cbContent
           << " n=" << p->pNodeData->cEntries << ((p->flRecordAttr & CRA_EXPANDED) ? " +" : "")
           << '\n';
    });
    return os.str();
}

void DocTest::ReadClean(const std::string& path) {
    // A TRUE return is not enough: the report must also say Read. A failed assertion leaves only
    // this helper, and the calling test runs on.
    ASSERT_TRUE(ReadDocument(appState.hwndTree, path.c_str()));
    ASSERT_EQ(LastDocReadReport().outcome, DocReadOutcome::Read)
        << LastDocReadReport().reason << " at " << LastDocReadReport().offDamage;
}

void DocTest::ReadExpectingError(const std::string& path, const std::string& text) {
    // The answer must be scripted before the read, because the box appears while ReadDocument is
    // running.
    PmScriptExpectMessageBox(MBID_OK, text);
    ReadDocument(appState.hwndTree, path.c_str());
    EXPECT_SCRIPT_DONE();
    auto shown = PmScriptShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().title, "PM Tavelin ERROR");
    EXPECT_EQ(shown.back().style, ULONG(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(shown.back().owner, appState.hwndTree);
}

void DocTest::WriteClean(const std::string& path) {
    ASSERT_TRUE(WriteDocument(appState.hwndClient, path.c_str()));
}

DocBytes& DocBytes::U8(unsigned v) {
    bytes.push_back(static_cast<char>(v & 0xff));
    return *this;
}
DocBytes& DocBytes::U16(unsigned v) {
    // Low byte first: 437 is 0x01B5 and becomes B5 01. U8 masks off any higher bits.
    return U8(v).U8(v >> 8);
}
DocBytes& DocBytes::U32(unsigned long v) {
    return U16(static_cast<unsigned>(v & 0xffff)).U16(static_cast<unsigned>((v >> 16) & 0xffff));
}
DocBytes& DocBytes::Raw(const std::string& s) {
    bytes += s;
    return *this;
}
DocBytes& DocBytes::Zeros(size_t n) {
    bytes.append(n, '\0');
    return *this;
}

// Writes 139 bytes: 5 of magic, 4 of version, two placements of 36, a 56-byte font and a 2-byte
// point size.
DocBytes& DocBytes::Header(unsigned long ulVersion, const char* pszFace, unsigned sPoint) {
    Raw("VOVUD").U32(ulVersion).Zeros(72);
    std::string face(pszFace);
    // Pads the name with zeros to 32 bytes and cuts a longer one; a name of 32 or more leaves no
    // terminating zero.
    face.resize(32, '\0');
    U16(56).U16(0).U32(0).Raw(face).U16(0).U16(codePage).U32(16).U32(7).U16(0).U16(0);
    return U16(sPoint);
}

DocBytes& DocBytes::Record(long lLevel, unsigned long ulKind, unsigned long flNode,
                           const std::string& name) {
    // A level of -1 is written as FF FF FF FF, since U32 keeps the low 32 bits.
    U32(static_cast<unsigned long>(lLevel)).U32(ulKind).U32(flNode).U32(0);
    U8(5).U8(6).U16(1994).U8(12).U8(30).U8(45).U8(0); // created 5.6.1994 12:30:45
    Zeros(16);
    // The length counts the terminating zero, so "Ab" is written as 3, A, b, 0. The last field is
    // a content size of 0, which ends the record.
    return U32(name.size() + 1).Raw(name).U8(0).U32(0);
}

DocBytes& DocBytes::RecordWithContent(long lLevel, unsigned long ulKind, unsigned long flNode,
                                      const std::string& name, const std::string& content,
                                      unsigned long cEntries, unsigned long flState) {
    U32(static_cast<unsigned long>(lLevel)).U32(ulKind).U32(flNode).U32(0);
    U8(5).U8(6).U16(1994).U8(12).U8(30).U8(45).U8(0);
    Zeros(16);
    U32(name.size() + 1).Raw(name).U8(0);
    // Content should not be empty here: a size of 0 marks a record that stops at that field, yet
    // this method still writes the rest.
    U32(content.size()).U32(cEntries).Raw(content).U32(flState).U32(0);
    U32(0).U32(200).U32(300).U32(40).U32(50).Zeros(16); // fl, cy, cx, y, x
    std::string face("Courier");
    face.resize(32, '\0');
    U16(56).U16(0).U32(0).Raw(face).U16(0).U16(codePage).U32(16).U32(7).U16(0).U16(0);
    return U16(12).U32(0);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
