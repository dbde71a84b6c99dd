// Undo and Redo in the tree window, in the running program. Every check compares the whole
// document as the writer gives it (the header and the tree walk's records) byte for byte with
// what it was before and after the change; the clock is held still so that stamps compare.
#include "document/bytes.h"
#include "document/codepage.h"
#include "document/docfile.h"
#include "document/entries.h"
#include "document/interchange.h"
#include "document/walk.h"
#include "platform/container.h"
#include "platform/mle.h"
#include "tests/common/program_fixture.h"
#include "tree/treeclip.h"
#include "tree/treeundo.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <fcntl.h>
#include <functional>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

class TreeUndo : public ProgramTest {
  public: // the cases of a table act on the fixture
    void SetUp() override {
        ProgramTest::SetUp();
        DATETIME now = {};
        now.day = 1;
        now.month = 2;
        now.year = 2026;
        now.hours = 12;
        now.minutes = 34;
        now.seconds = 56;
        PmFixDateTime(&now);
        Start();
        root = docState.pRoot;
        ASSERT_NE(root, nullptr);
        QGuiApplication::clipboard()->clear(); // no branch from another test to paste
    }
    void TearDown() override {
        SetTreeHistoryBounds(TREE_HISTORY_STEPS, TREE_HISTORY_BYTES);
        ProgramTest::TearDown();
        PmFixDateTime(nullptr);
    }

    // The document as the writer gives it: the header (with the frames' placements left
    // out) and the tree walk's records. Neither the document's name nor its modified flag
    // change.
    std::string Bytes() {
        const BOOL fModified = docState.fModified;
        const std::string path = Path("snapshot.tvl");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        {
            DocFileWriter writer(fd);
            FileWriter& out = writer.out;
            out.Bytes(DOC_MAGIC, CB_DOCMAGIC);
            out.U32(DOC_VERSION);
            const std::string placements(72, '\0');
            out.Bytes(placements.data(), placements.size());
            const FATTRS& fa = root->pNodeData->fattrs;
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
            out.I16(root->pNodeData->sPointSize);
            WalkTree(root, 0, WALK_WRITE, &writer);
            EXPECT_TRUE(out.Flush());
        }
        ::close(fd);
        docState.fModified = fModified;
        std::vector<unsigned char> b = FileBytes(path);
        ForgetWindowHandles(b);
        return std::string(b.begin(), b.end());
    }
    // A node window's placement carries the handles of its frame and of the window behind it,
    // which mean nothing in a file and differ for a window opened again: they are left out.
    static void ForgetWindowHandles(std::vector<unsigned char>& b) {
        auto u32 = [&b](size_t at) {
            return at + 4 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                                 uint32_t(b[at + 3]) << 24)
                                      : 0u;
        };
        size_t at = CB_DOCHEADER;
        while (at + 48 <= b.size()) {
            at += 40;          // level, kind, flags, reserved word, six stamps
            at += 4 + u32(at); // the name
            const uint32_t cbContent = u32(at);
            at += 4;
            if (!cbContent) continue;
            at += 4 + cbContent + 8; // entries, content, state, spare word
            for (size_t field : {20u, 24u})
                for (size_t i = 0; i < 4 && at + field + i < b.size(); ++i)
                    b[at + field + i] = 0;
            at += 36 + 56 + 2 + 4; // placement, font, point size, split bar
        }
    }

    NodeRecord* Add(USHORT kind) {
        TreeCommand(kind);
        NodeRecord* last = nullptr;
        for (NodeRecord* c = FirstChild(docState.pCurrent ? docState.pCurrent : root); c;
             c = NextSibling(c))
            last = c;
        return last;
    }
    // Renames a node the way the container's direct editing does.
    static void Rename(NodeRecord* pNode, const std::string& name) {
        CNREDITDATA edit = {};
        edit.cb = sizeof edit;
        edit.hwndCnr = appState.hwndCnr;
        edit.pRecord = pNode;
        edit.ppszText = &pNode->pszTree;
        edit.cbText = static_cast<ULONG>(name.size() + 1);
        Notify(CN_BEGINEDIT, &edit);
        // As the container does it: an unchanged name is not stored again.
        if (name != pNode->pszTree && LONGFROMMR(Notify(CN_REALLOCPSZ, &edit)))
            std::memcpy(*edit.ppszText, name.c_str(), edit.cbText);
        Notify(CN_ENDEDIT, &edit);
    }
    static void ChooseFont(const char* pszFace, SHORT sPoints) {
        PmScriptStep step{PmModalKind::FontDialog, DID_OK};
        step.action = [pszFace, sPoints](void* pModal) {
            auto* dlg = static_cast<FONTDLG*>(pModal);
            std::memset(dlg->fAttrs.szFacename, 0, FACESIZE);
            std::strcpy(dlg->fAttrs.szFacename, pszFace);
            dlg->sNominalPointSize = static_cast<SHORT>(sPoints * 10);
        };
        PmScriptExpect(step);
        WinSendMsg(appState.hwndTree, WM_COMMAND, MPFROMSHORT(IDM_TREE_FONT),
                   MPFROM2SHORT(CMDSRC_MENU, FALSE));
        PmProcessPending();
    }
    void Tree(USHORT id) { TreeCommand(id); }
    // A command on a node: it is selected first, as the user does it.
    void On(NodeRecord* pNode, USHORT id) {
        Select(pNode);
        TreeCommand(id);
    }
    static void Text(NodeRecord* pNode, const std::string& text) {
        SetNodeContent(pNode->pNodeData, text.data(), static_cast<ULONG>(text.size()));
        pNode->pNodeData->cEntries = 1;
    }
    // A block on the clipboard as another program would place it.
    void Place(const std::string& bytes) {
        PVOID p = nullptr;
        ASSERT_EQ(DosAllocSharedMem(&p, nullptr, static_cast<ULONG>(bytes.size()),
                                    PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE | OBJ_GETTABLE),
                  NO_ERROR);
        std::memcpy(p, bytes.data(), bytes.size());
        WinOpenClipbrd(hab);
        EXPECT_TRUE(WinSetClipbrdData(hab, p, appState.cfTree, CFI_POINTER));
        WinCloseClipbrd(hab);
    }
    void Undo() { TreeCommand(IDM_TREE_UNDO); }
    void Redo() { TreeCommand(IDM_TREE_REDO); }
    // The container tells of a branch dragged to a place: is the place taken (CN_DRAGOVER),
    // then the drop. What the tree window answered to each.
    static std::pair<bool, bool> Drop(NodeRecord* pNode, NodeRecord* pTarget, ULONG where,
                                      bool copy = false) {
        CNRDRAGTARGET drag{appState.hwndCnr, pNode, pTarget, where, copy ? TRUE : FALSE};
        const bool over = LONGFROMMR(WinSendMsg(appState.hwndTree, WM_CONTROL,
                                                MPFROM2SHORT(ID_CONTAINER, CN_DRAGOVER), &drag));
        const bool dropped = LONGFROMMR(
            WinSendMsg(appState.hwndTree, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_DROP), &drag));
        PmProcessPending();
        return {over, dropped};
    }
    // The Edit menu as it opens: the texts and states of Undo and Redo.
    struct EditMenu {
        std::string undo, redo;
        bool fUndo = false, fRedo = false;
    };
    EditMenu OpenEditMenu() {
        InitMenu(appState.hwndTree, IDM_TREE_EDIT);
        return {ItemText(appState.hwndTree, IDM_TREE_UNDO),
                ItemText(appState.hwndTree, IDM_TREE_REDO),
                ItemEnabled(appState.hwndTree, IDM_TREE_UNDO),
                ItemEnabled(appState.hwndTree, IDM_TREE_REDO)};
    }
    static ULONG CountAll() {
        ULONG c = 0;
        std::vector<NodeRecord*> pending;
        for (NodeRecord* p = static_cast<NodeRecord*>(
                 PVOIDFROMMR(WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPVOID,
                                        MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
             p; p = NextSibling(p))
            pending.push_back(p);
        while (!pending.empty()) {
            NodeRecord* p = pending.back();
            pending.pop_back();
            ++c;
            for (NodeRecord* q = FirstChild(p); q; q = NextSibling(q))
                pending.push_back(q);
        }
        return c;
    }
    static NodeRecord* At(const std::string& dotted) {
        TreePlace place;
        std::stringstream in(dotted);
        std::string part;
        while (std::getline(in, part, '.'))
            place.push_back(static_cast<ULONG>(std::stoul(part)));
        return NodeAtPlace(place);
    }

    NodeRecord* root = nullptr;
};

// The expected history: the document after each change, and where Undo and Redo stand. It
// keeps the newest 100 changes, as the tree window does.
struct Model {
    std::vector<std::string> states; // states[i]: after i changes
    size_t cursor = 0;

    void Change(const std::string& after) {
        states.resize(cursor + 1);
        states.push_back(after);
        ++cursor;
        if (states.size() > TREE_HISTORY_STEPS + 1) {
            states.erase(states.begin());
            --cursor;
        }
    }
    bool CanUndo() const { return cursor > 0; }
    bool CanRedo() const { return cursor + 1 < states.size(); }
    const std::string& Now() const { return states[cursor]; }
};

// ---- Each change on its own ------------------------------------------------------------------

TEST_F(TreeUndo, EachChangeUndoneAndRedoneGivesTheDocumentBackByteForByte) {
    // The menu texts name the node: "{new}" stands for the added node's name, "{root}" and
    // "{page}" for the names the root and the page had before the change.
    struct Case {
        const char* what;
        std::function<void(TreeUndo&)> prepare;
        std::function<void(TreeUndo&)> change;
        const char* undoText;
        const char* redoText;
    };
    auto none = [](TreeUndo&) {};
    auto page = [](TreeUndo& t) { return FirstChild(FirstChild(t.root)); };
    const std::vector<Case> cases = {
        {"add under the root", none, [](TreeUndo& t) { t.Add(IDM_ADD_PAGE); },
         "~Undo Add \"{new}\"\tCtrl+Z", "~Redo Add \"{new}\"\tCtrl+Y"},
        {"add under a collapsed node with children",
         [](TreeUndo& t) {
             NodeRecord* book = FirstChild(t.root);
             WinSendMsg(appState.hwndCnr, CM_COLLAPSETREE, MPFROMP(book), MPVOID);
             Select(book);
         },
         [](TreeUndo& t) { t.Add(IDM_ADD_TODOLIST); }, "~Undo Add \"{new}\"\tCtrl+Z",
         "~Redo Add \"{new}\"\tCtrl+Y"},
        {"add under a leaf", [page](TreeUndo& t) { Select(page(t)); },
         [](TreeUndo& t) { t.Add(IDM_ADD_SECTION); }, "~Undo Add \"{new}\"\tCtrl+Z",
         "~Redo Add \"{new}\"\tCtrl+Y"},
        {"add beside the root",
         [](TreeUndo& t) {
             Select(FirstChild(t.root));
             t.Tree(IDM_TREE_DELETE); // nothing is current now
         },
         [](TreeUndo& t) { t.Add(IDM_ADD_LIST); }, "~Undo Add \"{new}\"\tCtrl+Z",
         "~Redo Add \"{new}\"\tCtrl+Y"},
        {"delete a book with its pages", none,
         [](TreeUndo& t) { t.On(FirstChild(t.root), IDM_TREE_DELETE); },
         "~Undo Delete \"Recipes\"\tCtrl+Z", "~Redo Delete \"Recipes\"\tCtrl+Y"},
        {"delete a page of a collapsed book",
         [page](TreeUndo& t) {
             Select(page(t));
             WinSendMsg(appState.hwndCnr, CM_COLLAPSETREE, MPFROMP(FirstChild(t.root)), MPVOID);
         },
         [](TreeUndo& t) { t.Tree(IDM_TREE_DELETE); }, "~Undo Delete \"{page}\"\tCtrl+Z",
         "~Redo Delete \"{page}\"\tCtrl+Y"},
        {"delete the node beside the root",
         [](TreeUndo& t) {
             t.On(FirstChild(t.root), IDM_TREE_COPY);
             t.On(t.root, IDM_TREE_PASTEAFTER);
         },
         [](TreeUndo& t) { t.On(NextSibling(t.root), IDM_TREE_DELETE); },
         "~Undo Delete \"Recipes\"\tCtrl+Z", "~Redo Delete \"Recipes\"\tCtrl+Y"},
        {"cut a page", none, [page](TreeUndo& t) { t.On(page(t), IDM_TREE_CUT); },
         "~Undo Cut \"{page}\"\tCtrl+Z", "~Redo Cut \"{page}\"\tCtrl+Y"},
        {"paste a book into its page", [](TreeUndo& t) { t.On(FirstChild(t.root), IDM_TREE_COPY); },
         [page](TreeUndo& t) { t.On(page(t), IDM_TREE_PASTE); }, "~Undo Paste \"Recipes\"\tCtrl+Z",
         "~Redo Paste \"Recipes\"\tCtrl+Y"},
        {"paste a page into a collapsed book",
         [page](TreeUndo& t) {
             t.On(page(t), IDM_TREE_COPY);
             WinSendMsg(appState.hwndCnr, CM_COLLAPSETREE, MPFROMP(FirstChild(t.root)), MPVOID);
         },
         [](TreeUndo& t) { t.On(FirstChild(t.root), IDM_TREE_PASTE); },
         "~Undo Paste \"{page}\"\tCtrl+Z", "~Redo Paste \"{page}\"\tCtrl+Y"},
        {"paste after a page", [page](TreeUndo& t) { t.On(page(t), IDM_TREE_COPY); },
         [page](TreeUndo& t) { t.On(page(t), IDM_TREE_PASTEAFTER); },
         "~Undo Paste after \"{page}\"\tCtrl+Z", "~Redo Paste after \"{page}\"\tCtrl+Y"},
        {"paste after the root", [](TreeUndo& t) { t.On(FirstChild(t.root), IDM_TREE_COPY); },
         [](TreeUndo& t) { t.On(t.root, IDM_TREE_PASTEAFTER); },
         "~Undo Paste after \"Recipes\"\tCtrl+Z", "~Redo Paste after \"Recipes\"\tCtrl+Y"},
        {"rename a page", none, [page](TreeUndo& t) { Rename(page(t), "Cooking"); },
         "~Undo Rename \"Cooking\"\tCtrl+Z", "~Redo Rename \"{page}\"\tCtrl+Y"},
        {"rename the root", none, [](TreeUndo& t) { Rename(t.root, "My notes"); },
         "~Undo Rename \"My notes\"\tCtrl+Z", "~Redo Rename \"{root}\"\tCtrl+Y"},
        {"a name the menu must show as it is", none,
         [](TreeUndo& t) { Rename(t.root, "A~B\tC and a name far too long for any menu"); },
         "~Undo Rename \"A~~B C and a name far too long for any me...\"\tCtrl+Z",
         "~Redo Rename \"{root}\"\tCtrl+Y"},
        {"move the second page up", [page](TreeUndo& t) { Select(NextSibling(page(t))); },
         [](TreeUndo& t) { t.Tree(IDM_TREE_MOVEUP); }, "~Undo Move \"{current}\"\tCtrl+Z",
         "~Redo Move \"{current}\"\tCtrl+Y"},
        {"move the first page down", [page](TreeUndo& t) { Select(page(t)); },
         [](TreeUndo& t) { t.Tree(IDM_TREE_MOVEDOWN); }, "~Undo Move \"{page}\"\tCtrl+Z",
         "~Redo Move \"{page}\"\tCtrl+Y"},
        {"move a book with its pages down past a list",
         [](TreeUndo& t) {
             Select(t.root);
             t.Add(IDM_ADD_LIST);
             Select(FirstChild(t.root));
         },
         [](TreeUndo& t) { t.Tree(IDM_TREE_MOVEDOWN); }, "~Undo Move \"Recipes\"\tCtrl+Z",
         "~Redo Move \"Recipes\"\tCtrl+Y"},
        {"drag a page onto the other", none,
         [page](TreeUndo& t) {
             EXPECT_EQ(Drop(page(t), NextSibling(page(t)), CDW_ONTO), std::make_pair(true, true));
         },
         "~Undo Move \"{page}\"\tCtrl+Z", "~Redo Move \"{page}\"\tCtrl+Y"},
        {"drag the second page before the first",
         [page](TreeUndo& t) { Select(NextSibling(page(t))); },
         [page](TreeUndo& t) {
             EXPECT_EQ(Drop(docState.pCurrent, page(t), CDW_BEFORE), std::make_pair(true, true));
         },
         "~Undo Move \"{current}\"\tCtrl+Z", "~Redo Move \"{current}\"\tCtrl+Y"},
        {"drag a page out after its book", none,
         [page](TreeUndo& t) {
             EXPECT_EQ(Drop(page(t), FirstChild(t.root), CDW_AFTER), std::make_pair(true, true));
         },
         "~Undo Move \"{page}\"\tCtrl+Z", "~Redo Move \"{page}\"\tCtrl+Y"},
        {"drag a book with Ctrl onto the root", none,
         [](TreeUndo& t) {
             EXPECT_EQ(Drop(FirstChild(t.root), t.root, CDW_ONTO, true),
                       std::make_pair(true, true));
         },
         "~Undo Copy \"Recipes\"\tCtrl+Z", "~Redo Copy \"Recipes\"\tCtrl+Y"},
        {"drag a page with Ctrl before itself", none,
         [page](TreeUndo& t) {
             EXPECT_EQ(Drop(page(t), page(t), CDW_BEFORE, true), std::make_pair(true, true));
         },
         "~Undo Copy \"{page}\"\tCtrl+Z", "~Redo Copy \"{page}\"\tCtrl+Y"},
        {"hide the icons", none, [](TreeUndo& t) { t.Tree(IDM_TREE_ICON); },
         "~Undo Hide Icons\tCtrl+Z", "~Redo Hide Icons\tCtrl+Y"},
        {"the font", none, [](TreeUndo&) { ChooseFont("DejaVu Serif", 17); }, "~Undo Font\tCtrl+Z",
         "~Redo Font\tCtrl+Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A book with text and two pages with text, on a new document each time.
        MainCommand(IDM_NEW);
        root = docState.pRoot;
        NodeRecord* book = Add(IDM_ADD_BOOK);
        Rename(book, "Recipes");
        Text(book, "My recipes");
        Select(book);
        Text(Add(IDM_ADD_PAGE), "Flour, water, salt");
        Text(Add(IDM_ADD_PAGE), "Leeks and potatoes");
        Select(root);
        c.prepare(*this);
        const std::string rootName = root->pszTree;
        const std::string pageName = page(*this) ? page(*this)->pszTree : "";
        const std::string currentName = docState.pCurrent ? docState.pCurrent->pszTree : "";
        const std::string before = Bytes();
        const ULONG cBefore = docState.cNodes;

        c.change(*this);
        const std::string newName = "#" + std::to_string(docState.lNameCounter - 1);
        auto text = [&](std::string t) {
            for (auto [key, value] : {std::pair<std::string, std::string>{"{new}", newName},
                                      {"{root}", rootName},
                                      {"{page}", pageName},
                                      {"{current}", currentName}})
                if (size_t at = t.find(key); at != std::string::npos)
                    t.replace(at, key.size(), value);
            return t;
        };
        const std::string after = Bytes();
        const ULONG cAfter = docState.cNodes;
        ASSERT_NE(before, after);
        EditMenu menu = OpenEditMenu();
        EXPECT_EQ(menu.undo, text(c.undoText));
        EXPECT_TRUE(menu.fUndo);
        EXPECT_EQ(menu.redo, "~Redo\tCtrl+Y");
        EXPECT_FALSE(menu.fRedo);

        docState.fModified = FALSE;
        Undo();
        EXPECT_TRUE(docState.fModified);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(docState.cNodes, cBefore);
        menu = OpenEditMenu();
        EXPECT_EQ(menu.redo, text(c.redoText));
        EXPECT_TRUE(menu.fRedo);

        docState.fModified = FALSE;
        Redo();
        EXPECT_TRUE(docState.fModified);
        EXPECT_EQ(Bytes(), after);
        EXPECT_EQ(docState.cNodes, cAfter);
        EXPECT_EQ(CountAll(), cAfter);
        Undo();
        EXPECT_EQ(Bytes(), before);
        docState.fModified = FALSE;
    }
    EXPECT_SCRIPT_DONE();
}

// ---- Sequences
// -----------------------------------------------------------------------------------

// Runs a sequence of steps, checking the document against the model after each:
//   a:<kind>          Add under the current node (b book, c chapter, s section, p page,
//                     A address book, T to-do list, L list)
//   s:<place>         select the node at a place ("0.1": the root's second child)
//   r:<place>:<name>  rename it
//   i                 the icon toggle
//   f:<points>        choose the font DejaVu Sans at that size
//   d  x  c  v  w     Delete, Cut, Copy, Paste, Paste after of the current node (a change
//                     when the tree changed: the root refuses Delete and Cut)
//   u  y              Undo, Redo (with nothing to undo or redo: an alarm, nothing else)
class TreeUndoSequence : public TreeUndo {
  protected:
    void Run(const std::string& steps) {
        Model model;
        model.states.push_back(Bytes());
        std::stringstream in(steps);
        std::string step;
        while (in >> step) {
            SCOPED_TRACE(step);
            RunStep(step, model);
            ASSERT_EQ(Bytes(), model.Now());
            EXPECT_EQ(static_cast<bool>(CanUndoTreeChange()), model.CanUndo());
            EXPECT_EQ(static_cast<bool>(CanRedoTreeChange()), model.CanRedo());
            EXPECT_EQ(docState.cNodes, CountAll());
        }
    }
    void RunStep(const std::string& step, Model& model) {
        const char op = step[0];
        const std::string arg = step.size() > 2 ? step.substr(2) : "";
        switch (op) {
        case 'a': {
            static const std::string kinds = "bcspATL";
            static const USHORT ids[] = {IDM_ADD_BOOK, IDM_ADD_CHAPTER,  IDM_ADD_SECTION,
                                         IDM_ADD_PAGE, IDM_ADD_ADDRBOOK, IDM_ADD_TODOLIST,
                                         IDM_ADD_LIST};
            TreeCommand(ids[kinds.find(arg[0])]);
            model.Change(Bytes());
            break;
        }
        case 's':
            ASSERT_NE(At(arg), nullptr) << arg;
            Select(At(arg));
            break;
        case 'r': {
            const size_t colon = arg.find(':');
            NodeRecord* pNode = At(arg.substr(0, colon));
            ASSERT_NE(pNode, nullptr);
            std::string name = arg.substr(colon + 1);
            if (name == "=") name = pNode->pszTree; // its own name again
            const bool fChanges = name != pNode->pszTree;
            Rename(pNode, name);
            if (fChanges) model.Change(Bytes());
            break;
        }
        case 'i':
            TreeCommand(IDM_TREE_ICON);
            model.Change(Bytes());
            break;
        case 'f': {
            const SHORT sPoints = static_cast<SHORT>(std::stoi(arg));
            const bool fChanges = root->pNodeData->sPointSize != sPoints ||
                                  std::string(root->pNodeData->fattrs.szFacename) != "DejaVu Sans";
            ChooseFont("DejaVu Sans", sPoints);
            if (fChanges) model.Change(Bytes());
            break;
        }
        case 'd':
        case 'x':
        case 'c':
        case 'v':
        case 'w': {
            const std::string before = Bytes();
            const USHORT ids[] = {IDM_TREE_DELETE, IDM_TREE_CUT, IDM_TREE_COPY, IDM_TREE_PASTE,
                                  IDM_TREE_PASTEAFTER};
            TreeCommand(ids[std::string("dxcvw").find(op)]);
            const std::string after = Bytes();
            if (after != before) model.Change(after);
            break;
        }
        case 'u':
        case 'y': {
            const bool fUndo = op == 'u';
            const bool fCan = fUndo ? model.CanUndo() : model.CanRedo();
            PmResetAlarmCount();
            if (fUndo)
                Undo();
            else
                Redo();
            EXPECT_EQ(PmAlarmCount(), fCan ? 0u : 1u);
            if (fCan) model.cursor += fUndo ? -1 : 1;
            break;
        }
        default:
            FAIL() << "no such step";
        }
    }
};

TEST_F(TreeUndoSequence, SequencesOfChangesUndoneAndRedone) {
    const std::vector<std::string> sequences = {
        // Undo with nothing to undo, and Redo with nothing to redo.
        "u y a:p u u y y",
        // A new change after an Undo: what was undone cannot be redone.
        "a:p a:b u a:L y u u y y",
        // Nodes added under nodes added before, taken back and made again in order.
        "a:b s:0.0 a:c s:0.0.0 a:p a:p s:0 a:A u u u u y y y y u u",
        // Renames of the same node one after another, and of a node added later.
        "a:p r:0.0:Shopping r:0.0:Food a:b r:0.1:Cooking u u u y y y",
        // Renaming to the same name changes nothing.
        "a:p r:0.0:= u y",
        // A place taken by an undone node is taken again: the redo goes to the same place.
        "a:p a:p a:p s:0.1 a:s u u s:0.1 u y y y",
        // The tree-wide settings, between tree changes.
        "i a:T f:17 i f:12 f:12 u u u u u y y y y y",
        // A node beside the root.
        "s:0 i a:p r:0:Notes u u u y y y",
        // A branch deleted, a change in its place, both taken back and made again.
        "a:b s:0.0 a:p a:p s:0.0 d a:L u u y y u u",
        // Delete and Undo of the root's only child, then of the root (refused).
        "a:p s:0.0 d u s:0 d u",
        // Cut and Paste: a branch moved into another, undone in order.
        "a:b a:c s:0.0 a:p s:0.0 x s:0.0 v u u y y s:0.0.0 w u y",
        // Copy and repeated Paste after beside the root, and a Paste into a pasted branch.
        "a:b s:0.0 a:s s:0.0 c s:0 w w s:1 v u u u y y y",
    };
    for (const std::string& s : sequences) {
        SCOPED_TRACE(s);
        docState.fModified = FALSE;
        MainCommand(IDM_NEW);
        root = docState.pRoot;
        Run(s);
        if (HasFatalFailure()) return;
    }
    EXPECT_SCRIPT_DONE();
}

// A thousand random steps: changes, selections, Undo and Redo, checked against the model.
TEST_F(TreeUndoSequence, AThousandRandomStepsAgreeWithTheModel) {
    std::mt19937 rng(21);
    Model model;
    model.states.push_back(Bytes());
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    const char* names[] = {"Recipes", "Cooking", "#1", "Books", "A~B", ""};
    for (int i = 0; i < 1000; ++i) {
        std::vector<NodeRecord*> all;
        std::vector<NodeRecord*> pending;
        for (NodeRecord* p = root; p; p = NextSibling(p))
            pending.push_back(p);
        while (!pending.empty()) {
            NodeRecord* p = pending.back();
            pending.pop_back();
            all.push_back(p);
            for (NodeRecord* q = FirstChild(p); q; q = NextSibling(q))
                pending.push_back(q);
        }
        auto placeOf = [&all, &pick] {
            const TreePlace place = PlaceOfNode(all[pick(all.size())]);
            std::string dotted;
            for (size_t k = 0; k < place.size(); ++k)
                dotted += (k ? "." : "") + std::to_string(place[k]);
            return dotted;
        };
        // Steps by weight: adds and pastes only while the tree is of a size to check quickly.
        const bool fGrow = all.size() < 150;
        const std::vector<std::pair<int, std::function<std::string()>>> kinds = {
            {fGrow ? 22 : 0, [&] { return std::string("a:") + "bcspATL"[pick(7)]; }},
            {15, [&] { return "s:" + placeOf(); }},
            {10, [&] { return "r:" + placeOf() + ":" + names[pick(6)]; }},
            {3, [] { return std::string("d"); }},
            {1, [] { return std::string("x"); }},
            {1, [] { return std::string("c"); }},
            {fGrow ? 2 : 0, [&] { return std::string(1, "vw"[pick(2)]); }},
            {2, [] { return std::string("i"); }},
            {2, [&] { return "f:" + std::to_string(10 + pick(3)); }},
            {23, [] { return std::string("u"); }},
            {19, [] { return std::string("y"); }},
        };
        int total = 0;
        for (const auto& k : kinds)
            total += k.first;
        int r = static_cast<int>(pick(static_cast<size_t>(total)));
        std::string step;
        for (const auto& k : kinds) {
            if (r < k.first) {
                step = k.second();
                break;
            }
            r -= k.first;
        }
        SCOPED_TRACE(testing::Message() << "step " << i << ": " << step);
        RunStep(step, model);
        ASSERT_EQ(Bytes(), model.Now());
        ASSERT_EQ(static_cast<bool>(CanUndoTreeChange()), model.CanUndo());
        ASSERT_EQ(static_cast<bool>(CanRedoTreeChange()), model.CanRedo());
        ASSERT_EQ(docState.cNodes, CountAll());
    }
    EXPECT_GT(model.states.size(), 20u) << "the run made changes";
    EXPECT_SCRIPT_DONE();
}

// ---- The document's history --------------------------------------------------------------------

TEST_F(TreeUndo, UndoBackToTheSavedDocumentStillCountsAsAChange) {
    Add(IDM_ADD_PAGE);
    const std::string path = Path("saved.tvl");
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_SAVE);
    ASSERT_FALSE(docState.fModified);
    TreeCommand(IDM_TREE_ICON);
    Undo();
    const std::vector<unsigned char> saved = FileBytes(path);
    ASSERT_GT(saved.size(), 81u);
    EXPECT_EQ(Bytes().substr(81), std::string(saved.begin() + 81, saved.end()))
        << "past the frames' placements, the document is as saved";
    EXPECT_TRUE(docState.fModified) << "the document is not taken for unchanged";
    PmScriptExpectMessageBox(MBID_CANCEL, "This tavelin has been modified. Save changes ?");
    WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_SCRIPT_DONE();
}

TEST_F(TreeUndo, NewAndOpenStartAnEmptyHistoryAndACancelledOneKeepsIt) {
    Add(IDM_ADD_PAGE);
    const std::string path = Path("kept.tvl");
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_SAVE);
    Add(IDM_ADD_BOOK);
    ASSERT_TRUE(CanUndoTreeChange());

    // Open, cancelled at the save question: the document and its history stay.
    PmScriptExpectFileDialog(path);
    PmScriptExpectMessageBox(MBID_CANCEL, "Save changes ?");
    MainCommand(IDM_OPEN);
    EXPECT_EQ(QueryTreeHistory().cUndo, 2u);

    PmScriptExpectFileDialog(path);
    PmScriptExpectMessageBox(MBID_NO, "Save changes ?");
    MainCommand(IDM_OPEN);
    EXPECT_FALSE(CanUndoTreeChange());
    EXPECT_FALSE(CanRedoTreeChange());
    EXPECT_FALSE(OpenEditMenu().fUndo);

    Add(IDM_ADD_BOOK);
    Undo();
    ASSERT_TRUE(CanRedoTreeChange());
    PmScriptExpectMessageBox(MBID_NO, "Save changes ?");
    MainCommand(IDM_NEW);
    EXPECT_FALSE(CanUndoTreeChange());
    EXPECT_FALSE(CanRedoTreeChange());
    EXPECT_EQ(QueryTreeHistory().cbKept, 0u) << "the kept node went with the document";
    EXPECT_SCRIPT_DONE();
}

// A paste of a block that holds more than one branch (made by another program) cannot be
// taken back as one change: the history starts anew after it.
TEST_F(TreeUndo, APasteOfSeveralBranchesStartsTheHistoryAnew) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    TreeBlock block;
    ASSERT_TRUE(BuildTreeBlock(page, &block));
    const std::string one(reinterpret_cast<const char*>(block.Data()), block.Size());
    Place(one.substr(0, one.size() - CB_TREEHEADER) + one); // two level-0 nodes
    On(page, IDM_TREE_PASTE);
    ASSERT_EQ(docState.cNodes, 4u) << "one under the page, one at the top level";
    EXPECT_FALSE(CanUndoTreeChange());

    Place(one);
    On(page, IDM_TREE_PASTE);
    EXPECT_EQ(QueryTreeHistory().cUndo, 1u) << "a single branch is one change";
}

// The oldest steps go: a hundred are kept, and no more than the bound of kept bytes.
TEST_F(TreeUndo, TheHistoryKeepsTheNewestHundredStepsAndItsBoundOfKeptBytes) {
    std::vector<std::string> states{Bytes()};
    for (int i = 0; i < 105; ++i) {
        if (i % 2)
            TreeCommand(IDM_TREE_ICON);
        else
            Rename(root, "Name " + std::to_string(i));
        states.push_back(Bytes());
    }
    EXPECT_EQ(QueryTreeHistory().cUndo, 100u);
    for (int i = 0; i < 100; ++i)
        Undo();
    EXPECT_EQ(Bytes(), states[5]) << "the five oldest changes went";
    PmResetAlarmCount();
    Undo();
    EXPECT_EQ(PmAlarmCount(), 1u);
    for (int i = 0; i < 100; ++i)
        Redo();
    EXPECT_EQ(Bytes(), states.back());

    // Nodes taken back are kept for Redo, within the bound of bytes: the change that would
    // be redone last goes first when nothing older is left.
    PmScriptExpectMessageBox(MBID_NO, "Save changes ?");
    MainCommand(IDM_NEW);
    root = docState.pRoot;
    const std::string text(4000, 'x');
    std::vector<std::string> added{Bytes()};
    for (int i = 0; i < 3; ++i) {
        NodeRecord* page = Add(IDM_ADD_PAGE);
        SetNodeContent(page->pNodeData, text.data(), static_cast<ULONG>(text.size()));
        page->pNodeData->cEntries = 1;
        added.push_back(Bytes());
    }
    SetTreeHistoryBounds(100, 2 * text.size() + 4000);
    Undo();
    Undo();
    EXPECT_EQ(QueryTreeHistory().cRedo, 2u);
    EXPECT_GT(QueryTreeHistory().cbKept, 2 * text.size());
    Undo();
    EXPECT_EQ(Bytes(), added[0]);
    EXPECT_EQ(QueryTreeHistory().cRedo, 2u) << "three pages do not fit the bound";
    EXPECT_LE(QueryTreeHistory().cbKept, 2 * text.size() + 4000);
    Redo();
    Redo();
    EXPECT_EQ(Bytes(), added[2]) << "each page back with its text";
    EXPECT_FALSE(CanRedoTreeChange());
    EXPECT_EQ(QueryTreeHistory().cbKept, 0u);

    // Deleted pages, with room for one: the oldest steps go, the first deletion with them.
    SetTreeHistoryBounds(100, text.size() + 2000);
    const std::string second = NextSibling(FirstChild(root))->pszTree;
    for (NodeRecord* p = FirstChild(root); p; p = FirstChild(root))
        On(p, IDM_TREE_DELETE);
    EXPECT_EQ(QueryTreeHistory().cUndo, 1u);
    Undo();
    EXPECT_FALSE(CanUndoTreeChange());
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{second}))
        << "only the last page deleted comes back";

    // A branch larger than the bound is deleted only when the user says so, and then for
    // good; a cut one is on the clipboard, and goes without a question.
    SetTreeHistoryBounds(100, 1000);
    Select(root);
    Add(IDM_ADD_BOOK);
    ASSERT_TRUE(CanUndoTreeChange());
    NodeRecord* first = FirstChild(root);
    PmScriptExpectMessageBox(MBID_NO, "too large to be kept for Undo");
    On(first, IDM_TREE_DELETE);
    EXPECT_EQ(ChildNames(root).size(), 2u) << "No keeps it";
    EXPECT_TRUE(CanUndoTreeChange());
    PmScriptExpectMessageBox(MBID_YES, "too large to be kept for Undo");
    On(first, IDM_TREE_DELETE);
    EXPECT_EQ(ChildNames(root).size(), 1u);
    EXPECT_FALSE(CanUndoTreeChange());
    Text(FirstChild(root), text);
    Add(IDM_ADD_PAGE);
    On(FirstChild(root), IDM_TREE_CUT);
    EXPECT_EQ(ChildNames(root).size(), 0u);
    EXPECT_FALSE(CanUndoTreeChange());
    EXPECT_SCRIPT_DONE();
}

// An added node whose window is open goes with what the window shows, and comes back with it
// and its window.
TEST_F(TreeUndo, AnAddedPageTakenBackWithItsOpenWindowComesBackWithItsText) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    Select(page);
    TreeCommand(IDM_TREE_DETAIL);
    HWND frame = page->pNodeData->hwndFrame;
    ASSERT_TRUE(frame);
    PmMleCatchUp(page->pNodeData->hwndContent);
    for (QChar c : QString("Flour, eggs")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(PmMlePeer(page->pNodeData->hwndContent), &press);
    }
    const std::string withText = Bytes(); // the window stores what it shows
    Undo();
    EXPECT_FALSE(WinIsWindow(hab, frame)) << "the window goes with its node, without a question";
    EXPECT_EQ(ChildNames(root).size(), 0u);
    EXPECT_EQ(docState.pCurrent, root);
    DATETIME later = {};
    DosGetDateTime(&later);
    const DATETIME now = later;
    later.hours = 18;
    PmFixDateTime(&later);
    Redo();
    PmFixDateTime(&now); // for the store that the comparison makes
    page = FirstChild(root);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->pNodeData->hwndFrame) << "its window is open again";
    PmProcessPending();
    EXPECT_EQ(Bytes(), withText) << "opened again, the window left the node's stamps alone";
    PmMleCatchUp(page->pNodeData->hwndContent);
    EXPECT_EQ(PmMlePeer(page->pNodeData->hwndContent)->toPlainText(), "Flour, eggs");
    EXPECT_EQ(docState.pCurrent, page) << "what came back is current";
    EXPECT_TRUE(page->flRecordAttr & CRA_SELECTED);
}

// A deleted branch comes back with the windows that were open on it, showing what they showed
// (also what they had not stored yet), at their places, the list with its split bar.
TEST_F(TreeUndo, AnUndoneDeleteOpensThePageAndListWindowsAgainWithWhatTheyShowed) {
    NodeRecord* book = Add(IDM_ADD_BOOK);
    Rename(book, "Recipes");
    Select(book);
    NodeRecord* page = Add(IDM_ADD_PAGE);
    NodeRecord* list = Add(IDM_ADD_ADDRBOOK);
    EntryFields entry;
    entry.text[0] = "Baker";
    const std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, {entry});
    SetNodeContent(list->pNodeData, blob.data(), static_cast<ULONG>(blob.size()));
    list->pNodeData->cEntries = 1;
    list->pNodeData->lSplitBar = 123;
    for (NodeRecord* p : {page, list})
        On(p, IDM_TREE_DETAIL);
    ASSERT_TRUE(page->pNodeData->hwndFrame && list->pNodeData->hwndFrame);
    PmMleCatchUp(page->pNodeData->hwndContent);
    for (QChar c : QString("Flour, eggs")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(PmMlePeer(page->pNodeData->hwndContent), &press);
    }
    const HWND frames[] = {page->pNodeData->hwndFrame, list->pNodeData->hwndFrame};
    const std::string before = Bytes(); // the windows store what they show

    On(book, IDM_TREE_DELETE);
    for (HWND f : frames)
        EXPECT_FALSE(WinIsWindow(hab, f)) << "the windows go with the branch, without a question";
    EXPECT_EQ(OpenEditMenu().undo, "~Undo Delete \"Recipes\"\tCtrl+Z");
    Undo();
    book = FirstChild(root);
    ASSERT_NE(book, nullptr);
    page = FirstChild(book);
    list = NextSibling(page);
    ASSERT_TRUE(page && list);
    ASSERT_TRUE(page->pNodeData->hwndFrame && list->pNodeData->hwndFrame) << "open again";
    PmProcessPending();
    EXPECT_EQ(Bytes(), before);
    PmMleCatchUp(page->pNodeData->hwndContent);
    EXPECT_EQ(PmMlePeer(page->pNodeData->hwndContent)->toPlainText(), "Flour, eggs");
    CNRINFO info = {};
    WinSendMsg(list->pNodeData->hwndContent, CM_QUERYCNRINFO, MPFROMP(&info),
               MPFROMLONG(sizeof info));
    EXPECT_EQ(info.xVertSplitbar, 123);
    EXPECT_EQ(docState.pCurrent, book);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), appState.hwndCnr)
        << "the tree keeps the keyboard from the windows opened again";

    Redo();
    EXPECT_EQ(ChildNames(root).size(), 0u);
    Undo();
    ASSERT_NE(FirstChild(root), nullptr);
    EXPECT_TRUE(FirstChild(FirstChild(root))->pNodeData->hwndFrame);
    EXPECT_EQ(Bytes(), before);
}

// A paste opens the windows that were open at the copy; the keyboard stays with the tree, so
// that Ctrl+Z takes the paste back.
TEST_F(TreeUndo, APasteThatOpensWindowsLeavesTheKeyboardWithTheTree) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    Text(page, "Flour");
    On(page, IDM_TREE_DETAIL);
    ASSERT_TRUE(page->pNodeData->hwndFrame);
    On(page, IDM_TREE_COPY);
    On(root, IDM_TREE_PASTE);
    NodeRecord* pasted = FirstChild(root);
    ASSERT_NE(pasted, page);
    ASSERT_TRUE(pasted->pNodeData->hwndFrame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), appState.hwndCnr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(QChar(26)));
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    PmProcessPending();
    EXPECT_EQ(FirstChild(root), page) << "Ctrl+Z took the paste back";
}

// A rename undone shows the old name everywhere the name shows.
TEST_F(TreeUndo, UndoneRenameRetitlesTheNodesWindowAndTheMainWindow) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    Select(page);
    TreeCommand(IDM_TREE_DETAIL);
    HWND frame = page->pNodeData->hwndFrame;
    Rename(page, "Shopping");
    Rename(root, "Notes");
    ASSERT_EQ(MainTitle(), "PM Tavelin - Notes");
    Undo();
    EXPECT_EQ(MainTitle(), "PM Tavelin - #0");
    EXPECT_EQ(docState.pCurrent, root);
    Undo();
    EXPECT_EQ(WindowText(frame), "#1");
    EXPECT_STREQ(page->pszTree, "#1");
    Redo();
    EXPECT_EQ(WindowText(frame), "Shopping");
}

// A tree changed behind the history's back (no command of the window does that) is not
// guessed at: the history is dropped with a message.
TEST_F(TreeUndo, ATreeThatNoLongerMatchesTheHistoryIsSaidSoAndTheHistoryGoes) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    Rename(page, "Shopping");
    SetNodeName(page, "Changed elsewhere");
    PmScriptExpectMessageBox(MBID_OK, "cannot be undone or redone");
    Undo();
    EXPECT_STREQ(page->pszTree, "Changed elsewhere");
    EXPECT_FALSE(CanUndoTreeChange());
    EXPECT_SCRIPT_DONE();
}

// The document converted to UTF-8 (as the convert question's Yes does it) after changes in
// code page 437: what Undo and Redo give back is UTF-8 too, a deleted branch, a name and the
// root's font alike, and no step is out of step with the tree.
TEST_F(TreeUndo, StepsMadeBeforeTheDocumentWasConvertedGiveBackItsNewCodePage) {
    ASSERT_EQ(PmQueryCodePage(), 437u);
    NodeRecord* book = Add(IDM_ADD_BOOK);
    Rename(book, "Caf\x82");
    Select(book);
    NodeRecord* page = Add(IDM_ADD_PAGE);
    Rename(page, "\x81"
                 "ber");
    Text(page, "na\x8bve");
    On(page, IDM_TREE_DELETE);
    ChooseFont("Courier", 12);
    Rename(root, "R\x94te");
    CodePageMiss miss;
    ASSERT_TRUE(ConvertDocument(PM_CP_UTF8, &miss));
    Rename(root, "Notes");

    Undo(); // the rename after the convert
    EXPECT_STREQ(root->pszTree, "R\xC3\xB6te");
    Undo(); // the one before it
    EXPECT_STREQ(root->pszTree, "#0");
    Redo();
    EXPECT_STREQ(root->pszTree, "R\xC3\xB6te");
    Undo();
    Undo(); // the font
    EXPECT_EQ(root->pNodeData->fattrs.usCodePage, PM_CP_UTF8) << "the font keeps the new page";
    Undo(); // the delete
    NodeRecord* back = FirstChild(book);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->pszTree, "\xC3\xBC"
                                "ber");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->pNodeData->pContent),
                          back->pNodeData->cbContent),
              "na\xC3\xAFve");
    EXPECT_EQ(back->pNodeData->fattrs.usCodePage, PM_CP_UTF8);
    Undo(); // the page's text is no step; its rename
    EXPECT_STREQ(back->pszTree, "#2");
    Redo();
    EXPECT_STREQ(back->pszTree, "\xC3\xBC"
                                "ber");
    Undo();
    Undo(); // the page's Add
    Undo(); // the book's rename
    EXPECT_STREQ(book->pszTree, "#1");
    Redo();
    EXPECT_STREQ(book->pszTree, "Caf\xC3\xA9");
    EXPECT_EQ(OpenEditMenu().redo, "~Redo Add \"#2\"\tCtrl+Y");
    EXPECT_SCRIPT_DONE() << "no step was out of step with the tree";
}

// ---- Keys -------------------------------------------------------------------------------------

TEST_F(TreeUndo, CtrlZAndCtrlYInTheTreeAndTheNameEditorKeepsThemForItsTyping) {
    QAbstractScrollArea* pane = PmContainerTree(appState.hwndCnr);
    auto key = [](QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier,
                        QString(QChar(k - Qt::Key_A + 1)));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::ControlModifier);
        QApplication::sendEvent(w, &release);
        PmProcessPending();
    };
    NodeRecord* page = Add(IDM_ADD_PAGE);
    key(pane, Qt::Key_Z);
    EXPECT_EQ(ChildNames(root).size(), 0u) << "Ctrl+Z took the page back";
    key(pane, Qt::Key_Y);
    ASSERT_EQ(ChildNames(root).size(), 1u) << "Ctrl+Y made it again";
    page = FirstChild(root);

    // F2 and typing: Ctrl+Z takes back the typing, not a change of the tree.
    Select(page);
    PmContainerCatchUp(appState.hwndCnr);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(pane, &f2);
    auto* editor = pane->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->insert("Shopping");
    key(editor, Qt::Key_Z);
    EXPECT_EQ(editor->text(), "#1") << "the editor's own undo";
    EXPECT_EQ(ChildNames(root).size(), 1u) << "the tree is untouched";
    editor->setText("Shopping");
    WinSendMsg(appState.hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID);
    PmProcessPending();
    ASSERT_STREQ(page->pszTree, "Shopping");
    key(pane, Qt::Key_Z);
    EXPECT_STREQ(page->pszTree, "#1") << "after the edit the keys are the tree's again";
}

} // namespace

namespace {

// A drop that would change nothing, or put a branch into itself or beside the root, is
// refused both while dragging and at the drop: the document stays as it was.
TEST_F(TreeUndo, DropsIntoTheOwnBranchBesideTheRootOrInPlaceAreRefused) {
    NodeRecord* book = Add(IDM_ADD_BOOK);
    Select(book);
    NodeRecord* page = Add(IDM_ADD_PAGE);
    NodeRecord* other = Add(IDM_ADD_PAGE);
    Select(root);
    const std::string before = Bytes();
    docState.fModified = FALSE;
    const std::pair<bool, bool> refused{false, false};
    const size_t cSteps = QueryTreeHistory().cUndo;
    struct Case {
        const char* what;
        NodeRecord* node;
        NodeRecord* target;
        ULONG where;
        bool copy;
    } cases[] = {
        {"onto its own child", book, page, CDW_ONTO, false},
        {"after its own child, copying", book, other, CDW_AFTER, true},
        {"onto itself", page, page, CDW_ONTO, true},
        {"before the root", page, root, CDW_BEFORE, false},
        {"after the root", page, root, CDW_AFTER, true},
        {"the root itself", root, book, CDW_AFTER, false},
        {"before the sibling it stands before", page, other, CDW_BEFORE, false},
        {"after the sibling it stands after", other, page, CDW_AFTER, false},
        {"before itself", page, page, CDW_BEFORE, false},
        {"onto the parent it is the last child of", other, book, CDW_ONTO, false},
        {"no place", page, nullptr, CDW_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Drop(c.node, c.target, c.where, c.copy), refused);
        EXPECT_EQ(Bytes(), before);
        EXPECT_FALSE(docState.fModified);
        EXPECT_EQ(QueryTreeHistory().cUndo, cSteps);
    }
    // The tree window has the container carry a drag of any node but the root.
    CNRDRAGINIT init{appState.hwndCnr, page, 0, 0, 0, 0};
    EXPECT_TRUE(LONGFROMMR(
        WinSendMsg(appState.hwndTree, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_INITDRAG), &init)));
    init.pRecord = root;
    EXPECT_FALSE(LONGFROMMR(
        WinSendMsg(appState.hwndTree, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_INITDRAG), &init)));
}

// Dragged with the mouse in the tree's container: onto a node the branch goes under it, last;
// its open window stays open, and one Undo puts it back.
TEST_F(TreeUndo, ABranchDraggedWithTheMouseMovesAndOneUndoPutsItBack) {
    NodeRecord* a = Add(IDM_ADD_PAGE);
    NodeRecord* b = Add(IDM_ADD_PAGE);
    Select(a);
    NodeRecord* child = Add(IDM_ADD_PAGE);
    Select(b);
    Tree(IDM_TREE_DETAIL);
    const HWND frame = b->pNodeData->hwndFrame;
    ASSERT_TRUE(frame);
    PmProcessPending();
    PmContainerCatchUp(appState.hwndCnr);
    QAbstractScrollArea* view = PmContainerTree(appState.hwndCnr);
    ASSERT_TRUE(view);
    QWidget* vp = view->viewport();
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(type, at, vp->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(vp, &e);
    };
    const QPoint from = PmContainerItemRect(appState.hwndCnr, b).center();
    const QPoint onto = PmContainerItemRect(appState.hwndCnr, a).center();
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPoint(0, -2 * QApplication::startDragDistance()));
    mouse(QEvent::MouseMove, onto);
    mouse(QEvent::MouseButtonRelease, onto);
    PmProcessPending();
    EXPECT_EQ(FirstChild(root), a);
    EXPECT_EQ(NextSibling(a), nullptr);
    EXPECT_EQ(FirstChild(a), child);
    EXPECT_EQ(NextSibling(child), b) << "the last child of the node it was dropped onto";
    EXPECT_EQ(docState.pCurrent, b);
    EXPECT_EQ(b->pNodeData->hwndFrame, frame) << "its window stays open";
    EXPECT_TRUE(docState.fModified);
    Undo();
    EXPECT_EQ(NextSibling(a), b);
    EXPECT_EQ(NextSibling(child), nullptr);

    // With Ctrl held at the release it is a copy, and the original stays.
    const ULONG cBefore = docState.cNodes;
    const QPoint from2 = PmContainerItemRect(appState.hwndCnr, b).center();
    mouse(QEvent::MouseButtonPress, from2);
    mouse(QEvent::MouseMove, from2 + QPoint(0, -2 * QApplication::startDragDistance()));
    mouse(QEvent::MouseMove, onto);
    mouse(QEvent::MouseButtonRelease, onto, Qt::ControlModifier);
    PmProcessPending();
    EXPECT_EQ(NextSibling(a), b);
    ASSERT_NE(NextSibling(child), nullptr);
    EXPECT_STREQ(NextSibling(child)->pszTree, b->pszTree);
    EXPECT_EQ(docState.cNodes, cBefore + 1);
    Undo();
    EXPECT_EQ(NextSibling(child), nullptr);
    EXPECT_EQ(docState.cNodes, cBefore);
}

// Moving among siblings: only where there is a sibling to pass, the node stays current, its
// open window stays open, and the keys do it as the menu does.
TEST_F(TreeUndo, MovingAmongSiblingsStopsAtTheEndsAndKeepsWindowsOpen) {
    NodeRecord* a = Add(IDM_ADD_PAGE);
    NodeRecord* b = Add(IDM_ADD_PAGE);
    Select(b);
    Tree(IDM_TREE_DETAIL);
    const HWND frame = b->pNodeData->hwndFrame;
    ASSERT_TRUE(frame);
    Select(b);
    InitMenu(appState.hwndTree, IDM_TREE_EDIT);
    EXPECT_TRUE(ItemEnabled(appState.hwndTree, IDM_TREE_MOVEUP));
    EXPECT_FALSE(ItemEnabled(appState.hwndTree, IDM_TREE_MOVEDOWN)) << "b is the last";
    PmResetAlarmCount();
    Tree(IDM_TREE_MOVEDOWN);
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(FirstChild(root), a);

    // Ctrl+Up in the tree's container: an accelerator of the tree window.
    QAbstractScrollArea* view = PmContainerTree(appState.hwndCnr);
    ASSERT_TRUE(view);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier);
    QApplication::sendEvent(view, &press);
    PmProcessPending();
    EXPECT_EQ(FirstChild(root), b);
    EXPECT_EQ(NextSibling(b), a);
    EXPECT_EQ(docState.pCurrent, b);
    EXPECT_EQ(b->pNodeData->hwndFrame, frame) << "its window stays open";
    EXPECT_TRUE(docState.fModified);
    Tree(IDM_TREE_MOVEUP);
    EXPECT_EQ(PmAlarmCount(), 2u) << "already the first";
    Select(root);
    Tree(IDM_TREE_MOVEUP);
    EXPECT_EQ(PmAlarmCount(), 3u) << "the root stays";
    Undo();
    EXPECT_EQ(FirstChild(root), a);
    EXPECT_EQ(docState.pCurrent, b);
    EXPECT_EQ(b->pNodeData->hwndFrame, frame);
}

// A version of the whole document that a merge's step keeps is in the code page it was
// made in: converting the document forgets the history rather than let Undo bring that
// version back in the old page.
TEST_F(TreeUndo, AMergeStepIsForgottenWhenTheDocumentIsConverted) {
    ASSERT_EQ(PmQueryCodePage(), 437u);
    Rename(Add(IDM_ADD_BOOK), "Caf\x82");
    DocumentImage image;
    ASSERT_TRUE(SnapshotDocument(&image));
    TreeVersionChange change;
    change.name = "notes.sync-conflict-20260104-091530-X.TVL";
    change.before.assign(reinterpret_cast<const char*>(image.pb.get()), image.cb);
    change.after = change.before;
    change.fileAfter = docFileIdentity;
    ASSERT_TRUE(ChangeTreeVersion(appState.hwndTree, std::move(change)));
    ASSERT_TRUE(CanUndoTreeChange());
    CodePageMiss miss;
    ASSERT_TRUE(ConvertDocument(PM_CP_UTF8, &miss));
    EXPECT_FALSE(CanUndoTreeChange());
    EXPECT_STREQ(FirstChild(docState.pRoot)->pszTree, "Caf\xC3\xA9");
}

// Undo of a merge brings back what an open window showed and had not stored, with the
// window, its node's access stamps as they were and the document modified; Redo the merge.
TEST_F(TreeUndo, UndoOfAMergeBringsBackWhatAnOpenWindowShowed) {
    NodeRecord* page = Add(IDM_ADD_PAGE);
    Select(page);
    TreeCommand(IDM_TREE_DETAIL);
    ASSERT_TRUE(page->pNodeData->hwndFrame);
    PmMleCatchUp(page->pNodeData->hwndContent);
    for (QChar c : QString("Flour, eggs")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
        QApplication::sendEvent(PmMlePeer(page->pNodeData->hwndContent), &press);
    }
    docState.fModified = FALSE; // only the window holds the change
    DocumentImage image;
    ASSERT_TRUE(SnapshotDocument(&image));
    const std::string before(reinterpret_cast<const char*>(image.pb.get()), image.cb);
    InterDocument doc;
    ASSERT_EQ(ParseInterDocument(before.data(), before.size(), &doc).outcome,
              InterReadResult::Read);
    const InterDocument original = doc;
    InterNode trip = doc.nodes[1];
    trip.name = "Trip";
    trip.content = InterBytes("");
    trip.flState = 0;
    doc.nodes.push_back(trip);
    doc.Link();
    TreeVersionChange change;
    change.name = "notes.sync-conflict-20260104-091530-X.TVL";
    change.before = before;
    change.fUnsavedBefore = image.fUnsaved;
    change.after = EncodeInterDocument(doc);
    change.fileAfter = docFileIdentity;
    ASSERT_TRUE(ChangeTreeVersion(appState.hwndTree, std::move(change)));
    EXPECT_EQ(ChildNames(root = docState.pRoot).size(), 2u);

    DATETIME later = {};
    DosGetDateTime(&later);
    later.hours = 18;
    PmFixDateTime(&later); // opening a window again would stamp this hour
    Undo();
    root = docState.pRoot;
    ASSERT_EQ(ChildNames(root).size(), 1u);
    page = FirstChild(root);
    ASSERT_TRUE(page->pNodeData->hwndFrame) << "its window is open again";
    PmProcessPending();
    PmMleCatchUp(page->pNodeData->hwndContent);
    EXPECT_EQ(PmMlePeer(page->pNodeData->hwndContent)->toPlainText(), "Flour, eggs");
    EXPECT_TRUE(docState.fModified) << "what the window held is not saved";
    // The nodes as they were, stamps and all (the windows' handles are new ones).
    ASSERT_TRUE(SnapshotDocument(&image));
    InterDocument back;
    ASSERT_EQ(ParseInterDocument(image.pb.get(), image.cb, &back).outcome, InterReadResult::Read);
    ASSERT_EQ(back.nodes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const InterNode &a = original.nodes[i], &b = back.nodes[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.content.str(), a.content.str());
        EXPECT_EQ(b.flState, a.flState);
        EXPECT_EQ(std::memcmp(&b.dateAccess, &a.dateAccess, sizeof a.dateAccess), 0) << i;
        EXPECT_EQ(std::memcmp(&b.timeAccess, &a.timeAccess, sizeof a.timeAccess), 0) << i;
        EXPECT_EQ(std::memcmp(&b.timeWrite, &a.timeWrite, sizeof a.timeWrite), 0) << i;
    }
    Redo();
    EXPECT_EQ(ChildNames(docState.pRoot).size(), 2u);
    EXPECT_SCRIPT_DONE();
}

} // namespace
