// List boxes: items, handles and the selection as messages keep them, the view catching up in
// one go, the user's selection and opening told to the owner, and the marked part drawn.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListView>

#include <vector>

namespace {

// Notification codes from the list box, in order of arrival. They sit outside the fixture because
// OwnerProc is a plain function with no access to it, so SetUp has to clear them before each test.
std::vector<USHORT> notices;

// The low half of mp1 is the id of the control that reports and the high half its notification
// code. Recording a code does not consume the message: it still goes on to the default procedure.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL && SHORT1FROMMP(mp1) == 5) notices.push_back(SHORT2FROMMP(mp1));
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class ListBoxTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        notices.clear();
        ASSERT_TRUE(WinRegisterClass(hab, "ListOwner", OwnerProc, 0, 0));
        owner = WinCreateWindow(HWND_DESKTOP, "ListOwner", "owner", WS_VISIBLE, 0, 0, 400, 300,
                                HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
        // The id 5 has to match the one OwnerProc filters on, or no notice would be recorded. The
        // list is a child of the owner, so TearDown destroys only the owner.
        list = WinCreateWindow(owner, WC_LISTBOX, "", WS_VISIBLE | WS_TABSTOP, 0, 0, 400, 300,
                               owner, HWND_TOP, 5, nullptr, nullptr);
        ASSERT_TRUE(owner && list);
    }
    void TearDown() override {
        WinDestroyWindow(owner);
        PmTest::TearDown();
    }
    // Returns the index the item landed on. The cast to LONG, here and in Selection, lets negative
    // codes such as LIT_NONE compare as signed values.
    LONG Insert(const char* psz, LONG at = LIT_END) {
        return static_cast<LONG>(
            LONGFROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(at), MPFROMP(psz))));
    }
    LONG Selection() {
        return static_cast<LONG>(
            LONGFROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0)));
    }
    // Holds at most 63 bytes and the NUL; the zeroed buffer reads as an empty string if nothing is
    // written to it.
    std::string Text(LONG i) {
        char sz[64] = {};
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof sz), MPFROMP(sz));
        return sz;
    }
    // Messages change the items without updating the view at once, so a test calls this again
    // after such changes, before it looks at the widget. Null if the peer is not a QListView.
    QListView* View() {
        PmListBoxCatchUp(list);
        return qobject_cast<QListView*>(pmi::Find(list)->peer.data());
    }
    HWND owner = 0, list = 0;
};

TEST_F(ListBoxTest, ItemsHandlesAndTheSelection) {
    EXPECT_EQ(Selection(), LIT_NONE);
    EXPECT_EQ(Insert("b"), 0);
    EXPECT_EQ(Insert("d"), 1);
    WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(1), MPFROMLONG(TRUE));
    EXPECT_EQ(Selection(), 1);
    // With "b" and "d" in the list and "d" selected at 1, "a" at 0 moves "d" to 2 and "c" at 2
    // moves it to 3.
    EXPECT_EQ(Insert("a", 0), 0);
    EXPECT_EQ(Insert("c", 2), 2);
    EXPECT_EQ(Insert("e", 99), 4) << "beyond the end: at the end";
    EXPECT_EQ(Selection(), 3) << "the selected item keeps its selection as items come before it";
    EXPECT_EQ(Text(0) + Text(1) + Text(2) + Text(3) + Text(4), "abcde");
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0)), 5u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMLONG(2), 0)), 1u);
    // Five items have the indexes 0 to 4, so 5 is the first invalid one.
    EXPECT_EQ(
        static_cast<LONG>(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMLONG(5), 0))),
        LIT_ERROR);
    char sz[3] = {};
    Insert("longer");
    // A buffer of 3 bytes takes two characters and the NUL; the result counts the characters
    // without the NUL.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(5, 3), MPFROMP(sz))), 2u);
    EXPECT_STREQ(sz, "lo") << "cut to the buffer, with its NUL";

    EXPECT_TRUE(WinSendMsg(list, LM_SETITEMHANDLE, MPFROMLONG(2), MPFROMLONG(77)));
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMLONG(2), 0)), 77u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMLONG(1), 0)), 0u);
    EXPECT_FALSE(WinSendMsg(list, LM_SETITEMHANDLE, MPFROMLONG(9), MPFROMLONG(1)));
    EXPECT_FALSE(WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(9), MPFROMLONG(TRUE)));

    WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(2), MPFROMLONG(FALSE)); // not the selected one
    EXPECT_EQ(Selection(), 3);
    WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(3), MPFROMLONG(FALSE));
    EXPECT_EQ(Selection(), LIT_NONE);
    // One notice for selecting item 1 and one for deselecting item 3. The inserts that moved the
    // selection, the refused index 9 and the deselecting of an unselected item add none.
    EXPECT_EQ(notices, (std::vector<USHORT>{LN_SELECT, LN_SELECT}));
    // Selects again so that LM_DELETEALL has a selection to clear.
    WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(4), MPFROMLONG(TRUE));
    WinSendMsg(list, LM_DELETEALL, 0, 0);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0)), 0u);
    EXPECT_EQ(Selection(), LIT_NONE);
}

TEST_F(ListBoxTest, TheViewCatchesUpWithManyItemsAndShowsTheSelection) {
    for (int i = 0; i < 5000; i++)
        Insert(("item " + std::to_string(i)).c_str());
    WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(4000), MPFROMLONG(TRUE));
    QListView* view = View();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->model()->rowCount(), 5000);
    EXPECT_EQ(view->currentIndex().row(), 4000);
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->currentIndex())))
        << "the selected item is scrolled into view";
    WinSendMsg(list, LM_DELETEALL, 0, 0);
    Insert("again");
    EXPECT_EQ(View()->model()->rowCount(), 1);
    // Row 4000 was current before the list was emptied; the new single item must not inherit that.
    EXPECT_FALSE(View()->currentIndex().isValid());
}

TEST_F(ListBoxTest, TheUsersSelectionAndOpeningAreTold) {
    for (const char* p : {"one", "two", "three"})
        Insert(p);
    QListView* view = View();
    view->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
    EXPECT_EQ(Selection(), 0) << "the first Down selects the first item";
    QApplication::sendEvent(view, &down);
    EXPECT_EQ(Selection(), 1);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(notices, (std::vector<USHORT>{LN_SELECT, LN_SELECT, LN_ENTER}));
    // LIT_NONE clears the selection. The notices are emptied after it, so that only what Enter
    // causes is checked.
    WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(LIT_NONE), 0);
    notices.clear();
    QApplication::sendEvent(View(), &enter);
    EXPECT_TRUE(notices.empty()) << "nothing to open without a selection";
}

// Pixels of the mark's background in the first row.
int MarkedPixels(QListView* view) {
    const QImage image = view->grab().toImage();
    int n = 0;
    // Stops at 30 pixel rows to stay near the first item. Only exact matches of the colour count,
    // so blended edges of the letters are left out.
    for (int y = 0; y < 30 && y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            n += image.pixelColor(x, y) == QColor(255, 226, 128);
    return n;
}

TEST_F(ListBoxTest, TheMarkedPartIsDrawnOnItsOwnBackgroundAndStaysInSight) {
    // The 300 letters are wider than the 400 pixel view, so the mark at the end shows only if the
    // text before it is shortened. The text has 322 bytes, which puts "flour" at offset 317.
    const std::string far = "Recipes / Bread\t" + std::string(300, 'x') + " flour";
    const struct {
        std::string text;
        USHORT offMark, cbMark;
        bool fMarked;
    } cases[] = {
        {"Recipes / Bread\t500 g flour and water", 22, 5, true},
        {far, static_cast<USHORT>(far.size() - 5), 5, true}, // what stands before it gives way
        {"Recipes / Bread\t500 g flour and water", 0, 0, false},
    };
    for (const auto& c : cases) {
        WinSendMsg(list, LM_DELETEALL, 0, 0);
        Insert(c.text.c_str());
        WinSendMsg(list, LM_SETITEMMARK, MPFROMLONG(0), MPFROM2SHORT(c.offMark, c.cbMark));
        WinSendMsg(list, LM_SETITEMICON, MPFROMLONG(0),
                   MPFROMLONG(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 263)));
        QListView* view = View();
        view->resize(400, 300);
        if (c.fMarked)
            EXPECT_GT(MarkedPixels(view), 100) << c.text;
        else
            EXPECT_EQ(MarkedPixels(view), 0) << c.text;
    }
}

// In UTF-8 the mark counts bytes: a Greek word after Greek words is marked whole, and the
// text before the mark is as wide as it should be.
TEST_F(ListBoxTest, TheMarkCountsBytesOfUtf8) {
    PmSetCodePage(1208);
    // Eight letters of two bytes each, 16 bytes in all. The last word of the text starts at byte
    // 39 but at character 23, so an offset taken for characters would mark the wrong place.
    const std::string word = "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
    const std::string text = "Page\t" + word + " " + word + " " + word;
    Insert(text.c_str());
    const auto off = static_cast<USHORT>(text.size() - word.size());
    WinSendMsg(list, LM_SETITEMMARK, MPFROMLONG(0), MPFROM2SHORT(off, word.size()));
    QListView* view = View();
    view->resize(600, 300);
    const int marked = MarkedPixels(view);
    // Moves the item's one mark to the first word, just after "Page" and the tab. Equal counts
    // show that the old mark is gone and that both words are marked in full.
    WinSendMsg(list, LM_SETITEMMARK, MPFROMLONG(0), MPFROM2SHORT(5, word.size()));
    EXPECT_GT(marked, 100);
    EXPECT_EQ(MarkedPixels(view), marked) << "the same word marked at the start";
    // The code page outlives the list, so it is set back here. The checks above are EXPECT, which
    // carry on after a failure and still reach this line.
    PmSetCodePage(437);
}

// A screen reader reads each item as it is drawn: its first column, then the rest.
TEST_F(ListBoxTest, ScreenReadersReadTheItems) {
    Insert("Roses\tprune\tin March");
    Insert("no first column");
    QListView* view = View();
    PmProcessPending();
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->childCount(), 2);
    // The first tab is read as a colon and a space, the later one as a space; an item without a
    // tab is read unchanged.
    EXPECT_EQ(reader->child(0)->text(QAccessible::Name), "Roses: prune in March");
    EXPECT_EQ(reader->child(1)->text(QAccessible::Name), "no first column");
    WinSendMsg(list, LM_DELETEALL, 0, 0);
    // View() is not called here: processing what is pending must be enough for the reader obtained
    // earlier to see the empty list.
    PmProcessPending();
    EXPECT_EQ(reader->childCount(), 0);
}

} // namespace
