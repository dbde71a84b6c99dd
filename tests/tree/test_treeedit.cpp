// Renaming in place through the container's own editor, in the running program: names the
// code page cannot hold, and edits still open when the document or the node goes.
#include "platform/container.h"
#include "tests/common/program_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QAbstractScrollArea>

namespace {

class TreeEdit : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Start();
        ASSERT_NE(docState.pRoot, nullptr);
        TreeCommand(IDM_ADD_PAGE);
        page = FirstChild(docState.pRoot);
        ASSERT_NE(page, nullptr);
        docState.fModified = FALSE;
    }
    static QAbstractScrollArea* Pane() { return PmContainerTree(appState.hwndCnr); }
    static void Key(QWidget* w, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // F2 on the node, as the user starts an edit, and the text typed into the editor.
    QLineEdit* Type(NodeRecord* pNode, const char* utf8) {
        Select(pNode);
        PmContainerCatchUp(appState.hwndCnr);
        Key(Pane(), Qt::Key_F2);
        auto* editor = Pane()->findChild<QLineEdit*>();
        EXPECT_NE(editor, nullptr) << "no editor";
        if (!editor) return nullptr;
        EXPECT_TRUE(appState.fEditing);
        editor->setText(QString::fromUtf8(utf8));
        return editor;
    }
    static bool EditorOpen() {
        auto* editor = Pane()->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    }
    NodeRecord* page = nullptr;
};

// A name the document's code page cannot hold is refused, never stored with '?' in place of
// what was typed; what it can hold is stored in the code page.
TEST_F(TreeEdit, ANameTheCodePageCannotHoldIsRefused) {
    const std::string before = page->pszTree;
    for (const char* typed : {"en \xe2\x80\x93 dash", "sun \xf0\x9f\x8c\x9e"}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(Type(page, typed));
        PmResetAlarmCount();
        PmScriptExpectMessageBox(MBID_NO); // not converted to UTF-8
        PmScriptExpectMessageBox(MBID_OK,
                                 "The name holds characters that this document cannot store.");
        WinSendMsg(appState.hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID); // Enter
        PmProcessPending();
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(PmAlarmCount(), 1u);
        EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");
        EXPECT_EQ(PmScriptShown().back().style, ULONG(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(PmScriptShown().back().owner, appState.hwndTree);
        EXPECT_EQ(page->pszTree, before) << "the name as it was";
        EXPECT_FALSE(docState.fModified);
        EXPECT_FALSE(appState.fEditing);
        PmScriptClear();
    }

    ASSERT_TRUE(Type(page, "caf\xc3\xa9 ? yes"));
    WinSendMsg(appState.hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID);
    PmProcessPending();
    EXPECT_STREQ(page->pszTree, "caf\x82 ? yes") << "a typed '?' is the user's own";
    EXPECT_TRUE(docState.fModified);

    // Converted to UTF-8, the document takes the name, and the names before it are converted.
    ASSERT_TRUE(Type(page, "sun \xf0\x9f\x8c\x9e caf\xc3\xa9"));
    PmScriptExpectMessageBox(MBID_YES);
    WinSendMsg(appState.hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID);
    PmProcessPending();
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PmQueryCodePage(), 1208u);
    EXPECT_STREQ(page->pszTree, "sun \xf0\x9f\x8c\x9e caf\xc3\xa9");
    EXPECT_EQ(page->pNodeData->fattrs.usCodePage, 1208u);
}

// New, Open and closing end an open edit as Enter would: what was typed is part of the
// document, so the save question asks about it.
TEST_F(TreeEdit, NewOpenAndCloseKeepTheNameBeingTyped) {
    const std::string saved = Path("saved.TVL");
    PmScriptExpectFileDialog(saved);
    MainCommand(IDM_SAVEAS);
    ASSERT_FALSE(docState.fModified);
    const struct {
        USHORT cmd; // 0: closing the main window
        const char* typed;
    } cases[] = {{IDM_NEW, "typed before New"},
                 {IDM_OPEN, "typed before Open"},
                 {0, "typed before closing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(Type(page, c.typed));
        if (c.cmd == IDM_OPEN) PmScriptExpectFileDialog(saved);
        PmScriptExpectMessageBox(MBID_CANCEL, "This tavelin has been modified. Save changes ?");
        if (c.cmd)
            MainCommand(c.cmd);
        else
            WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
        PmProcessPending();
        EXPECT_SCRIPT_DONE();
        EXPECT_STREQ(page->pszTree, c.typed);
        EXPECT_FALSE(appState.fEditing);
        EXPECT_FALSE(EditorOpen());
        PmScriptClear();
        docState.fModified = FALSE;
    }
}

// Delete while the node's own name is being typed: the edit ends before the records go, and
// its end never names a record that left the container.
TEST_F(TreeEdit, DeleteEndsTheEditBeforeTheNodeGoes) {
    TreeCommand(IDM_ADD_PAGE);
    NodeRecord* second = NextSibling(page);
    ASSERT_TRUE(Type(page, "typed"));
    PmSpyStart();
    TreeCommand(IDM_TREE_DELETE);
    PmContainerCatchUp(appState.hwndCnr);
    PmProcessPending();
    PmSpyStop();
    EXPECT_EQ(ChildNames(docState.pRoot), (std::vector<std::string>{second->pszTree}));
    EXPECT_FALSE(appState.fEditing);
    EXPECT_FALSE(EditorOpen());

    long iEnd = -1, iRemove = -1, i = 0;
    for (const PmSpiedMessage& m : PmSpyMessages()) {
        if (m.hwnd == appState.hwndTree && m.msg == WM_CONTROL && SHORT2FROMMP(m.mp1) == CN_ENDEDIT)
            iEnd = i;
        if (m.hwnd == appState.hwndCnr && m.msg == CM_REMOVERECORD && iRemove < 0) iRemove = i;
        i++;
    }
    ASSERT_GE(iEnd, 0) << "the edit ended";
    ASSERT_GE(iRemove, 0);
    EXPECT_LT(iEnd, iRemove) << "the edit's end came after its record was removed";

    // Enter opens nodes again: no edit is thought to be open.
    Select(second);
    NOTIFYRECORDENTER enter = {appState.hwndCnr, 0, second};
    Notify(CN_ENTER, &enter);
    PmProcessPending();
    EXPECT_NE(second->pNodeData->hwndFrame, NULLHANDLE);
}

} // namespace
