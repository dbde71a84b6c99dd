// The Search dialog against a window standing in for the page: what it starts with, what its
// Find button writes into the page's request and posts, Enter, Cancel, and the 32 characters
// its field takes. Then the search in the running program's page windows: Find..., Find next
// and its menu state, "Text not found.", and dialogs that end with their page.
#include "document/node.h"
#include "page/search.h"
#include "platform/dlgctl.h"
#include "resources/ids.h"
#include "tests/common/page_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>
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

// The user in a Search dialog.
QLineEdit* Field(HWND dlg) {
    pmi::Window* w = pmi::Find(WinWindowFromID(dlg, IDC_SEARCH_TEXT));
    return w ? qobject_cast<QLineEdit*>(w->peer.data()) : nullptr;
}
QCheckBox* Case(HWND dlg) {
    pmi::Window* w = pmi::Find(WinWindowFromID(dlg, IDC_SEARCH_CASE));
    return w ? qobject_cast<QCheckBox*>(w->peer.data()) : nullptr;
}
QPushButton* Button(HWND dlg, ULONG id) {
    pmi::Window* w = pmi::Find(WinWindowFromID(dlg, id));
    return w ? qobject_cast<QPushButton*>(w->peer.data()) : nullptr;
}
void Key(QWidget* to, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}
// The user types into the field, replacing what is selected there.
void TypeInto(HWND dlg, const QString& text) {
    for (QChar c : text)
        Key(Field(dlg), 0, QString(c));
}
std::string FieldText(HWND dlg) {
    char buf[64];
    WinQueryDlgItemText(dlg, IDC_SEARCH_TEXT, sizeof buf, buf);
    return buf;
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

    TypeInto(dlg, "alpha");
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
    TypeInto(dlg, QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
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
    TypeInto(keeper, "beta");
    Key(Field(keeper), Qt::Key_Return);
    PmProcessPending();
    for (const Way& way : ways) {
        HWND dlg = OpenSearchDialog(pageA, requestA);
        ASSERT_TRUE(dlg) << way.name;
        Field(dlg)->selectAll();
        TypeInto(dlg, "never searched");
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
    TypeInto(dlg, "0123456789abcdefghijklmnopqrstuvwxyz"); // 36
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
    TypeInto(a, "apple");
    TypeInto(b, "banana");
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

void CheckTextsFit(HWND dlg, int texts);

// Every text of the template fits its control in the dialog's font, and every control lies
// inside the dialog (the check box's text beside its box, the group box's title on its frame).
TEST_F(SearchDialogTest, EveryTextFitsItsControl) {
    // Search: Find:, Options, Case sensitive, Find, Cancel; Replace: Replace with: too, and
    // its three buttons.
    CheckTextsFit(OpenSearchDialog(pageA, requestA), 5);
    CheckTextsFit(OpenReplaceDialog(pageA, requestA), 7);
}

void CheckTextsFit(HWND dlg, int texts) {
    SCOPED_TRACE(dlg);
    pmi::Window* d = pmi::Find(dlg);
    ASSERT_TRUE(d && d->peer);
    int checked = 0;
    for (HWND c : d->children) {
        pmi::Window* w = pmi::Find(c);
        if (!w || !w->peer || w->id >= FID_SYSMENU) continue;
        QWidget* peer = w->peer;
        EXPECT_TRUE(d->peer->rect().contains(peer->geometry())) << "control " << w->id;
        QString text;
        int room = peer->width();
        if (auto* label = qobject_cast<QLabel*>(peer)) {
            text = label->text();
        } else if (auto* box = qobject_cast<QCheckBox*>(peer)) {
            text = box->text();
            QStyleOptionButton opt;
            opt.initFrom(box);
            room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box).width();
        } else if (auto* button = qobject_cast<QPushButton*>(peer)) {
            text = button->text();
            room -= 8;
        } else if (auto* group = qobject_cast<QGroupBox*>(peer)) {
            text = group->title();
            room -= 16;
        }
        if (text.isEmpty()) continue;
        const QFontMetrics fm(peer->font());
        EXPECT_LE(fm.horizontalAdvance(text), room) << text.toStdString();
        EXPECT_LE(fm.height(), peer->height()) << text.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, texts);
}

// ---- In the page window ------------------------------------------------------------------

class PageSearch : public PageWindow {
  protected:
    // Edit > Find...: the new dialog has the keyboard, in its field.
    HWND FindDialog(NodeRecord* pPage) {
        PageCommand(pPage, IDM_PAGE_FIND);
        const HWND field = WinQueryFocus(HWND_DESKTOP);
        EXPECT_EQ(WinQueryWindowUShortId(field), IDC_SEARCH_TEXT) << "the focus is in the field";
        const HWND dlg = WinQueryWindow(field, QW_PARENT);
        EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), Client(pPage));
        return dlg;
    }
    // The user types a text into the dialog's field in place of what is there, and presses
    // Enter; the page searches.
    void Find(HWND dlg, const char* text, bool caseSensitive = false) {
        QLineEdit* field = Field(dlg);
        field->selectAll();
        if (!*text) Key(field, Qt::Key_Delete);
        for (QChar c : QString::fromStdString(PmCodePageToUtf8(text, std::strlen(text))))
            Key(field, 0, QString(c));
        WinSendDlgItemMsg(dlg, IDC_SEARCH_CASE, BM_SETCHECK, MPFROMSHORT(caseSensitive), 0);
        Key(field, Qt::Key_Return);
        PmProcessPending();
    }
    static std::pair<ULONG, ULONG> Selection(NodeRecord* pPage) {
        return {EditorMsg(pPage, MLM_QUERYSEL, MPFROMSHORT(MLFQS_ANCHORSEL)),
                EditorMsg(pPage, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL))};
    }
    void ExpectNotFound(NodeRecord* pPage) {
        const std::vector<PmShownModal> shown = PmScriptShown();
        ASSERT_FALSE(shown.empty());
        const PmShownModal& box = shown.back();
        EXPECT_EQ(box.kind, PmModalKind::MessageBox);
        EXPECT_EQ(box.text, "Text not found.");
        EXPECT_EQ(box.title, "PM Tavelin");
        EXPECT_EQ(box.style, static_cast<ULONG>(MB_OK | MB_ERROR));
        EXPECT_EQ(box.owner, Client(pPage));
    }
    bool FindNextEnabled(NodeRecord* pPage) {
        InitMenu(Client(pPage), IDM_PAGE_EDIT);
        return ItemEnabled(Client(pPage), IDM_PAGE_FINDNEXT);
    }
};

TEST_F(PageSearch, AlphaBetaAlphaInOrderAndThenNotFound) {
    Start();
    NodeRecord* page = AddPage("Alpha, beta, alpha");
    Open(page);
    ASSERT_EQ(Selection(page), std::pair(0u, 0u)) << "the cursor at the beginning";
    HWND dlg = FindDialog(page);
    Find(dlg, "alpha");
    EXPECT_EQ(Selection(page), std::pair(0u, 5u)) << "case ignored: the first word";
    PageCommand(page, IDM_PAGE_FINDNEXT);
    EXPECT_EQ(Selection(page), std::pair(13u, 18u)) << "Find next: the third";
    PmScriptExpectMessageBox(MBID_OK, "Text not found.");
    PageCommand(page, IDM_PAGE_FINDNEXT);
    ExpectNotFound(page);
    EXPECT_EQ(Selection(page), std::pair(13u, 18u)) << "the third stays selected";
    EXPECT_EQ(View(page)->textCursor().selectedText(), "alpha");

    // With "Case sensitive" only the third word is found.
    SelectText(page, 0, 0);
    Find(dlg, "alpha", true);
    EXPECT_EQ(Selection(page), std::pair(13u, 18u));
    // A match before the cursor is not found.
    SelectText(page, 10, 10);
    PmScriptExpectMessageBox(MBID_OK, "Text not found.");
    Find(dlg, "beta");
    ExpectNotFound(page);
    EXPECT_EQ(Selection(page), std::pair(10u, 10u));
    // An accented capital finds its small letter (code page 437: 0x90 and 0x82).
    Close(page);
    NodeRecord* cafe = AddPage("Un caf\x90, deux caf\x82s");
    Open(cafe);
    Find(FindDialog(cafe), "caf\x82");
    EXPECT_EQ(Selection(cafe), std::pair(3u, 7u));
    EXPECT_SCRIPT_DONE();
}

TEST_F(PageSearch, FindNextIsDisabledBeforeAnyFindAndAfterAnEmptyOne) {
    Start();
    NodeRecord* page = AddPage("one two one");
    Open(page);
    EXPECT_FALSE(FindNextEnabled(page));
    PageCommand(page, IDM_PAGE_FINDNEXT); // does nothing: no message box
    EXPECT_EQ(Selection(page), std::pair(0u, 0u));
    HWND dlg = FindDialog(page);
    EXPECT_FALSE(FindNextEnabled(page)) << "a dialog alone searched nothing";
    Find(dlg, "one");
    EXPECT_TRUE(FindNextEnabled(page));
    PmScriptExpectMessageBox(MBID_OK, "Text not found.");
    Find(dlg, "");
    ExpectNotFound(page);
    EXPECT_EQ(Selection(page), std::pair(0u, 3u));
    EXPECT_FALSE(FindNextEnabled(page)) << "after an empty Find";
    // Its key still repeats the empty search, which finds nothing.
    PmScriptExpectMessageBox(MBID_OK, "Text not found.");
    PageCommand(page, IDM_PAGE_FINDNEXT);
    EXPECT_EQ(Selection(page), std::pair(0u, 3u));
    EXPECT_SCRIPT_DONE();
}

TEST_F(PageSearch, CancelClosesOneDialogAndFindNextGoesOn) {
    Start();
    NodeRecord* page = AddPage("x y x y x");
    Open(page);
    HWND first = FindDialog(page);
    HWND second = FindDialog(page);
    ASSERT_NE(first, second) << "each Find... opens another dialog";
    EXPECT_EQ(FieldText(second), "");
    Find(first, "x");
    EXPECT_EQ(Selection(page), std::pair(0u, 1u));
    Button(first, IDC_SEARCH_CANCEL)->click();
    PmProcessPending();
    EXPECT_FALSE(pmi::Find(first));
    EXPECT_TRUE(pmi::Find(second));
    PageCommand(page, IDM_PAGE_FINDNEXT);
    EXPECT_EQ(Selection(page), std::pair(4u, 5u));
    WinSendMsg(second, WM_CLOSE, 0, 0);
    PmProcessPending();
    EXPECT_FALSE(pmi::Find(second));
    PageCommand(page, IDM_PAGE_FINDNEXT);
    EXPECT_EQ(Selection(page), std::pair(8u, 9u)) << "with no dialog open";
    EXPECT_EQ(FieldText(FindDialog(page)), "x") << "the last text again";
}

TEST_F(PageSearch, TwoPagesKeepTheirOwnSearches) {
    Start();
    NodeRecord* a = AddPage("red green red green");
    NodeRecord* b = AddPage("Green red GREEN");
    Open(a);
    Open(b);
    Find(FindDialog(a), "green");
    Find(FindDialog(b), "GREEN", true);
    EXPECT_EQ(Selection(a), std::pair(4u, 9u));
    EXPECT_EQ(Selection(b), std::pair(10u, 15u));
    PageCommand(a, IDM_PAGE_FINDNEXT);
    EXPECT_EQ(Selection(a), std::pair(14u, 19u)) << "a's own text";
    EXPECT_EQ(Selection(b), std::pair(10u, 15u));
    HWND againA = FindDialog(a);
    EXPECT_EQ(FieldText(againA), "green");
    EXPECT_FALSE(Case(againA)->isChecked());
    HWND againB = FindDialog(b);
    EXPECT_EQ(FieldText(againB), "GREEN");
    EXPECT_TRUE(Case(againB)->isChecked());
}

// However a page window ends, its Search dialogs end with it at once, and a search it was
// posted but had not run yet goes nowhere.
TEST_F(PageSearch, ClosingAPageClosesItsSearchDialogs) {
    Start();
    NodeRecord* a = AddPage("text of a");
    NodeRecord* b = AddPage("text of b");
    Open(a);
    Open(b);
    HWND dlgA1 = FindDialog(a);
    HWND dlgA2 = FindDialog(a);
    HWND dlgB = FindDialog(b);
    TypeInto(dlgA1, "of");
    Button(dlgA1, IDC_SEARCH_FIND)->click(); // posted, not yet run
    WinSendMsg(Client(a), WM_CLOSE, 0, 0);
    EXPECT_FALSE(pmi::Find(dlgA1));
    EXPECT_FALSE(pmi::Find(dlgA2));
    EXPECT_TRUE(pmi::Find(dlgB));
    PmProcessPending();
    EXPECT_EQ(a->pNodeData->pSearch, nullptr);

    // A frame destroyed without WM_CLOSE, as deleting its node does.
    WinDestroyWindow(b->pNodeData->hwndFrame);
    EXPECT_FALSE(pmi::Find(dlgB));
    PmProcessPending();
}

} // namespace

namespace {

// Edit > Replace... in a page: the dialog shares the page's search (its text and case), and
// what replaces it is kept for the next dialog.
class PageReplace : public PageSearch {
  protected:
    HWND ReplaceDialog(NodeRecord* pPage) {
        PageCommand(pPage, IDM_PAGE_REPLACE);
        const HWND field = WinQueryFocus(HWND_DESKTOP);
        EXPECT_EQ(WinQueryWindowUShortId(field), IDC_SEARCH_TEXT) << "the focus is in Find";
        return WinQueryWindow(field, QW_PARENT);
    }
    static void SetTexts(HWND dlg, const char* find, const char* with, bool caseSensitive) {
        WinSetDlgItemText(dlg, IDC_SEARCH_TEXT, find);
        WinSetDlgItemText(dlg, IDC_REPLACE_WITH, with);
        WinSendDlgItemMsg(dlg, IDC_SEARCH_CASE, BM_SETCHECK, MPFROMSHORT(caseSensitive), 0);
    }
    static void Press(HWND dlg, ULONG id) {
        Button(dlg, id)->click();
        PmProcessPending();
    }
};

TEST_F(PageReplace, ReplaceSelectsAMatchThenReplacesItAndSelectsTheNext) {
    Start();
    NodeRecord* page = AddPage("Alpha, beta, alpha, ALPHA");
    Open(page);
    HWND dlg = ReplaceDialog(page);
    SetTexts(dlg, "alpha", "omega", true);
    docState.fModified = FALSE;
    Press(dlg, IDC_REPLACE_ONE);
    EXPECT_EQ(Selection(page), std::pair(13u, 18u)) << "the first match is only selected";
    EXPECT_FALSE(docState.fModified);
    // With case kept no other match follows: the replacement stays, the cursor behind it, and
    // the user is told.
    PmScriptExpectMessageBox(MBID_OK, "Text not found.");
    Press(dlg, IDC_REPLACE_ONE);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(View(page)->toPlainText(), "Alpha, beta, omega, ALPHA");
    EXPECT_TRUE(docState.fModified);
    EXPECT_EQ(Selection(page), std::pair(18u, 18u));
    // Case ignored, from the start: Alpha is selected, then replaced, then ALPHA selected.
    SetTexts(dlg, "alpha", "x", false);
    SelectText(page, 0, 0);
    Press(dlg, IDC_REPLACE_ONE);
    EXPECT_EQ(Selection(page), std::pair(0u, 5u));
    Press(dlg, IDC_REPLACE_ONE);
    EXPECT_EQ(View(page)->toPlainText(), "x, beta, omega, ALPHA");
    EXPECT_EQ(Selection(page), std::pair(16u, 21u));
    EXPECT_SCRIPT_DONE();
    // A later dialog, Replace or Search, starts from these texts and this setting.
    HWND again = ReplaceDialog(page);
    char with[16] = {};
    WinQueryDlgItemText(again, IDC_REPLACE_WITH, sizeof with, with);
    EXPECT_STREQ(with, "x");
    EXPECT_EQ(FieldText(again), "alpha");
    EXPECT_FALSE(Case(again)->isChecked());
    EXPECT_EQ(FieldText(FindDialog(page)), "alpha");
}

TEST_F(PageReplace, ReplaceAllIsOneUndoStepAndSaysHowManyItReplaced) {
    Start();
    NodeRecord* page = AddPage("one two one\r\nthree one");
    Open(page);
    HWND dlg = ReplaceDialog(page);
    SetTexts(dlg, "ONE", "1", false);
    PmScriptExpectMessageBox(MBID_OK, "Replaced 3 occurrences.");
    Press(dlg, IDC_REPLACE_ALL);
    EXPECT_SCRIPT_DONE();
    ASSERT_FALSE(PmScriptShown().empty());
    EXPECT_EQ(PmScriptShown().back().owner, Client(page));
    EXPECT_EQ(View(page)->toPlainText(), "1 two 1\nthree 1");
    EXPECT_TRUE(page->pNodeData->fModified);
    // Ctrl+Z in the editor takes every replacement back at once.
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(View(page), &undo);
    PmProcessPending();
    EXPECT_EQ(View(page)->toPlainText(), "one two one\nthree one");
    EXPECT_FALSE(View(page)->document()->isUndoAvailable());

    PmScriptExpectMessageBox(MBID_OK, "Replaced 1 occurrence.");
    SetTexts(dlg, "three", "", true);
    Press(dlg, IDC_REPLACE_ALL);
    EXPECT_EQ(View(page)->toPlainText(), "one two one\n one");
    PmScriptExpectMessageBox(MBID_OK, "Text not found.");
    Press(dlg, IDC_REPLACE_ALL);
    EXPECT_SCRIPT_DONE();
    // Saved, the node holds the text as replaced.
    PageCommand(page, IDM_PAGE_SAVE);
    EXPECT_EQ(Content(page), "one two one\n one");
}

// The menu item and its key; an empty text to find replaces nothing.
TEST_F(PageReplace, CtrlHOpensTheDialogAndAnEmptyTextReplacesNothing) {
    Start();
    NodeRecord* page = AddPage("abc");
    Open(page);
    InitMenu(Client(page), IDM_PAGE_EDIT);
    EXPECT_EQ(ItemText(Client(page), IDM_PAGE_REPLACE), "~Replace...\tCtrl+H");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_H, Qt::ControlModifier, "\x08");
    QApplication::sendEvent(View(page), &key);
    PmProcessPending();
    const HWND field = WinQueryFocus(HWND_DESKTOP);
    ASSERT_EQ(WinQueryWindowUShortId(field), IDC_SEARCH_TEXT);
    const HWND dlg = WinQueryWindow(field, QW_PARENT);
    SetTexts(dlg, "", "x", false);
    PmResetAlarmCount();
    Press(dlg, IDC_REPLACE_ALL);
    Press(dlg, IDC_REPLACE_ONE);
    EXPECT_EQ(PmAlarmCount(), 2u);
    EXPECT_EQ(View(page)->toPlainText(), "abc");
    EXPECT_SCRIPT_DONE();
}

} // namespace
