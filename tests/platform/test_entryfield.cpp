// The entry field: its text as the window text, the user's typing, editing keys and clipboard
// in the Qt view, the limit of 32 characters, code page text, and the margin of ES_MARGIN.
#include "platform/dlgctl.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>

#include <string>
#include <vector>

namespace {

// Checks a WC_ENTRYFIELD window from both sides: the program's calls that set and query its text,
// and the user's keys, sent as Qt events to the QLineEdit behind it. The fixture makes a new owner
// and field for each test. The tests then compare the view's text in Unicode, the window text as
// code page bytes, and the number of alarms. The tests that switch the code page to 1208 set it
// back to 437 before they end, because the byte strings expected elsewhere are in 437.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class EntryFieldTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        ASSERT_TRUE(WinRegisterClass(hab, "EntryOwner", OwnerProc, 0, 0));
        owner = WinCreateWindow(HWND_DESKTOP, "EntryOwner", "owner", WS_VISIBLE, 0, 0, 400, 200,
                                HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_TRUE(owner);
        field = WinCreateWindow(owner, WC_ENTRYFIELD, "", WS_VISIBLE | WS_TABSTOP | ES_MARGIN, 20,
                                100, 300, 20, owner, HWND_TOP, 7, nullptr, nullptr);
        ASSERT_TRUE(field);
        // The clipboard belongs to the whole application, so a text copied in one test would
        // otherwise still be there for the next one.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // The field is a child of the owner and goes with it, so it needs no call of its own, even
        // after a test that has destroyed it already.
        WinDestroyWindow(owner);
        PmTest::TearDown();
    }
    // Looked up anew on each call instead of being kept; the cast gives null if the peer is not a
    // QLineEdit.
    QLineEdit* View() { return qobject_cast<QLineEdit*>(pmi::Find(field)->peer.data()); }
    std::string Text() {
        char buf[128];
        WinQueryWindowText(field, sizeof buf, buf);
        return buf;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        // sendEvent delivers before it returns, so a test can check the text right after a key
        // without running an event loop.
        QApplication::sendEvent(View(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(View(), &release);
    }
    // Each QChar becomes a key press of its own with key code 0, so the field has only the event's
    // text to go by. A character outside the 16-bit range would arrive as two halves; the tests
    // use none.
    void Type(const QString& text) {
        for (QChar c : text)
            Key(0, Qt::NoModifier, QString(c));
    }
    HWND owner = 0, field = 0;
};

TEST_F(EntryFieldTest, ProgramTextIsShownSelectedAndReadBack) {
    // Code page 437 bytes: 0x82 is e acute, 0x81 u umlaut.
    ASSERT_TRUE(WinSetWindowText(field, "caf\x82 \x81"));
    EXPECT_EQ(View()->text(), QString::fromUtf8("caf\xC3\xA9 \xC3\xBC"));
    EXPECT_EQ(View()->selectedText(), View()->text()) << "typing replaces it";
    EXPECT_EQ(Text(), "caf\x82 \x81");
    // Six bytes in code page 437, one for each of c, a, f, e acute, the space and u umlaut.
    EXPECT_EQ(WinQueryWindowTextLength(field), 6);
    Type("x");
    EXPECT_EQ(Text(), "x");
    // Cut to the limit: the view and the window text agree.
    const std::string forty(40, 'a');
    WinSetWindowText(field, forty.c_str());
    EXPECT_EQ(Text(), std::string(ENTRYFIELD_DEFAULT_LIMIT, 'a'));
    EXPECT_EQ(View()->text().size(), ENTRYFIELD_DEFAULT_LIMIT);
}

TEST_F(EntryFieldTest, TypingStopsAtThirtyTwoCharactersWithTheAlarm) {
    // 31 characters leave room for one: of "cde" the c fits, and d and e are refused with an alarm
    // each.
    Type(QString(31, u'b'));
    EXPECT_EQ(PmAlarmCount(), 0u);
    Type("cde");
    EXPECT_EQ(Text(), std::string(31, 'b') + "c");
    EXPECT_EQ(PmAlarmCount(), 2u) << "one for each character refused";
    // Room again after a Backspace.
    Key(Qt::Key_Backspace);
    Type("z");
    EXPECT_EQ(Text(), std::string(31, 'b') + "z");
}

TEST_F(EntryFieldTest, CharactersTheCodePageLacksAreRefused) {
    Type(QString::fromUtf8("\xC3\xA9t\xC3\xA9 ")); // "été ": in code page 437
    Type(QString::fromUtf8("\xE2\x82\xAC"));       // the euro sign: not in it
    EXPECT_EQ(Text(), "\x82t\x82 ");
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(View()->text(), QString::fromUtf8("\xC3\xA9t\xC3\xA9 "));
}

// The answer ConvertOnAsk is to give, and below it the characters it was asked about, in UTF-8.
// They are globals because the handler is a plain function that gets nothing but the character.
BOOL g_fConvert = FALSE;
std::vector<std::string> g_asked;
BOOL ConvertOnAsk(const char* pszChar) {
    g_asked.push_back(pszChar);
    if (!g_fConvert) return FALSE;
    // The page and the text already held have to change together before TRUE is returned: the
    // field then stores the new character in page 1208, next to an e acute that has become two
    // bytes.
    PmSetCodePage(1208);
    PmRecodeLayerText(437, 1208);
    return TRUE;
}

// A character the page lacks goes to the program's question; converted, the field takes it.
TEST_F(EntryFieldTest, ACharacterThePageLacksAsksTheProgramAndIsTakenOnYes) {
    PmSetCodePageMissHandler(ConvertOnAsk);
    g_asked.clear();
    // The refusal has to come first: the round that converts leaves page 1208 set, in which the
    // byte 0x82 alone is no character.
    for (BOOL fConvert : {FALSE, TRUE}) {
        g_fConvert = fConvert;
        WinSetWindowText(field, "caf\x82");
        // Text set by the program is selected, so without this the typed dash would replace it
        // instead of following it.
        View()->end(false);
        Type(QString::fromUtf8("\xE2\x80\x94"));
        PmProcessPending();
        // The list is not cleared between the rounds, so it holds one question after the first and
        // two after the second.
        EXPECT_EQ(g_asked.size(), fConvert ? 2u : 1u);
        EXPECT_EQ(g_asked.back(), "\xE2\x80\x94");
        EXPECT_EQ(Text(), fConvert ? "caf\xC3\xA9\xE2\x80\x94" : "caf\x82");
    }
    // The cursor counts characters, not bytes: c, a, f, e acute and the dash make 5, though they
    // take 8 bytes.
    EXPECT_EQ(View()->cursorPosition(), 5);
    PmSetCodePageMissHandler(nullptr);
    PmSetCodePage(437);
}

// In UTF-8 the limit counts bytes and never cuts a character.
TEST_F(EntryFieldTest, TheLimitCountsBytesOfUtf8) {
    PmSetCodePage(1208);
    std::string greek;
    for (int i = 0; i < 20; ++i)
        greek += "\xCE\xBB"; // 40 bytes, 20 characters
    WinSetWindowText(field, greek.c_str());
    EXPECT_EQ(Text(), greek.substr(0, 32)) << "sixteen whole letters";
    // 1 + 40 bytes: after the "a" and fifteen letters 31 bytes are used, and the sixteenth letter
    // would need bytes 32 and 33. So 31 bytes stay, which are 16 characters in the view.
    WinSetWindowText(field, ("a" + greek).c_str());
    EXPECT_EQ(Text(), ("a" + greek).substr(0, 31)) << "a letter cut by the limit goes whole";
    EXPECT_EQ(View()->text().size(), 16);
    PmResetAlarmCount();
    View()->end(false);
    Type(QString::fromUtf8("\xCE\xBB")); // two more bytes: the limit is 32
    EXPECT_EQ(Text().size(), 31u);
    EXPECT_EQ(PmAlarmCount(), 1u);
    // One byte still fits where the two-byte letter did not: 31 + 1 = 32.
    Type("b");
    EXPECT_EQ(Text(), ("a" + greek).substr(0, 31) + "b");
    PmSetCodePage(437);
}

TEST_F(EntryFieldTest, EditingKeysAndUndo) {
    Type("hello world");
    Key(Qt::Key_Home);
    Key(Qt::Key_Delete);
    Key(Qt::Key_End);
    // After Home and Delete the text is "ello world"; two steps left with Shift select "ld", which
    // the X replaces as one step for undo.
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Type("X");
    EXPECT_EQ(Text(), "ello worX");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "ello world") << "undo gives back the replaced selection";
}

// Cut, copy and paste with the desktop's keys, both the common and the older ones.
TEST_F(EntryFieldTest, ClipboardKeys) {
    QClipboard* cb = QGuiApplication::clipboard();
    Type(QString::fromUtf8("gr\xC3\xBCn blue"));
    View()->setSelection(0, 4);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(cb->text(), QString::fromUtf8("gr\xC3\xBCn"));
    // The selection made before the copy still stands, so this cuts the same four characters
    // again.
    Key(Qt::Key_Delete, Qt::ShiftModifier); // cut
    EXPECT_EQ(Text(), " blue");
    Key(Qt::Key_End);
    Key(Qt::Key_Insert, Qt::ShiftModifier); // paste
    EXPECT_EQ(Text(), " blue" + std::string("gr\x81n"));
    View()->setSelection(0, 5);
    Key(Qt::Key_Insert, Qt::ControlModifier); // copy
    EXPECT_EQ(cb->text(), " blue");
    // Cutting " blue" leaves the cursor at the start, before the green word, so both pastes go in
    // ahead of it.
    Key(Qt::Key_X, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), " blue blue" + std::string("gr\x81n"));
}

TEST_F(EntryFieldTest, PastedTextIsOneLineOfTheCodePageWithinTheLimit) {
    QClipboard* cb = QGuiApplication::clipboard();
    struct Case {
        const char* name;
        const char* clip; // UTF-8
        std::string before, after;
        ULONG alarms;
    } cases[] = {
        {"line breaks become spaces", "one\r\ntwo\nthree\rfour", "ab", "aone two three fourb", 0},
        {"a foreign character refuses all", "price 5 \xE2\x82\xAC", "ab", "ab", 1},
        // As a page shows a control byte and another program copies it: the byte again.
        {"the glyph of a control byte", "x\xE2\x98\xBAy", "ab", "ax\x01yb", 0},
        {"cut to the limit", "0123456789012345678901234567890123456789", "ab",
         "a012345678901234567890123456789b", 1},
    };
    for (const Case& c : cases) {
        WinSetWindowText(field, c.before.c_str());
        // The cursor stands between a and b, so the result shows that a paste goes in at the
        // cursor and keeps what follows. For the 40 digits, the two letters leave room for 32 - 2
        // = 30, and the b is not pushed out.
        View()->setCursorPosition(1);
        PmResetAlarmCount();
        cb->setText(QString::fromUtf8(c.clip));
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.after) << c.name;
        EXPECT_EQ(PmAlarmCount(), c.alarms) << c.name;
    }
}

TEST_F(EntryFieldTest, MarginLiesAroundTheFieldOutsideItsRectangle) {
    QLineEdit* edit = View();
    // The margin is a sibling of the view, not its parent. QLineEdit is not derived from QFrame,
    // so the search does not find the field itself.
    const auto frames = edit->parentWidget()->findChildren<QFrame*>();
    ASSERT_EQ(frames.size(), 1);
    QFrame* margin = frames[0];
    EXPECT_FALSE(edit->hasFrame());
    SWP swp{};
    WinQueryWindowPos(field, &swp);
    EXPECT_EQ(swp.cx, 300) << "the window keeps its own rectangle";
    EXPECT_TRUE(margin->geometry().contains(edit->geometry()));
    EXPECT_GT(margin->width(), edit->width());
    WinSetWindowPos(field, HWND_TOP, 40, 50, 200, 20, SWP_MOVE | SWP_SIZE);
    EXPECT_TRUE(margin->geometry().contains(edit->geometry()));
    EXPECT_EQ(margin->geometry().center(), edit->geometry().center());
    WinShowWindow(field, FALSE);
    EXPECT_FALSE(margin->isVisibleTo(margin->parentWidget()));
    WinShowWindow(field, TRUE);
    EXPECT_TRUE(margin->isVisibleTo(margin->parentWidget()));
    // A QPointer turns null when its widget is deleted, so the margin can be checked after the
    // field is destroyed without touching freed memory.
    QPointer<QFrame> gone = margin;
    WinDestroyWindow(field);
    EXPECT_FALSE(gone && gone->isVisible());
    // Deferred deletions are asked for by type, since no event loop runs here to carry them out.
    for (int round = 0; round < 2; ++round) // the field's view, then the margin
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone) << "the margin goes with its field";

    // Without ES_MARGIN there is none.
    HWND plain = WinCreateWindow(owner, WC_ENTRYFIELD, "", WS_VISIBLE, 0, 0, 100, 20, owner,
                                 HWND_TOP, 8, nullptr, nullptr);
    EXPECT_TRUE(pmi::Find(plain)->peer->parentWidget()->findChildren<QFrame*>().isEmpty());
}

} // namespace
