// The multi-line entry field: import and export in both formats, the selection, the changed
// flag and the owner's notifications, the clipboard, the user's typing and pasting in the Qt
// view, and the view catching up with the program's changes once.
#include "platform/clipint.h"
#include "platform/mle.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <random>
#include <string>
#include <vector>

namespace {

// A window procedure gets no pointer to the fixture, so what the owner hears is kept in a global.
// SetUp empties it, and a test that counts the notes of a later step empties it again just before
// that step.
std::vector<std::pair<USHORT, ULONG>> g_notes; // code and mp2 of each WM_CONTROL

// Keeps the high half of mp1, which is the notification code, and the whole of mp2, its detail,
// for example MLN_CLPBDFAIL with MLPF_FOREIGNTEXT. The low half, the control's id, is dropped: the
// owner has just one control.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) {
        g_notes.push_back({SHORT2FROMMP(mp1), LONGFROMMP(mp2)});
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Byte b stands at index b - 1, which lets a test look up the character for 0x82 at [0x82 - 1].
// The counter is an int because an unsigned char could not reach the 256 that ends the loop.
std::string AllBytesButNul() {
    std::string s;
    for (int b = 1; b < 256; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

class MleTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_notes.clear();
        // The limit belongs to no window, so a value left by one test would reach the next. It is
        // therefore reset here and in TearDown; 0 stands for no limit of the test's own.
        PmSetMleMemoryLimit(0);
        ASSERT_TRUE(WinRegisterClass(hab, "MleOwner", OwnerProc, 0, 0));
        owner = WinCreateWindow(HWND_DESKTOP, "MleOwner", "owner", WS_VISIBLE, 0, 0, 400, 300,
                                HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_TRUE(owner);
        WinShowWindow(owner, TRUE);
        mle = WinCreateWindow(owner, WC_MLE, "", WS_VISIBLE | MLS_HSCROLL | MLS_VSCROLL, 0, 0, 400,
                              300, owner, HWND_TOP, 259, nullptr, nullptr);
        ASSERT_TRUE(mle);
        // Takes the text limit away, since some tests import 300000 bytes. A test that needs a
        // limit sets its own.
        Send(MLM_SETTEXTLIMIT, MPFROMLONG(-1), 0);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        PmSetMleMemoryLimit(0);
        // Destroying the owner destroys its child, the entry field, with it. This also suits the
        // test that has destroyed the field already.
        WinDestroyWindow(owner);
        PmTest::TearDown();
    }
    // Gives every answer as a ULONG, so a FALSE from the field compares equal to 0u.
    ULONG Send(ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0) {
        return LONGFROMMR(WinSendMsg(mle, msg, mp1, mp2));
    }
    // Imports the bytes at ipt in pieces of at most cbPiece; returns the bytes taken.
    ULONG Import(const std::string& bytes, IPT ipt = 0, ULONG cbPiece = 64000) {
        // The field is given the address of this local buffer, so it must be told to forget it,
        // with the 0, 0 message below, before the function returns.
        std::vector<char> area(cbPiece);
        Send(MLM_SETIMPORTEXPORT, MPFROMP(area.data()), MPFROMLONG(cbPiece));
        ULONG done = 0;
        while (done < bytes.size()) {
            const ULONG n = std::min<ULONG>(cbPiece, static_cast<ULONG>(bytes.size()) - done);
            std::memcpy(area.data(), bytes.data() + done, n);
            // ipt goes by address and the field moves it behind what it took, so the next piece
            // follows on without any sum here.
            const ULONG taken = Send(MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(n));
            // A piece may be taken in part, and the next round then offers the rest. With a limit
            // of 5, "abcdefgh" gives 5, then "fgh" gives 0. Without this break a full field would
            // keep the loop running for ever.
            if (!taken) break;
            done += taken;
        }
        Send(MLM_SETIMPORTEXPORT, 0, 0);
        return done;
    }
    // The whole text in the current format, through an area of cbPiece bytes.
    std::string Export(ULONG cbPiece = 64000, int* pPieces = nullptr) {
        const ULONG cch = Send(MLM_QUERYTEXTLENGTH);
        // The length in the current format can exceed the length held: "a\nb" is 3 bytes in the
        // field and 4 as CF_TEXT. The loop below has to count against the exported length, as out
        // grows in exported bytes.
        const ULONG cb = Send(MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(0), MPFROMLONG(cch));
        std::vector<char> area(cbPiece);
        Send(MLM_SETIMPORTEXPORT, MPFROMP(area.data()), MPFROMLONG(cbPiece));
        std::string out;
        IPT ipt = 0;
        int pieces = 0;
        while (out.size() < cb) {
            // Set afresh each round, because MLM_EXPORT overwrites it with the number of bytes
            // asked for but not written.
            ULONG want = std::min<ULONG>(cbPiece, cb - static_cast<ULONG>(out.size()));
            const ULONG written = Send(MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&want));
            if (!written) break;
            ++pieces;
            out.append(area.data(), written);
        }
        Send(MLM_SETIMPORTEXPORT, 0, 0);
        if (pPieces) *pPieces = pieces;
        return out;
    }
    // Leaves the format at CF_TEXT, whatever it was before. A test that imports untranslated bytes
    // after a call to this must set MLFIE_NOTRANS again, and a check in CF_TEXT may rely on the
    // call.
    std::string Text() { // the state's bytes, one LF a line break
        Send(MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS));
        std::string s = Export();
        Send(MLM_FORMAT, MPFROMSHORT(MLFIE_CFTEXT));
        return s;
    }
    // The program's changes reach the Qt view only when it catches up, so a test that wants to see
    // the view still waiting must use PmMlePeer directly.
    QPlainTextEdit* View() {
        PmMleCatchUp(mle);
        return PmMlePeer(mle);
    }
    // The user selects in the view: the anchor, then the cursor.
    void Select(int anchor, int cursor) {
        QPlainTextEdit* v = View();
        // This cursor is a separate one on the same document; nothing moves in the view until
        // setTextCursor. Setting the anchor first and moving with KeepAnchor allows a backward
        // selection, such as 5 to 2. In a single-byte code page the view's positions equal the
        // field's byte positions.
        QTextCursor c(v->document());
        c.setPosition(anchor);
        c.setPosition(cursor, QTextCursor::KeepAnchor);
        v->setTextCursor(c);
    }
    // sendEvent delivers at once, so the events can live on the stack. View() is asked again for
    // each one, which makes the view catch up before the key arrives.
    void Key(int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(View(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(View(), &release);
    }
    // The key code is Key_A for ordinary characters, whatever they are, since the event's text
    // carries the character. Return and Tab go under their own codes. The loop runs over UTF-16
    // units, so a character above U+FFFF would arrive as two presses.
    void Type(const QString& text) {
        for (QChar c : text) {
            if (c == u'\n')
                Key(Qt::Key_Return, "\r");
            else if (c == u'\t')
                Key(Qt::Key_Tab, "\t");
            else
                Key(Qt::Key_A, QString(c));
        }
    }
    size_t Notes(USHORT code) {
        return static_cast<size_t>(std::count_if(g_notes.begin(), g_notes.end(),
                                                 [code](auto& n) { return n.first == code; }));
    }
    HWND owner = 0, mle = 0;
};

// The gap buffer against a plain string, through inserts and deletes anywhere.
TEST(GapTextTest, AgreesWithAStringWhereverTheGapIs) {
    pmmle::GapText gap;
    std::string plain;
    // A fixed seed gives the same steps on each run, so the step number in a failure message can
    // be reached again.
    std::mt19937 rng(10);
    for (int step = 0; step < 3000; ++step) {
        // The remainder is taken of size + 1, so that the end of the text is a possible position
        // too.
        const size_t pos = plain.empty() ? 0 : rng() % (plain.size() + 1);
        if (rng() % 3 == 0 && !plain.empty()) {
            // The count may be 0 or reach past the end. std::string::erase then removes just what
            // is there, and the gap buffer has to do the same for the sizes to agree.
            const size_t n = rng() % 40;
            gap.Erase(pos, n);
            plain.erase(std::min(pos, plain.size()), n);
        } else {
            std::string piece(rng() % (step % 100 == 0 ? 5000 : 30), '\0');
            // One character in eight or so is lowered by 87, which moves 'a' to 'z' (97 to 122)
            // down to 10 to 35. The lowest of these is 10, the line feed, so Count has something
            // to find.
            for (char& c : piece)
                c = static_cast<char>('a' + rng() % 26 - (rng() % 8 == 0 ? 87 : 0));
            gap.Insert(pos, piece.data(), piece.size());
            plain.insert(pos, piece);
        }
        ASSERT_EQ(gap.size(), plain.size()) << "step " << step;
        // The sizes are compared at each step, but the whole text only at every fiftieth, as that
        // copies all of it.
        if (step % 50 == 0) {
            ASSERT_EQ(gap.Substr(0, gap.size()), plain) << "step " << step;
            // A third plus a half is five sixths, so the range stays inside the text. For an empty
            // text both are 0, which Count must accept, while At needs a character and is skipped.
            const size_t from = plain.size() / 3, n = plain.size() / 2;
            EXPECT_EQ(gap.Count(from, n, '\n'),
                      static_cast<size_t>(
                          std::count(plain.begin() + from, plain.begin() + from + n, '\n')));
            if (!plain.empty()) {
                EXPECT_EQ(gap.At(from), plain[from]);
            }
        }
    }
}

TEST_F(MleTest, ImportTakesLineEndsByFormatAndExportGivesThemBack) {
    // In CF_TEXT only the pair CR LF becomes a line break, so "\r\r\n" is held as "\r\n" and a
    // lone CR stays. MLFIE_NOTRANS keeps the CR as a character, and as each LF goes out as CR LF,
    // "a\r\nb" is exported as "a\r\r\nb".
    struct Case {
        ULONG format;
        std::string in;
        std::string text;   // what the editor then holds (LF a line break)
        std::string cfText; // exported as CF_TEXT
    } cases[] = {
        {MLFIE_CFTEXT, "a\nb", "a\nb", "a\r\nb"},
        {MLFIE_CFTEXT, "a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n"},
        {MLFIE_CFTEXT, "lone\rcr", "lone\rcr", "lone\rcr"},
        {MLFIE_CFTEXT, "\r\r\n", "\r\n", "\r\r\n"},
        {MLFIE_NOTRANS, "a\r\nb", "a\r\nb", "a\r\r\nb"},
        {MLFIE_NOTRANS, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
        Send(MLM_FORMAT, MPFROMSHORT(c.format));
        EXPECT_EQ(Import(c.in), c.in.size());
        // Must come before the checks that follow: it switches the format to CF_TEXT, in which the
        // formatted length and the export are then measured.
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Send(MLM_QUERYTEXTLENGTH), c.text.size());
        EXPECT_EQ(Send(MLM_QUERYFORMATTEXTLENGTH, MPFROMLONG(0), MPFROMLONG(-1)), c.cfText.size());
        EXPECT_EQ(Export(), c.cfText);
    }
}

TEST_F(MleTest, CrLfCutBetweenTwoPiecesIsOneLineBreak) {
    const std::string crlf = "one\r\ntwo\r\nthree\r\n";
    // Pieces of 4 bring "one\r" and then "\ntwo", and pieces of 1 part every pair. The LF has to
    // join the CR already taken, and both bytes still count as taken, so the sum is the full 17.
    for (ULONG piece = 1; piece <= 6; ++piece) {
        Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
        EXPECT_EQ(Import(crlf, 0, piece), crlf.size()) << piece;
        EXPECT_EQ(Text(), "one\ntwo\nthree\n") << "pieces of " << piece;
    }
}

TEST_F(MleTest, ExportStopsAtTheAreaAndNeverSplitsALineBreak) {
    Import("ab\ncd");
    char area[3] = {};
    Send(MLM_SETIMPORTEXPORT, MPFROMP(area), MPFROMLONG(sizeof area));
    IPT ipt = 0;
    // The text goes out as "ab\r\ncd", 6 bytes. After "ab" one byte is left in the area, too
    // little for CR LF, so the call stops at 2. The next call fits "\r\nc" exactly, and the third
    // has only "d" to give.
    ULONG want = 3;
    EXPECT_EQ(Send(MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&want)), 2u) << "\"ab\" and no lone CR";
    EXPECT_EQ(ipt, 2);
    EXPECT_EQ(want, 1u) << "what was asked for and not written";
    want = 3;
    EXPECT_EQ(Send(MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&want)), 3u);
    EXPECT_EQ(std::string(area, 3), "\r\nc");
    want = 100; // more than the area: the area's size is the most
    EXPECT_EQ(Send(MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&want)), 1u);
    EXPECT_EQ(Send(MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&want)), 0u) << "at the end";
    Send(MLM_SETIMPORTEXPORT, 0, 0);
    EXPECT_EQ(Send(MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&want)), 0u) << "no area";
    // Back at the start, so that the refusal below comes from the missing area and not from a
    // position at the end.
    ipt = 0;
    EXPECT_EQ(Send(MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(1)), 0u) << "no area";
}

TEST_F(MleTest, EveryByteButNulComesBackAndShowsAsItsCodePageCharacter) {
    const std::string all = AllBytesButNul();
    Send(MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS));
    ASSERT_EQ(Import(all), all.size());
    const QString shown = View()->toPlainText();
    ASSERT_EQ(shown.size(), 255);
    EXPECT_EQ(shown[0x01 - 1], QChar(0x263A)) << "0x01 is a face";
    EXPECT_EQ(shown[0x0D - 1], QChar(0x266A)) << "a CR is a note, not a line break";
    EXPECT_EQ(shown[0x09 - 1], QChar(u'\t'));
    EXPECT_EQ(shown[0x0A - 1], QChar(u'\n'));
    EXPECT_EQ(shown[0x7F - 1], QChar(0x2302));
    EXPECT_EQ(shown[0x82 - 1], QChar(0x00E9));
    EXPECT_EQ(View()->document()->blockCount(), 2) << "one line break";
    EXPECT_EQ(Text(), all);
    // What the user types at the end goes into the bytes as well.
    Select(255, 255);
    // The typed letter is U+00D6, which code page 437 has at 0x99; the state must hold that one
    // byte and not the two of its UTF-8 form.
    Type(QString::fromUtf8("\xc3\x96!"));
    EXPECT_EQ(Text(), all + "\x99!");
}

TEST_F(MleTest, TheLimitCutsAnImportAndTheFlagFollowsEveryChange) {
    EXPECT_EQ(Send(MLM_QUERYCHANGED), 0u);
    Send(MLM_SETTEXTLIMIT, MPFROMLONG(5), 0);
    EXPECT_EQ(Send(MLM_QUERYTEXTLIMIT), 5u);
    EXPECT_EQ(Import("abcdefgh"), 5u) << "the limit takes the rest";
    EXPECT_EQ(Text(), "abcde");
    EXPECT_EQ(Send(MLM_QUERYCHANGED), 1u);
    EXPECT_FALSE(Send(MLM_SETTEXTLIMIT, MPFROMLONG(3), 0)) << "the text is longer";
    EXPECT_EQ(Send(MLM_SETCHANGED, MPFROMLONG(FALSE)), 1u) << "answers the flag it had";
    EXPECT_EQ(Send(MLM_QUERYCHANGED), 0u);
    // Nothing goes in, so the flag cleared above must stay clear: a refused import is no change.
    EXPECT_EQ(Import("x"), 0u) << "full";
    EXPECT_EQ(Send(MLM_QUERYCHANGED), 0u);
    Send(MLM_SETTEXTLIMIT, MPFROMLONG(-1), 0);
    EXPECT_EQ(Import("xyz", 5), 3u);
    EXPECT_EQ(Text(), "abcdexyz");
    EXPECT_EQ(Notes(MLN_CHANGE), 0u) << "the program's own imports tell nobody";
}

TEST_F(MleTest, ASelectionKeepsToItsTextWhenAnImportComesBeforeIt) {
    // The import is 3 bytes long, so what lies behind it moves by 3: a selection of 2 to 5 becomes
    // 5 to 8 when the text goes in at 0. At the selection's own edge the selected text decides: it
    // stays 2 to 5 for an import at 5, and an import at its start pushes it on whole.
    struct Case {
        int anchor, cursor, ipt;
        size_t min, max, cursorAfter;
    } cases[] = {
        {2, 5, 5, 2, 5, 5}, // cursor at the end: the file follows the selection
        {5, 2, 2, 5, 8, 5}, // cursor at the start: the selected text moves on with it
        {3, 3, 3, 3, 3, 3}, // no selection: the cursor stays before the new text
        {2, 5, 0, 5, 8, 8}, // all of it after the insertion point
        {2, 5, 7, 2, 5, 5}, // all of it before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor << "-" << c.cursor << " at " << c.ipt);
        Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
        Import("0123456789");
        Select(c.anchor, c.cursor);
        Import("abc", c.ipt);
        EXPECT_EQ(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_MINSEL)), c.min);
        EXPECT_EQ(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_MAXSEL)), c.max);
        EXPECT_EQ(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL)), c.cursorAfter);
        QTextCursor shown = View()->textCursor();
        EXPECT_EQ(static_cast<size_t>(shown.position()), c.cursorAfter) << "the view follows";
        EXPECT_EQ(static_cast<size_t>(shown.selectionStart()), c.min);
        EXPECT_EQ(static_cast<size_t>(shown.selectionEnd()), c.max);
    }
}

TEST_F(MleTest, ManyImportsReachTheViewOnceAndOnlyWhenItCatchesUp) {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "line " + std::to_string(i) + " \x82t\x82\n";
    // Taken from the peer and not through View(), which would make the view catch up, the very
    // thing this test has to hold back.
    QTextDocument* doc = PmMlePeer(mle)->document();
    std::vector<int> added; // characters each change of the view's text brought
    QObject::connect(doc, &QTextDocument::contentsChange,
                     [&added](int, int, int n) { added.push_back(n); });
    Send(MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS));
    ASSERT_EQ(Import(text, 0, 1000), text.size()); // 300 imports
    EXPECT_TRUE(added.empty()) << "the view waits";
    // An empty QTextDocument counts one character, its closing paragraph separator.
    EXPECT_EQ(doc->characterCount(), 1);
    PmMleCatchUp(mle);
    EXPECT_EQ(std::count_if(added.begin(), added.end(), [](int n) { return n > 1; }), 1)
        << "one insert for all the pieces";
    added.clear();
    EXPECT_EQ(doc->blockCount(), static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1);
    EXPECT_EQ(Text(), text);

    // A small change of the program's later is one edit of the view, which its undo keeps.
    Import("NEW", 5);
    PmMleCatchUp(mle);
    // Exactly one change of three characters: the view receives the edit alone and is not filled
    // again with the whole text, which would lose its undo history.
    EXPECT_EQ(added, std::vector<int>{3});
    EXPECT_EQ(doc->findBlockByNumber(0).text(), "line NEW0 \u00e9t\u00e9");
    Key(Qt::Key_Z, "\x1a", Qt::ControlModifier);
    EXPECT_EQ(Text(), text) << "undone in the view and in the bytes";
}

TEST_F(MleTest, TypingTellsTheOwnerAndCharactersThePageLacksAreRefused) {
    Import("ab");
    // The import has just set the flag; it is cleared so that the later check shows the typing
    // setting it.
    Send(MLM_SETCHANGED, MPFROMLONG(FALSE));
    Select(1, 1);
    PmResetAlarmCount();
    // Four characters are typed and three go in: x, e acute as 0x82, and the tab. That gives three
    // change notes, one alarm for the euro sign, and a cursor moved from 1 to 4.
    Type(QString::fromUtf8("x\xe2\x82\xac\xc3\xa9\t"));
    EXPECT_EQ(Text(), "ax\x82\tb") << "the euro sign has no byte here";
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(Notes(MLN_CHANGE), 3u);
    EXPECT_EQ(Send(MLM_QUERYCHANGED), 1u);
    EXPECT_EQ(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL)), 4u);

    // Shift+Enter breaks the line like Enter; Ctrl+Z undoes and Ctrl+Y redoes.
    Key(Qt::Key_Return, "\r", Qt::ShiftModifier);
    EXPECT_EQ(Text(), "ax\x82\t\nb");
    Key(Qt::Key_Z, "\x1a", Qt::ControlModifier);
    EXPECT_EQ(Text(), "ax\x82\tb");
    Key(Qt::Key_Y, "\x19", Qt::ControlModifier);
    EXPECT_EQ(Text(), "ax\x82\t\nb");

    // The limit holds for typing too.
    Send(MLM_SETTEXTLIMIT, MPFROMLONG(static_cast<LONG>(Text().size())), 0);
    PmResetAlarmCount();
    Type("z");
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(Text(), "ax\x82\t\nb");
}

TEST_F(MleTest, CutCopyPasteAndClearGoThroughTheDesktopClipboard) {
    QClipboard* cb = QGuiApplication::clipboard();
    Import("caf\x82 \x01 end");
    EXPECT_FALSE(Send(MLM_COPY)) << "nothing selected";
    // Six bytes, the 0x01 included. The desktop gets them as Unicode characters, with a face for
    // 0x01, while the program's own reader gets the bytes back unchanged.
    Select(0, 6);
    EXPECT_TRUE(Send(MLM_COPY));
    EXPECT_EQ(cb->text(), QString::fromUtf8("caf\xc3\xa9 \xe2\x98\xba"))
        << "as the editor shows it";
    std::string bytes;
    EXPECT_EQ(pmi::QueryClipboardText(&bytes), pmi::TextFound::Text);
    EXPECT_EQ(bytes, "caf\x82 \x01") << "the bytes themselves for another copy of the program";

    // Clears the flag set by the import, so that the cut has to set it again. The one change note
    // counted below also shows that the copy told the owner of no change.
    Send(MLM_SETCHANGED, MPFROMLONG(FALSE));
    EXPECT_TRUE(Send(MLM_CUT));
    EXPECT_EQ(Text(), " end");
    EXPECT_EQ(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL)), 0u);
    EXPECT_EQ(Notes(MLN_CHANGE), 1u);
    EXPECT_EQ(Send(MLM_QUERYCHANGED), 1u);

    // Text from another program: converted, with CR LF as one line break.
    cb->setText(QString::fromUtf8("na\xc3\xafve\r\nline"));
    EXPECT_TRUE(Send(MLM_PASTE));
    EXPECT_EQ(Text(), "na\x8bve\nline end");
    EXPECT_EQ(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL)), 10u) << "behind the text";
    EXPECT_EQ(View()->toPlainText(), QString::fromUtf8("na\xc3\xafve\nline end"));

    // A character outside the code page: nothing goes in, the alarm, and the owner is told.
    cb->setText(QString::fromUtf8("5 \xe2\x82\xac"));
    PmResetAlarmCount();
    g_notes.clear();
    EXPECT_FALSE(Send(MLM_PASTE));
    EXPECT_EQ(Text(), "na\x8bve\nline end");
    EXPECT_EQ(PmAlarmCount(), 1u);
    // Exactly one note: the failure is reported, and no change is reported beside it, since the
    // text stayed as it was.
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0], (std::pair<USHORT, ULONG>{MLN_CLPBDFAIL, MLPF_FOREIGNTEXT}));

    Select(0, 2);
    EXPECT_TRUE(Send(MLM_CLEAR));
    EXPECT_EQ(Text(), "\x8bve\nline end");
    EXPECT_EQ(cb->text(), QString::fromUtf8("5 \xe2\x82\xac")) << "Clear leaves the clipboard";
    EXPECT_FALSE(Send(MLM_CLEAR)) << "nothing selected";
}

TEST_F(MleTest, PastingAndDroppingInTheViewAreCheckedAlike) {
    QClipboard* cb = QGuiApplication::clipboard();
    Import("[]");
    // Puts the cursor between the brackets, so the pasted text must land there and not at either
    // end.
    Select(1, 1);
    cb->setText(QString::fromUtf8("\xc3\xa0 la"));
    Key(Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_EQ(Text(), "[\x85 la]");
    PmResetAlarmCount();
    g_notes.clear();
    cb->setText(QString::fromUtf8("\xe2\x80\x93"));
    Key(Qt::Key_V, "\x16", Qt::ControlModifier);
    EXPECT_EQ(Text(), "[\x85 la]");
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(Notes(MLN_CLPBDFAIL), 1u);

    // Ctrl+C in the view gives the state's bytes, control bytes included.
    Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
    Import("a\x0d\x7f");
    Select(0, 3);
    Key(Qt::Key_C, "\x03", Qt::ControlModifier);
    std::string bytes;
    EXPECT_EQ(pmi::QueryClipboardText(&bytes), pmi::TextFound::Text);
    EXPECT_EQ(bytes, "a\x0d\x7f");
    Select(3, 3);
    Key(Qt::Key_V, "\x16", Qt::ControlModifier);
    // The literal is in two parts because a hex escape takes every hex digit that follows: written
    // as one, the a would be read as part of \x7f.
    EXPECT_EQ(Text(), "a\x0d\x7f"
                      "a\x0d\x7f");
}

TEST_F(MleTest, ATextThatCannotBeHeldIsNotTakenAtAll) {
    Import("abc");
    PmSetMleMemoryLimit(100);
    // Unlike the text limit, which lets in as much of a piece as fits, a lack of memory refuses
    // the piece whole.
    EXPECT_EQ(Import(std::string(200, 'x'), 3), 0u) << "the piece does not fit";
    EXPECT_EQ(Text(), "abc");
    QGuiApplication::clipboard()->setText(QString(200, u'y'));
    g_notes.clear();
    EXPECT_FALSE(Send(MLM_PASTE));
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0], (std::pair<USHORT, ULONG>{MLN_CLPBDFAIL, MLPF_NOROOM}));
    EXPECT_EQ(Text(), "abc");
}

TEST_F(MleTest, StaleHandlesAndBadParametersAreRefused) {
    IPT ipt = -1;
    char area[4] = "abc";
    Send(MLM_SETIMPORTEXPORT, MPFROMP(area), MPFROMLONG(3));
    EXPECT_EQ(Send(MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(3)), 0u);
    EXPECT_EQ(Send(MLM_IMPORT, 0, MPFROMLONG(3)), 0u);
    EXPECT_EQ(Send(MLM_EXPORT, 0, 0), 0u);
    EXPECT_FALSE(Send(MLM_FORMAT, MPFROMSHORT(7)));
    EXPECT_FALSE(Send(MLM_SETFONT, 0));
    // The field is still empty here, so a start of 5 lies past its end and nothing is deleted. An
    // import treats such a position as the end instead, as shown next.
    EXPECT_EQ(Send(MLM_DELETE, MPFROMLONG(5), MPFROMLONG(1)), 0u);
    ipt = 99; // past the end: at the end
    EXPECT_EQ(Send(MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(3)), 3u);
    EXPECT_EQ(ipt, 3);
    Send(MLM_SETIMPORTEXPORT, 0, 0);
    // Keeps the handle's value, to send a message to it and ask for its view once the window is
    // gone.
    const HWND gone = mle;
    WinDestroyWindow(mle);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(gone, MLM_QUERYTEXTLENGTH, 0, 0)), 0u);
    EXPECT_EQ(PmMlePeer(gone), nullptr);
    // Lets events still queued from the destroyed field run while the test can notice a failure.
    PmProcessPending();
}

// ---- MLM_SEARCH ---------------------------------------------------------------------------

struct Found {
    BOOL result;
    IPT ipt;
    USHORT cch;
    // EXPECT_EQ compares whole results with this, and the operator below lets a failure print the
    // three values.
    bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.result << ", " << f.ipt << ", " << f.cch << "}";
}

// From the cursor (or iptStart) to the end (or iptStop), as the page window asks.
Found Search(HWND mle, const std::string& text, ULONG style, IPT start = -1, IPT stop = -1) {
    MLE_SEARCHDATA sd{};
    sd.cb = sizeof sd;
    // The record's pointer is not const, hence the cast. The text has to outlive the call only, as
    // the record is a local one as well.
    sd.pchFind = const_cast<PCHAR>(text.c_str());
    sd.cchFind = static_cast<SHORT>(text.size());
    sd.iptStart = start;
    sd.iptStop = stop;
    // A value that no expected result has, so the 0 expected after a failed search shows that the
    // field wrote it.
    sd.cchFound = 99;
    const BOOL r = LONGFROMMR(WinSendMsg(mle, MLM_SEARCH, MPFROMLONG(style), MPFROMP(&sd)));
    // Without a match the position is given as -1, whatever the record holds, so all failed
    // searches compare equal to one value.
    return {r, r ? sd.iptStart : -1, sd.cchFound};
}

TEST_F(MleTest, SearchSelectsMatchesInOrderFromTheCursorWithOrWithoutCase) {
    Import("Alpha, beta, alpha");
    const ULONG select = MLFSEARCH_SELECTMATCH;
    auto sel = [&] {
        return std::pair(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_ANCHORSEL)),
                         Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL)));
    };
    Select(0, 0);
    EXPECT_EQ(Search(mle, "alpha", select), (Found{TRUE, 0, 5}));
    EXPECT_EQ(sel(), std::pair(0u, 5u)) << "the match selected, the cursor at its end";
    // The first match left the cursor at 5, and the search goes on from there to the match at 13.
    // That one ends at 18, the end of the text, so a third search finds nothing.
    EXPECT_EQ(Search(mle, "alpha", select), (Found{TRUE, 13, 5}));
    EXPECT_EQ(sel(), std::pair(13u, 18u));
    EXPECT_EQ(Search(mle, "alpha", select), (Found{FALSE, -1, 0}));
    EXPECT_EQ(sel(), std::pair(13u, 18u)) << "no match leaves the selection";
    EXPECT_EQ(View()->textCursor().selectedText(), "alpha");

    Select(0, 0);
    EXPECT_EQ(Search(mle, "alpha", select | MLFSEARCH_CASESENSITIVE), (Found{TRUE, 13, 5}));
    Select(0, 0);
    EXPECT_EQ(Search(mle, "ALPHA", MLFSEARCH_CASESENSITIVE), (Found{FALSE, -1, 0}));
    // Without SELECTMATCH the match is only told.
    Select(3, 3);
    EXPECT_EQ(Search(mle, "BETA", 0), (Found{TRUE, 7, 4}));
    EXPECT_EQ(sel(), std::pair(3u, 3u));
    // A match before the cursor, or one that crosses the stop, is not found.
    Select(8, 8);
    EXPECT_EQ(Search(mle, "beta", select), (Found{FALSE, -1, 0}));
    EXPECT_EQ(Search(mle, "beta", 0, 0), (Found{TRUE, 7, 4})) << "from an explicit start";
    // The second match covers 13 to 18 and so crosses a stop of 17. From 0 the first match is
    // still found; from 1 there is none left.
    EXPECT_EQ(Search(mle, "alpha", 0, 0, 17), (Found{TRUE, 0, 5}));
    EXPECT_EQ(Search(mle, "alpha", 0, 1, 17), (Found{FALSE, -1, 0}));
    EXPECT_EQ(Search(mle, "", select, 0), (Found{FALSE, -1, 0})) << "an empty text";
    EXPECT_EQ(Search(mle, "alpha", 0, 40), (Found{FALSE, -1, 0})) << "a start past the end";
}

TEST_F(MleTest, SearchFoldsTheCodePagesLettersAndCrossesTheTextsGap) {
    // Code page 437: e acute 0x82, E acute 0x90; a umlaut 0x84, A umlaut 0x8E.
    Import("Caf\x90 cr\x8eme\ncaf\x82");
    // Found at 0 although the byte there is 0x90, the capital: the fold pairs it with 0x82. With
    // case kept, the same search passes it by and finds the last word at 11.
    EXPECT_EQ(Search(mle, "caf\x82", 0, 0), (Found{TRUE, 0, 4}));
    EXPECT_EQ(Search(mle, "CR\x84ME", 0, 0), (Found{TRUE, 5, 5}));
    EXPECT_EQ(Search(mle, "caf\x82", MLFSEARCH_CASESENSITIVE, 0), (Found{TRUE, 11, 4}));
    EXPECT_EQ(Search(mle, "cafe", 0, 0), (Found{FALSE, -1, 0})) << "an accent is no case";
    EXPECT_EQ(Search(mle, "me\nca", 0, 0), (Found{TRUE, 8, 5})) << "over a line break";
    // An insert in the middle leaves the text's gap there: a match across it.
    IPT ipt = 4;
    Send(MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS));
    std::string piece = "-au-lait";
    Send(MLM_SETIMPORTEXPORT, MPFROMP(piece.data()), MPFROMLONG(piece.size()));
    Send(MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(piece.size()));
    ASSERT_EQ(Text(), "Caf\x90-au-lait cr\x8eme\ncaf\x82");
    // The inserted bytes now end at 12, so this match from 8 to 16 takes four bytes from them and
    // four from the text that stood behind.
    EXPECT_EQ(Search(mle, "LAIT CR\x84", 0, 0), (Found{TRUE, 8, 8}));
    EXPECT_EQ(Search(mle, "t cr", MLFSEARCH_CASESENSITIVE, 0), (Found{TRUE, 11, 4}));
}

// Replace all: every match in the range, without overlapping, in one change that the view's
// Undo takes back whole; the owner hears of it once, the cursor stands behind the last one.
TEST_F(MleTest, ChangeAllReplacesEveryMatchAsOneUndoStep) {
    // The cursor is counted in the new text: "gamma, beta, gamma" ends at 18. In "aaaaa" the
    // search goes on behind each match, giving two replacements and one a left over. In the range
    // 2 to 6 of "xx xx xx" only the match at 3 lies wholly inside.
    struct Case {
        const char* what;
        std::string text, find, with;
        ULONG style;
        IPT start, stop;
        std::string after;
        LONG count;
        ULONG cursor; // behind the last replacement
    } cases[] = {
        {"case ignored", "Alpha, beta, alpha", "alpha", "gamma", 0, 0, -1, "gamma, beta, gamma", 2,
         18},
        {"case kept", "Alpha, beta, alpha", "alpha", "x", MLFSEARCH_CASESENSITIVE, 0, -1,
         "Alpha, beta, x", 1, 14},
        {"no overlaps", "aaaaa", "aa", "b", 0, 0, -1, "bba", 2, 2},
        {"longer and shorter, across lines", "one\ntwo one\n", "one", "three", 0, 0, -1,
         "three\ntwo three\n", 2, 15},
        {"by nothing", "a-b-c", "-", "", 0, 0, -1, "abc", 2, 2},
        {"inside a range", "xx xx xx", "xx", "y", 0, 2, 6, "xx y xx", 1, 4},
        {"accented letters of the code page", "Caf\x90 caf\x82", "CAF\x82", "tea", 0, 0, -1,
         "tea tea", 2, 7},
        {"none", "abc", "z", "y", 0, 0, -1, "abc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Send(MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS));
        Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
        Import(c.text);
        Send(MLM_FORMAT, MPFROMSHORT(MLFIE_CFTEXT));
        // View() first brings the import into the view, and then its undo step is dropped. The
        // replacement is thus the only step left, which the check for no further undo relies on.
        View()->document()->clearUndoRedoStacks();
        g_notes.clear();
        MLE_SEARCHDATA sd{};
        sd.cb = sizeof sd;
        sd.pchFind = const_cast<PCHAR>(c.find.c_str());
        sd.cchFind = static_cast<SHORT>(c.find.size());
        sd.pchReplace = const_cast<PCHAR>(c.with.c_str());
        sd.cchReplace = static_cast<SHORT>(c.with.size());
        sd.iptStart = c.start;
        sd.iptStop = c.stop;
        // With MLFSEARCH_CHANGEALL the answer is the number of replacements, not merely whether
        // something was found.
        const LONG n = static_cast<LONG>(
            Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL | c.style), MPFROMP(&sd)));
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Notes(MLN_CHANGE), c.count ? 1u : 0u);
        if (!c.count) continue;
        EXPECT_EQ(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL)), c.cursor);
        // Where char is signed, bytes from 0x80 up are negative. toStdString gives UTF-8, which
        // equals the field's bytes only for plain ASCII, so other texts are left out of this
        // comparison.
        if (std::all_of(c.after.begin(), c.after.end(), [](char ch) { return ch > 0; })) {
            EXPECT_EQ(View()->toPlainText().toStdString(), c.after) << "the view shows it";
        }
        View()->undo();
        // The undo happens in the view; pending work is run before the field's bytes are read
        // again.
        PmProcessPending();
        EXPECT_EQ(Text(), c.text) << "one Undo takes all of it back";
        EXPECT_FALSE(View()->document()->isUndoAvailable());
    }

    // Far more than the view takes as edits otherwise: still one step of its Undo.
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += "ab ";
    Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
    Import(big);
    View()->document()->clearUndoRedoStacks();
    MLE_SEARCHDATA sd{};
    sd.cb = sizeof sd;
    sd.pchFind = const_cast<PCHAR>("ab");
    sd.cchFind = 2;
    sd.pchReplace = const_cast<PCHAR>("xyz");
    sd.cchReplace = 3;
    sd.iptStart = 0;
    sd.iptStop = -1;
    EXPECT_EQ(Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL), MPFROMP(&sd)), 100000u);
    EXPECT_EQ(Text().substr(0, 8), "xyz xyz ");
    View()->undo();
    PmProcessPending();
    EXPECT_EQ(Text(), big);
}

// A Replace all that makes the text larger than its limit, or than memory, changes nothing;
// so does an insert that does not fit. MLM_INSERT puts its bytes in place of the selection.
TEST_F(MleTest, ChangeAllAndInsertThatDoNotFitChangeNothing) {
    Import("ab ab ab");
    Send(MLM_SETTEXTLIMIT, MPFROMLONG(10), 0);
    MLE_SEARCHDATA sd{};
    sd.cb = sizeof sd;
    sd.pchFind = const_cast<PCHAR>("ab");
    sd.cchFind = 2;
    sd.pchReplace = const_cast<PCHAR>("abc");
    sd.cchReplace = 3;
    sd.iptStart = 0;
    sd.iptStop = -1;
    g_notes.clear();
    EXPECT_EQ(Send(MLM_SEARCH, MPFROMLONG(MLFSEARCH_CHANGEALL), MPFROMP(&sd)), 0u);
    // A count of 0 could also mean that nothing matched. iptStart went in as 0, and the -1 tells
    // this case apart: three replacements would make 8 bytes into 11, over the limit of 10.
    EXPECT_EQ(sd.iptStart, -1) << "it did not fit";
    EXPECT_EQ(Text(), "ab ab ab");
    EXPECT_EQ(Notes(MLN_CHANGE), 0u);

    Select(3, 5);
    // Two selected bytes give way to three, making 9, which fits the limit of 10. The selection is
    // then empty with the cursor at 6, so "12" would make 11 and is refused.
    EXPECT_EQ(Send(MLM_INSERT, MPFROMP("xyz")), 1u);
    EXPECT_EQ(Text(), "ab xyz ab");
    EXPECT_EQ(Send(MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL)), 6u);
    EXPECT_EQ(Notes(MLN_CHANGE), 1u);
    EXPECT_EQ(Send(MLM_INSERT, MPFROMP("12")), 0u) << "over the limit";
    EXPECT_EQ(Text(), "ab xyz ab");
    EXPECT_EQ(Send(MLM_INSERT, 0), 0u);
}

TEST_F(MleTest, SearchScrollsTheMatchIntoView) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + (i == 2500 ? " needle" : "") + "\n";
    Import(text);
    Select(0, 0);
    QPlainTextEdit* view = View();
    ASSERT_EQ(view->verticalScrollBar()->value(), 0);
    const Found f = Search(mle, "NEEDLE", MLFSEARCH_SELECTMATCH);
    ASSERT_TRUE(f.result);
    EXPECT_EQ(static_cast<size_t>(f.ipt), text.find("needle"));
    view = View(); // caught up
    EXPECT_EQ(view->textCursor().selectedText(), "needle");
    EXPECT_EQ(view->textCursor().position(), f.ipt + 6);
    EXPECT_GT(view->verticalScrollBar()->value(), 2000);
    const QRect shown = view->viewport()->rect();
    const QRect at = view->cursorRect();
    EXPECT_TRUE(shown.contains(at)) << "the cursor at the match's end is in view";
    EXPECT_LT(std::abs(at.center().y() - shown.center().y()), shown.height() / 4)
        << "in the middle of the view, away from its edges";
    // A match already in view does not move the view.
    const int scrolled = view->verticalScrollBar()->value();
    // The search starts at the cursor behind "needle", and this match is on the very next line,
    // which the centred view shows already.
    ASSERT_TRUE(Search(mle, "line 2501", MLFSEARCH_SELECTMATCH).result);
    view = View();
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
}

TEST_F(MleTest, SearchRefusesABadRecord) {
    Import("abc");
    MLE_SEARCHDATA sd{};
    sd.cb = sizeof sd - 1;
    sd.pchFind = const_cast<PCHAR>("b");
    sd.cchFind = 1;
    sd.iptStart = 0;
    sd.iptStop = -1;
    EXPECT_EQ(Send(MLM_SEARCH, 0, MPFROMP(&sd)), FALSE) << "a record of another size";
    sd.cb = sizeof sd;
    EXPECT_EQ(Send(MLM_SEARCH, 0, 0), FALSE);
    sd.pchFind = nullptr;
    EXPECT_EQ(Send(MLM_SEARCH, 0, MPFROMP(&sd)), FALSE);
    sd.pchFind = const_cast<PCHAR>("b");
    sd.cchFind = -1;
    EXPECT_EQ(Send(MLM_SEARCH, 0, MPFROMP(&sd)), FALSE);
    sd.cchFind = 1;
    // The same record with its faults put right is accepted, which shows that each refusal above
    // came from its own fault.
    EXPECT_EQ(Send(MLM_SEARCH, 0, MPFROMP(&sd)), TRUE);
}

} // namespace
