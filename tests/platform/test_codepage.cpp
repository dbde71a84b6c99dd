// The code page: conversions between pages (single-byte pages through iconv, UTF-8 decoded
// strictly), what the layer shows and takes under UTF-8, the question asked for a character
// the page lacks, and re-coding the texts the layer keeps.
#include "platform/mle.h"
#include "platform/pmi.h"
#include "platform/textsearch.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <vector>

namespace {

// Checks the code page layer from the bottom up: conversions of plain byte strings, then the
// mapping between stored bytes and shown text under the current page, then live windows whose
// texts are re-coded when the page changes. The current page and the miss handler are global, so
// the tests that change them go back to 437 and no handler when they end. In the last part, typing
// a character the page lacks calls a handler that records it and either refuses or switches to
// 1208 and re-codes the texts before the character goes in.
const std::string kRose = "\xF0\x9F\x8C\xB9"; // U+1F339, four bytes, two UTF-16 units
// U+20AC, three bytes and one UTF-16 unit. Page 437 has no byte for it; page 1252 has 0x80.
const std::string kEuro = "\xE2\x82\xAC";

// Being a destructor, this also runs when a failed ASSERT leaves the test early.
struct CodePageRestorer {
    ~CodePageRestorer() {
        PmSetCodePage(437);
        PmSetCodePageMissHandler(nullptr);
    }
};

TEST(CodePageTest, ConvertsBetweenPagesExactlyOrNamesTheMissingCharacter) {
    struct Case {
        ULONG from, to;
        std::string in;
        bool ok;
        std::string out; // what comes out, or the missing character in UTF-8
    } cases[] = {
        {437, 1208, "caf\x82", true, "caf\xC3\xA9"},
        {437, 1208, "\xC4\xB3\xDA", true, "\xE2\x94\x80\xE2\x94\x82\xE2\x94\x8C"}, // box drawing
        {437, 1208, "\x01\t\n\x1A\x7F", true, "\x01\t\n\x1A\x7F"}, // control bytes stay
        {1208, 437, "caf\xC3\xA9 \xE2\x94\x80", true, "caf\x82 \xC4"},
        {1208, 437, "5 " + kEuro + " each", false, kEuro},
        {1208, 437, "a" + kRose, false, kRose},
        {1208, 1208, "ok\xFF\xC3 " + kRose, true, "ok\xFF\xC3 " + kRose}, // kept as they are
        {1208, 850, "a\xC3", false, "\xEF\xBF\xBD"},                      // cut character
        {1208, 850, "\xC0\xAF", false, "\xEF\xBF\xBD"},                   // overlong slash
        {850, 437, "\x9D", false, "\xC3\x98"},                            // O slash
        {437, 850, "\x82\x8E", true, "\x82\x8E"},
        {1252, 1208, "\x80\x93", true, kEuro + "\xE2\x80\x9C"},
        {0, 1208, "\x82", true, "\xC3\xA9"},     // 0 is 437
        {54321, 1208, "\x82", true, "\xC3\xA9"}, // so is a page nobody knows
        {1208, 437, "", true, ""},
    };
    for (const Case& c : cases) {
        // The output starts with a known text to show that a failed conversion writes nothing to
        // it, not even the part before the bad character. "5 € each" into 437 fails, names the
        // euro sign, and leaves "untouched" in place. Damaged UTF-8 has no character to name, so
        // U+FFFD is expected there.
        std::string out = "untouched", missing;
        const BOOL ok = PmConvertText(c.from, c.to, c.in.data(), c.in.size(), &out, &missing);
        EXPECT_EQ(ok, c.ok) << c.from << "->" << c.to << " " << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.from << "->" << c.to << " " << c.in;
        } else {
            EXPECT_EQ(out, "untouched");
            EXPECT_EQ(missing, c.out) << c.from << "->" << c.to << " " << c.in;
        }
    }
}

TEST(CodePageTest, EveryByteOfASingleBytePageComesBackFromUtf8) {
    // Holds the NUL byte as well, so the calls below pass a length and do not rely on a
    // terminator. Page 1252 leaves a few bytes such as 0x81 unassigned; these too must become
    // valid UTF-8 and come back as the same byte.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (ULONG cp : {437u, 850u, 1252u, 866u}) {
        std::string utf8, back;
        ASSERT_TRUE(PmConvertText(cp, 1208, all.data(), all.size(), &utf8, nullptr)) << cp;
        EXPECT_EQ(PmFindInvalidUtf8(utf8.data(), utf8.size()), std::string::npos) << cp;
        ASSERT_TRUE(PmConvertText(1208, cp, utf8.data(), utf8.size(), &back, nullptr)) << cp;
        EXPECT_EQ(back, all) << cp;
    }
}

TEST(CodePageTest, FindsTheFirstByteThatIsNotUtf8) {
    const size_t npos = std::string::npos;
    const std::string ascii(40, 'a');
    struct Case {
        std::string in;
        size_t at;
    } cases[] = {
        {"", npos},
        {"plain", npos},
        {"Ελληνικά кириллица 漢字 " + kRose, npos},
        {"\x7F\x01", npos},
        {"\x80", 0},
        {"ab\xC3", 2}, // cut at the end
        {"a\xE2\x82"
         "b",
         1},                     // cut inside
        {"a\xC0\x80", 1},        // overlong NUL
        {"\xE0\x80\xAF", 0},     // overlong in three bytes
        {"\xED\xA0\x80", 0},     // a surrogate
        {"\xF4\x90\x80\x80", 0}, // past U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
        {ascii + "\xFE" + ascii, 40}, // after a long run of ASCII
        {ascii + kRose + "\x9F", 44},
    };
    // The position is the byte offset where the broken sequence starts, not the byte that breaks
    // it: in "a", E2, 82, "b" it is 1, the E2. In the last row 40 ASCII bytes and the four of the
    // rose put the stray byte at 44.
    for (const Case& c : cases)
        EXPECT_EQ(PmFindInvalidUtf8(c.in.data(), c.in.size()), c.at) << c.in;
}

TEST(CodePageTest, KnownPagesAreUtf8AndSingleBytePagesOfIconv) {
    for (ULONG cp : {1208u, 437u, 850u, 852u, 866u, 1250u, 1252u})
        EXPECT_TRUE(PmIsKnownCodePage(cp)) << cp;
    // Multi-byte pages are not single-byte ones: their lead bytes stand for nothing alone.
    for (ULONG cp : {0u, 1u, 54321u, 932u, 936u})
        EXPECT_FALSE(PmIsKnownCodePage(cp)) << cp;

    CodePageRestorer restore;
    PmSetCodePage(1208);
    EXPECT_EQ(PmQueryCodePage(), 1208u);
    // A page the layer does not know neither leaves 1208 in force nor is stored as given: the
    // current page becomes 437.
    PmSetCodePage(932);
    EXPECT_EQ(PmQueryCodePage(), 437u);
    PmSetCodePage(0);
    EXPECT_EQ(PmQueryCodePage(), 437u);
    // Shows that the texts are really decoded by 437 and not just that its number is reported;
    // 0x82 is é there.
    EXPECT_EQ(pmi::ToUnicode(std::string("\x82")), QString::fromUtf8("\xC3\xA9"));
}

TEST(CodePageTest, Utf8ShowsEachCharacterAndEachStrayByteOnce) {
    CodePageRestorer restore;
    PmSetCodePage(1208);
    const std::string text = "It\xE2\x80\x99s \xE2\x80\x94 5 " + kEuro + " \xCE\x95\xCE\xBB " +
                             "\xE6\xBC\xA2 " + kRose + "\x01\t\n";
    const QString shown = pmi::ToShown(text.data(), text.size());
    EXPECT_EQ(shown, QString::fromStdString(text)) << "controls show as themselves";
    // The length is counted in UTF-16 units, as QString counts: the rose gives two, the euro sign
    // one.
    EXPECT_EQ(pmi::ShownLength(text.data(), text.size()), static_cast<size_t>(shown.size()));
    EXPECT_EQ(pmi::FromShown(shown), text);
    std::string exact;
    ASSERT_TRUE(pmi::FromShownExact(shown, &exact));
    EXPECT_EQ(exact, text);

    // Stray bytes: one U+FFFD each, wherever they stand.
    const std::string damaged = "a\xFF\xE2\x82"
                                "b\xC3";
    const QString fffd(QChar::ReplacementCharacter);
    // Six bytes give six shown characters: FF, E2 and 82 each become a mark of their own, though
    // E2 82 is the start of one cut character, and so does the C3 at the end.
    EXPECT_EQ(pmi::ToShown(damaged.data(), damaged.size()), "a" + fffd + fffd + fffd + "b" + fffd);
    EXPECT_EQ(pmi::ShownLength(damaged.data(), damaged.size()), 6u);
    EXPECT_EQ(PmCodePageToUtf8(damaged.data(), damaged.size()),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    std::string kept;
    ASSERT_TRUE(PmUtf8ToCodePageExact(damaged, &kept));
    EXPECT_EQ(kept, damaged) << "bytes from outside are kept as they came";

    // Line breaks of every kind become LF; a lone surrogate has no bytes.
    EXPECT_EQ(pmi::FromShown(u"a\r\nb\rc\u2028d"), "a\nb\nc\nd");
    // 0xD83C is the first half of the rose's surrogate pair. The exact conversion refuses it,
    // while FromUnicode puts a question mark in its place.
    const QString lone = QStringLiteral("x") + QChar(0xD83C);
    EXPECT_FALSE(pmi::FromShownExact(lone, nullptr));
    EXPECT_FALSE(pmi::FirstMissing(lone).isEmpty());
    EXPECT_TRUE(pmi::FirstMissing(QString::fromStdString(text)).isEmpty());
    EXPECT_EQ(pmi::FromUnicode(lone), "x?");

    // Case folds ASCII only in the byte table; longer letters are the matcher's.
    const auto& fold = pmi::CaseFold();
    // The table works byte by byte, and under UTF-8 a byte from 0x80 up is part of a longer
    // character. É is C3 89 and é is C3 A9, so folding C3 or 89 by itself would turn the text into
    // something else.
    EXPECT_EQ(fold['A'], 'a');
    EXPECT_EQ(fold[0xC3], 0xC3);
    EXPECT_EQ(fold[0x89], 0x89);
}

TEST(CodePageTest, SingleBytePagesShowControlBytesAsGlyphsAsBefore) {
    CodePageRestorer restore;
    // Going through 1208 first makes the glyphs below depend on the switch back to 437, not on the
    // state at the start.
    PmSetCodePage(1208);
    PmSetCodePage(437);
    const std::string bytes = "\x01\x1A\x7F\t\n\x82\xC4";
    const QString shown = pmi::ToShown(bytes.data(), bytes.size());
    // 01, 1A and 7F show as ☺, → and ⌂, while tab and line feed stay themselves because they shape
    // the text; 82 and C4 are é and ─. The way back must give the same control bytes again.
    EXPECT_EQ(shown,
              QString::fromUtf8("\xE2\x98\xBA\xE2\x86\x92\xE2\x8C\x82\t\n\xC3\xA9\xE2\x94\x80"));
    EXPECT_EQ(pmi::FromShown(shown), bytes);
    EXPECT_EQ(pmi::FirstMissing(QString::fromUtf8("ab\xE2\x82\xAC"
                                                  "c")),
              QString(QChar(0x20AC)));
    // The missing character comes back whole: for the rose that is both units of its surrogate
    // pair, not the first one alone.
    EXPECT_EQ(pmi::FirstMissing(QString::fromStdString("a" + kRose)),
              QString::fromStdString(kRose));
}

// ---- The question for a character the page lacks, and re-coding ----------------------------

std::vector<std::string> g_asked;
// The answer the handler gives; RecodeTest sets it back to No before each test.
BOOL g_convert = FALSE;

// On Yes both the page and the kept texts are changed before TRUE is returned, so the waiting
// character goes into a text that is already UTF-8. On No nothing is touched, and the layer
// refuses the character.
BOOL AskToConvert(const char* pszChar) {
    g_asked.push_back(pszChar);
    if (!g_convert) return FALSE;
    PmSetCodePage(1208);
    PmRecodeLayerText(437, 1208);
    return TRUE;
}

class RecodeTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_asked.clear();
        g_convert = FALSE;
        // Set before the windows are made, because the texts given to them below are bytes of page
        // 437.
        PmSetCodePage(437);
        PmSetCodePageMissHandler(AskToConvert);
        owner = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "caf\x82", WS_VISIBLE, 0, 0, 400, 300,
                                HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
        mle = WinCreateWindow(owner, WC_MLE, "", WS_VISIBLE, 0, 0, 400, 200, owner, HWND_TOP, 2,
                              nullptr, nullptr);
        entry = WinCreateWindow(owner, WC_ENTRYFIELD, "\xC4 na\x8Bve", WS_VISIBLE, 0, 250, 200, 20,
                                owner, HWND_TOP, 3, nullptr, nullptr);
        list = WinCreateWindow(owner, WC_LISTBOX, "", WS_VISIBLE, 200, 250, 200, 50, owner,
                               HWND_TOP, 4, nullptr, nullptr);
        ASSERT_TRUE(owner && mle && entry && list);
    }
    void TearDown() override {
        // Destroying the owner takes its three child controls with it.
        WinDestroyWindow(owner);
        PmSetCodePage(437);
        PmSetCodePageMissHandler(nullptr);
        PmTest::TearDown();
    }
    // Reads the bytes the control keeps rather than the characters in its view, so the tests can
    // tell a re-coded text from one that merely looks the same.
    std::string MleText() {
        pmmle::MleState* s = PmMleState(mle);
        return s->text.Substr(0, s->text.size());
    }
    void SetMleText(const std::string& bytes) {
        pmmle::MleState* s = PmMleState(mle);
        WinSendMsg(mle, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(s->text.size()));
        std::vector<char> area(bytes.begin(), bytes.end());
        WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(area.data()), MPFROMLONG(area.size()));
        IPT ipt = 0;
        WinSendMsg(mle, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(area.size()));
        // The buffer is local to this method; taking it away from the control keeps a later import
        // or export from using freed memory.
        WinSendMsg(mle, MLM_SETIMPORTEXPORT, 0, 0);
        // Both sizes are in bytes, so this also fails if the import had altered or dropped any of
        // them. The tests give offsets in bytes and rely on that.
        ASSERT_EQ(s->text.size(), bytes.size());
    }
    void TypeInMle(const QString& text) {
        QPlainTextEdit* view = PmMlePeer(mle);
        // The text and selection were set by messages to the control, so the view is brought up to
        // date before it gets the key.
        PmMleCatchUp(mle);
        // The key code is the same for every text; what is inserted comes from the event's text,
        // so one press can carry a surrogate pair.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
        QApplication::sendEvent(view, &press);
    }
    std::string WindowText(HWND hwnd) {
        char buf[256] = {};
        // At most 255 bytes are returned, as the buffer must also hold the terminating NUL.
        WinQueryWindowText(hwnd, sizeof(buf), buf);
        return buf;
    }
    HWND owner = 0, mle = 0, entry = 0, list = 0;
};

TEST_F(RecodeTest, EveryTextOfTheLayerFollowsTheNewPageWithItsSelection) {
    SetMleText("caf\x82 \xC4\xC4 end");
    // -1 for both ends puts the cursor behind the last character, so the "!" lands after "end".
    WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(-1), MPFROMLONG(-1));
    TypeInMle("!"); // something for the view's undo
    // The selection covers the two box-drawing bytes.
    WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(5), MPFROMLONG(7));
    const LONG item = LONGFROMMR(
        WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP("\x82t\x82 mark\x82 rest")));
    WinSendMsg(list, LM_SETITEMMARK, MPFROMLONG(item), MPFROM2SHORT(4, 5)); // "mark\x82"

    PmSetCodePage(1208);
    PmRecodeLayerText(437, 1208);

    EXPECT_EQ(MleText(), "caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80 end!");
    pmmle::MleState* s = PmMleState(mle);
    // The é before the selection grows from one byte to two, which moves the start from 5 to 6.
    // The two box-drawing characters grow from one byte to three each, so the end is 6 + 6 = 12.
    EXPECT_EQ(s->MinSel(), 6u);
    EXPECT_EQ(s->MaxSel(), 12u) << "the selection stays on the same two characters";
    // The view shows the same characters as before and keeps the user's undo.
    PmMleCatchUp(mle);
    QPlainTextEdit* view = PmMlePeer(mle);
    EXPECT_EQ(view->toPlainText(), QString::fromUtf8("caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80 end!"));
    EXPECT_EQ(view->textCursor().selectedText(), QString::fromUtf8("\xE2\x94\x80\xE2\x94\x80"));
    ASSERT_TRUE(view->document()->isUndoAvailable());
    // The "!" was typed before the page changed. Undoing it now must take out just that character
    // and leave the rest in the new page's bytes, which shows that re-coding did not disturb the
    // older undo step.
    view->undo();
    EXPECT_EQ(MleText(), "caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x80 end");
    EXPECT_EQ(WindowText(owner), "caf\xC3\xA9");
    EXPECT_EQ(WindowText(entry), "\xE2\x94\x80 na\xC3\xAFve");
    // The kept text and the one in the Qt widget are checked separately, since either could be
    // left behind in the old page.
    auto* edit = qobject_cast<QLineEdit*>(pmi::Find(entry)->peer.data());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QString::fromUtf8("\xE2\x94\x80 na\xC3\xAFve"));
    char buf[64] = {};
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(item, sizeof(buf)), MPFROMP(buf));
    EXPECT_EQ(std::string(buf), "\xC3\xA9t\xC3\xA9 mark\xC3\xA9 rest");

    // Back to 437 the same way; a text 437 cannot hold stays as it is.
    SetMleText(kEuro);
    const std::string before = MleText();
    PmSetCodePage(437);
    // Each text is converted or kept by itself: the editor's euro sign has no byte in 437 and
    // keeps its three UTF-8 bytes, while the owner's "café" still goes back to four bytes.
    PmRecodeLayerText(1208, 437);
    EXPECT_EQ(MleText(), before);
    EXPECT_EQ(WindowText(owner), "caf\x82");
}

TEST_F(RecodeTest, ACharacterThePageLacksAsksTheProgramFirst) {
    SetMleText("abc");
    WinSendMsg(mle, MLM_SETSEL, MPFROMLONG(3), MPFROMLONG(3));
    // Cleared so that the one alarm counted below comes from the refused character.
    PmResetAlarmCount();
    // The program says No: refused with the alarm, the text as it was.
    TypeInMle(QString::fromStdString(kEuro));
    EXPECT_EQ(g_asked, std::vector<std::string>{kEuro});
    EXPECT_EQ(MleText(), "abc");
    EXPECT_EQ(PmAlarmCount(), 1u);

    // Yes: the document is converted and the character taken.
    g_convert = TRUE;
    TypeInMle(QString::fromStdString(kRose));
    EXPECT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked.back(), kRose);
    EXPECT_EQ(PmQueryCodePage(), 1208u);
    // "abc" has the same bytes in both pages, so the re-coding leaves it alone and the rose's four
    // bytes are all that is added.
    EXPECT_EQ(MleText(), "abc" + kRose);
    // From then on nothing is asked.
    TypeInMle(QString::fromStdString(kEuro));
    // The count stays at two because UTF-8 has bytes for the euro sign, so the handler is not
    // called even though it would still answer Yes.
    EXPECT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(MleText(), "abc" + kRose + kEuro);
}

} // namespace
