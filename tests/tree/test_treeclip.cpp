// The tree clipboard in the running program: the block Copy places, Paste and Paste after,
// windows that reopen, the text outline, and blocks that are damaged or too big.
#include "document/content.h"
#include "tests/common/doc_fixture.h"
#include "tests/common/program_fixture.h"
#include "document/codepage.h"
#include "document/entries.h"
#include "tree/treeclip.h"

#include <cstring>

namespace {

// Stamps the hand-made blocks carry: created 5 June 1994 12:30:45, spare byte 7.
DocBytes& Stamps(DocBytes& b) {
    // Eight bytes hold the creation stamp: day, month, a two-byte year, hours, minutes, seconds
    // and the spare byte. The 16 zero bytes after them leave the node's other stamps empty, so a
    // record's stamps take 24 bytes in all.
    b.U8(5).U8(6).U16(1994).U8(12).U8(30).U8(45).U8(7);
    return b.Zeros(16);
}

// Block bytes built from the layout, one piece at a time.
struct BlockBytes {
    // The bytes built so far. Node and End append to them and return the object, so a block is
    // written as one chain that closes with Bytes(). Nothing checks the order or the levels, which
    // lets a test build a block that breaks the rules on purpose.
    DocBytes b;
    BlockBytes& Node(long lLevel, ULONG ulKind, ULONG flNode, const std::string& name,
                     const std::string& content = {}, ULONG flState = 0) {
        // A record starts with 48 fixed bytes: four 4-byte fields (level, kind, flags, a zero), 24
        // bytes of stamps, the name's length at offset 40 and the content's size at offset 44. The
        // name follows at offset 48.
        b.U32(static_cast<unsigned long>(lLevel)).U32(ulKind).U32(flNode).U32(0);
        // The name's length counts its NUL, so "B" is written as length 2. The content's size
        // counts the content alone, not the header that stands before it.
        Stamps(b).U32(name.size() + 1).U32(content.size()).Raw(name).U8(0);
        // A node without content ends after its name and has no content header. For such a node
        // flState is dropped, since that header is the place where it is written.
        if (content.empty()) return *this;
        // The content header takes 108 bytes: 36 for the window position, 56 for the font, and 16
        // for the point size, the state flags, a spare field and the entry count. The face name is
        // padded to its full 32 bytes, 4 of "Helv" and 28 NULs.
        b.Zeros(36).U16(56).U16(0).U32(0).Raw(std::string("Helv").append(28, '\0'));
        b.U16(0).U16(437).U32(16).U32(7).U16(0).U16(0); // the rest of the font
        // Point size 10, two bytes of padding, the state flags, the spare field at 0 and an entry
        // count of 1, then the content itself.
        b.U16(10).U16(0).U32(flState).U32(0).U32(1).Raw(content);
        return *this;
    }
    BlockBytes& End() {
        // The end record is as long as a node's fixed part, 48 bytes, and is known by its level of
        // 0xFFFFFFFF, which is -1 as a signed number. It has a name length of 1 but no name bytes
        // behind it.
        b.U32(0xFFFFFFFFu).U32(NK_PAGE).U32(0).U32(0);
        Stamps(b).U32(1).U32(0);
        return *this;
    }
    const std::string& Bytes() const { return b.bytes; }
};

// The bytes with one 4-byte field replaced.
std::string Patched(std::string bytes, size_t off, unsigned long value) {
    // The value goes through DocBytes so that it gets the same byte order as the fields around it.
    // The 4 bytes are replaced in place, so the offsets of what follows do not move.
    DocBytes field;
    field.U32(value);
    bytes.replace(off, 4, field.bytes);
    return bytes;
}

// Runs the program with a new document for each test and gives the tests short ways to add nodes,
// copy them, and read or fill the clipboard. Tests act through the tree window's commands where
// they can, and call the paste function directly where they need exact control over the bytes.
class TreeClipboard : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Start();
        root = docState.pRoot;
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        // The memory limit is set outside the fixture, so it is put back here, where it also
        // happens after a test that ended early on a failed ASSERT. A limit left standing would
        // make copies in later tests fail.
        PmSetSharedMemLimit(0);
        ProgramTest::TearDown();
    }

    // A node added under pParent with the tree window's Add, then named and given content.
    NodeRecord* Add(NodeRecord* pParent, USHORT kind, const char* pszName = nullptr,
                    const std::string& content = {}, ULONG cEntries = 1) {
        // Add works on the current node, so the parent has to be selected first. It stays the
        // caller's job to select another node afterwards if the test needs one.
        Select(pParent);
        TreeCommand(kind);
        // The command gives no pointer back. A new node goes in as the last child, so the walk to
        // the end of the children finds it.
        NodeRecord* pNode = nullptr;
        for (NodeRecord* c = FirstChild(pParent); c; c = NextSibling(c))
            pNode = c;
        if (pszName) SetNodeName(pNode, pszName);
        // The entry count is set only together with content, and it is taken as given, not counted
        // from the bytes. A test can thus store "ab" with a count of 7 and look for that 7 in the
        // block.
        if (!content.empty()) {
            SetNodeContent(pNode->pNodeData, content.data(), static_cast<ULONG>(content.size()));
            pNode->pNodeData->cEntries = cEntries;
        }
        return pNode;
    }
    void CopyNode(NodeRecord* pNode, USHORT command = IDM_TREE_COPY) {
        // Copy and Cut both work on the current node. After a Cut that goes through, pNode has
        // left the tree and must not be used again.
        Select(pNode);
        TreeCommand(command);
    }
    std::string Clipboard(ULONG fmt) {
        WinOpenClipbrd(hab);
        ULONG cb = 0;
        const char* p = static_cast<const char*>(WinQueryClipbrdData(hab, fmt, &cb));
        // The bytes are copied while the clipboard is still open, because the pointer is the
        // clipboard's and need not stay valid after the close. The length is passed along so that
        // NULs inside a block are kept. A format that is not there gives an empty string.
        std::string bytes = p ? std::string(p, cb) : std::string();
        WinCloseClipbrd(hab);
        return bytes;
    }
    void Place(ULONG fmt, const std::string& bytes) {
        PVOID p = nullptr;
        // The memory has to be shared and giveable for the clipboard to take it over. Once it is
        // set it belongs to the clipboard, so it is not freed here.
        ASSERT_EQ(DosAllocSharedMem(&p, nullptr, static_cast<ULONG>(bytes.size()),
                                    PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE | OBJ_GETTABLE),
                  NO_ERROR);
        std::memcpy(p, bytes.data(), bytes.size());
        // The clipboard is not emptied first, so formats placed earlier stay beside the new one.
        WinOpenClipbrd(hab);
        EXPECT_TRUE(WinSetClipbrdData(hab, p, fmt, CFI_POINTER));
        WinCloseClipbrd(hab);
    }
    bool Has(ULONG fmt) { return HasClipboardFormat(appState.hwndTree, fmt); }
    // Pastes bytes straight from a buffer of exactly their size, so that a read past them is
    // caught by the address sanitizer.
    BOOL PasteBytes(const std::string& bytes, NodeRecord* pParent) {
        // An empty string is passed as a null pointer with size 0. The block goes in as the first
        // child of pParent, past the menu and the clipboard.
        std::vector<BYTE> exact(bytes.begin(), bytes.end());
        return PasteTreeBlock(appState.hwndCnr, exact.empty() ? nullptr : exact.data(),
                              static_cast<ULONG>(exact.size()), pParent, CMA_FIRST_RECORD);
    }
    static ULONG NodeCount() { return docState.cNodes; }
    // The nodes the container holds, the root's neighbours at the top level included.
    static ULONG NodesInTree() {
        // Counts by walking the container, without looking at docState.cNodes. Comparing the two
        // shows whether the kept count followed a paste, also for nodes that landed beside the
        // root.
        ULONG cNodes = 0;
        auto* p = static_cast<NodeRecord*>(PVOIDFROMMR(WinSendMsg(
            appState.hwndCnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
        for (; p; p = QueryNextSibling(p))
            cNodes += CountSubtreeNodes(p);
        return cNodes;
    }

    // A branch with a node of every kind, texts, entries and expanded nodes:
    //   Book { Chapter { Section, Page }, Contacts, Jobs, Prices }
    NodeRecord* RichBranch() {
        NodeRecord* book = Add(root, IDM_ADD_BOOK, "Book", "Book text\n\n\tindented\n");
        // Unusual values in the reserved and spare fields, the point size and the spare time byte.
        // If a paste dropped one that Copy writes, a second copy would differ from the first.
        book->ulReserved = 0x11223344;
        book->pNodeData->ulSpare = 0x55667788;
        book->pNodeData->sPointSize = 12;
        book->timeCreate.ucSpare = 9;
        NodeRecord* chapter = Add(book, IDM_ADD_CHAPTER, "Chapter", "In the chapter");
        Add(chapter, IDM_ADD_SECTION, "Section");
        Add(chapter, IDM_ADD_PAGE, "Page", "One line");
        EntryFields addr;
        // The tab and the line break are there for the text outline, where either one would split
        // a row. They are expected to come out as spaces: "Ann Bell" and "two lines".
        const std::string name = "Ann\tBell", notes = "two\nlines";
        addr.text[ADDR_NAME] = name;
        addr.text[ADDR_PHONE] = "555 0100";
        addr.text[ADDR_NOTES] = notes;
        addr.date[ADDR_DATE] = {3, 4, 2001};
        std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, {addr});
        Add(book, IDM_ADD_ADDRBOOK, "Contacts", std::string(blob.begin(), blob.end()));
        EntryFields done, open;
        // One entry done and one open, each with other dates filled, so that the outline has to
        // show both a marked and an unmarked row and leave the right date columns empty.
        done.text[TODO_TASK] = "Call Ann";
        done.ulDone = 1;
        done.date[TODO_ENTRYDATE] = {1, 2, 2003};
        done.date[TODO_DONEDATE] = {2, 2, 2003};
        open.text[TODO_TASK] = "Write back";
        open.date[TODO_TARGETDATE] = {28, 2, 2003};
        blob = EncodeBlob(NK_TODOLIST, {done, open});
        Add(book, IDM_ADD_TODOLIST, "Jobs", std::string(blob.begin(), blob.end()), 2);
        EntryFields row;
        row.text[LST2_COLUMN1] = "Tea";
        row.text[LST2_COLUMN2] = "2.50";
        blob = EncodeBlob(NK_LIST, {row}, "What\nto buy", "Price");
        Add(book, IDM_ADD_LIST, "Prices", std::string(blob.begin(), blob.end()));
        // Adding the nodes moved the current node and changed the document. Both are put back, so
        // that a test starts from the root and from a document without changes.
        Select(root);
        docState.fModified = FALSE;
        return book;
    }

    NodeRecord* root = nullptr;
};

TEST_F(TreeClipboard, AChildlessPageWithATwoCharacterNameGives99Bytes) {
    NodeRecord* page = Add(root, IDM_ADD_PAGE);
    ASSERT_STREQ(page->pszTree, "#1");
    CopyNode(page);
    const std::string block = Clipboard(appState.cfTree);

    DocBytes header;
    // These 44 bytes are what follows the level in a record: kind, flags and a zero field (12),
    // stamps (24), name length and content size (8). The name length is 3 for "#1" and its NUL.
    header.U32(NK_PAGE).U32(0).U32(0);
    header.U8(page->dateCreate.day).U8(page->dateCreate.month).U16(page->dateCreate.year);
    header.U8(page->timeCreate.hours).U8(page->timeCreate.minutes);
    header.U8(page->timeCreate.seconds).U8(0);
    header.Zeros(16).U32(3).U32(0);
    DocBytes expected;
    // The end record repeats the fields of the last node, its name length of 3 included, but no
    // name follows. That gives 4 + 44 for the node, 3 for the name and 4 + 44 for the end: 99
    // bytes.
    expected.U32(0).Raw(header.bytes).Raw(std::string("#1", 3)).U32(0xFFFFFFFFu).Raw(header.bytes);
    ASSERT_EQ(block.size(), 99u);
    EXPECT_EQ(block, expected.bytes);
}

TEST_F(TreeClipboard, ContentTravelsWithItsHeaderAndTheEntryCount) {
    // The count of 7 does not fit the two bytes of content. It shows that Copy carries the stored
    // count and does not work it out again.
    NodeRecord* list = Add(root, IDM_ADD_LIST, "L", "ab", 7);
    NodeData* d = list->pNodeData;
    // Every field gets a value of its own, so that two fields swapped or written at the wrong
    // offset would show in the comparison.
    d->swpWindow = {0x400, 200, 300, 40, 50, 1, 2, 3, 4};
    d->fattrs = {};
    d->fattrs.usRecordLength = 56;
    std::strcpy(d->fattrs.szFacename, "Courier");
    d->fattrs.usCodePage = 850;
    d->sPointSize = -3;
    d->flState = 0x84;
    d->ulSpare = 0xCAFE;
    d->lSplitBar = 99; // not carried
    CopyNode(list);
    const std::string block = Clipboard(appState.cfTree);
    // The node's fixed part (48), "L" with its NUL (2), the content header (108), "ab" (2) and the
    // end record (48) make 208 bytes.
    ASSERT_EQ(block.size(), 48u + 2 + 108 + 2 + 48);
    DocBytes content;
    for (unsigned long v : {0x400ul, 200ul, 300ul, 40ul, 50ul, 1ul, 2ul, 3ul, 4ul})
        content.U32(v);
    content.U16(56).U16(0).U32(0).Raw(std::string("Courier").append(25, '\0'));
    content.U16(0).U16(850).U32(0).U32(0).U16(0).U16(0);
    // The point size of -3 is stored in two bytes as 0xFFFD, and the two bytes after it are zero:
    // the sign is not carried into them.
    content.U16(0xFFFD).U16(0).U32(0x84).U32(0xCAFE).U32(7).Raw("ab");
    EXPECT_EQ(block.substr(44, 4), std::string("\2\0\0\0", 4)) << "content size";
    // The content header starts at 50, after 48 fixed bytes and 2 of name. Its 108 bytes and the 2
    // of content make 110.
    EXPECT_EQ(block.substr(50, 110), content.bytes);
}

TEST_F(TreeClipboard, ANodeWithTwoChildrenPastesAsTheFirstChildInTheirOrder) {
    NodeRecord* book = Add(root, IDM_ADD_BOOK, "B");
    Add(book, IDM_ADD_PAGE, "P1");
    Add(book, IDM_ADD_PAGE, "P2");
    NodeRecord* target = Add(root, IDM_ADD_SECTION, "T");
    Add(target, IDM_ADD_PAGE, "old");
    CopyNode(book);
    const TreeBlockContents got =
        DecodeTreeBlock(Clipboard(appState.cfTree).data(), Clipboard(appState.cfTree).size());
    ASSERT_FALSE(got.fDamaged) << got.reason;
    std::vector<LONG> levels;
    for (const TreeBlockNode& n : got.nodes)
        levels.push_back(n.lLevel);
    // The levels count from the copied node, not from the root of the document: the book is 0 and
    // its pages are 1. The end record is not among the nodes.
    EXPECT_EQ(levels, (std::vector<LONG>{0, 1, 1}));
    EXPECT_EQ(got.nodes[0].flNode, NF_HASCHILDREN | NF_EXPANDED);

    Select(target);
    docState.fModified = FALSE;
    const ULONG cBefore = NodeCount();
    TreeCommand(IDM_TREE_PASTE);
    EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"B", "old"}));
    EXPECT_EQ(ChildNames(FirstChild(target)), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(docState.pCurrent, target) << "the current node stays";
    EXPECT_FALSE(FirstChild(target)->flRecordAttr & CRA_SELECTED)
        << "pasted nodes are not selected";
    EXPECT_TRUE(docState.fModified) << "a paste must be saved";
    // The book and its two pages make three. The second check holds the count against a walk of
    // the container.
    EXPECT_EQ(NodeCount(), cBefore + 3);
    EXPECT_EQ(NodeCount(), NodesInTree());
    TreeCommand(IDM_TREE_PASTE);
    EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"B", "B", "old"}))
        << "the block stays on the clipboard";
}

TEST_F(TreeClipboard, GrandchildrenGoUnderTheirOwnParents) {
    NodeRecord* book = Add(root, IDM_ADD_BOOK, "B");
    Add(Add(book, IDM_ADD_CHAPTER, "C1"), IDM_ADD_PAGE, "c1 page");
    Add(Add(book, IDM_ADD_CHAPTER, "C2"), IDM_ADD_PAGE, "c2 page");
    NodeRecord* target = Add(root, IDM_ADD_SECTION, "T");
    CopyNode(book);
    Select(target);
    // The target had no children and stands closed. Without this check, the expanded state tested
    // after the paste could have been there before.
    ASSERT_FALSE(target->flRecordAttr & CRA_EXPANDED);
    TreeCommand(IDM_TREE_PASTE);
    EXPECT_TRUE(target->flRecordAttr & CRA_EXPANDED) << "what was pasted is in sight";
    NodeRecord* pasted = FirstChild(target);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(ChildNames(pasted), (std::vector<std::string>{"C1", "C2"}));
    EXPECT_EQ(ChildNames(FirstChild(pasted)), (std::vector<std::string>{"c1 page"}));
    // Going from "c1 page" at level 2 back to "C2" at level 1 is the step that matters here: the
    // paste has to find the book again as the parent, not go on under C1.
    EXPECT_EQ(ChildNames(NextSibling(FirstChild(pasted))), (std::vector<std::string>{"c2 page"}));
}

TEST_F(TreeClipboard, PasteAfterGoesBesideTheCurrentNodeAndBesideTheRootAtTheTop) {
    NodeRecord* a = Add(root, IDM_ADD_PAGE, "A");
    Add(root, IDM_ADD_PAGE, "B");
    NodeRecord* x = Add(a, IDM_ADD_LIST, "X");
    CopyNode(x);
    Select(a);
    TreeCommand(IDM_TREE_PASTEAFTER);
    // X was copied from under A, yet it lands at A's own level, between A and B. Its old place
    // plays no part.
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"A", "X", "B"}));
    Select(root);
    TreeCommand(IDM_TREE_PASTEAFTER);
    EXPECT_EQ(TopLevelNames(), (std::vector<std::string>{"#0", "X"}));
    EXPECT_EQ(docState.pCurrent, root);
    EXPECT_EQ(NodeCount(), NodesInTree()) << "the count takes in the nodes beside the root";
}

TEST_F(TreeClipboard, AWindowOpenAtCopyOpensAgainAtPaste) {
    NodeRecord* page = Add(root, IDM_ADD_PAGE, "Open", "text");
    Select(page);
    TreeCommand(IDM_TREE_DETAIL);
    ASSERT_TRUE(page->pNodeData->flState & NS_WINDOWOPEN);
    CopyNode(page);
    Select(root);
    TreeCommand(IDM_TREE_PASTE);
    // Paste puts the node in as the first child, so it stands before the page it was copied from.
    NodeRecord* pasted = FirstChild(root);
    ASSERT_NE(pasted, page);
    HWND frame = pasted->pNodeData->hwndFrame;
    ASSERT_TRUE(frame) << "no window for the pasted node";
    EXPECT_NE(frame, page->pNodeData->hwndFrame);
    EXPECT_EQ(WindowText(frame), "Open");
    EXPECT_NE(pasted->dateAccess.year, 0u) << "opening its window stamps the access";
    EXPECT_TRUE(pasted->pNodeData->flState & NS_WINDOWOPEN);

    // A node whose content is empty keeps no window state, as in the file.
    NodeRecord* empty = Add(root, IDM_ADD_PAGE, "Empty");
    Select(empty);
    TreeCommand(IDM_TREE_DETAIL);
    CopyNode(empty);
    Select(root);
    TreeCommand(IDM_TREE_PASTE);
    // The window state travels in the content header, and a node without content has none in the
    // block. The pasted node therefore has nothing that says its window was open.
    EXPECT_EQ(FirstChild(root)->pNodeData->hwndFrame, NULLHANDLE);
}

TEST_F(TreeClipboard, OpenPageAndAddressBookWindowsAreCopiedAsTheyShowAndReopenAtPaste) {
    NodeRecord* book = Add(root, IDM_ADD_BOOK, "B");
    NodeRecord* page = Add(book, IDM_ADD_PAGE, "P", "stored");
    NodeRecord* addr = Add(book, IDM_ADD_ADDRBOOK, "A");
    Select(page);
    TreeCommand(IDM_TREE_DETAIL);
    Select(addr);
    TreeCommand(IDM_TREE_DETAIL);
    // The user adds to the page's text and adds an entry, and stores neither.
    HWND mle = page->pNodeData->hwndContent;
    ASSERT_TRUE(mle);
    char typed[] = " and typed";
    // The text length serves as the insertion point, so the import goes behind "stored": 10
    // characters after the first 6, the 16 that the pasted window is checked for below.
    IPT ipt = LONGFROMMR(WinSendMsg(mle, MLM_QUERYTEXTLENGTH, MPVOID, MPVOID));
    WinSendMsg(mle, MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS), MPVOID);
    WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(typed), MPFROMLONG(sizeof typed - 1));
    WinSendMsg(mle, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(sizeof typed - 1));
    Command(WinWindowFromID(addr->pNodeData->hwndFrame, FID_CLIENT), IDM_ADDR_ADD);

    // Copy takes what the windows show and changes nothing: the nodes keep their content, the
    // windows their unstored edits, and a document that held no change holds none.
    docState.fModified = FALSE;
    CopyNode(book);
    EXPECT_FALSE(docState.fModified) << "a copy is not a change";
    EXPECT_EQ(std::string(NodeContentBytes(page->pNodeData).view()), "stored");
    EXPECT_EQ(addr->pNodeData->cbContent, 0u) << "the entry stays in the window";
    EXPECT_EQ(addr->pNodeData->fModified, 1u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_QUERYCHANGED, MPVOID, MPVOID)), 1);
    const std::string block = Clipboard(appState.cfTree);
    const TreeBlockContents got = DecodeTreeBlock(block.data(), block.size());
    // The book, the page and the address book, in the order of the tree. The page is therefore
    // nodes[1] and the address book nodes[2].
    ASSERT_EQ(got.nodes.size(), 3u);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(got.nodes[1].pContent), got.nodes[1].cbContent),
        "stored and typed")
        << "the block carries what the page shows";
    EXPECT_EQ(got.nodes[2].cEntries, 1u) << "and the entry the address book shows";

    Select(root);
    TreeCommand(IDM_TREE_PASTE);
    NodeRecord* pastedPage = FirstChild(FirstChild(root));
    ASSERT_NE(pastedPage, nullptr);
    NodeRecord* pastedAddr = NextSibling(pastedPage);
    ASSERT_NE(pastedAddr, nullptr);
    ASSERT_NE(pastedPage, page);
    ASSERT_TRUE(pastedPage->pNodeData->hwndFrame && pastedAddr->pNodeData->hwndFrame);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(pastedPage->pNodeData->hwndContent, MLM_QUERYTEXTLENGTH, MPVOID,
                                    MPVOID)),
              16);
    HWND cnr = pastedAddr->pNodeData->hwndContent;
    ASSERT_TRUE(cnr);
    auto* first = PVOIDFROMMR(
        WinSendMsg(cnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER)));
    ASSERT_NE(first, nullptr) << "the pasted address book shows its entry";
    // Asking for the record after the first gives null, so the window shows exactly one entry and
    // did not load it twice.
    EXPECT_EQ(PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYRECORD, MPFROMP(first),
                                     MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER))),
              nullptr);
}

TEST_F(TreeClipboard, CutClosesTheWindowAndPastingItBackReopensIt) {
    NodeRecord* book = Add(root, IDM_ADD_BOOK, "B");
    NodeRecord* page = Add(book, IDM_ADD_PAGE, "P", "words");
    Select(page);
    TreeCommand(IDM_TREE_DETAIL);
    // The handle is kept before the Cut, because the node that holds it is gone afterwards.
    HWND frame = page->pNodeData->hwndFrame;
    ASSERT_TRUE(WinIsWindow(hab, frame));
    CopyNode(book, IDM_TREE_CUT);
    EXPECT_TRUE(ChildNames(root).empty());
    EXPECT_EQ(NodeCount(), 1u);
    EXPECT_FALSE(WinIsWindow(hab, frame)) << "the window goes with its node";
    const std::string block = Clipboard(appState.cfTree);
    const TreeBlockContents got = DecodeTreeBlock(block.data(), block.size());
    ASSERT_EQ(got.nodes.size(), 2u);
    // The state has to be read before the window closes. If Cut closed it first, the block would
    // say closed and the paste below would open nothing.
    EXPECT_TRUE(got.nodes[1].flState & NS_WINDOWOPEN);

    Select(root);
    TreeCommand(IDM_TREE_PASTE);
    ASSERT_EQ(ChildNames(root), (std::vector<std::string>{"B"}));
    EXPECT_EQ(NodeCount(), 3u);
    NodeRecord* back = FirstChild(FirstChild(root));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(WinIsWindow(hab, back->pNodeData->hwndFrame));
    EXPECT_EQ(std::string(NodeContentBytes(back->pNodeData).view()), "words");
}

TEST_F(TreeClipboard, CopyAndCutOfTheRoot) {
    Add(root, IDM_ADD_PAGE, "P");
    PmResetAlarmCount();
    // Cut copies first and then deletes. At the root only the second step is refused, so the block
    // on the clipboard holds both nodes while the tree keeps them.
    CopyNode(root, IDM_TREE_CUT);
    EXPECT_EQ(PmAlarmCount(), 1u) << "Delete refuses the root";
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"P"}));
    const std::string block = Clipboard(appState.cfTree);
    EXPECT_EQ(DecodeTreeBlock(block.data(), block.size()).nodes.size(), 2u)
        << "the copy is made all the same";
}

TEST_F(TreeClipboard, CopyLeavesOtherFormatsAndTheDocumentAlone) {
    NodeRecord* page = Add(root, IDM_ADD_PAGE, "P");
    // The length is given because the string has NULs inside: 5 letters and 9 NULs make 14 bytes.
    Place(appState.cfAddr, std::string("entry\0\0\0\0\0\0\0\0\0", 14));
    docState.fModified = FALSE;
    // The menu is set up again before each look at its items, since their state depends on what
    // the clipboard holds at that moment. An address entry alone does not enable Paste.
    InitMenu(appState.hwndTree, IDM_TREE_EDIT);
    EXPECT_FALSE(ItemEnabled(appState.hwndTree, IDM_TREE_PASTE));
    CopyNode(page);
    EXPECT_EQ(Clipboard(appState.cfAddr), std::string("entry\0\0\0\0\0\0\0\0\0", 14));
    EXPECT_TRUE(Has(appState.cfTree));
    EXPECT_FALSE(docState.fModified);
    InitMenu(appState.hwndTree, IDM_TREE_EDIT);
    EXPECT_TRUE(ItemEnabled(appState.hwndTree, IDM_TREE_PASTE));
    EXPECT_TRUE(ItemEnabled(appState.hwndTree, IDM_TREE_PASTEAFTER));
}

TEST_F(TreeClipboard, APastedCopyCopiesToTheSameBlock) {
    NodeRecord* book = RichBranch();
    CopyNode(book);
    const std::string first = Clipboard(appState.cfTree);
    Select(root);
    TreeCommand(IDM_TREE_PASTE);
    NodeRecord* pasted = FirstChild(root);
    ASSERT_NE(pasted, book);
    CopyNode(pasted);
    // The first block is compared with one made from the pasted branch, so a value that is in the
    // block but lost or changed by the paste shows up. The split bar needs its own check below,
    // because a field that no block holds cannot make two blocks differ.
    EXPECT_EQ(Clipboard(appState.cfTree), first);
    EXPECT_EQ(pasted->pNodeData->lSplitBar, 0) << "the split bar is not carried";
}

TEST_F(TreeClipboard, CopyAlsoGivesOtherProgramsTheSubtreeAsText) {
    CopyNode(RichBranch());
    // Each level is indented by two spaces, and a node's text or rows by one level more than its
    // name. An empty line gets no indent, and the text's last line break adds no blank line. Empty
    // fields keep their tabs, so Ann's number stays in the third column. \xFB is the check mark of
    // code page 437. The closing NUL is part of the clipboard data.
    EXPECT_EQ(Clipboard(CF_TEXT),
              std::string("Book\n"
                          "  Book text\n"
                          "\n"
                          "  \tindented\n"
                          "  Chapter\n"
                          "    In the chapter\n"
                          "    Section\n"
                          "    Page\n"
                          "      One line\n"
                          "  Contacts\n"
                          "    Name\tArea Code\tPhone Number\tExt.\tAddress\t"
                          "Notes\tDate\n"
                          "    Ann Bell\t\t555 0100\t\t\ttwo lines\t2001-04-03\n"
                          "  Jobs\n"
                          "    Done Date\tTarget Date\tEntry Date\t?\tTask\n"
                          "    2003-02-02\t\t2003-02-01\t\xFB\tCall Ann\n"
                          "    \t2003-02-28\t\t\tWrite back\n"
                          "  Prices\n"
                          "    What to buy\tPrice\n"
                          "    Tea\t2.50\n") +
                  '\0');
}

TEST_F(TreeClipboard, ADamagedBlockPastesNothing) {
    const std::string good = BlockBytes()
                                 .Node(0, NK_BOOK, NF_HASCHILDREN, "B", "ab")
                                 .Node(1, NK_PAGE, 0, "P")
                                 .End()
                                 .Bytes();
    ASSERT_TRUE(PasteBytes(good, root)) << "the block the cases damage is whole";
    // Taken after the good block went in, so the outline and the count already include its two
    // nodes. Each damaged block below must leave them as they are.
    const std::string outline = TreeOutline();
    const ULONG cNodes = NodeCount();
    docState.fModified = FALSE;

    struct Case {
        const char* what;
        std::string bytes;
    };
    // Offset 40 is the name's length and 44 the content's size, both set far beyond the bytes that
    // follow. "A level with no parent" has a child after a node without NF_HASCHILDREN. The
    // negative level is -2, because -1 would mark the end record.
    std::vector<Case> cases = {
        {"a name past the end",
         Patched(BlockBytes().Node(0, NK_PAGE, 0, "P").End().Bytes(), 40, 200)},
        {"a content size past the end",
         Patched(BlockBytes().Node(0, NK_PAGE, 0, "P", "xy").End().Bytes(), 44, 127)},
        {"a level with no parent",
         BlockBytes().Node(0, NK_BOOK, 0, "B").Node(1, NK_PAGE, 0, "P").End().Bytes()},
        {"a level jump of two",
         BlockBytes().Node(0, NK_BOOK, NF_HASCHILDREN, "B").Node(2, NK_PAGE, 0, "P").End().Bytes()},
        {"no end record", BlockBytes().Node(0, NK_PAGE, 0, "P").Bytes()},
        {"an end record cut short",
         BlockBytes().Node(0, NK_PAGE, 0, "P").Bytes() + "\xFF\xFF\xFF\xFF"},
        {"a first level other than 0", BlockBytes().Node(1, NK_PAGE, 0, "P").End().Bytes()},
        {"a negative level", BlockBytes()
                                 .Node(0, NK_BOOK, NF_HASCHILDREN, "B")
                                 .Node(-2, NK_PAGE, 0, "P")
                                 .End()
                                 .Bytes()},
        {"no node", BlockBytes().End().Bytes()},
    };
    // Cuts the good block at each length from 0 to one byte short of whole. Its 258 bytes (160 for
    // the book, 50 for the page, 48 for the end) give as many cases, so the cut falls once in
    // every field.
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({"cut short", good.substr(0, cut)});

    for (const Case& c : cases) {
        // One message is expected for each block. The outline is compared after every case, so a
        // block that is damaged only near its end must not leave its first nodes behind.
        PmScriptExpectMessageBox(MBID_OK, "The clipboard data is damaged.");
        EXPECT_FALSE(PasteBytes(c.bytes, root)) << c.what << " (" << c.bytes.size() << " bytes)";
        EXPECT_SCRIPT_DONE() << c.what << " (" << c.bytes.size() << " bytes)";
        EXPECT_EQ(TreeOutline(), outline) << c.what << " (" << c.bytes.size() << " bytes)";
    }
    const PmShownModal box = PmScriptShown().back();
    EXPECT_EQ(box.title, "PM Tavelin ERROR");
    EXPECT_EQ(box.style, ULONG(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(box.owner, appState.hwndTree);
    EXPECT_EQ(NodeCount(), cNodes);
    EXPECT_FALSE(docState.fModified);

    // The same through the clipboard, from another program.
    Place(appState.cfTree, cases[2].bytes);
    // Here the block comes by way of the Paste command, and must meet the same message and leave
    // the same tree.
    PmScriptExpectMessageBox(MBID_OK, "The clipboard data is damaged.");
    TreeCommand(IDM_TREE_PASTE);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(TreeOutline(), outline);
}

TEST_F(TreeClipboard, BlocksFromElsewhereThatAreWholeArePastedAsTheyStand) {
    // A name without its NUL ends at its length; a second node of level 0 goes to the top
    // level; bytes after the end record are not looked at.
    std::string bytes = BlockBytes()
                            .Node(0, NK_BOOK, NF_HASCHILDREN, "B")
                            .Node(1, NK_PAGE, 0, "kid")
                            .Node(0, NK_LIST, 0, "top")
                            .End()
                            .Bytes() +
                        "trailing";
    // Offset 40 is the low byte of the first record's name length, which goes from 2 to 1. The NUL
    // at offset 49 is then taken out, so that the next record starts right after the "B".
    bytes[40] = 1; // the book's name length: "B" without its NUL ...
    bytes.erase(49, 1);
    NodeRecord* target = Add(root, IDM_ADD_SECTION, "T");
    ASSERT_TRUE(PasteBytes(bytes, target));
    EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"B"}));
    EXPECT_EQ(ChildNames(FirstChild(target)), (std::vector<std::string>{"kid"}));
    EXPECT_EQ(TopLevelNames(), (std::vector<std::string>{"#0", "top"}));
    EXPECT_EQ(FirstChild(target)->dateCreate.year, 1994u) << "the stamps are the block's";
    EXPECT_EQ(FirstChild(target)->timeCreate.ucSpare, 7u);
}

TEST_F(TreeClipboard, WithoutMemoryForTheBlockNothingIsPlacedAndCutKeepsTheSubtree) {
    // This block needs 48 + 2 + 108 + 500 + 48 = 706 bytes, more than the limit of 400 set below.
    // The block of Q takes 98 and is placed before the limit holds.
    NodeRecord* page = Add(root, IDM_ADD_PAGE, "P", std::string(500, 'x'));
    NodeRecord* other = Add(root, IDM_ADD_PAGE, "Q");
    CopyNode(other);
    const std::string before = Clipboard(appState.cfTree);
    PmSetSharedMemLimit(400);
    // For Cut the failed copy must also stop the delete, or the nodes would be lost with no block
    // to paste them from. The earlier block stays on the clipboard in both cases.
    for (USHORT command : {IDM_TREE_COPY, IDM_TREE_CUT}) {
        PmScriptExpectMessageBox(MBID_OK, "Could not get memory for clipboard.");
        CopyNode(page, command);
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(Clipboard(appState.cfTree), before) << command;
        EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"P", "Q"})) << command;
    }
    EXPECT_EQ(PmScriptShown().back().owner, appState.hwndTree);
}

} // namespace

// Blocks between documents of different code pages: the block's code page travels beside it,
// and a paste converts its names and texts, or asks to convert the document when its page
// lacks a character, or pastes nothing.
namespace {

// Adds to the clipboard fixture what the code page tests read back from a pasted node. The
// document starts in code page 437, and a test that needs UTF-8 converts it or passes that page to
// the paste.
class TreeClipboardCodePages : public TreeClipboard {
  protected:
    NodeRecord* PastedUnder(NodeRecord* pParent) { return FirstChild(pParent); }
    static std::string Content(const NodeRecord* pNode) {
        const NodeData* d = pNode->pNodeData;
        // A node without content is answered with an empty string before its bytes are asked for.
        return d->cbContent ? std::string(NodeContentBytes(d).view()) : std::string();
    }
};

TEST_F(TreeClipboardCodePages, ACopyFromCodePage437PastesAsUtf8AfterTheDocumentIsConverted) {
    // The name is split in two literals because a hex escape takes in all hex digits after it:
    // "\x81ber" would read b and e as part of the number. In code page 437, \x81 is u with umlaut
    // and \x82 is e with acute accent.
    NodeRecord* page = Add(root, IDM_ADD_PAGE,
                           "\x81"
                           "ber",
                           "caf\x82");
    CopyNode(page);
    // The document becomes UTF-8 (as after the convert question); the block stays 437.
    CodePageMiss miss;
    ASSERT_TRUE(ConvertDocument(PM_CP_UTF8, &miss));
    ASSERT_EQ(PmQueryCodePage(), PM_CP_UTF8);
    NodeRecord* target = Add(root, IDM_ADD_BOOK, "Target");
    Select(target);
    TreeCommand(IDM_TREE_PASTE);
    NodeRecord* pasted = PastedUnder(target);
    ASSERT_NE(pasted, nullptr);
    EXPECT_STREQ(pasted->pszTree, "\xC3\xBC"
                                  "ber");
    EXPECT_EQ(Content(pasted), "caf\xC3\xA9");
    // The font's code page has to follow the converted text. Left at 437, it would name the wrong
    // page for bytes that are now UTF-8.
    EXPECT_EQ(pasted->pNodeData->fattrs.usCodePage, PM_CP_UTF8);
}

TEST_F(TreeClipboardCodePages, AUtf8BlockWithACharacterThePageLacksAsksAndNoPastesNothing) {
    // Only the euro sign in the name is missing from code page 437. The accented letter in the
    // content exists there, so the name alone is what raises the question.
    const std::string block =
        BlockBytes().Node(0, NK_PAGE, 0, "5 \xE2\x82\xAC", "caf\xC3\xA9").End().Bytes();
    NodeRecord* target = Add(root, IDM_ADD_BOOK, "Target");
    const ULONG cBefore = NodeCount();
    // Two boxes in this order: the question, answered No, and then the message that the block
    // cannot be stored.
    PmScriptExpectMessageBox(MBID_NO, "which has no place for");
    PmScriptExpectMessageBox(MBID_OK, "cannot store");
    std::vector<BYTE> exact(block.begin(), block.end());
    EXPECT_FALSE(PasteTreeBlock(appState.hwndCnr, exact.data(), static_cast<ULONG>(exact.size()),
                                target, CMA_FIRST_RECORD, PM_CP_UTF8));
    EXPECT_EQ(FirstChild(target), nullptr) << "nothing of the block is pasted";
    EXPECT_EQ(NodeCount(), cBefore);
    EXPECT_EQ(PmQueryCodePage(), 437u);
}

TEST_F(TreeClipboardCodePages, AUtf8BlockWithACharacterThePageLacksConvertsTheDocumentOnYes) {
    const std::string block =
        BlockBytes().Node(0, NK_PAGE, 0, "5 \xE2\x82\xAC", "caf\xC3\xA9").End().Bytes();
    NodeRecord* target = Add(root, IDM_ADD_BOOK, "T\x82te");
    PmScriptExpectMessageBox(MBID_YES, "which has no place for");
    std::vector<BYTE> exact(block.begin(), block.end());
    // The last argument gives the block's code page. The font in the hand-made header still says
    // 437, but the content is read as UTF-8 and comes out with the same bytes.
    EXPECT_TRUE(PasteTreeBlock(appState.hwndCnr, exact.data(), static_cast<ULONG>(exact.size()),
                               target, CMA_FIRST_RECORD, PM_CP_UTF8));
    EXPECT_EQ(PmQueryCodePage(), PM_CP_UTF8);
    // The target's name was in code page 437, with \x82 for the accented letter. A Yes converts
    // what the document already holds as well, so that old and pasted names share one code page.
    EXPECT_STREQ(target->pszTree, "T\xC3\xA9te") << "the document's own names are converted";
    NodeRecord* pasted = FirstChild(target);
    ASSERT_NE(pasted, nullptr);
    EXPECT_STREQ(pasted->pszTree, "5 \xE2\x82\xAC");
    EXPECT_EQ(Content(pasted), "caf\xC3\xA9");
}

} // namespace
