// Word wrap in the page window: a setting of the program, off at first, kept between runs.
#include "state/settings.h"
#include "tests/common/page_fixture.h"

#include <QTextBlock>
#include <QTextLayout>

namespace {

class WordWrap : public PageWindow {
  protected:
    bool Checked(NodeRecord* pPage) {
        InitMenu(Client(pPage), IDM_PAGE_VIEW);
        return LONGFROMMR(WinSendMsg(MenuOf(Client(pPage)), MM_QUERYITEMATTR,
                                     MPFROM2SHORT(IDM_PAGE_WRAP, TRUE),
                                     MPFROMSHORT(MIA_CHECKED))) != 0;
    }
};

TEST_F(WordWrap, TheToggleWrapsAtTheEdgeAndIsKeptForLaterWindowsNotInTheDocument) {
    // The clock held still: the two saves compare byte for byte, stamps and all.
    DATETIME now = {};
    now.day = 4;
    now.month = 1;
    now.year = 2027;
    now.hours = 9;
    PmFixDateTime(&now);
    struct Release {
        ~Release() { PmFixDateTime(nullptr); }
    } release;
    Start();
    const std::string line(400, 'w');
    NodeRecord* pPage = AddPage(line);
    Open(pPage);
    QPlainTextEdit* view = View(pPage);
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap) << "off at first";
    EXPECT_FALSE(Checked(pPage));

    PageCommand(pPage, IDM_PAGE_WRAP);
    EXPECT_TRUE(Checked(pPage));
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The one line of the text now takes several lines of the view.
    view->resize(200, 200);
    QApplication::processEvents();
    EXPECT_GT(view->document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(Editor(pPage), MLM_QUERYCHANGED, MPVOID, MPVOID)))
        << "wrapping changes no text";

    const std::string path = Path("wrap.TVL");
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_SAVEAS);
    const auto saved = FileBytes(path);
    PageCommand(pPage, IDM_PAGE_WRAP);
    PageCommand(pPage, IDM_PAGE_WRAP);
    MainCommand(IDM_SAVE);
    EXPECT_EQ(FileBytes(path), saved) << "the document does not hold the setting";
    Stop();

    ForgetSettings();
    Start();
    NodeRecord* pOther = AddPage("x");
    Open(pOther);
    EXPECT_TRUE(Checked(pOther)) << "a later window, after a restart";
    EXPECT_EQ(View(pOther)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

} // namespace
