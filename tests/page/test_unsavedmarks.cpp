// The "*" of unsaved changes on the main window's and the node windows' titles.
#include "tests/common/page_fixture.h"

#include <QApplication>
#include <QWidget>

namespace {

class UnsavedMarks : public PageWindow {
  protected:
    // The title the desktop shows for the main window.
    static QString ShownMainTitle() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle().contains(QStringLiteral("PM Tavelin - "))) return w->windowTitle();
        return {};
    }
    void Refresh() {
        WinSendMsg(appState.hwndClient, WM_TIMER, MPFROMLONG(TID_UNSAVEDMARKS), MPVOID);
    }
};

TEST_F(UnsavedMarks, ComeWithAChangeAndGoWithASave) {
    Start();
    Refresh();
    EXPECT_FALSE(WinQueryUnsavedMark(hwndFrame));
    EXPECT_EQ(ShownMainTitle(), "PM Tavelin - ?");

    NodeRecord* pPage = AddPage("some text");
    Refresh();
    EXPECT_TRUE(WinQueryUnsavedMark(hwndFrame)) << "a node added is a change";
    EXPECT_EQ(ShownMainTitle(), "*PM Tavelin - ?");
    EXPECT_EQ(MainTitle(), "PM Tavelin - ?") << "the window's text keeps the name alone";

    const std::string path = Path("marks.tvl");
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_SAVE);
    EXPECT_SCRIPT_DONE();
    EXPECT_FALSE(WinQueryUnsavedMark(hwndFrame)) << "a Save takes the mark away at once";
    EXPECT_EQ(ShownMainTitle(), "PM Tavelin - ?");

    // Typing in a page marks its window and the main window; the page's own Save stores
    // the text in the node (the window's mark goes), the document still waits for its Save.
    Open(pPage);
    const HWND pageFrame = pPage->pNodeData->hwndFrame;
    Refresh();
    EXPECT_FALSE(WinQueryUnsavedMark(pageFrame));
    EXPECT_FALSE(WinQueryUnsavedMark(hwndFrame)) << "opening a window changes nothing";
    Type(pPage, "x");
    Refresh();
    EXPECT_TRUE(WinQueryUnsavedMark(pageFrame));
    EXPECT_TRUE(WinQueryUnsavedMark(hwndFrame));
    PageCommand(pPage, IDM_PAGE_SAVE);
    Refresh();
    EXPECT_FALSE(WinQueryUnsavedMark(pageFrame));
    EXPECT_TRUE(WinQueryUnsavedMark(hwndFrame));
    Type(pPage, "y");
    MainCommand(IDM_SAVE);
    EXPECT_FALSE(WinQueryUnsavedMark(pageFrame)) << "the document's Save stored the window";
    EXPECT_FALSE(WinQueryUnsavedMark(hwndFrame));
    EXPECT_EQ(WindowText(pageFrame), pPage->pszTree);
}

} // namespace
