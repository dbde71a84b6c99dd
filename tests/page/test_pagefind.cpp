// The page window and the search of the whole document: its unstored text is searched as it
// stands in the editor without storing it, and a match shown in it is selected and in view.
#include "document/content.h"
#include "document/docsearch.h"
#include "platform/mle.h"
#include "tests/common/program_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace {

// Drives the running program the way a user would: pages are added and opened by tree commands and
// typed into with key events, then DocSearch runs over the whole document in docState. The matches
// it returns are checked directly or sent to the page's frame with WMU_SHOWMATCH, whose effect is
// read back from the editor. The Qt widget follows the editor window with a delay, so PmMleCatchUp
// has to run before the widget is read or sent keys; View does this itself.
class PageFind : public ProgramTest {
  protected:
    NodeRecord* AddPage(const std::string& text) {
        TreeCommand(IDM_ADD_PAGE);
        NodeRecord* last = nullptr;
        // The new page is taken to be the root's last child, so nodes added earlier do not matter.
        for (NodeRecord* c = FirstChild(docState.pRoot); c; c = NextSibling(c))
            last = c;
        SetNodeContent(last->pNodeData, text.data(), static_cast<ULONG>(text.size()));
        last->pNodeData->cEntries = 1;
        return last;
    }
    HWND Open(NodeRecord* pNode) {
        Select(pNode);
        TreeCommand(IDM_TREE_DETAIL);
        PmMleCatchUp(Editor(pNode));
        return WinWindowFromID(pNode->pNodeData->hwndFrame, FID_CLIENT);
    }
    static HWND Editor(NodeRecord* pNode) { return pNode->pNodeData->hwndContent; }
    static QPlainTextEdit* View(NodeRecord* pNode) {
        PmMleCatchUp(Editor(pNode));
        return PmMlePeer(Editor(pNode));
    }
    static void Type(NodeRecord* pNode, const QString& text) {
        for (QChar c : text) {
            // The key code is the same for every character; what is typed comes from the event's
            // text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
            QApplication::sendEvent(View(pNode), &press);
        }
    }
    static ULONG Sel(NodeRecord* pNode, USHORT how) {
        return LONGFROMMR(WinSendMsg(Editor(pNode), MLM_QUERYSEL, MPFROMSHORT(how), MPVOID));
    }
    static std::vector<DocMatch> Find(const std::string& text) {
        DocSearchOptions o;
        o.text = text;
        DocSearch search(o);
        std::vector<DocMatch> m;
        search.RunToEnd(&m);
        return m;
    }
};

TEST_F(PageFind, TheUnstoredTextIsSearchedAsItStandsAndStaysUnstored) {
    Start();
    NodeRecord* page = AddPage("stored\r\nline\n");
    Open(page);
    Type(page, QString::fromUtf8("typed \xc3\xa4 ")); // a umlaut: 0x84
    // Both flags are cleared after the typing, so a TRUE found later could only come from the
    // search. The editor's own changed flag is left alone and must still be set at the end.
    docState.fModified = FALSE;
    page->pNodeData->fModified = 0;

    const std::vector<DocMatch> m = Find("TYPED");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].pNode, page);
    EXPECT_EQ(m[0].line, "typed \x84 stored");
    EXPECT_EQ(Find("line").at(0).ulLine, 2u);
    // Nothing was stored: the node, the flags and the editor are as they were.
    EXPECT_EQ(std::string(NodeContentBytes(page->pNodeData).view()), "stored\r\nline\n");
    EXPECT_FALSE(docState.fModified);
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(Editor(page), MLM_QUERYCHANGED, MPVOID, MPVOID)));
    // The cursor stands where typing left it: "typed " is 6 characters, the umlaut and the blank
    // make 8.
    EXPECT_EQ(Sel(page, MLFQS_CURSORSEL), 8u);
}

TEST_F(PageFind, AShownMatchIsSelectedAndScrolledIntoView) {
    Start();
    std::string text;
    for (int i = 0; i < 2000; i++)
        text += "line " + std::to_string(i) + "\n";
    text += "the needle here\n";
    NodeRecord* page = AddPage(text);
    Open(page);
    QPlainTextEdit* view = View(page);
    view->resize(300, 200);
    PmProcessPending();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);

    const std::vector<DocMatch> m = Find("needle");
    ASSERT_EQ(m.size(), 1u);
    WinSendMsg(page->pNodeData->hwndFrame, WMU_SHOWMATCH, MPFROMLONG(m[0].offMatch),
               MPFROM2SHORT(DSF_TEXT, m[0].cbMatch));
    EXPECT_EQ(Sel(page, MLFQS_ANCHORSEL), m[0].offMatch);
    EXPECT_EQ(Sel(page, MLFQS_CURSORSEL), m[0].offMatch + 6);
    PmMleCatchUp(Editor(page));
    EXPECT_EQ(view->textCursor().selectedText(), "needle");
    // QPlainTextEdit scrolls by lines. The match is in the line after 2000 others, so a value
    // above 1900 means the view has moved near the end.
    EXPECT_GT(view->verticalScrollBar()->value(), 1900) << "the match is in view";
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Editor(page));

    // A place beyond the text (it got shorter since) stands at its end; other fields show
    // nothing.
    WinSendMsg(Editor(page), MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    // With the selection emptied at 0 first, a name match wrongly shown as text would select 0 to
    // 3 and MAXSEL would be 3.
    WinSendMsg(page->pNodeData->hwndFrame, WMU_SHOWMATCH, MPFROMLONG(0), MPFROM2SHORT(DSF_NAME, 3));
    EXPECT_EQ(Sel(page, MLFQS_MAXSEL), 0u);
    WinSendMsg(page->pNodeData->hwndFrame, WMU_SHOWMATCH, MPFROMLONG(text.size() + 10),
               MPFROM2SHORT(DSF_TEXT, 6));
    EXPECT_EQ(Sel(page, MLFQS_MINSEL), text.size());
    EXPECT_EQ(Sel(page, MLFQS_MAXSEL), text.size());
}

} // namespace
