// The tree window's current node and the highlight, driven through the container's own
// gestures in the running program: the highlight always shows the current node, a right
// click highlights the node its menu is for, and empty space opens nothing.
#include "platform/container.h"
#include "tests/common/program_fixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <string>
#include <vector>

namespace {

class TreeSelection : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Start();
        root = docState.pRoot;
        ASSERT_NE(root, nullptr);
        for (USHORT kind : {IDM_ADD_BOOK, IDM_ADD_PAGE, IDM_ADD_LIST})
            TreeCommand(kind);
        for (NodeRecord* c = FirstChild(root); c; c = NextSibling(c))
            nodes.push_back(c);
        ASSERT_EQ(nodes.size(), 3u);
        tree = PmContainerTree(appState.hwndCnr);
        ASSERT_NE(tree, nullptr);
        PmContainerCatchUp(appState.hwndCnr);
    }
    // The names of the highlighted nodes, in tree order.
    static std::string Highlighted() {
        std::string out;
        PRECORDCORE after = CMA_FIRST_RECORD;
        while (auto* p = static_cast<PRECORDCORE>(
                   PVOIDFROMMR(WinSendMsg(appState.hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(after),
                                          MPFROMSHORT(CRA_SELECTED))))) {
            if (!out.empty()) out += ' ';
            out += p->pszTree;
            after = p;
        }
        return out;
    }
    QPoint At(NodeRecord* pNode) {
        QRect r = PmContainerItemRect(appState.hwndCnr, pNode);
        EXPECT_FALSE(r.isEmpty());
        return r.center();
    }
    // A point of the view below the last node.
    QPoint Empty() {
        QRect last = PmContainerItemRect(appState.hwndCnr, nodes.back());
        QPoint p(last.left(), last.bottom() + last.height());
        EXPECT_LT(p.y(), tree->viewport()->height()) << "the view has room below its nodes";
        return p;
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QWidget* vp = tree->viewport();
        QMouseEvent e(type, at, vp->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    void Click(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
        PmProcessPending();
    }
    void DoubleClick(QPoint at) {
        Click(at);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
        PmProcessPending();
    }
    // A right click as the desktop delivers it: the press, then the menu request.
    void RightClick(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::RightButton);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &menu);
        Mouse(QEvent::MouseButtonRelease, at, Qt::RightButton);
        PmProcessPending();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(tree, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(tree, &release);
        PmProcessPending();
    }

    NodeRecord* root = nullptr;
    std::vector<NodeRecord*> nodes; // #1 book, #2 page, #3 list
    QAbstractScrollArea* tree = nullptr;
};

TEST_F(TreeSelection, TheNewDocumentsRootIsCurrentAndHighlighted) {
    EXPECT_EQ(docState.pCurrent, root);
    EXPECT_EQ(Highlighted(), "#0");
}

TEST_F(TreeSelection, MouseGesturesKeepTheHighlightOnTheCurrentNode) {
    Click(At(nodes[0]));
    EXPECT_EQ(docState.pCurrent, nodes[0]);
    EXPECT_EQ(Highlighted(), "#1");

    // A right click moves the highlight with the menu's node; the menu acts on it.
    PmScriptExpect({PmModalKind::PopupMenu, IDM_TREE_DELETE});
    RightClick(At(nodes[1]));
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"#1", "#3"})) << "the page went";
    EXPECT_EQ(docState.pCurrent, nullptr) << "nothing is selected after the Delete";
    nodes.erase(nodes.begin() + 1);

    PmScriptExpect({PmModalKind::PopupMenu, 0});
    RightClick(At(nodes[1]));
    EXPECT_EQ(docState.pCurrent, nodes[1]);
    EXPECT_EQ(Highlighted(), "#3");

    // Empty space: a click leaves the highlight and the current node; a double click opens
    // nothing, with the alarm.
    Click(Empty());
    EXPECT_EQ(Highlighted(), "#3");
    EXPECT_EQ(docState.pCurrent, nodes[1]);
    PmResetAlarmCount();
    DoubleClick(Empty());
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(nodes[1]->pNodeData->hwndFrame, NULLHANDLE) << "no node window opened";
    EXPECT_EQ(Highlighted(), "#3");

    // A double click on a node opens that node.
    DoubleClick(At(nodes[0]));
    EXPECT_EQ(docState.pCurrent, nodes[0]);
    EXPECT_NE(nodes[0]->pNodeData->hwndFrame, NULLHANDLE);
    EXPECT_EQ(nodes[1]->pNodeData->hwndFrame, NULLHANDLE);
    EXPECT_SCRIPT_DONE();
}

// The current node is the one the cursor is on whenever that one is highlighted, and a
// gesture that would leave nothing highlighted keeps the current node highlighted.
TEST_F(TreeSelection, TheCurrentNodeFollowsTheCursor) {
    Click(At(nodes[1]));
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        const char* highlighted;
        const char* current;
    } steps[] = {
        {Qt::Key_Home, Qt::NoModifier, "#0", "#0"},
        {Qt::Key_Down, Qt::ShiftModifier, "#0 #1", "#1"},
        {Qt::Key_Down, Qt::ShiftModifier, "#0 #1 #2", "#2"},
        {Qt::Key_Up, Qt::ShiftModifier, "#0 #1", "#1"},    // the range shrinks back
        {Qt::Key_End, Qt::ControlModifier, "#0 #1", "#1"}, // the cursor alone moves
        {Qt::Key_Space, Qt::ControlModifier, "#0 #1 #3", "#3"},
        {Qt::Key_Space, Qt::ControlModifier, "#0 #1", "#0"}, // the cursor's node let go
        {Qt::Key_End, Qt::NoModifier, "#3", "#3"},
        {Qt::Key_Space, Qt::ControlModifier, "#3", "#3"}, // the last one stays highlighted
    };
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(Highlighted(), s.highlighted) << "key " << std::hex << s.key;
        ASSERT_NE(docState.pCurrent, nullptr);
        EXPECT_STREQ(docState.pCurrent->pszTree, s.current) << "key " << std::hex << s.key;
    }
}

TEST_F(TreeSelection, EnterOpensTheCurrentNode) {
    Click(At(nodes[0]));
    Key(Qt::Key_Return);
    EXPECT_NE(nodes[0]->pNodeData->hwndFrame, NULLHANDLE);
    // Enter without a record from the container (nothing under the cursor) still opens the
    // current node.
    NOTIFYRECORDENTER enter = {appState.hwndCnr, TRUE, nullptr};
    Select(nodes[2]);
    Notify(CN_ENTER, &enter);
    PmProcessPending();
    EXPECT_NE(nodes[2]->pNodeData->hwndFrame, NULLHANDLE);
}

} // namespace
