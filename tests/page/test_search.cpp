// The Search dialog against a window standing in for the page: what it starts with, what its
// Find button writes into the page's request and posts, Enter, Cancel, and the 32 characters
// its field takes.
#include "document/node.h"
#include "page/search.h"
#include "platform/dlgctl.h"
#include "resources/ids.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// What a page was asked to search: the request it was posted, as it stood then.
struct Posted {
    HWND page;
    const SearchRequest* request;
    std::string text;
    ULONG fCaseSensitive;
};
std::vector<Posted> g_posted;

MRESULT PageStandInProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WMU_FIND) {
        const auto* r = static_cast<const SearchRequest*>(PVOIDFROMMP(mp1));
        g_posted.push_back(
            {hwnd, r, r && r->pszText ? r->pszText : "<null>", r ? r->fCaseSensitive : 99});
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class SearchDialogTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_posted.clear();
        ASSERT_TRUE(WinRegisterClass(hab, "PageStandIn", PageStandInProc, 0, 4));
        pageA = MakePage();
        pageB = MakePage();
        requestA = CreateSearchRequest(pageA);
        requestB = CreateSearchRequest(pageB);
        ASSERT_TRUE(requestA && requestB);
    }
    void TearDown() override {
        CloseSearchDialogs(pageA);
        CloseSearchDialogs(pageB);
        FreeSearchRequest(requestA);
        FreeSearchRequest(requestB);
        PmTest::TearDown();
    }
    HWND MakePage() {
        HWND h = WinCreateWindow(HWND_DESKTOP, "PageStandIn", "page", WS_VISIBLE, 0, 0, 400, 300,
                                 HWND_DESKTOP, HWND_TOP, 263, nullptr, nullptr);
        EXPECT_TRUE(h);
        return h;
    }
    static QLineEdit* Field(HWND dlg) {
        pmi::Window* w = pmi::Find(WinWindowFromID(dlg, IDC_SEARCH_TEXT));
        return w ? qobject_cast<QLineEdit*>(w->peer.data()) : nullptr;
    }
    static QCheckBox* Case(HWND dlg) {
        pmi::Window* w = pmi::Find(WinWindowFromID(dlg, IDC_SEARCH_CASE));
        return w ? qobject_cast<QCheckBox*>(w->peer.data()) : nullptr;
    }
    static QPushButton* Button(HWND dlg, ULONG id) {
        pmi::Window* w = pmi::Find(WinWindowFromID(dlg, id));
        return w ? qobject_cast<QPushButton*>(w->peer.data()) : nullptr;
    }
    static void Key(QWidget* to, int key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &release);
    }
    // The user types into the field, replacing what is selected there.
    static void Type(HWND dlg, const QString& text) {
        for (QChar c : text)
            Key(Field(dlg), 0, QString(c));
    }
    static std::string FieldText(HWND dlg) {
        char buf[64];
        WinQueryDlgItemText(dlg, IDC_SEARCH_TEXT, sizeof buf, buf);
        return buf;
    }
    HWND pageA = 0, pageB = 0;
    SearchRequest *requestA = nullptr, *requestB = nullptr;
};

TEST_F(SearchDialogTest, EnterFindsAndLaterDialogsStartFromTheLastSearch) {
    HWND dlg = OpenSearchDialog(pageA, requestA);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), pageA);
    EXPECT_EQ(WinQueryWindow(dlg, QW_PARENT), HWND_DESKTOP);
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, IDC_SEARCH_TEXT));
    EXPECT_EQ(FieldText(dlg), "") << "the first dialog of a page opens empty";
    EXPECT_EQ(LONGFROMMR(WinSendDlgItemMsg(dlg, IDC_SEARCH_CASE, BM_QUERYCHECK, 0, 0)), 0u);
    EXPECT_EQ(requestA->pszText, nullptr) << "nothing written before Find";

    Type(dlg, "alpha");
    Case(dlg)->click();
    Key(Field(dlg), Qt::Key_Return); // Enter presses the default button, Find
    EXPECT_TRUE(g_posted.empty()) << "the search is posted";
    PmProcessPending();
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].page, pageA);
    EXPECT_EQ(g_posted[0].request, requestA);
    EXPECT_EQ(g_posted[0].text, "alpha");
    EXPECT_EQ(g_posted[0].fCaseSensitive, 1u);
    EXPECT_TRUE(pmi::Find(dlg) && WinIsWindowVisible(dlg)) << "the dialog stays open";
    EXPECT_EQ(FieldText(dlg), "alpha");
    EXPECT_TRUE(Case(dlg)->isChecked());

    // Another Find with a changed text and setting writes the same request anew.
    Field(dlg)->selectAll();
    Type(dlg, QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    Case(dlg)->click();
    Button(dlg, IDC_SEARCH_FIND)->click();
    PmProcessPending();
    ASSERT_EQ(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[1].text, "\x82t\x82") << "code page 437 bytes";
    EXPECT_EQ(g_posted[1].fCaseSensitive, 0u);

    // A second dialog of the page starts from the last text and setting, with the text
    // selected so that typing replaces it.
    HWND second = OpenSearchDialog(pageA, requestA);
    ASSERT_TRUE(second);
    EXPECT_EQ(FieldText(second), "\x82t\x82");
    EXPECT_EQ(Field(second)->selectedText(), Field(second)->text());
    EXPECT_FALSE(Case(second)->isChecked());
    WinSendDlgItemMsg(second, IDC_SEARCH_CASE, BM_SETCHECK, MPFROMSHORT(1), 0);
    Key(Field(second), Qt::Key_Return);
    PmProcessPending();
    EXPECT_EQ(requestA->fCaseSensitive, 1u);
    HWND third = OpenSearchDialog(pageA, requestA);
    EXPECT_TRUE(Case(third)->isChecked());
}

// Cancel, Esc and the title bar's close button end only their own dialog; the request keeps
// the last text and setting, and another dialog of the page still finds.
TEST_F(SearchDialogTest, CancelClosesOnlyThatDialog) {
    struct Way {
        const char* name;
        void (*end)(HWND dlg);
    } ways[] = {
        {"Cancel", [](HWND dlg) { Button(dlg, IDC_SEARCH_CANCEL)->click(); }},
        {"Esc", [](HWND dlg) { Key(Field(dlg), Qt::Key_Escape); }},
        {"close button", [](HWND dlg) { WinSendMsg(dlg, WM_CLOSE, 0, 0); }},
    };
    HWND keeper = OpenSearchDialog(pageA, requestA);
    Type(keeper, "beta");
    Key(Field(keeper), Qt::Key_Return);
    PmProcessPending();
    for (const Way& way : ways) {
        HWND dlg = OpenSearchDialog(pageA, requestA);
        ASSERT_TRUE(dlg) << way.name;
        Field(dlg)->selectAll();
        Type(dlg, "never searched");
        way.end(dlg);
        PmProcessPending();
        EXPECT_FALSE(pmi::Find(dlg)) << way.name;
        EXPECT_TRUE(pmi::Find(keeper)) << way.name;
        EXPECT_STREQ(requestA->pszText, "beta") << way.name;
    }
    g_posted.clear();
    Button(keeper, IDC_SEARCH_FIND)->click();
    PmProcessPending();
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].text, "beta");
}

TEST_F(SearchDialogTest, FieldTakesThirtyTwoCharactersAndMayBeEmpty) {
    HWND dlg = OpenSearchDialog(pageA, requestA);
    Type(dlg, "0123456789abcdefghijklmnopqrstuvwxyz"); // 36
    Key(Field(dlg), Qt::Key_Return);
    PmProcessPending();
    EXPECT_STREQ(requestA->pszText, "0123456789abcdefghijklmnopqrstuv");
    EXPECT_EQ(PmAlarmCount(), 4u) << "one alarm for each character refused";

    Field(dlg)->selectAll();
    Key(Field(dlg), Qt::Key_Delete);
    Key(Field(dlg), Qt::Key_Return);
    PmProcessPending();
    ASSERT_EQ(g_posted.size(), 2u);
    ASSERT_TRUE(requestA->pszText);
    EXPECT_STREQ(requestA->pszText, "") << "an empty search text, still posted";
}

TEST_F(SearchDialogTest, TwoPagesKeepTheirOwnSearches) {
    HWND a = OpenSearchDialog(pageA, requestA);
    HWND b = OpenSearchDialog(pageB, requestB);
    Type(a, "apple");
    Type(b, "banana");
    Case(b)->click();
    Key(Field(a), Qt::Key_Return);
    Key(Field(b), Qt::Key_Return);
    PmProcessPending();
    ASSERT_EQ(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[0].page, pageA);
    EXPECT_EQ(g_posted[0].text, "apple");
    EXPECT_EQ(g_posted[1].page, pageB);
    EXPECT_EQ(g_posted[1].request, requestB);
    EXPECT_STREQ(requestA->pszText, "apple");
    EXPECT_EQ(requestA->fCaseSensitive, 0u);
    EXPECT_STREQ(requestB->pszText, "banana");
    EXPECT_EQ(requestB->fCaseSensitive, 1u);
    EXPECT_EQ(FieldText(OpenSearchDialog(pageA, requestA)), "apple");

    // A page that ends closes its own dialogs, and only those.
    HWND a2 = OpenSearchDialog(pageA, requestA);
    CloseSearchDialogs(pageA);
    EXPECT_FALSE(pmi::Find(a));
    EXPECT_FALSE(pmi::Find(a2));
    EXPECT_TRUE(pmi::Find(b));
}

} // namespace
