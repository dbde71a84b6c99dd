// The container window: its messages, its notifications to the owner, and its drawn view.
#include "platform/container.h"
#include "platform/container_state.h"
#include "tests/common/pmtest.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

// What the owner was told, in order.
struct Note {
    USHORT code;
    // Stays null when a notice names no record: a title edit, a menu or a double click on empty
    // space, or a code that OwnerProc does not unpack.
    PRECORDCORE record;
    ULONG mask = 0;               // CN_EMPHASIS
    PFIELDINFO field = 0;         // editing
    // The address of the pointer to the text, not the text. Tests compare it with, say,
    // &a->pszTree to learn which string is being edited; once the record is freed it must not be
    // followed.
    PSZ* ppszText = 0;            // editing
    // Counts the terminating zero, so "new name" with its 8 characters arrives as 9.
    ULONG cbText = 0;             // editing
    bool fKey = false;            // CN_ENTER
    PRECORDCORE target = nullptr; // a carried drag
    // A CDW_ value. Drags() uses it as an index into its table of words, so the order of that
    // table has to match these values.
    ULONG where = CDW_NONE;
    bool copy = false;
};
// Grows until a test clears it. Setup steps such as SetEmphasis add notices of their own, so a
// test clears this just before the step it wants to observe.
std::vector<Note> g_notes;
// When false, CN_REALLOCPSZ is still recorded but answered with 0, which is the owner's refusal:
// the text it has must then stay as it was.
bool g_answerRealloc = true;
bool g_destroyOnEmphasis = false;
bool g_carryDrag = false;              // the owner answers CN_INITDRAG with TRUE
// While this is null, OwnerProc accepts CN_DRAGOVER on any target that is a record, since it
// compares the target with this pointer.
PRECORDCORE g_refusedTarget = nullptr; // and CN_DRAGOVER with FALSE there
std::vector<PSZ> g_strings;            // the owner's heap strings, freed at the end of a test

// Unpacks mp2 by the notification code, since each group of codes brings another structure, and
// appends one Note per WM_CONTROL. A branch that returns early has to push its note itself,
// because the push at the end is then skipped. Codes that fall out of the switch are answered with
// 0.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg != WM_CONTROL) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // The code is the second half of mp1. The members not listed here take the defaults given in
    // Note.
    Note n{SHORT2FROMMP(mp1), nullptr};
    switch (n.code) {
    case CN_EMPHASIS: {
        auto* p = static_cast<PNOTIFYRECORDEMPHASIS>(PVOIDFROMMP(mp2));
        n.record = p->pRecord;
        n.mask = p->fEmphasisMask;
        // The note is stored before the window is destroyed and the branch returns at once, so
        // nothing reads the notice's structure after its container has gone.
        if (g_destroyOnEmphasis) {
            g_notes.push_back(n);
            WinDestroyWindow(p->hwndCnr);
            return 0;
        }
        break;
    }
    case CN_ENTER: {
        auto* p = static_cast<PNOTIFYRECORDENTER>(PVOIDFROMMP(mp2));
        n.record = p->pRecord;
        n.fKey = p->fKey != 0;
        break;
    }
    // Here mp2 is the record itself, not a structure that holds one, and it is null when the menu
    // was asked for on empty space.
    case CN_CONTEXTMENU:
        n.record = static_cast<PRECORDCORE>(PVOIDFROMMP(mp2));
        break;
    case CN_INITDRAG:
        n.record = static_cast<PCNRDRAGINIT>(PVOIDFROMMP(mp2))->pRecord;
        g_notes.push_back(n);
        return MRFROMLONG(g_carryDrag ? TRUE : FALSE);
    // These three share a structure, but only CN_DRAGOVER can be answered with TRUE. A drop or a
    // leave is merely recorded and gets FALSE.
    case CN_DRAGOVER:
    case CN_DROP:
    case CN_DRAGLEAVE: {
        auto* p = static_cast<PCNRDRAGTARGET>(PVOIDFROMMP(mp2));
        n.record = p->pRecord;
        n.target = p->pTarget;
        n.where = p->fsWhere;
        n.copy = p->fCopy != 0;
        g_notes.push_back(n);
        return MRFROMLONG(n.code == CN_DRAGOVER && n.target != g_refusedTarget ? TRUE : FALSE);
    }
    case CN_BEGINEDIT:
    case CN_REALLOCPSZ:
    case CN_ENDEDIT: {
        auto* p = static_cast<PCNREDITDATA>(PVOIDFROMMP(mp2));
        n.record = p->pRecord;
        n.field = p->pFieldInfo;
        n.ppszText = p->ppszText;
        n.cbText = p->cbText;
        if (n.code == CN_REALLOCPSZ && g_answerRealloc) {
            // The owner's strings are heap blocks of their exact size.
            PSZ old = *p->ppszText;
            *p->ppszText = static_cast<PSZ>(std::realloc(old, p->cbText));
            // realloc may move the block. The list has to follow the new address, or TearDown
            // would free the old one and miss the new one.
            std::replace(g_strings.begin(), g_strings.end(), old, *p->ppszText);
            g_notes.push_back(n);
            return MRFROMLONG(TRUE);
        }
        break;
    }
    default:
        break;
    }
    g_notes.push_back(n);
    return 0;
}

// The record type of these tests. The core has to stay the first member: the container hands out
// RECORDCORE pointers and the tests cast them to Entry, and the column offsets are counted from
// the same start.
struct Entry {
    RECORDCORE core;
    // Insert points this at the same text as core.pszTree. It is still a pointer of its own, so a
    // test can tell from its address which of two columns with equal text was edited.
    PSZ pszName;
    CDATE date;
};

// The sort callback. The optional argument points to an int that multiplies the result: with -1,
// comparing "a" to "b" turns from negative to positive, so "b" comes first. A null argument sorts
// ascending.
SHORT ByName(PRECORDCORE p1, PRECORDCORE p2, PVOID arg) {
    int sign = arg ? *static_cast<int*>(arg) : 1;
    return static_cast<SHORT>(sign * std::strcmp(p1->pszTree, p2->pszTree));
}

// Drives one container from two sides. Program changes go through Send, which checks the state's
// links after each message; user input goes as Qt events straight to the view's widgets and is not
// checked that way, so several tests call Verify themselves. Results are read from the records
// (Query, Dump) and from the view (ViewDump, Cell), and comparing the two shows whether the view
// followed.
class ContainerTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        // The globals outlive a test, so each test starts by putting them back. g_strings is the
        // exception: TearDown empties it.
        g_notes.clear();
        g_answerRealloc = true;
        g_destroyOnEmphasis = false;
        g_carryDrag = false;
        g_refusedTarget = nullptr;
        ASSERT_TRUE(WinRegisterClass(hab, "CnrOwner", OwnerProc, 0, 0));
        owner = WinCreateWindow(HWND_DESKTOP, "CnrOwner", "owner", WS_VISIBLE, 0, 0, 400, 300,
                                HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_TRUE(owner);
        WinShowWindow(owner, TRUE);
    }
    // The owner goes first and takes its child, the container, with it. Only then are the strings
    // freed, because the records still point at them for as long as the container lives.
    void TearDown() override {
        WinDestroyWindow(owner);
        for (PSZ p : g_strings)
            std::free(p);
        g_strings.clear();
        PmTest::TearDown();
    }
    // Creates a visible container that fills the 400 by 300 owner, then sets the view by message,
    // as the view attributes are not part of the window style. RecordFromRectInClientCoordinates
    // relies on the height of 300.
    void Make(ULONG style, ULONG attr) {
        cnr = WinCreateWindow(owner, WC_CONTAINER, nullptr, WS_VISIBLE | style, 0, 0, 400, 300,
                              owner, HWND_TOP, 259, nullptr, nullptr);
        ASSERT_TRUE(cnr);
        CNRINFO ci{};
        ci.flWindowAttr = attr;
        ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR))));
    }
    // Every message that changes the container is followed by a check of its links.
    MRESULT Send(ULONG msg, MPARAM mp1, MPARAM mp2) {
        MRESULT r = WinSendMsg(cnr, msg, mp1, mp2);
        // Verify returns a description of the first trouble, or an empty string. The container has
        // to exist after the message, so a test whose owner destroys it must use WinSendMsg
        // instead of Send.
        std::string fault = PmContainerState(cnr)->Verify();
        EXPECT_EQ(fault, "") << "after message " << std::hex << msg;
        return r;
    }
    // The block is exactly as long as the text and its terminating zero. It comes from malloc
    // because OwnerProc may pass it to realloc, and it is listed in g_strings so that TearDown can
    // free it.
    PSZ Dup(const char* text) {
        PSZ p = static_cast<PSZ>(std::malloc(std::strlen(text) + 1));
        std::strcpy(p, text);
        g_strings.push_back(p);
        return p;
    }
    // Allocates a record, names it and inserts it. The order is CMA_FIRST_RECORD, CMA_END_RECORD
    // or an existing sibling, after which the new record goes; a null parent means the top level.
    // CM_ALLOCRECORD is told only the bytes beyond RECORDCORE, hence the subtraction.
    PRECORDCORE Insert(const char* name, PRECORDCORE parent, PRECORDCORE order = CMA_END_RECORD) {
        auto* r = static_cast<PRECORDCORE>(PVOIDFROMMR(
            Send(CM_ALLOCRECORD, MPFROMLONG(sizeof(Entry) - sizeof(RECORDCORE)), MPFROMSHORT(1))));
        EXPECT_NE(r, nullptr);
        r->pszTree = Dup(name);
        reinterpret_cast<Entry*>(r)->pszName = r->pszTree;
        // In order: the structure's size, the place among the siblings, the parent, a request to
        // redraw, the z-order, and the number of records, which is one.
        RECORDINSERT ri{sizeof(RECORDINSERT), order, parent, TRUE, CMA_TOP, 1};
        EXPECT_NE(LONGFROMMR(Send(CM_INSERTRECORD, r, &ri)), 0u) << name;
        return r;
    }
    // Removes and frees one record, with its subtree, and returns how many records are left, or -1
    // if the message refused. The message takes an array of record pointers, so the address of the
    // parameter serves as an array of one. The caller must not read the record afterwards.
    LONG Remove(PRECORDCORE r) {
        return static_cast<LONG>(
            LONGFROMMR(Send(CM_REMOVERECORD, &r, MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE))));
    }
    // Uses WinSendMsg rather than Send, since a query changes no links. For CMA_FIRST the record
    // is null; a null result means there is no such neighbour.
    PRECORDCORE Query(PRECORDCORE r, USHORT cmd) {
        return static_cast<PRECORDCORE>(
            PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYRECORD, r, MPFROM2SHORT(cmd, CMA_ITEMORDER))));
    }
    // The tree through CM_QUERYRECORD, children in parentheses: "a(b c) d".
    std::string Dump(PRECORDCORE parent = nullptr) {
        std::string out;
        for (PRECORDCORE r = parent ? Query(parent, CMA_FIRSTCHILD) : Query(nullptr, CMA_FIRST); r;
             r = Query(r, CMA_NEXT)) {
            if (!out.empty()) out += ' ';
            out += r->pszTree;
            // Goes down into children whether or not the record is expanded, so the result
            // describes the records themselves. ShownDump is the variant that stops at closed
            // branches.
            if (Query(r, CMA_FIRSTCHILD)) out += "(" + Dump(r) + ")";
        }
        return out;
    }
    // The tree view's rows after it caught up, children in parentheses: "a(b c) d".
    std::string ViewDump() {
        // The view follows the records only when the event loop turns, so the rows would be out of
        // date without this.
        PmProcessPending();
        std::string out;
        ULONG depth = 0;
        bool first = true;
        // The rows come as a flat list of records with their depths, and the parentheses are
        // rebuilt from the change of depth. Depths 0, 1, 2, 0 for a, a1, a11, b give "a(a1(a11))
        // b".
        for (const auto& [record, d] : PmContainerShownRows(cnr)) {
            if (!first) {
                if (d > depth) {
                    EXPECT_EQ(d, depth + 1) << "a row deeper than its parent's child";
                    out += '(';
                } else {
                    // Closes one parenthesis per level left behind: from depth 2 to depth 0 it
                    // writes two. Between siblings the difference is 0 and only the space is
                    // added.
                    out.append(depth - d, ')');
                    out += ' ';
                }
            }
            out += record->pszTree;
            depth = d;
            first = false;
        }
        // No row follows the last one to close its levels, so they are closed here.
        out.append(depth, ')');
        return out;
    }
    // What a tree shows of the records: the children of expanded records only.
    std::string ShownDump(PRECORDCORE parent = nullptr) {
        std::string out;
        for (PRECORDCORE r = parent ? Query(parent, CMA_FIRSTCHILD) : Query(nullptr, CMA_FIRST); r;
             r = Query(r, CMA_NEXT)) {
            if (!out.empty()) out += ' ';
            out += r->pszTree;
            // Both conditions are needed: a record without children can carry CRA_EXPANDED too,
            // and would otherwise get an empty pair of parentheses that ViewDump never writes.
            if (Query(r, CMA_FIRSTCHILD) && (r->flRecordAttr & CRA_EXPANDED))
                out += "(" + ShownDump(r) + ")";
        }
        return out;
    }
    // Null while the container shows the details view, as Details() is null while it shows the
    // tree. A view switch makes an earlier pointer useless, so the tests ask again each time.
    QAbstractScrollArea* Tree() { return PmContainerTree(cnr); }
    // The centre of the record's item in viewport coordinates. A record inside a closed branch has
    // an empty rectangle, which is reported as a failure here instead of sending a click to a
    // meaningless point.
    QPoint At(PRECORDCORE r) {
        QRect rect = PmContainerItemRect(cnr, r);
        EXPECT_FALSE(rect.isEmpty()) << "not a row: " << r->pszTree;
        return rect.center();
    }
    // A mouse event on the tree view's viewport.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* vp = Tree()->viewport();
        // Qt gives the buttons still held after the event. A release therefore reports none, while
        // a press and a move report the button.
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        // A move names no button as its cause, only the held ones; a press or a release names its
        // button.
        QMouseEvent e(type, at, vp->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QApplication::sendEvent(vp, &e);
    }
    // Events are sent directly, so two quick clicks do not turn into a double click by themselves.
    // A test that wants one sends MouseButtonDblClick itself.
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, at, button, mods);
        Mouse(QEvent::MouseButtonRelease, at, button, mods);
    }
    // The names of the selected records, in item order.
    std::string SelectedNames() {
        std::string out;
        for (PRECORDCORE r = FirstSelected(); r;
             r = static_cast<PRECORDCORE>(PVOIDFROMMR(
                 WinSendMsg(cnr, CM_QUERYRECORDEMPHASIS, r, MPFROMSHORT(CRA_SELECTED))))) {
            if (!out.empty()) out += ' ';
            out += r->pszTree;
        }
        return out;
    }
    // Null when no record has the cursor, for instance in an empty container.
    PRECORDCORE Cursored() {
        return static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
            cnr, CM_QUERYRECORDEMPHASIS, MPFROMLONG(CMA_FIRST), MPFROMSHORT(CRA_CURSORED))));
    }
    // The details view: it takes the keys; its panes take the mouse.
    QAbstractScrollArea* Details() { return PmContainerDetails(cnr); }
    // Pane 0 is the one left of the split bar, pane 1 the one on the right. Positions of cells and
    // titles are relative to the pane that holds the column.
    QWidget* Pane(int i = 0) { return PmContainerPane(cnr, i); }
    // The text the details view shows in a row's cell.
    QString Cell(size_t row, int column) {
        // Brings the view up to date directly, without running the event loop. A row past the end
        // then gives a null QString, which compares equal to "", so an expected empty cell does
        // not prove that the row exists.
        PmContainerCatchUp(cnr);
        const auto rows = PmContainerShownRows(cnr);
        return row < rows.size() ? PmContainerCellText(cnr, rows[row].first, column) : QString();
    }
    // A mouse event on a pane of the details view.
    void PaneMouse(int pane, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* w = Pane(pane);
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        QMouseEvent e(type, at, w->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
        QApplication::sendEvent(w, &e);
    }
    void ClickTitle(int column) {
        const QRect title = PmContainerTitleRect(cnr, column);
        // A failed ASSERT leaves just this helper and not the calling test, which goes on without
        // the click having happened.
        ASSERT_FALSE(title.isEmpty()) << "column " << column;
        const int pane = PmContainerColumnPane(cnr, column);
        PaneMouse(pane, QEvent::MouseButtonPress, title.center());
        PaneMouse(pane, QEvent::MouseButtonRelease, title.center());
    }
    // Sends the four events Qt delivers for a real double click: the first click in full, then
    // MouseButtonDblClick in place of the second press, then its release.
    void DoubleClickTitle(int column) {
        const QRect title = PmContainerTitleRect(cnr, column);
        ASSERT_FALSE(title.isEmpty()) << "column " << column;
        const int pane = PmContainerColumnPane(cnr, column);
        PaneMouse(pane, QEvent::MouseButtonPress, title.center());
        PaneMouse(pane, QEvent::MouseButtonRelease, title.center());
        PaneMouse(pane, QEvent::MouseButtonDblClick, title.center());
        PaneMouse(pane, QEvent::MouseButtonRelease, title.center());
    }
    // Changes CRA_SELECTED through the message, as a program would. It has two side effects the
    // tests depend on: the cursor moves to a record that gets selected, and the owner receives a
    // CN_EMPHASIS for each record whose selection changed.
    void SetEmphasis(PRECORDCORE r, bool on) {
        EXPECT_TRUE(LONGFROMMR(Send(CM_SETRECORDEMPHASIS, r, MPFROM2SHORT(on, CRA_SELECTED))));
    }
    PRECORDCORE FirstSelected() {
        return static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
            cnr, CM_QUERYRECORDEMPHASIS, MPFROMLONG(CMA_FIRST), MPFROMSHORT(CRA_SELECTED))));
    }
    // Reduces the notes to their codes, so that one comparison checks both which notices came and
    // in what order.
    std::vector<USHORT> Codes() {
        std::vector<USHORT> codes;
        for (const Note& n : g_notes)
            codes.push_back(n.code);
        return codes;
    }
    // Sends a press and a release to the given widget whatever has the focus. The widget has to
    // survive the press, which may close an editor, because the release goes to it as well.
    void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &release);
    }

    HWND owner = 0;
    // Keeps its value after the window is destroyed, which lets the tests ask WinIsWindow about
    // it.
    HWND cnr = 0;
};

const ULONG kTree = CV_TREE | CV_ICON | CA_TREELINE;

TEST_F(ContainerTest, EachKindOfInsertAndTheViewFollows) {
    Make(CCS_EXTENDSEL | CCS_AUTOPOSITION, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE c = Insert("c", nullptr);
    EXPECT_EQ(ViewDump(), "a c");
    // Passing the record a as the order puts "b" right after it, between a and c. "first" then
    // goes in front of both.
    Insert("b", nullptr, a);
    Insert("first", nullptr, CMA_FIRST_RECORD);
    PRECORDCORE a1 = Insert("a1", a);
    Insert("a2", a);
    // The children of a grow from "a1 a2" to "a0 a1 a2", and the next insert, placed after a1,
    // makes them "a0 a1 a15 a2".
    Insert("a0", a, CMA_FIRST_RECORD);
    Insert("a15", a, a1);
    Insert("c1", c);
    const std::string expect = "first a(a0 a1 a15 a2) b c(c1)";
    EXPECT_EQ(Dump(), expect);
    // Inserting children does not open their parent; it takes CM_EXPANDTREE or the user.
    EXPECT_EQ(ViewDump(), "first a b c") << "closed branches show no children";
    Send(CM_EXPANDTREE, a, 0);
    Send(CM_EXPANDTREE, c, 0);
    EXPECT_EQ(ViewDump(), expect);
    EXPECT_TRUE(LONGFROMMR(Send(CM_COLLAPSETREE, a, 0)));
    EXPECT_FALSE(a->flRecordAttr & CRA_EXPANDED);
    EXPECT_EQ(ViewDump(), "first a b c(c1)") << "a collapsed branch shows no children";
    Send(CM_EXPANDTREE, a, 0);
    EXPECT_EQ(ViewDump(), expect);
    // The record a1 already hangs below a. Linking it in a second time would break the sibling
    // lists, so the message has to insert nothing and return 0.
    RECORDINSERT ri{sizeof(RECORDINSERT), CMA_END_RECORD, nullptr, TRUE, CMA_TOP, 1};
    EXPECT_EQ(LONGFROMMR(Send(CM_INSERTRECORD, a1, &ri)), 0u) << "already in";
}

TEST_F(ContainerTest, BottomUpRemovalFreesAndEmptiesTheView) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE root = Insert("root", nullptr);
    PRECORDCORE b = Insert("b", root);
    PRECORDCORE b1 = Insert("b1", b);
    PRECORDCORE c = Insert("c", root);
    EXPECT_TRUE(LONGFROMMR(Send(CM_EXPANDTREE, root, 0)));
    EXPECT_TRUE(LONGFROMMR(Send(CM_EXPANDTREE, b, 0)));
    EXPECT_EQ(ViewDump(), "root(b(b1) c)");
    // A node goes after its subtree and its following siblings.
    EXPECT_EQ(Remove(c), 3);
    // Four records went in, and each removal reports how many remain: 3 after c, 2 after b1, then
    // 1 and 0.
    EXPECT_EQ(Remove(b1), 2);
    EXPECT_EQ(ViewDump(), "root(b)");
    EXPECT_EQ(Remove(b), 1);
    EXPECT_EQ(Remove(root), 0);
    // The -1 sets a refusal apart from the 0 before it, which meant that the last record had been
    // removed.
    EXPECT_EQ(Remove(root), -1) << "a freed record is refused";
    EXPECT_EQ(ViewDump(), "");
}

TEST_F(ContainerTest, NavigationThroughMessages) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE b = Insert("b", nullptr);
    PRECORDCORE a1 = Insert("a1", a);
    PRECORDCORE a2 = Insert("a2", a);
    EXPECT_EQ(Query(nullptr, CMA_FIRST), a);
    EXPECT_EQ(Query(a, CMA_NEXT), b);
    // The last sibling answers null, which is what ends the loops in Dump and ShownDump.
    EXPECT_EQ(Query(b, CMA_NEXT), nullptr);
    EXPECT_EQ(Query(a, CMA_FIRSTCHILD), a1);
    EXPECT_EQ(Query(a1, CMA_NEXT), a2);
    EXPECT_EQ(Query(a2, CMA_PARENT), a);
    EXPECT_EQ(Query(a, CMA_PARENT), nullptr) << "top level has no parent";
}

// Changes interleaved with turns of the event loop: the view always ends up as the state.
TEST_F(ContainerTest, ViewCatchesUpWithAnyMixOfChanges) {
    Make(CCS_EXTENDSEL, kTree);
    // A fixed seed repeats the same run of changes each time, so a failure in a given round can be
    // reproduced.
    std::mt19937 rng(7);
    // Has to list exactly the records in the container, since parents and victims are drawn from
    // it. A freed record left in here would be handed back to a message.
    std::vector<PRECORDCORE> live;
    int serial = 0;
    for (int round = 0; round < 40; ++round) {
        int changes = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < changes; ++i) {
            unsigned what = rng() % 10;
            // Of the ten values, 0 to 5 insert, 6 to 8 remove and 9 sorts. With no live record an
            // insert is forced, as the other two branches would have nothing to work on.
            if (what < 6 || live.empty()) {
                PRECORDCORE parent =
                    live.empty() || rng() % 3 == 0 ? nullptr : live[rng() % live.size()];
                PRECORDCORE order = CMA_END_RECORD;
                if (rng() % 3 == 0) order = CMA_FIRST_RECORD;
                PRECORDCORE r = Insert(std::to_string(serial++).c_str(), parent, order);
                live.push_back(r);
                // A record may be marked as expanded before it has children. Children that arrive
                // later must then show up at once.
                if (rng() % 2) Send(CM_EXPANDTREE, r, 0);
                if (parent && rng() % 2) Send(CM_EXPANDTREE, parent, 0);
            } else if (what < 9) {
                PRECORDCORE r = live[rng() % live.size()];
                // Take the record's subtree out of the list of live records, then remove it.
                std::vector<PRECORDCORE> gone{r};
                // The vector grows while it is walked, which collects the subtree level by level.
                // That is why the loop uses an index: push_back could invalidate an iterator.
                for (size_t k = 0; k < gone.size(); ++k)
                    for (PRECORDCORE c = Query(gone[k], CMA_FIRSTCHILD); c; c = Query(c, CMA_NEXT))
                        gone.push_back(c);
                for (PRECORDCORE g : gone)
                    live.erase(std::find(live.begin(), live.end(), g));
                // Zero is a valid result, when this was the last record; -1 would mean the message
                // did not accept a record that is still live.
                EXPECT_GE(Remove(r), 0);
            } else {
                int sign = rng() % 2 ? 1 : -1;
                EXPECT_TRUE(
                    LONGFROMMR(Send(CM_SORTRECORD, reinterpret_cast<MPARAM>(ByName), &sign)));
            }
        }
        // In about one round of three the event loop gets no turn here, so the changes of several
        // rounds pile up before the view has to catch up with them.
        if (rng() % 3) {
            ASSERT_EQ(ViewDump(), ShownDump()) << "round " << round;
        }
        if (!live.empty() && rng() % 4 == 0) { // the user opens or closes a branch
            PRECORDCORE r = live[rng() % live.size()];
            // A user can open or close only what is on screen, so the record must have children
            // and an item rectangle that is not empty.
            if (Query(r, CMA_FIRSTCHILD) && !PmContainerItemRect(cnr, r).isEmpty()) {
                SetEmphasis(r, true); // the cursor goes with a record the program selects
                // The key acts on the record with the cursor and changes the state from the view's
                // side, without Send. The next message's check then covers this change too.
                Key(Tree(), (r->flRecordAttr & CRA_EXPANDED) ? Qt::Key_Minus : Qt::Key_Plus);
            }
        }
    }
    // The last round may have been one that skipped the comparison, so the final state is compared
    // here in any case.
    ASSERT_EQ(ViewDump(), ShownDump());
}

TEST_F(ContainerTest, EmphasisIsNotifiedAndShown) {
    // CCS_SINGLESEL allows one selected record at a time, so selecting another takes the selection
    // away from the first, and that is two changes to report.
    Make(CCS_SINGLESEL, CV_DETAIL);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE b = Insert("b", nullptr);
    EXPECT_EQ(FirstSelected(), nullptr);
    SetEmphasis(a, true);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0].code, CN_EMPHASIS);
    EXPECT_EQ(g_notes[0].record, a);
    EXPECT_EQ(g_notes[0].mask, CRA_SELECTED);
    g_notes.clear();
    SetEmphasis(b, true); // single selection: a loses it first
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[0].record, a);
    EXPECT_EQ(g_notes[1].record, b);
    EXPECT_FALSE(a->flRecordAttr & CRA_SELECTED);
    EXPECT_EQ(FirstSelected(), b);
    // The rows have to be in the view before a click can hit one of them.
    PmProcessPending();

    // The user clicks a's row: the owner hears of b's loss, then of a's gain.
    g_notes.clear();
    CNRINFO ci{};
    Send(CM_QUERYCNRINFO, &ci, MPFROMSHORT(sizeof ci));
    // The middle of the first row: the height of the titles plus half a line. The x of 5 keeps the
    // point just inside the left pane.
    const QPoint onA(5, PmContainerTitleHeight(cnr) + ci.cyLineSpacing / 2);
    PaneMouse(0, QEvent::MouseButtonPress, onA);
    PaneMouse(0, QEvent::MouseButtonRelease, onA);
    ASSERT_EQ(g_notes.size(), 2u);
    EXPECT_EQ(g_notes[0].record, b);
    EXPECT_EQ(g_notes[1].record, a);
    EXPECT_EQ(FirstSelected(), a);
    EXPECT_EQ(PmContainerState(cnr)->Verify(), "");
}

TEST_F(ContainerTest, ExpandStateFollowsMessagesAndTheUser) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE a1 = Insert("a1", a);
    Insert("a11", a1);
    Insert("b", nullptr);
    EXPECT_FALSE(a->flRecordAttr & CRA_EXPANDED);
    EXPECT_TRUE(LONGFROMMR(Send(CM_EXPANDTREE, a, 0)));
    EXPECT_TRUE(a->flRecordAttr & CRA_EXPANDED);
    EXPECT_EQ(ViewDump(), "a(a1) b");
    // The button left of the icon (a top-level record's button stands left of its item).
    const QRect item = PmContainerItemRect(cnr, a);
    // Half the distance from the view's left edge to the item. For an item that starts at 20 the
    // click goes to x = 10, outside the item itself, which is why it does not select.
    const QPoint button(item.left() / 2, item.center().y());
    g_notes.clear();
    Click(button);
    EXPECT_FALSE(a->flRecordAttr & CRA_EXPANDED);
    EXPECT_EQ(ViewDump(), "a b");
    EXPECT_TRUE(g_notes.empty()) << "the button does not select";
    Click(button);
    EXPECT_EQ(ViewDump(), "a(a1) b");
    // The cases build on each other: each key acts on the tree as the key before it left it. Right
    // reopens a with a1 still closed, the asterisk also opens a1, and Plus then finds nothing left
    // to open.
    struct Case {
        int key;
        const char* view;
    } keys[] = {
        {Qt::Key_Left, "a b"},              // closes the cursor's branch
        {Qt::Key_Right, "a(a1) b"},         // opens it again
        {Qt::Key_Minus, "a b"},             //
        {Qt::Key_Asterisk, "a(a1(a11)) b"}, // everything below the cursor
        {Qt::Key_Plus, "a(a1(a11)) b"},     // open already
    };
    // The keys work on the cursor's branch, and selecting a by message puts the cursor there.
    SetEmphasis(a, true);
    for (const Case& c : keys) {
        Key(Tree(), c.key);
        EXPECT_EQ(ViewDump(), c.view) << "key " << std::hex << c.key;
    }
    EXPECT_TRUE(a1->flRecordAttr & CRA_EXPANDED);
}

TEST_F(ContainerTest, SortPassesTheExtraArgument) {
    Make(CCS_SINGLESEL, kTree);
    Insert("b", nullptr);
    Insert("c", nullptr);
    Insert("a", nullptr);
    EXPECT_EQ(ViewDump(), "b c a");
    // The callback receives the address of this variable through the message and multiplies by its
    // value, so -1 turns the order round. The later call passes null and gets the ascending order.
    int descending = -1;
    EXPECT_TRUE(LONGFROMMR(Send(CM_SORTRECORD, reinterpret_cast<MPARAM>(ByName), &descending)));
    EXPECT_EQ(Dump(), "c b a");
    EXPECT_EQ(ViewDump(), "c b a");
    EXPECT_TRUE(LONGFROMMR(Send(CM_SORTRECORD, reinterpret_cast<MPARAM>(ByName), nullptr)));
    EXPECT_EQ(ViewDump(), "a b c");
}

TEST_F(ContainerTest, ViewSwitchesAtOnce) {
    // An icon of the test's own.
    static PMRESOURCES res;
    // The icon is 32 by 32 pixels in a single colour, 1024 pixels that can be recognised in a
    // picture of the view.
    res.icons = {
        ICONDEF{9001, {{'x', 0x3366CC}}, std::vector<std::string>(32, std::string(32, 'x'))}};
    const PMRESOURCES* programs = PmQueryResources();
    PmSetResources(&res);
    HPOINTER icon = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, 9001);
    // The program's own resources are put back as soon as the icon is loaded, so nothing after
    // this point sees the test's table.
    PmSetResources(programs);
    ASSERT_TRUE(icon);
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    a->hptrIcon = icon;
    PmProcessPending();
    // Counts the pixels of the icon's colour in a fresh picture of the tree. The mask drops the
    // alpha byte, which would otherwise spoil the comparison.
    auto iconPixels = [this] {
        QImage shot = Tree()->viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += (shot.pixel(x, y) & 0xFFFFFF) == 0x3366CC;
        return n;
    };
    // More than 500 of the 1024 pixels have to be there, so the check asks for a drawn icon but
    // not for an exact count.
    EXPECT_GT(iconPixels(), 500) << "icon view";
    CNRINFO ci{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, &ci, MPFROMSHORT(sizeof ci));
    EXPECT_EQ(ci.flWindowAttr, kTree);
    LONG cyIcon = ci.cyLineSpacing;
    EXPECT_GT(cyIcon, 0);

    // Only the fields named in the mask of CM_SETCNRINFO are taken over, so the other values left
    // in ci by the query do no harm.
    ci.flWindowAttr = CV_TREE | CV_TEXT;
    Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR));
    EXPECT_EQ(iconPixels(), 0) << "text view";
    WinSendMsg(cnr, CM_QUERYCNRINFO, &ci, MPFROMSHORT(sizeof ci));
    EXPECT_LT(ci.cyLineSpacing, cyIcon) << "no icon, lower lines";
    EXPECT_EQ(PmContainerItemRect(cnr, a).height(), ci.cyLineSpacing);
    EXPECT_EQ(ViewDump(), "a");

    ci.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES;
    Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR));
    // A container has one view at a time: switching to details removes the tree, and switching
    // back below removes the details view, while the records stay.
    EXPECT_EQ(Tree(), nullptr);
    ASSERT_NE(Details(), nullptr);
    EXPECT_TRUE(Details()->isVisible());
    EXPECT_GT(PmContainerTitleHeight(cnr), 0) << "titles shown";
    EXPECT_EQ(ViewDump(), "a") << "the records stay";

    ci.flWindowAttr = kTree;
    Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR));
    EXPECT_EQ(Details(), nullptr);
    EXPECT_EQ(ViewDump(), "a");
    EXPECT_GT(iconPixels(), 500);
}

// Adds three columns to the fixture: an editable string, a read-only string and a date, the first
// two left of the split bar and the third right of it. Between them they cover the differences
// that the tests for editing, layout and accessibility need.
class DetailsTest : public ContainerTest {
  protected:
    void SetUp() override {
        ContainerTest::SetUp();
        Make(CCS_SINGLESEL, CV_DETAIL | CA_DETAILSVIEWTITLES);
        fields =
            static_cast<PFIELDINFO>(PVOIDFROMMR(Send(CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(3), 0)));
        ASSERT_NE(fields, nullptr);
        PFIELDINFO f = fields;
        titles[0] = Dup("Name");
        titles[1] = Dup("Phone\nNumber");
        titles[2] = Dup("Date");
        // The flags differ on purpose. In column 0 both cell and title can be edited, column 1 has
        // a read-only cell and title, and column 2 holds a date under a read-only title.
        const ULONG data[3] = {CFA_STRING | CFA_TOP, CFA_STRING | CFA_FIREADONLY, CFA_DATE};
        const ULONG title[3] = {0, CFA_FITITLEREADONLY, CFA_FITITLEREADONLY};
        // Columns 0 and 1 read different pointers of the record, which Insert sets to the same
        // text. Both cells therefore read alike until a test changes one pointer.
        const ULONG off[3] = {offsetof(Entry, pszName), offsetof(Entry, core.pszTree),
                              offsetof(Entry, date)};
        // CM_ALLOCDETAILFIELDINFO returns the three columns as a linked list, so the loop follows
        // pNextFieldInfo instead of indexing.
        for (int i = 0; i < 3; ++i, f = f->pNextFieldInfo) {
            f->flData = data[i];
            f->flTitle = title[i];
            f->pTitleData = titles[i];
            f->offStruct = off[i];
        }
        // CMA_FIRST travels in the pointer field as a special value that puts the columns in
        // front. The message returns the number of columns, which is 3 here because there were
        // none before.
        FIELDINFOINSERT fi{sizeof fi, reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, 3};
        ASSERT_EQ(LONGFROMMR(Send(CM_INSERTDETAILFIELDINFO, fields, &fi)), 3u);
        CNRINFO ci{};
        // Names the last column of the left pane. With the second column here, columns 0 and 1
        // stand left of the split bar and column 2 stands right of it.
        ci.pFieldInfoLast = fields->pNextFieldInfo;
        ci.xVertSplitbar = 150;
        Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_PFIELDINFOLAST | CMA_XVERTSPLITBAR));
    }
    PSZ titles[3] = {};
    PFIELDINFO fields = nullptr;
};

TEST_F(DetailsTest, ColumnsShowStringsDatesAndTitles) {
    PRECORDCORE r = Insert("Ann", nullptr);
    // CDATE is filled as day, month, year, the reverse of the QDate used for the expected text
    // below.
    reinterpret_cast<Entry*>(r)->date = CDATE{24, 12, 2026};
    Insert("Bob", nullptr); // its date is all zero
    PmProcessPending();
    EXPECT_EQ(PmContainerColumnPane(cnr, 0), 0);
    EXPECT_EQ(PmContainerColumnPane(cnr, 1), 0);
    EXPECT_EQ(PmContainerColumnPane(cnr, 2), 1);
    EXPECT_EQ(Cell(0, 0), "Ann");
    EXPECT_EQ(Cell(0, 1), "Ann");
    // The expected text is built with the system locale, so the check holds whatever date format
    // the machine uses.
    EXPECT_EQ(Cell(0, 2), QLocale::system().toString(QDate(2026, 12, 24), QLocale::ShortFormat));
    EXPECT_EQ(Cell(1, 2), "") << "a date never set shows empty";
    // The two-line title makes the titles taller than one line, in both panes.
    QFontMetrics fm(Details()->font());
    // The second title contains a line break, and its two lines set the height for all titles.
    EXPECT_GE(PmContainerTitleHeight(cnr), 2 * fm.height());
    EXPECT_EQ(PmContainerCellRect(cnr, r, 0).top(), PmContainerCellRect(cnr, r, 2).top())
        << "rows line up";

    EXPECT_EQ(WinSendMsg(cnr, CM_QUERYDETAILFIELDINFO, 0, MPFROMSHORT(CMA_FIRST)), fields);
    EXPECT_EQ(WinSendMsg(cnr, CM_QUERYDETAILFIELDINFO, fields, MPFROMSHORT(CMA_NEXT)),
              fields->pNextFieldInfo);

    // The record is changed behind the container's back, and the message tells it that the
    // contents of the cells are out of date.
    reinterpret_cast<Entry*>(r)->date = CDATE{0, 0, 0};
    EXPECT_TRUE(LONGFROMMR(Send(CM_INVALIDATEDETAILFIELDINFO, 0, 0)));
    EXPECT_EQ(Cell(0, 2), "");

    // A stored date the calendar lacks shows as stored, marked, unlike an unset one.
    const struct {
        CDATE date;
        const char* shown;
    } impossible[] = {
        {{31, 2, 1999}, "1999-02-31 (not a date)"}, {{29, 2, 1900}, "1900-02-29 (not a date)"},
        {{1, 13, 2000}, "2000-13-01 (not a date)"}, {{1, 1, 0}, "0000-01-01 (not a date)"},
        {{0, 5, 2001}, "2001-05-00 (not a date)"},
    };
    for (const auto& c : impossible) {
        reinterpret_cast<Entry*>(r)->date = c.date;
        Send(CM_INVALIDATEDETAILFIELDINFO, 0, 0);
        EXPECT_EQ(Cell(0, 2), c.shown);
    }
}

// The cursored row's current cell, the one F2 edits, is framed, and the frame follows the
// cursor from column to column.
TEST_F(DetailsTest, TheCurrentCellIsFramed) {
    PRECORDCORE a = Insert("Ann", nullptr);
    Insert("Bob", nullptr);
    // The record is made cursored but not selected. A selection highlight would differ from the
    // background too and would pass for a frame in the count below.
    Send(CM_SETRECORDEMPHASIS, a, MPFROM2SHORT(TRUE, CRA_CURSORED));
    PmProcessPending();
    QWidget* pane = PmContainerPane(cnr, 0);
    auto framed = [&](int column) {
        // Pixels along the cell's left edge that are not the view's background.
        const QImage shot = pane->grab().toImage();
        const QRect cell = PmContainerCellRect(cnr, a, column);
        // The background colour is taken three pixels below the cell, in the next record's row,
        // which is neither cursored nor selected.
        const QRgb base = shot.pixel(cell.left() + 1, cell.bottom() + 3);
        int n = 0;
        // The loop samples the height minus 4 pixels, and the result asks for the height minus 5
        // to differ, so one mismatch is tolerated. A cell 20 pixels high gives 16 samples, of
        // which 15 must belong to the frame.
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            n += shot.pixel(cell.left() + 1, y) != base;
        return n >= cell.height() - 5;
    };
    EXPECT_TRUE(framed(0));
    EXPECT_FALSE(framed(1));
    Key(Details(), Qt::Key_Right);
    PmProcessPending();
    EXPECT_FALSE(framed(0));
    EXPECT_TRUE(framed(1));
}

TEST_F(DetailsTest, ColumnsFitTheirTitlesNewRowsAndChangedTextsAndKeepTheirWidthThroughASort) {
    PmProcessPending();
    QFontMetrics fm(Details()->font());
    // With no cell to measure, the column is exactly as wide as its title. This width is the
    // baseline for the comparisons that follow.
    EXPECT_EQ(PmContainerColumnWidth(cnr, 0), PmContainerTitleWidth(cnr, 0)) << "no records yet";
    const int empty = PmContainerColumnWidth(cnr, 0);

    PRECORDCORE a = Insert("Ann", nullptr);
    Insert("Bob", nullptr);
    PmProcessPending();
    // Inserted after the view has already fitted its columns once, so this checks that a later row
    // widens a column too.
    Insert("Maximilian Alexander-Fitzgerald", nullptr);
    PmProcessPending();
    const int fitted = PmContainerColumnWidth(cnr, 0);
    EXPECT_GT(fitted, empty);
    EXPECT_GE(fitted, fm.horizontalAdvance("Maximilian Alexander-Fitzgerald"));

    // A text changed in place (the same record, a new text) is measured anew.
    reinterpret_cast<Entry*>(a)->pszName = Dup("Ann Elisabeth Maximiliane von Fitzgerald-Smythe");
    Send(CM_INVALIDATEDETAILFIELDINFO, 0, 0);
    PmProcessPending();
    const int edited = PmContainerColumnWidth(cnr, 0);
    EXPECT_GT(edited, fitted);

    // Sorting moves the rows and keeps the widths.
    Send(CM_SORTRECORD, reinterpret_cast<MPARAM>(ByName), 0);
    PmProcessPending();
    EXPECT_EQ(PmContainerColumnWidth(cnr, 0), edited);
    // Sorted by pszTree the rows are Ann, Bob, Maximilian, which puts the long name in row 2.
    EXPECT_EQ(Cell(2, 0), "Maximilian Alexander-Fitzgerald");

    // A removal leaves the widths too; a new record is fitted again.
    Remove(a);
    PmProcessPending();
    // The widest text has just gone, yet the column does not shrink: a removal alone causes no new
    // measuring.
    EXPECT_EQ(PmContainerColumnWidth(cnr, 0), edited);
    Insert("Ann", nullptr);
    PmProcessPending();
    // The new record makes the column be measured over the rows that are there now. The widest of
    // them is the Maximilian row again, so the width falls back from edited to fitted.
    EXPECT_EQ(PmContainerColumnWidth(cnr, 0), fitted);
}

TEST_F(DetailsTest, SplitBarDividesThePanesAndReadsBackWhereTheUserLeftIt) {
    // Sixty rows are more than the 300 pixels of the container can hold, so the vertical scroll
    // bar appears, which the second half of the test needs.
    for (int i = 0; i < 60; ++i)
        Insert(("row" + std::to_string(i)).c_str(), nullptr);
    PmProcessPending();
    QWidget* left = Pane(0);
    QWidget* right = Pane(1);
    ASSERT_TRUE(right->isVisible());
    EXPECT_EQ(PmContainerColumnPane(cnr, 0), 0);
    EXPECT_EQ(PmContainerColumnPane(cnr, 1), 0);
    EXPECT_EQ(PmContainerColumnPane(cnr, 2), 1);
    auto* splitter = qobject_cast<QSplitter*>(PmContainerSplitter(cnr));
    ASSERT_EQ(left->parentWidget()->parentWidget(), splitter) << "a pane in its frame";
    EXPECT_EQ(left->parentWidget()->width(), 150);
    ASSERT_NE(splitter, nullptr);
    // In a QSplitter handle 1 lies between the first and the second widget; handle 0 is never
    // shown.
    QWidget* handle = splitter->handle(1);
    QPoint at = handle->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, handle->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // Moving the handle 40 pixels to the right from a split at 150 gives the 190 read back below.
    QPoint to = at + QPoint(40, 0);
    // The position is relative to the handle, which may move under the pointer, so the global
    // position is passed as well. It is computed before the event is sent.
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    CNRINFO ci{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, &ci, MPFROMSHORT(sizeof ci));
    EXPECT_EQ(ci.xVertSplitbar, 190);

    // The panes scroll together, by the one scroll bar beside them.
    PRECORDCORE first = Query(nullptr, CMA_FIRST);
    const int top = PmContainerCellRect(cnr, first, 0).top();
    QScrollBar* bar = Details()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    bar->setValue(bar->maximum());
    // Scrolling down moves the first row up, so its top becomes smaller, and the cell in the other
    // pane has to land on the same height.
    EXPECT_LT(PmContainerCellRect(cnr, first, 0).top(), top);
    EXPECT_EQ(PmContainerCellRect(cnr, first, 0).top(), PmContainerCellRect(cnr, first, 2).top());
}

TEST_F(ContainerTest, EditingSequenceTakesTheTextOnlyWhenTheOwnerAgrees) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("old", nullptr);
    SetEmphasis(a, true);
    PmProcessPending();
    // The cases share one record and run in order. The second types a text the owner refuses and
    // expects the "new name" left by the first; the third types that same text again, so there is
    // nothing to store.
    struct Case {
        bool answer;
        const char* typed;
        std::vector<USHORT> codes;
        const char* after;
    } cases[] = {
        {true, "new name", {CN_BEGINEDIT, CN_REALLOCPSZ, CN_ENDEDIT}, "new name"},
        {false, "dropped", {CN_BEGINEDIT, CN_REALLOCPSZ, CN_ENDEDIT}, "new name"},
        {true, "new name", {CN_BEGINEDIT, CN_ENDEDIT}, "new name"}, // unchanged: no realloc
    };
    for (const Case& c : cases) {
        g_notes.clear();
        g_answerRealloc = c.answer;
        Key(Tree(), Qt::Key_F2);
        auto* editor = Tree()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << c.typed;
        ASSERT_EQ(Codes(), std::vector<USHORT>{CN_BEGINEDIT});
        EXPECT_EQ(g_notes[0].record, a);
        // The owner is given the address of the record's pointer, so that it can put a new block
        // there when the text needs another size.
        EXPECT_EQ(g_notes[0].ppszText, &a->pszTree);
        editor->setText(QString::fromUtf8(c.typed));
        // Closing by message takes over the typed text, in contrast to Escape.
        EXPECT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_CLOSEEDIT, 0, 0)));
        EXPECT_EQ(Codes(), c.codes) << c.typed;
        // Only the cases with a CN_REALLOCPSZ have a second note that carries a size. It counts
        // the terminating zero.
        if (c.codes.size() == 3) {
            EXPECT_EQ(g_notes[1].cbText, std::strlen(c.typed) + 1);
        }
        EXPECT_STREQ(a->pszTree, c.after);
        // Lets the view finish with the closed editor, so that findChild in the next case meets
        // the editor that F2 opens there.
        PmProcessPending();
    }
    EXPECT_EQ(ViewDump(), "new name");
}

TEST_F(ContainerTest, EscapeEndsAnEditWithoutText) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("keep", nullptr);
    SetEmphasis(a, true);
    PmProcessPending();
    g_notes.clear();
    Key(Tree(), Qt::Key_F2);
    auto* editor = Tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "keep");
    editor->setText("typed");
    // The key goes to the editor, which has the keyboard during an edit. There is no CN_REALLOCPSZ
    // afterwards: the owner hears of the beginning and the end only.
    Key(editor, Qt::Key_Escape);
    EXPECT_EQ(Codes(), (std::vector<USHORT>{CN_BEGINEDIT, CN_ENDEDIT}));
    EXPECT_STREQ(a->pszTree, "keep");
}

TEST_F(DetailsTest, CellAndTitleEditsFollowTheReadOnlyFlags) {
    PRECORDCORE r = Insert("Ann", nullptr);
    SetEmphasis(r, true);
    PmProcessPending();
    // The Name cell is editable; the second column is read-only, the third a date. Left and
    // Right choose the column F2 edits; on a cell that takes no edit, F2 edits the nearest
    // one that does (here, to the left, the Name), never the read-only one.
    for (int rights : {0, 1, 2}) {
        g_notes.clear();
        // Two steps to the left reach column 0 from any of the three columns, so each round starts
        // from the same cell wherever the previous one stopped.
        Key(Details(), Qt::Key_Left);
        Key(Details(), Qt::Key_Left);
        for (int i = 0; i < rights; ++i)
            Key(Details(), Qt::Key_Right);
        Key(Details(), Qt::Key_F2);
        ASSERT_EQ(Codes(), std::vector<USHORT>{CN_BEGINEDIT}) << rights;
        EXPECT_EQ(g_notes[0].field, fields) << rights;
        // Columns 0 and 1 show equal text, so the address is what proves that the Name cell is
        // edited and not the read-only one beside it.
        EXPECT_EQ(g_notes[0].ppszText, &reinterpret_cast<Entry*>(r)->pszName) << rights;
        // Ends the edit, since the next round's F2 has to begin a new one.
        WinSendMsg(cnr, CM_CLOSEEDIT, 0, 0);
    }

    // A title edit: no record, the text pointer is the column's title.
    g_notes.clear();
    DoubleClickTitle(1);
    EXPECT_TRUE(g_notes.empty()) << "title read-only";
    DoubleClickTitle(0);
    ASSERT_EQ(Codes(), std::vector<USHORT>{CN_BEGINEDIT});
    EXPECT_EQ(g_notes[0].record, nullptr);
    EXPECT_EQ(g_notes[0].ppszText, reinterpret_cast<PSZ*>(&fields->pTitleData));
    // A title may have several lines and is edited in a QPlainTextEdit; names and cells use a
    // QLineEdit.
    auto* editor = Pane()->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setPlainText("Full\nName");
    WinSendMsg(cnr, CM_CLOSEEDIT, 0, 0);
    EXPECT_EQ(Codes(), (std::vector<USHORT>{CN_BEGINEDIT, CN_REALLOCPSZ, CN_ENDEDIT}));
    EXPECT_EQ(g_notes[1].record, nullptr);
    // "Full", the line break and "Name" make 9 characters, and the terminating zero makes 10. The
    // line break is stored as a single character.
    EXPECT_EQ(g_notes[1].cbText, 10u);
    EXPECT_STREQ(static_cast<PSZ>(fields->pTitleData), "Full\nName");
    PmProcessPending();
}

TEST_F(ContainerTest, RecordFromRectInClientCoordinates) {
    Make(CCS_EXTENDSEL, CV_TREE | CV_TEXT);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE b = Insert("b", nullptr);
    CNRINFO ci{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, &ci, MPFROMSHORT(sizeof ci));
    const LONG cy = ci.cyLineSpacing;
    ASSERT_GT(cy, 0);
    // Asks for the first record touched by a square one line high whose lower edge is at y.
    // CMA_PARTIAL also accepts a record that the square covers only in part.
    auto at = [&](LONG y) {
        QUERYRECFROMRECT q{sizeof q, {10, y, 10 + cy, y + cy}, CMA_PARTIAL | CMA_ITEMORDER};
        return static_cast<PRECORDCORE>(
            PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYRECORDFROMRECT, MPFROMLONG(CMA_FIRST), &q)));
    };
    // y counts up from the bottom of the 300-pixel container: the first row is at the top.
    EXPECT_EQ(at(300 - cy), a);
    // With lines of 20 pixels the square spans 250 to 270. The second row spans 260 to 280, so the
    // square touches b with its upper half and does not reach a.
    EXPECT_EQ(at(300 - 2 * cy - cy / 2), b);
    EXPECT_EQ(at(0), nullptr) << "below the last record";
}

TEST_F(ContainerTest, EnterAndContextMenuTellTheOwner) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE b = Insert("b", nullptr);
    PRECORDCORE c = Insert("c", nullptr);
    SetEmphasis(a, true);
    PmProcessPending();
    g_notes.clear();
    Key(Tree(), Qt::Key_Return);
    ASSERT_EQ(Codes(), std::vector<USHORT>{CN_ENTER});
    EXPECT_EQ(g_notes[0].record, a);
    EXPECT_TRUE(g_notes[0].fKey);

    // The right button makes its record the only one highlighted, before the owner hears of
    // the menu, since the menu acts on that record alone.
    SetEmphasis(c, true);
    g_notes.clear();
    Mouse(QEvent::MouseButtonPress, At(b), Qt::RightButton);
    // The records a and c were selected, so both lose their highlight and b gains it: three
    // notices for one press.
    ASSERT_EQ(Codes(), (std::vector<USHORT>{CN_EMPHASIS, CN_EMPHASIS, CN_EMPHASIS}));
    EXPECT_EQ(g_notes[2].record, b) << "the losses first, then the gain";
    EXPECT_EQ(SelectedNames(), "b");
    EXPECT_EQ(Cursored(), b);
    Mouse(QEvent::MouseButtonRelease, At(b), Qt::RightButton);
    SetEmphasis(c, true);
    g_notes.clear();
    Mouse(QEvent::MouseButtonPress, At(c), Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(c), Qt::RightButton);
    // Before this press b and c were selected. The record under the pointer keeps its highlight,
    // so the loss of b is the one change to report.
    ASSERT_EQ(Codes(), std::vector<USHORT>{CN_EMPHASIS}) << "also out of a wider selection";
    EXPECT_EQ(g_notes[0].record, b);
    EXPECT_EQ(SelectedNames(), "c");
    EXPECT_EQ(Cursored(), c);
    g_notes.clear();
    Mouse(QEvent::MouseButtonPress, At(c), Qt::RightButton);
    EXPECT_TRUE(g_notes.empty()) << "selected alone already";
    // Restores a selection of two records, b and c, so that the menu events below could be seen to
    // change it.
    SetEmphasis(b, true);
    g_notes.clear();

    // Viewport coordinates count down from the top, so with three short rows a y of 250 lies below
    // all of them.
    QPoint empty(50, 250);
    Mouse(QEvent::MouseButtonPress, empty, Qt::RightButton);
    // A press sent directly does not make Qt produce a context menu event, so the test sends that
    // event separately. This also lets it check that the event alone leaves the selection as it
    // is.
    QContextMenuEvent onNothing(QContextMenuEvent::Mouse, empty,
                                Tree()->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(Tree()->viewport(), &onNothing);
    QContextMenuEvent onRecord(QContextMenuEvent::Mouse, At(a),
                               Tree()->viewport()->mapToGlobal(At(a)));
    QApplication::sendEvent(Tree()->viewport(), &onRecord);
    ASSERT_EQ(Codes(), (std::vector<USHORT>{CN_CONTEXTMENU, CN_CONTEXTMENU}));
    EXPECT_EQ(g_notes[0].record, nullptr) << "on empty space";
    EXPECT_EQ(g_notes[1].record, a);
    EXPECT_EQ(SelectedNames(), "b c") << "the menu event alone changes no selection";

    // The menu key asks about the cursor's record, which it highlights alone.
    Key(Tree(), Qt::Key_Down, Qt::ControlModifier); // the cursor moves on to c, selecting nothing
    EXPECT_EQ(Cursored(), c);
    Key(Tree(), Qt::Key_Space, Qt::ControlModifier); // c loses its selection
    EXPECT_EQ(SelectedNames(), "b");
    g_notes.clear();
    // The position given here is deliberately not on c. A menu asked for by the keyboard belongs
    // to the cursor's record, and the position must not decide.
    QContextMenuEvent fromKey(QContextMenuEvent::Keyboard, QPoint(1, 1),
                              Tree()->viewport()->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(Tree()->viewport(), &fromKey);
    // The last note is checked and not the first, because highlighting c alone sends CN_EMPHASIS
    // notices before the menu is announced.
    EXPECT_EQ(g_notes.back().code, CN_CONTEXTMENU);
    EXPECT_EQ(g_notes.back().record, c);
    EXPECT_EQ(SelectedNames(), "c");
}

TEST_F(ContainerTest, FontAndCodePage) {
    Make(CCS_EXTENDSEL, CV_TREE | CV_TEXT);
    PRECORDCORE r = Insert("x", nullptr);
    // Overwrites the one character in place, so the block keeps its size. The byte is above 127,
    // which makes its meaning depend on the code page.
    r->pszTree[0] = '\x81'; // u with diaeresis in code page 437
    CNRINFO ci{};
    WinSendMsg(cnr, CM_QUERYCNRINFO, &ci, MPFROMSHORT(sizeof ci));
    LONG before = ci.cyLineSpacing;
    const char font[] = "30.Courier";
    // sizeof counts the terminating zero of the array, so the font name is passed on as a complete
    // string.
    ASSERT_TRUE(WinSetPresParam(cnr, PP_FONTNAMESIZE, sizeof font, const_cast<char*>(font)));
    EXPECT_EQ(Tree()->font().pointSize(), 30) << "applied at once";
    WinSendMsg(cnr, CM_QUERYCNRINFO, &ci, MPFROMSHORT(sizeof ci));
    EXPECT_GT(ci.cyLineSpacing, before);
    // The item has to take the new line height as well; otherwise clicks and drawing would
    // disagree about where a row is.
    EXPECT_EQ(PmContainerItemRect(cnr, r).height(), ci.cyLineSpacing);
    SetEmphasis(r, true);
    Key(Tree(), Qt::Key_F2);
    auto* editor = Tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString::fromUtf8("\u00fc")) << "the name shown in the code page";
    EXPECT_EQ(editor->font().pointSize(), 30);
    WinSendMsg(cnr, CM_CLOSEEDIT, 0, 0);
}

} // namespace

namespace {

// The view catches up once for many changes: a run of inserts is one notification.
TEST_F(ContainerTest, ManyInsertsReachTheViewAsOneRun) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE top = Insert("top", nullptr);
    Send(CM_EXPANDTREE, top, 0);
    PmProcessPending();
    // The counter keeps rising over the container's life, so the test compares it with this
    // starting value and not with a fixed number.
    const int builds = PmContainerRowBuilds(cnr);
    for (int i = 0; i < 1000; ++i)
        Insert("x", top);
    EXPECT_EQ(PmContainerRowBuilds(cnr), builds) << "nothing until the event loop turns";
    PmProcessPending();
    EXPECT_EQ(PmContainerRowBuilds(cnr), builds + 1);
    // The thousand children and their parent, which was expanded before they came.
    EXPECT_EQ(PmContainerShownRows(cnr).size(), 1001u);
}

TEST_F(ContainerTest, DoubleClickAndDragTellTheOwner) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a name long enough to drag along", nullptr);
    PmProcessPending();
    QWidget* vp = Tree()->viewport();
    QPoint on = At(a);
    // Unlike the fixture's Mouse, this helper takes the held buttons from the caller and sends
    // only left button events.
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, vp->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    g_notes.clear();
    mouse(QEvent::MouseButtonDblClick, on, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, on, Qt::NoButton);
    // The point lies below the single row, so this double click has no record to report.
    mouse(QEvent::MouseButtonDblClick, QPoint(50, 280), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(50, 280), Qt::NoButton);
    // (The presses also select, as any click does.)
    std::vector<Note> enters;
    for (const Note& n : g_notes)
        if (n.code == CN_ENTER) enters.push_back(n);
    ASSERT_EQ(enters.size(), 2u);
    EXPECT_EQ(enters[0].record, a);
    EXPECT_FALSE(enters[0].fKey);
    EXPECT_EQ(enters[1].record, nullptr) << "on empty space";

    g_notes.clear();
    mouse(QEvent::MouseButtonPress, on, Qt::LeftButton);
    // Twice the distance at which Qt regards a press as a drag. The first move, by a single pixel,
    // stays below it and must not start one.
    QPoint away = on + QPoint(2 * QApplication::startDragDistance(), 0);
    mouse(QEvent::MouseMove, on + QPoint(1, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, away, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, away, Qt::NoButton);
    std::vector<USHORT> codes = Codes();
    ASSERT_FALSE(codes.empty());
    // g_carryDrag is false here, so the owner answers FALSE. The view then has nothing to carry,
    // and CN_INITDRAG is the last notice in spite of the later release.
    EXPECT_EQ(codes.back(), CN_INITDRAG);
    EXPECT_EQ(g_notes.back().record, a);
}

// A drag the owner has the tree view carry: the places under the pointer, each told once, and
// the drop at the last one the owner took; Ctrl copies.
class CarriedDragTest : public ContainerTest {
  protected:
    void SetUp() override {
        ContainerTest::SetUp();
        // Has to follow the base SetUp, which resets the flag to false.
        g_carryDrag = true;
        Make(CCS_EXTENDSEL, kTree);
        a = Insert("a", nullptr);
        b = Insert("b", nullptr);
        c = Insert("c", b);
        d = Insert("d", nullptr);
        // With b open the rows are a, b, c, d. The open branch matters for the place below b,
        // which belongs to its first child.
        Send(CM_EXPANDTREE, b, 0);
        PmProcessPending();
    }
    // Used for computing edges and centres. Unlike At it does not report a failure when the record
    // is no row.
    QRect Row(PRECORDCORE r) { return PmContainerItemRect(cnr, r); }
    // Presses on the record and moves sideways by twice the drag distance. The pointer stays at
    // the height of the same row, so the drag begins over the dragged record itself.
    void StartDrag(PRECORDCORE r) {
        const QPoint from = At(r);
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Move(from + QPoint(2 * QApplication::startDragDistance(), 0));
    }
    void Move(QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(QEvent::MouseMove, to, Qt::LeftButton, mods);
    }
    // The drag notices since the last call, as "code target where [copy]".
    std::vector<std::string> Drags() {
        std::vector<std::string> out;
        for (const Note& n : g_notes) {
            std::string name = n.code == CN_INITDRAG    ? "init"
                               : n.code == CN_DRAGOVER  ? "over"
                               : n.code == CN_DROP      ? "drop"
                               : n.code == CN_DRAGLEAVE ? "leave"
                                                        : "";
            // CN_EMPHASIS notices, which the press that starts a drag may cause, have no name here
            // and are left out.
            if (name.empty()) continue;
            if (n.code != CN_INITDRAG) {
                // Each drag notice must name the dragged record, so a test sets the member before
                // it asks for the list.
                EXPECT_EQ(n.record, dragged) << name;
            }
            if (n.target) name += std::string(" ") + n.target->pszTree;
            // Indexed by the CDW_ value of the note. A value outside the table adds no word.
            static const char* const kWhere[] = {"", " onto", " before", " after"};
            if (n.where < 4) name += kWhere[n.where];
            if (n.copy) name += " copy";
            out.push_back(name);
        }
        // Starts the next list afresh, so each call returns what happened since the one before.
        g_notes.clear();
        return out;
    }
    using Strings = std::vector<std::string>;
    // The member dragged is not set by SetUp. Tests assign it before starting the drag, because
    // Drags() compares each notice with it.
    PRECORDCORE a = nullptr, b = nullptr, c = nullptr, d = nullptr, dragged = nullptr;
};

TEST_F(CarriedDragTest, PlacesAreToldAsThePointerMovesAndTheDropGoesToTheLastOne) {
    dragged = a;
    g_notes.clear();
    StartDrag(a);
    EXPECT_EQ(Drags(), Strings{"init"}) << "on itself: no place to ask about";
    Move(Row(d).center());
    Move(Row(d).center() + QPoint(3, 0)); // the same place again: not asked again
    // Within a row the height of the pointer decides: the upper edge means before it, the middle
    // onto it, the lower edge after it.
    Move(QPoint(Row(d).center().x(), Row(d).top() + 1));
    Move(QPoint(Row(d).center().x(), Row(d).bottom()));
    // The lower edge of an open branch is the place before its first child.
    Move(QPoint(Row(b).center().x(), Row(b).bottom()));
    Move(Row(d).center(), Qt::ControlModifier);
    EXPECT_EQ(Drags(), (Strings{"over d onto", "over d before", "over d after", "over c before",
                                "over d onto copy"}));
    // The modifiers of the release are passed too, so the drop still counts as a copy while Ctrl
    // is held.
    Mouse(QEvent::MouseButtonRelease, Row(d).center(), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(Drags(), Strings{"drop d onto copy"});
    EXPECT_EQ(Dump(), "a b(c) d") << "the container moves nothing itself";

    // Pressing and releasing Ctrl during the drag switches between copying and moving.
    StartDrag(a);
    Move(Row(d).center());
    // The press arrives without the Ctrl modifier and the release with it, so the view has to
    // judge by the key itself. The pointer does not move, yet the owner is asked again each time
    // as the operation has changed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(Tree(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(Tree(), &release);
    EXPECT_EQ(Drags(), (Strings{"init", "over d onto", "over d onto copy", "over d onto"}));
    Mouse(QEvent::MouseButtonRelease, Row(d).center(), Qt::LeftButton);
    EXPECT_EQ(Drags(), Strings{"drop d onto"});
}

TEST_F(CarriedDragTest, EscapeItsOwnBranchAndARefusedPlaceEndWithoutADrop) {
    dragged = b;
    g_notes.clear();
    StartDrag(b);
    Move(Row(d).center());
    Key(Tree(), Qt::Key_Escape);
    EXPECT_EQ(Drags(), (Strings{"init", "over d onto", "leave"}));
    // After Escape neither the move nor the release may cause a notice, although the button was
    // never let go in between.
    Move(Row(a).center()); // the button still held: the drag is over all the same
    Mouse(QEvent::MouseButtonRelease, Row(a).center(), Qt::LeftButton);
    EXPECT_EQ(Drags(), Strings{});

    // Into its own branch (onto its child, before it, onto itself) nothing is asked.
    StartDrag(b);
    Move(Row(c).center());
    Move(QPoint(Row(c).center().x(), Row(c).top() + 1));
    Move(Row(b).center() + QPoint(0, 1));
    Mouse(QEvent::MouseButtonRelease, Row(c).center(), Qt::LeftButton);
    // No CN_DRAGOVER appears, because the container rules out these places by itself. The release
    // then ends the drag with a leave and not with a drop.
    EXPECT_EQ(Drags(), (Strings{"init", "leave"}));

    // A place the owner refuses is no place to drop.
    g_refusedTarget = a;
    StartDrag(b);
    Move(Row(a).center());
    Mouse(QEvent::MouseButtonRelease, Row(a).center(), Qt::LeftButton);
    // The owner was asked and said no, so the release at that place counts as leaving.
    EXPECT_EQ(Drags(), (Strings{"init", "over a onto", "leave"}));

    // Without the owner's TRUE the view carries nothing.
    g_carryDrag = false;
    StartDrag(b);
    Move(Row(d).center());
    Mouse(QEvent::MouseButtonRelease, Row(d).center(), Qt::LeftButton);
    // Later moves and the release stay unreported: the owner's answer to CN_INITDRAG decides
    // whether there is a drag at all.
    EXPECT_EQ(Drags(), Strings{"init"});
}

TEST_F(CarriedDragTest, HeldNearTheBottomEdgeTheViewScrolls) {
    // With more rows than the view can hold the scroll bar gets a range. It starts at 0, so any
    // movement comes from the drag.
    for (int i = 0; i < 100; ++i)
        Insert("more", nullptr);
    Insert("last", nullptr);
    PmProcessPending();
    QScrollBar* bar = Tree()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    dragged = a;
    StartDrag(a);
    // Below the view the scrolling is faster; the place is the last row in sight's.
    const QPoint bottom(At(a).x(), Tree()->viewport()->height() + 4 * Row(a).height());
    // A single move is sent. All further scrolling has to come from the view itself while the
    // pointer rests, which is why the loop below keeps the event loop running.
    Move(bottom);
    QElapsedTimer clock;
    clock.start();
    // The time limit ends the loop if the view never reaches the bottom; the check after it then
    // fails instead of the test hanging.
    while (bar->value() < bar->maximum() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(bar->value(), bar->maximum());
    g_notes.clear();
    Mouse(QEvent::MouseButtonRelease, bottom, Qt::LeftButton);
    const std::vector<std::string> drags = Drags();
    ASSERT_FALSE(drags.empty());
    EXPECT_EQ(drags.back(), "drop last after") << "the place under the pointer as it scrolled";
}

// Chooses the program's answer: TRUE converts to the other code page and agrees, FALSE declines
// and leaves the page alone.
BOOL g_fConvertOnAsk = FALSE;
int g_cAsked = 0;
// Stands for the program when a character does not fit the code page. It counts the question,
// switches the page, recodes the texts the layer holds from 437 to 1208, and returns TRUE for
// having converted. The text it is asked about plays no part in the answer.
BOOL ConvertOnAsk(const char*) {
    ++g_cAsked;
    if (!g_fConvertOnAsk) return FALSE;
    PmSetCodePage(1208);
    PmRecodeLayerText(437, 1208);
    return TRUE;
}

// A name with a character the page lacks asks the program first; after Yes the name is UTF-8.
// In UTF-8 a name left as it was keeps its bytes, stray ones too.
TEST_F(ContainerTest, AnEditedNameTheCodePageCannotHoldAsksTheProgram) {
    Make(CCS_EXTENDSEL, CV_TREE | CV_TEXT);
    PmSetCodePageMissHandler(ConvertOnAsk);
    // The counter is shared by the whole program, so it starts from 0 here.
    g_cAsked = 0;
    PRECORDCORE a = Insert("x", nullptr);
    SetEmphasis(a, true);
    PmProcessPending();
    // Runs one whole edit of the cursor's name. A null QString leaves the editor's text untouched,
    // which is different from an empty one, as that would clear the name.
    auto edit = [&](const QString& text) {
        Key(Tree(), Qt::Key_F2);
        auto* editor = Tree()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        if (!text.isNull()) editor->setText(text);
        WinSendMsg(cnr, CM_CLOSEEDIT, 0, 0);
        PmProcessPending();
    };
    g_fConvertOnAsk = TRUE;
    edit(QString::fromUtf8("caf\u00e9 \u20ac"));
    EXPECT_EQ(g_cAsked, 1);
    // In UTF-8 the accented letter takes the bytes C3 A9 and the euro sign E2 82 AC, so neither
    // had to be replaced.
    EXPECT_STREQ(a->pszTree, "caf\xC3\xA9 \xE2\x82\xAC");

    // The name stored by the first edit is longer than this one, so the new bytes fit into its
    // block. The byte FF cannot occur in UTF-8 and would not survive a trip through the editor's
    // text.
    std::strcpy(a->pszTree, "ok\xFF");
    edit(QString()); // opened and closed without a change
    EXPECT_STREQ(a->pszTree, "ok\xFF");
    edit(QString::fromUtf8("ok\xEF\xBF\xBD!")); // edited: the replacement is the text now
    EXPECT_STREQ(a->pszTree, "ok\xEF\xBF\xBD!");
    // Still one question in total: in UTF-8 no character is missing, so the later edits have
    // nothing to ask.
    EXPECT_EQ(g_cAsked, 1);
    // Both the handler and the code page are settings of the whole process. Other tests count on
    // page 437, so both are put back.
    PmSetCodePageMissHandler(nullptr);
    PmSetCodePage(437);
}

TEST_F(ContainerTest, EditedTextGoesBackInTheCodePage) {
    Make(CCS_EXTENDSEL, CV_TREE | CV_TEXT);
    PRECORDCORE a = Insert("x", nullptr);
    SetEmphasis(a, true);
    PmProcessPending();
    Key(Tree(), Qt::Key_F2);
    auto* editor = Tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8("caf\u00e9 \u20ac")); // the euro sign is not in 437
    WinSendMsg(cnr, CM_CLOSEEDIT, 0, 0);
    // Code page 437 stores the accented letter as the single byte 82. The euro sign has no place
    // there, and with no handler to ask it becomes a question mark.
    EXPECT_STREQ(a->pszTree, "caf\x82 ?");
}

} // namespace

namespace {

// Painting never shows more than the state holds: a paint before the event loop turns
// catches up first.
TEST_F(ContainerTest, PaintingCatchesUpFirst) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE b = Insert("b", nullptr);
    EXPECT_TRUE(PmContainerShownRows(cnr).empty()) << "not yet";
    // A grab paints the widget at once without turning the event loop, so the rows that appear can
    // only have been brought in by the paint.
    Tree()->viewport()->grab();
    EXPECT_EQ(PmContainerShownRows(cnr).size(), 2u);
    EXPECT_EQ(Remove(a), 1);
    // The same for a removal: the paint must not draw the freed record, so the row has to be gone
    // before the drawing starts.
    Tree()->viewport()->grab();
    auto rows = PmContainerShownRows(cnr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, b);
}

TEST_F(ContainerTest, TreeLinesAreDrawnOnlyWhenAsked) {
    Make(CCS_EXTENDSEL, CV_TREE | CV_TEXT | CA_TREELINE);
    PRECORDCORE a = Insert("a", nullptr);
    Insert("a1", a);
    Insert("a2", a);
    Insert("b", nullptr);
    Send(CM_EXPANDTREE, a, 0);
    PmProcessPending();
    QImage with = Tree()->viewport()->grab().toImage();
    // The same view without CA_TREELINE. Nothing else changes between the two pictures, so a
    // difference in the indentation comes from the lines.
    CNRINFO ci{};
    ci.flWindowAttr = CV_TREE | CV_TEXT;
    Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR));
    QImage without = Tree()->viewport()->grab().toImage();
    ASSERT_EQ(with.size(), without.size());
    // The lines stand in the indentation, left of the names.
    int differing = 0;
    // The child's item starts one level further in, so the area left of it includes the lines that
    // lead to a and to its children.
    const int indentArea = PmContainerItemRect(cnr, Query(a, CMA_FIRSTCHILD)).left();
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < indentArea && x < with.width(); ++x)
            differing += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(differing, 10);
}

} // namespace

namespace {

TEST_F(DetailsTest, SlowSecondClickOnATitleStartsItsEdit) {
    // The interval belongs to the whole application. It is saved here and restored at the end so
    // that other tests keep the usual one.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(20);
    g_notes.clear();
    // Two clicks within the 20 milliseconds. The second comes too soon to count as a slow click,
    // so no edit may begin.
    ClickTitle(0);
    ClickTitle(0);
    EXPECT_TRUE(g_notes.empty()) << "a quick second click is a double click's start";
    // Waiting 40 milliseconds exceeds the interval of 20, so the next click can no longer be part
    // of a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ClickTitle(0);
    ASSERT_EQ(Codes(), std::vector<USHORT>{CN_BEGINEDIT});
    EXPECT_EQ(g_notes[0].record, nullptr);
    Key(Pane()->findChild<QPlainTextEdit*>(), Qt::Key_Escape);
    EXPECT_EQ(Codes(), (std::vector<USHORT>{CN_BEGINEDIT, CN_ENDEDIT}));
    QApplication::setDoubleClickInterval(interval);
}

TEST_F(DetailsTest, TheKeyboardIsBackInTheViewWhenATitleEditEnds) {
    // The view has to own the keyboard first; otherwise there would be no focus to come back to
    // it.
    WinSetFocus(HWND_DESKTOP, cnr);
    // Both ways to end an edit are tried, the accepting one and the cancelling one, since each has
    // to return the focus.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        DoubleClickTitle(0);
        auto* editor = Pane()->findChild<QPlainTextEdit*>();
        ASSERT_NE(editor, nullptr);
        // The window's focus widget (whether or not the window is the active one).
        ASSERT_EQ(Details()->window()->focusWidget(), editor);
        Key(editor, key);
        EXPECT_EQ(Details()->window()->focusWidget(), Details()) << "after key " << key;
        PmProcessPending();
    }
}

} // namespace

namespace {

// The order an entry list window opens in: a hidden container gets its view, columns and
// split bar, then its size, then its records, and is shown last.
TEST_F(ContainerTest, HiddenContainerKeepsItsSplitUntilShown) {
    // Created without WS_VISIBLE and with no size, which Make does not offer. The columns
    // therefore arrive while there is no room to lay them out.
    cnr = WinCreateWindow(owner, WC_CONTAINER, nullptr, CCS_SINGLESEL, 0, 0, 0, 0, owner, HWND_TOP,
                          259, nullptr, nullptr);
    ASSERT_TRUE(cnr);
    CNRINFO ci{};
    ci.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES;
    Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR));
    auto* f =
        static_cast<PFIELDINFO>(PVOIDFROMMR(Send(CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(2), 0)));
    f->flData = CFA_STRING;
    // Both columns read the same member, so either pane can be checked against the one name
    // inserted below.
    f->offStruct = offsetof(Entry, pszName);
    f->pNextFieldInfo->flData = CFA_STRING;
    f->pNextFieldInfo->offStruct = offsetof(Entry, pszName);
    FIELDINFOINSERT fi{sizeof fi, reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, 2};
    Send(CM_INSERTDETAILFIELDINFO, f, &fi);
    // The first column is the last of the left pane, which leaves the second for the right one.
    // The mask keeps the split position, still 0 in ci, from being applied yet.
    ci.pFieldInfoLast = f;
    Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_PFIELDINFOLAST));
    // Gives the container its size and shows it in a single call.
    ASSERT_TRUE(WinSetWindowPos(cnr, HWND_TOP, 0, 0, 400, 300, SWP_SIZE | SWP_MOVE | SWP_SHOW));
    ci.xVertSplitbar = 300;
    Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_XVERTSPLITBAR));
    Insert("one", nullptr);
    PmProcessPending();
    EXPECT_TRUE(Pane(1)->isVisible());
    EXPECT_EQ(Pane(0)->parentWidget()->width(), 300) << "the left pane in its frame";
    WinSendMsg(cnr, CM_QUERYCNRINFO, &ci, MPFROMSHORT(sizeof ci));
    EXPECT_EQ(ci.xVertSplitbar, 300);
    EXPECT_EQ(Cell(0, 1), "one");
}

} // namespace

namespace {

// Records that come before the container is first shown are measured too: its columns fit
// them once it shows.
TEST_F(ContainerTest, ColumnsFitRecordsThatCameBeforeTheContainerShowed) {
    // Created with its full size but without WS_VISIBLE, so the records below arrive while nothing
    // can be seen.
    cnr = WinCreateWindow(owner, WC_CONTAINER, nullptr, CCS_SINGLESEL, 0, 0, 400, 300, owner,
                          HWND_TOP, 259, nullptr, nullptr);
    ASSERT_TRUE(cnr);
    CNRINFO ci{};
    ci.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES;
    Send(CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR));
    auto* f =
        static_cast<PFIELDINFO>(PVOIDFROMMR(Send(CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(1), 0)));
    f->flData = CFA_STRING;
    f->offStruct = offsetof(Entry, pszName);
    FIELDINFOINSERT fi{sizeof fi, reinterpret_cast<PFIELDINFO>(CMA_FIRST), TRUE, 1};
    Send(CM_INSERTDETAILFIELDINFO, f, &fi);
    const char* longest = "Renew the library books every three weeks";
    Insert("short", nullptr);
    Insert(longest, nullptr);
    // The event loop turns while the container is still hidden. The records are no longer news by
    // the time it is shown, and the columns must fit them all the same.
    PmProcessPending();
    WinShowWindow(cnr, TRUE);
    PmProcessPending();
    EXPECT_GE(PmContainerColumnWidth(cnr, 0),
              QFontMetrics(Details()->font()).horizontalAdvance(longest));
    EXPECT_EQ(Cell(1, 0), longest);
}

TEST_F(ContainerTest, AnOwnerMayDestroyTheContainerWhileBeingTold) {
    Make(CCS_SINGLESEL, CV_DETAIL);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE b = Insert("b", nullptr);
    SetEmphasis(a, true);
    g_notes.clear();
    g_destroyOnEmphasis = true;
    // Sent with WinSendMsg, because Send would ask for the state of a container that no longer
    // exists when the message returns.
    WinSendMsg(cnr, CM_SETRECORDEMPHASIS, b, MPFROM2SHORT(TRUE, CRA_SELECTED));
    // Selecting b in a single selection would normally send two notices, the loss of a and the
    // gain of b. The owner destroys the container at the first, so the second must not follow.
    EXPECT_EQ(g_notes.size(), 1u) << "no more notices from a destroyed container";
    EXPECT_FALSE(WinIsWindow(hab, cnr));
    // Work the container had put off for the event loop comes due here and has to cope with the
    // window being gone.
    PmProcessPending();
}

} // namespace

namespace {

TEST_F(ContainerTest, ALongNameScrollsTheTreeSideways) {
    Make(CCS_EXTENDSEL, CV_TREE | CV_TEXT | CA_TREELINE);
    // Two hundred wide letters are far more than the 400 pixels of the container can hold.
    PRECORDCORE r = Insert(std::string(200, 'w').c_str(), nullptr);
    PmProcessPending();
    // The paint stands between two turns of the event loop, so any work it puts off is done before
    // the scroll bar is read.
    Tree()->viewport()->grab();
    PmProcessPending();
    EXPECT_GT(Tree()->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(Tree()->horizontalScrollBar()->isVisible());
    EXPECT_GT(PmContainerItemRect(cnr, r).width(), Tree()->viewport()->width());
}

} // namespace

namespace {

// A record is drawn as wide as its name in the tree's font: a renamed record or a new font
// is measured afresh.
TEST_F(ContainerTest, TheTreeWidthFollowsNamesAndFont) {
    Make(CCS_EXTENDSEL, CV_TREE | CV_TEXT);
    PRECORDCORE r = nullptr;
    // Captures the record by reference, because it is inserted after this line. The rectangle is
    // asked for anew on each call.
    auto Width = [this, &r] { return PmContainerItemRect(cnr, r).width(); };
    r = Insert("short", nullptr);
    PmProcessPending();
    const int narrow = Width();
    // No message tells the container about the new name. The width still has to follow, so a width
    // remembered for the old text must not be used for the new one.
    r->pszTree = Dup("a name much longer than the first one");
    const int wide = Width();
    EXPECT_GT(wide, narrow);
    r->pszTree = Dup("short");
    EXPECT_EQ(Width(), narrow);
    const char font[] = "30.Courier";
    ASSERT_TRUE(WinSetPresParam(cnr, PP_FONTNAMESIZE, sizeof font, const_cast<char*>(font)));
    EXPECT_GT(Width(), narrow);
}

} // namespace

namespace {

// The tree view's keys, each from a click on the first record, over
//   a(a1 a2) b c(c1) d   with a and c expanded.
TEST_F(ContainerTest, KeysMoveTheCursorAndExtendTheSelection) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    Insert("a1", a);
    Insert("a2", a);
    Insert("b", nullptr);
    PRECORDCORE c = Insert("c", nullptr);
    Insert("c1", c);
    Insert("d", nullptr);
    Send(CM_EXPANDTREE, a, 0);
    Send(CM_EXPANDTREE, c, 0);
    ASSERT_EQ(ViewDump(), "a(a1 a2) b c(c1) d");
    using K = std::pair<int, Qt::KeyboardModifiers>;
    const auto none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // The keys of one case are sent in order, then the selected names and the cursor are compared.
    // Shift extends from the place where the range began: End and two steps up with Shift give "c
    // c1 d", and Shift+End followed by Shift+Home shrinks back to "a".
    struct Case {
        std::vector<K> keys;
        const char* selected;
        const char* cursor;
    } cases[] = {
        {{{Qt::Key_Down, none}, {Qt::Key_Down, none}}, "a2", "a2"},
        {{{Qt::Key_End, none}}, "d", "d"},
        {{{Qt::Key_End, none}, {Qt::Key_Up, none}}, "c1", "c1"},
        {{{Qt::Key_End, shift}}, "a a1 a2 b c c1 d", "d"},
        {{{Qt::Key_Down, shift}, {Qt::Key_Down, shift}, {Qt::Key_Up, shift}}, "a a1", "a1"},
        {{{Qt::Key_End, shift}, {Qt::Key_Home, shift}}, "a", "a"},
        {{{Qt::Key_End, none}, {Qt::Key_Up, shift}, {Qt::Key_Up, shift}}, "c c1 d", "c"},
        {{{Qt::Key_A, ctrl}}, "a a1 a2 b c c1 d", "a"},
        {{{Qt::Key_A, ctrl}, {Qt::Key_Home, none}}, "a", "a"},
        {{{Qt::Key_Down, ctrl}, {Qt::Key_Down, ctrl}, {Qt::Key_Space, ctrl}}, "a a2", "a2"},
        {{{Qt::Key_Down, ctrl}, {Qt::Key_Down, shift}}, "a1 a2", "a2"},
        {{{Qt::Key_PageDown, none}}, "d", "d"}, // the view holds them all
        {{{Qt::Key_End, none}, {Qt::Key_PageUp, none}}, "a", "a"},
        {{{Qt::Key_Right, none}}, "a1", "a1"},                    // into the open branch
        {{{Qt::Key_Down, none}, {Qt::Key_Left, none}}, "a", "a"}, // up to the parent
        {{{Qt::Key_Up, none}}, "a", "a"},                         // nothing above
        {{{Qt::Key_C, none}}, "c", "c"},                          // the next name typed
        {{{Qt::Key_C, none}, {Qt::Key_1, none}}, "c1", "c1"},
    };
    for (const Case& k : cases) {
        // Sets selection, cursor and the start of a range back to a. It also has to end a name
        // being typed: the case with C alone is followed by one that types C and 1 and expects
        // "c1".
        Click(At(a));
        std::string keys;
        for (const auto& [key, mods] : k.keys) {
            QString text;
            // Only plain letters and digits carry text, which is what the search by typing reads.
            // The arrow and paging keys have codes far outside this range and are sent without
            // any.
            if (key >= Qt::Key_0 && key <= Qt::Key_Z && mods == Qt::NoModifier)
                text = QChar(key).toLower();
            Key(Tree(), key, mods, text);
            // Collected for the failure message, which would not tell otherwise which case went
            // wrong.
            keys += std::to_string(key) + " ";
        }
        EXPECT_EQ(SelectedNames(), k.selected) << keys;
        ASSERT_NE(Cursored(), nullptr) << keys;
        EXPECT_STREQ(Cursored()->pszTree, k.cursor) << keys;
        EXPECT_EQ(PmContainerState(cnr)->Verify(), "") << keys;
    }
}

// Typed names find the next row that begins with them; a character the code page lacks finds
// none (not a name with a question mark in its place) and counts no loss of text.
TEST_F(ContainerTest, TypeAheadOfACharacterThePageLacksFindsNothing) {
    // The byte strings below are written for this page, so the test stops if an earlier one left
    // another page set.
    ASSERT_EQ(PmQueryCodePage(), 437u);
    Make(CCS_SINGLESEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    // The trap of this test: if the dash were converted to a question mark, the search would land
    // on this record.
    Insert("?x", nullptr);
    Insert("\x82t\x82", nullptr); // été
    Click(At(a));
    // The counter runs over the whole process, so the test compares it with its value from before
    // the key.
    const ULONG cLosses = PmQueryCodePageLossCount();
    Key(Tree(), 0, Qt::NoModifier, QString::fromUtf8("\xE2\x80\x94")); // an em dash
    EXPECT_STREQ(Cursored()->pszTree, "a");
    EXPECT_EQ(PmQueryCodePageLossCount(), cLosses);
    // Typed characters are joined into one name while they follow each other quickly. Waiting out
    // the interval, with 50 milliseconds to spare, makes the next letter start a new search.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(QApplication::keyboardInputInterval() + 50));
    Key(Tree(), 0, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
    EXPECT_STREQ(Cursored()->pszTree, "\x82t\x82") << "a letter the page has is found";
}

// The owner hears of every change, the losses first, and of the cursor's record last.
TEST_F(ContainerTest, ARangeTellsTheOwnerOfEachChangeTowardsTheCursor) {
    Make(CCS_EXTENDSEL, CV_TREE | CV_TEXT);
    std::vector<PRECORDCORE> r;
    for (const char* name : {"r0", "r1", "r2", "r3", "r4"})
        r.push_back(Insert(name, nullptr));
    PmProcessPending();
    // Selects r2 and makes it the fixed end of the ranges that follow.
    Click(At(r[2]));
    g_notes.clear();
    Key(Tree(), Qt::Key_Home, Qt::ShiftModifier); // r0 r1 gain, r1 first: from the anchor
    Key(Tree(), Qt::Key_End, Qt::ShiftModifier);  // r0 r1 lose, r3 r4 gain
    std::vector<std::pair<std::string, bool>> told;
    for (const Note& n : g_notes) {
        ASSERT_EQ(n.code, CN_EMPHASIS);
        EXPECT_EQ(n.mask, CRA_SELECTED);
        // The flag is read after both keys are done and not when the notice came. That is why r1
        // and r0 are listed as false even for the notice of their gain.
        told.emplace_back(n.record->pszTree, (n.record->flRecordAttr & CRA_SELECTED) != 0);
    }
    // (What each record has now: r0 and r1 ended unselected, the rest selected.)
    EXPECT_EQ(told, (std::vector<std::pair<std::string, bool>>{{"r1", false},
                                                               {"r0", false},
                                                               {"r0", false},
                                                               {"r1", false},
                                                               {"r3", true},
                                                               {"r4", true}}));
    EXPECT_EQ(SelectedNames(), "r2 r3 r4");
    // A message changing the selection in between: the next range starts from the records.
    SetEmphasis(r[0], true);
    Click(At(r[4]), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(SelectedNames(), "r0 r1 r2 r3 r4") << "from r0, where the message put the cursor";
    // With Ctrl the click takes r1 out of the selection and leaves the rest alone. It also makes
    // r1 the start of the next range, so the Shift click on r2 selects r1 and r2 and drops the
    // others.
    Click(At(r[1]), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(SelectedNames(), "r0 r2 r3 r4");
    Click(At(r[2]), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(SelectedNames(), "r1 r2");
    EXPECT_EQ(PmContainerState(cnr)->Verify(), "");
}

TEST_F(ContainerTest, ClosingABranchBringsTheSelectedCursorToIt) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE a1 = Insert("a1", a);
    PRECORDCORE a11 = Insert("a11", a1);
    PRECORDCORE b = Insert("b", nullptr);
    Send(CM_EXPANDTREE, a, 0);
    Send(CM_EXPANDTREE, a1, 0);
    PmProcessPending();
    // The cursor is now two levels below a, so closing a hides the selected record and not just
    // its parent.
    Click(At(a11));
    const QRect item = PmContainerItemRect(cnr, a);
    Click(QPoint(item.left() / 2, item.center().y())); // a's button
    EXPECT_EQ(ViewDump(), "a b");
    // The hidden record may not stay selected where the user cannot see it; selection and cursor
    // go to the branch that was closed.
    EXPECT_EQ(SelectedNames(), "a");
    EXPECT_EQ(Cursored(), a);
    // A branch closed by the program's own records stays where the cursor is not.
    Click(At(b));
    // With a closed, the row above b is a itself, so one step up reaches it and Right can open it.
    Key(Tree(), Qt::Key_Up);
    Key(Tree(), Qt::Key_Right);
    EXPECT_EQ(ViewDump(), "a(a1(a11)) b") << "a1 kept its open branch";
    EXPECT_EQ(SelectedNames(), "a");
}

// A slow second click on the selected record starts editing its name; a double click does
// not, and a click on another record neither.
TEST_F(ContainerTest, ASlowSecondClickEditsTheName) {
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(20);
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE b = Insert("b", nullptr);
    PmProcessPending();
    // Waits beyond the double click interval and then turns the event loop, so that an edit
    // waiting for the interval to pass can begin.
    auto settle = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        PmProcessPending();
    };
    Click(At(a));
    settle();
    g_notes.clear();
    // On its own this click on the selected record would start an edit. The double click that
    // follows within the interval has to cancel it.
    Click(At(a));
    Mouse(QEvent::MouseButtonDblClick, At(a), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(a), Qt::LeftButton);
    settle();
    EXPECT_EQ(Codes(), std::vector<USHORT>{CN_ENTER}) << "a double click opens, it does not edit";
    Click(At(b));
    settle();
    EXPECT_EQ(Tree()->findChild<QLineEdit*>(), nullptr) << "a first click selects only";
    g_notes.clear();
    Click(At(b));
    settle();
    ASSERT_EQ(Codes(), std::vector<USHORT>{CN_BEGINEDIT});
    EXPECT_EQ(g_notes[0].record, b);
    auto* editor = Tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // Return accepts the text, but it is the same as before, so the owner is asked for no new
    // block.
    Key(editor, Qt::Key_Return);
    EXPECT_EQ(Codes(), (std::vector<USHORT>{CN_BEGINEDIT, CN_ENDEDIT})) << "unchanged";
    QApplication::setDoubleClickInterval(interval);
}

// The cursor's record removed: the cursor stays in its row, on the record that took it,
// selecting nothing until the user moves.
TEST_F(ContainerTest, TheCursorKeepsItsRowWhenItsRecordGoes) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    PRECORDCORE b = Insert("b", nullptr);
    Insert("b1", b);
    Insert("c", nullptr);
    PRECORDCORE d = Insert("d", nullptr);
    Send(CM_EXPANDTREE, b, 0);
    PmProcessPending();
    // The rows are a, b, b1, c, d with the cursor in the second.
    Click(At(b));
    // Takes b1 along, so c moves up into the second row and receives the cursor.
    Remove(b);
    PmProcessPending();
    ASSERT_NE(Cursored(), nullptr);
    EXPECT_STREQ(Cursored()->pszTree, "c");
    EXPECT_EQ(SelectedNames(), "");
    // The next key moves on from c, the row that took over, and selects as usual, so d becomes
    // selected.
    Key(Tree(), Qt::Key_Down);
    EXPECT_EQ(SelectedNames(), "d");
    // Now the cursor's row was the last one, so no record moves up into it and the cursor has to
    // go to the row above.
    Remove(d);
    PmProcessPending();
    ASSERT_NE(Cursored(), nullptr);
    EXPECT_STREQ(Cursored()->pszTree, "c") << "the last row went: the row above";
    Click(At(a));
    EXPECT_EQ(PmContainerState(cnr)->Verify(), "");
}

// An edit whose record goes ends without its text; the owner is not handed the gone record.
TEST_F(ContainerTest, AnEditEndsWhenItsRecordGoes) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    Insert("b", nullptr);
    SetEmphasis(a, true);
    PmProcessPending();
    Key(Tree(), Qt::Key_F2);
    auto* editor = Tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("typed");
    // Drops the notice of the edit's beginning, so the list shows only what the removal causes.
    g_notes.clear();
    Remove(a);
    PmProcessPending();
    ASSERT_EQ(Codes(), std::vector<USHORT>{CN_ENDEDIT});
    EXPECT_EQ(g_notes[0].ppszText, nullptr) << "no text pointer into a freed record";
    // The removal has ended the edit already, so there is nothing left to close and the message
    // says so.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(cnr, CM_CLOSEEDIT, 0, 0)));
}

// A chain a hundred thousand levels deep, every level open: it is shown, scrolled to its
// end (sideways too), closed and taken down without recursion anywhere.
TEST_F(ContainerTest, AHundredThousandLevelsDeep) {
    Make(CCS_EXTENDSEL, kTree);
    constexpr int kDepth = 100000;
    // All records share one static name. Nothing here edits or frees it, so a hundred thousand
    // heap strings are not needed.
    static char name[] = "level";
    std::vector<PRECORDCORE> chain;
    chain.reserve(kDepth);
    for (int i = 0; i < kDepth; ++i) {
        // Sent with WinSendMsg and not through Insert, which would check the whole container after
        // each of the two hundred thousand messages. The links are verified once at the end.
        auto* r = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
            cnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(Entry) - sizeof(RECORDCORE)), MPFROMSHORT(1))));
        r->pszTree = name;
        // Each record becomes the child of the one before it, and the first goes to the top level.
        RECORDINSERT ri{sizeof ri, CMA_END_RECORD, chain.empty() ? nullptr : chain.back(),
                        TRUE,      CMA_TOP,        1};
        ASSERT_TRUE(LONGFROMMR(WinSendMsg(cnr, CM_INSERTRECORD, r, &ri)));
        chain.push_back(r);
    }
    SetEmphasis(chain[0], true);
    Key(Tree(), Qt::Key_Asterisk);
    PmProcessPending();
    auto rows = PmContainerShownRows(cnr);
    ASSERT_EQ(rows.size(), size_t(kDepth));
    // Depths count from 0, so the last of 100000 levels has depth 99999.
    EXPECT_EQ(rows.back().second, ULONG(kDepth - 1));
    // The record before the last is the deepest one that has a child, so its flag shows that the
    // key reached the end of the chain.
    EXPECT_TRUE(chain[kDepth - 2]->flRecordAttr & CRA_EXPANDED);
    Tree()->viewport()->grab();
    Key(Tree(), Qt::Key_End);
    EXPECT_EQ(Cursored(), chain.back());
    QRect last = PmContainerItemRect(cnr, chain.back());
    // Only the corner is checked, since the item itself may reach past the right edge of the view.
    EXPECT_TRUE(Tree()->viewport()->rect().contains(last.topLeft())) << "scrolled to it";
    // A hundred thousand levels at more than 10 pixels of indentation each put the last item
    // beyond a million pixels.
    EXPECT_GT(Tree()->horizontalScrollBar()->value(), 1000000);
    QImage shot = Tree()->viewport()->grab().toImage();
    EXPECT_NE(shot.pixel(last.center()), shot.pixel(1, 1)) << "the highlight is drawn";
    // Home goes back to the first record and Left closes it, which hides all the others in one
    // step and leaves a single row.
    Key(Tree(), Qt::Key_Home);
    Key(Tree(), Qt::Key_Left);
    EXPECT_EQ(PmContainerShownRows(cnr).size(), 1u);
    Tree()->viewport()->grab();
    PRECORDCORE top = chain[0];
    // Removing the top record frees the whole chain below it, so none are left.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(cnr, CM_REMOVERECORD, &top,
                                    MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE))),
              0u);
    EXPECT_EQ(ViewDump(), "");
    EXPECT_EQ(PmContainerState(cnr)->Verify(), "");
}

} // namespace

namespace {

// The owner may take the container down while the tree view tells it of a user's selection.
TEST_F(ContainerTest, AnOwnerMayDestroyTheTreeWhileTheUserSelects) {
    Make(CCS_EXTENDSEL, kTree);
    PRECORDCORE a = Insert("a", nullptr);
    Insert("b", nullptr);
    Insert("c", nullptr);
    PmProcessPending();
    Click(At(a));
    // A QPointer becomes null when its widget is deleted, so the test can tell whether the view
    // still exists after the owner destroyed the container.
    QPointer<QAbstractScrollArea> tree = Tree();
    g_notes.clear();
    g_destroyOnEmphasis = true;
    // Extending from a to c would select b and c and send two notices. The owner destroys the
    // container at the first of them, while the view is still handling the key.
    Key(tree, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(g_notes.size(), 1u) << "no more notices from a destroyed container";
    EXPECT_FALSE(WinIsWindow(hab, cnr));
    if (tree) Key(tree, Qt::Key_Down); // the view, not yet deleted, does nothing
    // The view was in the middle of its own key handling when its container went, so its deletion
    // may wait for the event loop. After this turn it has to be gone.
    PmProcessPending();
    EXPECT_TRUE(tree.isNull());
}

} // namespace

namespace {

// A record the program makes cursored comes into sight as the view catches up, in either
// view, also when it already was the cursor and the user scrolled away from it; a record
// only selected by the program leaves the view where the user left it.
TEST_F(ContainerTest, ARecordMadeCursoredByTheProgramIsScrolledIntoView) {
    Make(CCS_SINGLESEL, kTree);
    std::vector<PRECORDCORE> top;
    for (int i = 0; i < 300; ++i)
        top.push_back(Insert(("r" + std::to_string(i)).c_str(), nullptr));
    PRECORDCORE parent = top[250];
    // The inner Insert runs first: mid goes below r250, and deep goes below mid. Two closed
    // branches therefore hide the record.
    PRECORDCORE deep = Insert("deep", Insert("mid", parent));
    PmProcessPending();
    QScrollBar* bar = Tree()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    // Lets the view catch up and then asks for the whole item to lie inside the viewport, not just
    // a part of it.
    auto inSight = [this](PRECORDCORE r) {
        PmProcessPending();
        const QRect item = PmContainerItemRect(cnr, r);
        return !item.isEmpty() && Tree()->viewport()->rect().contains(item);
    };

    SetEmphasis(top[200], true);
    EXPECT_FALSE(inSight(top[200])) << "selected only: the view stays";
    EXPECT_EQ(bar->value(), 0);

    // Its branch closed: nothing to scroll to yet; opened, the record comes into sight.
    EXPECT_TRUE(LONGFROMMR(
        Send(CM_SETRECORDEMPHASIS, deep, MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED))));
    EXPECT_EQ(Cursored(), deep);
    PmProcessPending();
    // The cursor's record is no row yet, so the view has nowhere to go and stays at the top.
    EXPECT_EQ(bar->value(), 0);
    Send(CM_EXPANDTREE, parent, 0);
    // Both ancestors have to be opened before deep becomes a row.
    Send(CM_EXPANDTREE, Query(parent, CMA_FIRSTCHILD), 0);
    EXPECT_TRUE(LONGFROMMR(Send(CM_SETRECORDEMPHASIS, deep, MPFROM2SHORT(TRUE, CRA_CURSORED))));
    EXPECT_TRUE(inSight(deep));
    EXPECT_EQ(SelectedNames(), "deep");

    bar->setValue(0);
    // The helper also turns the event loop, so this shows that the user's scrolling is not undone
    // by itself before the message is sent again.
    ASSERT_FALSE(inSight(deep));
    EXPECT_TRUE(LONGFROMMR(Send(CM_SETRECORDEMPHASIS, deep, MPFROM2SHORT(TRUE, CRA_CURSORED))));
    EXPECT_TRUE(inSight(deep)) << "already the cursor";
    EXPECT_EQ(Cursored(), deep);
}

// The same rule for the details view, checked with the cell's rectangle inside its pane because
// the details view has no tree items.
TEST_F(DetailsTest, ARecordMadeCursoredByTheProgramIsScrolledIntoView) {
    std::vector<PRECORDCORE> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back(Insert(("row" + std::to_string(i)).c_str(), nullptr));
    PmProcessPending();
    QScrollBar* bar = Details()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    EXPECT_TRUE(LONGFROMMR(
        Send(CM_SETRECORDEMPHASIS, rows[150], MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED))));
    PmProcessPending();
    const QRect cell = PmContainerCellRect(cnr, rows[150], 0);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_TRUE(Pane(0)->rect().contains(cell));
    EXPECT_GT(bar->value(), 0);
}

// ---- Screen readers ----------------------------------------------------------------------------

// What a screen reader is given: the names of a view's children, in order. (The events a
// reader hears are checked over the desktop's accessibility bus, in the end-to-end tests.)
QStringList AccessNames(QAccessibleInterface* view) {
    QStringList out;
    for (int i = 0; i < view->childCount(); ++i)
        out << view->child(i)->text(QAccessible::Name);
    return out;
}

TEST_F(ContainerTest, TheTreeReadsAsItsRowsWithNamesStatesAndTheCurrentOne) {
    Make(CCS_SINGLESEL, kTree);
    PRECORDCORE a = Insert("Garden", nullptr);
    Insert("Roses", a);
    PRECORDCORE b = Insert("Friends", nullptr);
    PmProcessPending();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(Tree());
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    EXPECT_EQ(AccessNames(tree), (QStringList{"Garden", "Friends"}))
        << "a closed branch shows no child";
    QAccessibleInterface* garden = tree->child(0);
    EXPECT_EQ(garden->role(), QAccessible::TreeItem);
    EXPECT_EQ(garden->parent(), tree);
    // Garden has a child but is closed, so it reads as expandable and collapsed; Friends has no
    // child and must not offer to open.
    EXPECT_TRUE(garden->state().expandable && garden->state().collapsed);
    EXPECT_FALSE(tree->child(1)->state().expandable);
    // Equal pointers matter because a reader may keep an item and ask it again later, as this test
    // does with garden after the branch opens.
    EXPECT_EQ(tree->child(0), garden) << "the same item each time";
    EXPECT_EQ(tree->indexOfChild(tree->child(1)), 1);
    const QRect item = PmContainerItemRect(cnr, b);
    // Item rectangles are relative to the viewport, while accessibility uses screen coordinates,
    // so the corner is converted before the comparison.
    EXPECT_EQ(QRect(Tree()->viewport()->mapToGlobal(item.topLeft()), item.size()),
              tree->child(1)->rect());
    EXPECT_EQ(
        tree->childAt(tree->child(1)->rect().center().x(), tree->child(1)->rect().center().y()),
        tree->child(1));

    Send(CM_EXPANDTREE, a, 0);
    PmProcessPending();
    EXPECT_EQ(AccessNames(tree), (QStringList{"Garden", "Roses", "Friends"}));
    EXPECT_TRUE(garden->state().expanded);
    // The rows were rebuilt when the branch opened, yet the item obtained earlier still stands for
    // the same record.
    EXPECT_EQ(tree->indexOfChild(garden), 0);

    // The current item: the cursor, moved by the keys.
    Tree()->setFocus();
    Send(CM_SETRECORDEMPHASIS, a, MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    PmProcessPending();
    Key(Tree(), Qt::Key_Down);
    PmProcessPending();
    EXPECT_EQ(tree->focusChild() ? tree->focusChild()->text(QAccessible::Name) : QString(),
              "Roses");
    EXPECT_TRUE(tree->child(1)->state().selected);
    EXPECT_FALSE(garden->state().selected);
    EXPECT_TRUE(tree->child(1)->state().focused);

    // A record that goes takes its item with it; renamed, an item reads its new name.
    PRECORDCORE roses = Query(a, CMA_FIRSTCHILD);
    // Kept across the removal on purpose, to check that an item whose record is gone reports
    // itself as invalid.
    QAccessibleInterface* gone = tree->child(1);
    Remove(roses);
    PmProcessPending();
    EXPECT_FALSE(gone->isValid());
    EXPECT_EQ(AccessNames(tree), (QStringList{"Garden", "Friends"}));
    b->pszTree = Dup("Old friends");
    // The message takes an array of record pointers and its length, so the address of b serves as
    // an array of one.
    Send(CM_INVALIDATERECORD, &b, MPFROM2SHORT(1, 0));
    EXPECT_EQ(tree->child(1)->text(QAccessible::Name), "Old friends");
}

TEST_F(DetailsTest, TheDetailsViewReadsAsATableOfTitlesAndCells) {
    PRECORDCORE ann = Insert("Ann", nullptr);
    reinterpret_cast<Entry*>(ann)->date = CDATE{24, 12, 2026};
    Insert("Bob", nullptr);
    Send(CM_SETRECORDEMPHASIS, ann, MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    PmProcessPending();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(Details());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->role(), QAccessible::Table);
    QAccessibleTableInterface* table = view->tableInterface();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->columnCount(), 3);
    QStringList titles, cells;
    for (int c = 0; c < table->columnCount(); ++c)
        titles << table->columnDescription(c);
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->cellAt(r, c)->text(QAccessible::Name);
    EXPECT_EQ(titles, (QStringList{"Name", "Phone Number", "Date"}))
        << "a two-line title reads as one";
    // The date is compared with what the view itself shows, so the test does not depend on the
    // locale. The line after it makes sure that this text is not empty.
    EXPECT_EQ(cells, (QStringList{"Ann", "Ann", Cell(0, 2), "Bob", "Bob", ""}));
    EXPECT_FALSE(Cell(0, 2).isEmpty());
    // The children: the titles first, then the cells row by row.
    ASSERT_EQ(view->childCount(), 9);
    EXPECT_EQ(view->child(1)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(view->child(1)->text(QAccessible::Name), "Phone Number");
    // Three titles come first, then three cells for each row, so the cell in row 1 and column 2 is
    // child 3 + 3 + 2 = 8. All 9 children are 3 titles and 6 cells.
    QAccessibleInterface* bobDate = view->child(8);
    EXPECT_EQ(bobDate->role(), QAccessible::Cell);
    EXPECT_EQ(view->indexOfChild(bobDate), 8);
    QAccessibleTableCellInterface* cell = bobDate->tableCellInterface();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->rowIndex(), 1);
    EXPECT_EQ(cell->columnIndex(), 2);
    ASSERT_EQ(cell->columnHeaderCells().size(), 1);
    EXPECT_EQ(cell->columnHeaderCells().front()->text(QAccessible::Name), "Date");
    EXPECT_EQ(table->selectedRows(), QList<int>{0});
    EXPECT_TRUE(table->cellAt(0, 0)->state().editable);
    EXPECT_FALSE(table->cellAt(0, 1)->state().editable) << "a read-only column";

    // The current cell follows the cursor's row and the column Left and Right move to.
    Details()->setFocus();
    Key(Details(), Qt::Key_Right);
    PmProcessPending();
    ASSERT_TRUE(view->focusChild());
    EXPECT_EQ(view->focusChild()->tableCellInterface()->columnIndex(), 1);
    EXPECT_EQ(view->focusChild()->tableCellInterface()->rowIndex(), 0);
    // Child 4 follows the three titles and the first cell, so it is row 0, column 1. Its centre in
    // screen coordinates has to lead back to the same item.
    const QRect r = view->child(4)->rect();
    EXPECT_EQ(view->childAt(r.center().x(), r.center().y()), view->child(4));

    // The editor of a cell is called after its column.
    Key(Details(), Qt::Key_Left);
    // The step back to the left puts the current cell on the editable Name column, the one whose
    // title the editor is expected to carry.
    Key(Details(), Qt::Key_F2);
    auto* editor = Pane()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(editor)->text(QAccessible::Name), "Name");
    Key(editor, Qt::Key_Escape);

    // A hidden column is no column of the table.
    fields->pNextFieldInfo->flData |= CFA_INVISIBLE;
    // Setting the flag alone changes the column behind the container's back; the message makes it
    // look at the columns again.
    Send(CM_INVALIDATEDETAILFIELDINFO, 0, 0);
    PmProcessPending();
    EXPECT_EQ(table->columnCount(), 2);
    // With the second column hidden, the later one moves up, so index 1 now means the date.
    EXPECT_EQ(table->columnDescription(1), "Date");
}

} // namespace
