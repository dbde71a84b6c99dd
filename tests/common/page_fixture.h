// The running program with page windows: adding and opening pages, their editor and its view,
// typing and selecting as a user does, and the page's own commands.
#pragma once

#include "document/content.h"
#include "page/pagewnd.h"
#include "platform/mle.h"
#include "tests/common/program_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <string>

// Drives page windows in the running program through the same commands, key events and messages a
// user would cause, and reads back what node and editor hold. A test calls Start first, then
// AddPage and Open; the editor, view and client helpers need the window that Open creates. View
// lets the editor catch up before handing out its Qt widget, so typing and selecting act on
// current text.
class PageWindow : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // This limit outlasts a single test, so it is set back both before and after each one.
        PmSetMleMemoryLimit(0);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        PmSetMleMemoryLimit(0);
        ProgramTest::TearDown();
    }
    NodeRecord* AddPage(const std::string& text = {}) {
        TreeCommand(IDM_ADD_PAGE);
        NodeRecord* last = nullptr;
        // The new page is taken to be the root's last child, so the add command must have appended
        // it there.
        for (NodeRecord* c = FirstChild(docState.pRoot); c; c = NextSibling(c))
            last = c;
        if (!text.empty()) {
            SetNodeContent(last->pNodeData, text.data(), static_cast<ULONG>(text.size()));
            last->pNodeData->cEntries = 1;
        }
        return last;
    }
    // Opens the node's window as Detail... does and returns its client.
    HWND Open(NodeRecord* pNode) {
        Select(pNode);
        TreeCommand(IDM_TREE_DETAIL);
        // The editor handle exists only once the command has opened the window.
        PmMleCatchUp(pNode->pNodeData->hwndContent);
        return Client(pNode);
    }
    static HWND Client(NodeRecord* pNode) {
        return WinWindowFromID(pNode->pNodeData->hwndFrame, FID_CLIENT);
    }
    static HWND Editor(NodeRecord* pNode) { return pNode->pNodeData->hwndContent; }
    static std::string Content(NodeRecord* pNode) {
        const NodeData* d = pNode->pNodeData;
        return std::string(NodeContentBytes(d).view());
    }
    static ULONG EditorMsg(NodeRecord* pNode, ULONG msg, MPARAM mp1 = 0) {
        return LONGFROMMR(WinSendMsg(Editor(pNode), msg, mp1, MPVOID));
    }
    static QPlainTextEdit* View(NodeRecord* pNode) {
        PmMleCatchUp(Editor(pNode));
        return PmMlePeer(Editor(pNode));
    }
    // The user types into the editor, or selects in it.
    static void Type(NodeRecord* pNode, const QString& text) {
        for (QChar c : text) {
            // The key code is Key_A for every character; the editor inserts the event's text, so
            // the string decides what appears.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
            QApplication::sendEvent(View(pNode), &press);
        }
    }
    static void SelectText(NodeRecord* pNode, int anchor, int cursor) {
        QPlainTextEdit* v = View(pNode);
        QTextCursor c(v->document());
        c.setPosition(anchor);
        // KeepAnchor moves only the cursor end, so a cursor before the anchor selects backwards.
        // Positions count UTF-16 units, not bytes.
        c.setPosition(cursor, QTextCursor::KeepAnchor);
        v->setTextCursor(c);
    }
    void PageCommand(NodeRecord* pNode, USHORT id) { Command(Client(pNode), id); }
    void Close(NodeRecord* pNode) {
        WinSendMsg(Client(pNode), WM_CLOSE, MPVOID, MPVOID);
        PmProcessPending();
    }
    static std::string Stamp(const NodeRecord* p) {
        // Numbers are not padded: 5 June 1994 at 12:03:09 reads "1994-6-5 12:3:9".
        return std::to_string(p->dateWrite.year) + "-" + std::to_string(p->dateWrite.month) + "-" +
               std::to_string(p->dateWrite.day) + " " + std::to_string(p->timeWrite.hours) + ":" +
               std::to_string(p->timeWrite.minutes) + ":" + std::to_string(p->timeWrite.seconds);
    }
    static size_t Sent(HWND hwnd, ULONG msg) {
        auto all = PmSpyMessages(hwnd);
        return static_cast<size_t>(std::count_if(
            all.begin(), all.end(), [msg](const PmSpiedMessage& m) { return m.msg == msg; }));
    }
    void Import(NodeRecord* pNode, const std::string& path) {
        // The file choice is scripted first, because the import command opens its dialog before it
        // returns.
        PmScriptExpectFileDialog(path);
        PageCommand(pNode, IDM_PAGE_IMPORT);
    }
};
