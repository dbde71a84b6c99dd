// The multi-line entry field in UTF-8: positions count bytes while the view counts UTF-16
// units, and neither ever lands inside a character; stray bytes show as U+FFFD and stay as
// they are; the marks that map one to the other stay right through any change.
#include "platform/mle.h"
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <random>
#include <string>
#include <vector>

namespace {

const std::string kRose = "\xF0\x9F\x8C\xB9";
const std::string kEuro = "\xE2\x82\xAC";
const std::string kSample = "It\xE2\x80\x99s \xE2\x80\x94 5 " + kEuro +
                            " \xE2\x80\x9Cquoted\xE2\x80\x9D \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7"
                            "\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xD0\xBA\xD0\xB8 \xE6\xBC\xA2\xE5"
                            "\xAD\x97 " +
                            kRose;

size_t Utf16Of(const std::string& bytes) {
    return static_cast<size_t>(QString::fromStdString(bytes).size());
}

class MleUtf8Test : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        PmSetCodePage(1208);
        mle = WinCreateWindow(HWND_DESKTOP, WC_MLE, "", WS_VISIBLE | MLS_VSCROLL, 0, 0, 400, 300,
                              HWND_DESKTOP, HWND_TOP, 7, nullptr, nullptr);
        ASSERT_TRUE(mle);
        Send(MLM_SETTEXTLIMIT, MPFROMLONG(-1));
        Send(MLM_FORMAT, MPFROMSHORT(MLFIE_NOTRANS));
    }
    void TearDown() override {
        WinDestroyWindow(mle);
        PmSetCodePage(437);
        PmTest::TearDown();
    }
    ULONG Send(ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0) {
        return LONGFROMMR(WinSendMsg(mle, msg, mp1, mp2));
    }
    ULONG Import(const std::string& bytes, IPT ipt, size_t cbPiece = 64000) {
        std::vector<char> area(cbPiece);
        Send(MLM_SETIMPORTEXPORT, MPFROMP(area.data()), MPFROMLONG(cbPiece));
        ULONG done = 0;
        while (done < bytes.size()) {
            const ULONG n = static_cast<ULONG>(std::min(cbPiece, bytes.size() - done));
            std::copy(bytes.begin() + done, bytes.begin() + done + n, area.begin());
            const ULONG taken = Send(MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(n));
            if (!taken) break;
            done += taken;
        }
        Send(MLM_SETIMPORTEXPORT, 0, 0);
        return done;
    }
    std::vector<std::string> ExportPieces(ULONG cbPiece) {
        std::vector<char> area(cbPiece);
        Send(MLM_SETIMPORTEXPORT, MPFROMP(area.data()), MPFROMLONG(cbPiece));
        std::vector<std::string> pieces;
        IPT ipt = 0;
        for (;;) {
            ULONG want = cbPiece;
            const ULONG n = Send(MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&want));
            if (!n) break;
            pieces.emplace_back(area.data(), n);
        }
        Send(MLM_SETIMPORTEXPORT, 0, 0);
        return pieces;
    }
    std::string Text() {
        pmmle::MleState* s = PmMleState(mle);
        return s->text.Substr(0, s->text.size());
    }
    QPlainTextEdit* View() {
        PmMleCatchUp(mle);
        return PmMlePeer(mle);
    }
    // What the view shows must be the bytes as the code page shows them.
    void ExpectViewShowsText() {
        const std::string t = Text();
        EXPECT_EQ(View()->toPlainText(), pmi::ToShown(t.data(), t.size()));
    }
    void Key(int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(View(), &press);
    }
    void SelectInView(int anchor, int cursor) {
        QTextCursor c(View()->document());
        c.setPosition(anchor);
        c.setPosition(cursor, QTextCursor::KeepAnchor);
        View()->setTextCursor(c);
    }
    ULONG Sel(USHORT how) { return Send(MLM_QUERYSEL, MPFROMSHORT(how)); }
    HWND mle = 0;
};

TEST_F(MleUtf8Test, PositionsCountBytesAndNeverFallInsideACharacter) {
    const std::string text = kSample + "\n" + kSample;
    ASSERT_EQ(Import(text, 0), text.size());
    EXPECT_EQ(Send(MLM_QUERYTEXTLENGTH), text.size());
    ExpectViewShowsText();

    // The program selects by bytes; the view shows those characters.
    const size_t euro = text.find(kEuro), rose = text.rfind(kRose);
    Send(MLM_SETSEL, MPFROMLONG(euro), MPFROMLONG(euro + 3));
    EXPECT_EQ(View()->textCursor().selectedText(), QString::fromStdString(kEuro));
    Send(MLM_SETSEL, MPFROMLONG(rose), MPFROMLONG(text.size()));
    EXPECT_EQ(View()->textCursor().selectedText(), QString::fromStdString(kRose));
    // A position inside a character stands at its start.
    Send(MLM_SETSEL, MPFROMLONG(euro + 1), MPFROMLONG(rose + 2));
    EXPECT_EQ(Sel(MLFQS_ANCHORSEL), euro);
    EXPECT_EQ(Sel(MLFQS_CURSORSEL), rose);

    // The user selects by characters; the program reads bytes.
    const int viewEuro = static_cast<int>(Utf16Of(text.substr(0, euro)));
    SelectInView(viewEuro, viewEuro + 1);
    EXPECT_EQ(Sel(MLFQS_MINSEL), euro);
    EXPECT_EQ(Sel(MLFQS_MAXSEL), euro + 3);

    // Typing after the rose and taking it out again with Backspace: four bytes go at once.
    Send(MLM_SETSEL, MPFROMLONG(-1), MPFROMLONG(-1));
    Key(Qt::Key_A, QString::fromStdString(kEuro));
    EXPECT_EQ(Text(), text + kEuro);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Text(), text.substr(0, rose));
    EXPECT_EQ(Sel(MLFQS_CURSORSEL), rose);
    // Left over the Greek letters moves a character (two bytes) at a time.
    const size_t greek = text.rfind("\xCE\xAC");
    Send(MLM_SETSEL, MPFROMLONG(greek + 2), MPFROMLONG(greek + 2));
    Key(Qt::Key_Left);
    EXPECT_EQ(Sel(MLFQS_CURSORSEL), greek);

    // Deleting from inside a character takes it whole.
    Send(MLM_DELETE, MPFROMLONG(euro + 2), MPFROMLONG(2));
    EXPECT_EQ(Text().substr(euro, 3), kEuro) << "the euro sign stays whole";
    ExpectViewShowsText();
}

TEST_F(MleUtf8Test, PiecesCutAnywhereComeTogetherAndExportNeverCutsACharacter) {
    const std::string text = kSample + "\n" + kRose + kRose + " " + kSample;
    for (size_t cbPiece : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(cbPiece);
        Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
        Import("[]", 0);
        PmMleCatchUp(mle); // pieces then arrive as edits of a view that shows text already
        ASSERT_EQ(Import(text, 1, cbPiece), text.size());
        EXPECT_EQ(Text(), "[" + text + "]");
        ExpectViewShowsText();
    }
    std::string joined;
    for (const std::string& piece : ExportPieces(5)) {
        EXPECT_EQ(PmFindInvalidUtf8(piece.data(), piece.size()), std::string::npos) << piece;
        joined += piece;
    }
    EXPECT_EQ(joined, Text());
}

TEST_F(MleUtf8Test, StrayBytesShowAsReplacementsAndStayUnlessEdited) {
    const std::string damaged = "ok \xFF\xFE caf\xC3 end \xE2\x82";
    ASSERT_EQ(Import(damaged, 0), damaged.size());
    const QString fffd(QChar::ReplacementCharacter);
    EXPECT_EQ(View()->toPlainText(), "ok " + fffd + fffd + " caf" + fffd + " end " + fffd + fffd);
    // An edit elsewhere leaves them as they are.
    Send(MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    Key(Qt::Key_A, "A");
    EXPECT_EQ(Text(), "A" + damaged);
    // A lead byte and the continuation bytes it lacked become one character, and the view
    // follows.
    IPT end = static_cast<IPT>(Text().size());
    Import("\xAC", end);
    EXPECT_EQ(Text(), "A" + damaged + "\xAC");
    EXPECT_TRUE(View()->toPlainText().endsWith(QString::fromStdString(" end " + kEuro)));
    ExpectViewShowsText();
    // The user deletes what stood between a stray lead byte and stray continuation bytes.
    Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
    Import("\xE2x\x82\xAC!", 0);
    SelectInView(1, 2);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Text(), kEuro + "!");
    ExpectViewShowsText();
}

// The desktop's clipboard text follows the code page: UTF-8 out and in, the exact bytes (stray
// ones too) through the program's own format, and a block of another page's copy taken from
// its plain text.
TEST_F(MleUtf8Test, ClipboardTextIsUtf8AndTheOwnBytesComeBackExactly) {
    const std::string text = kSample + " \xFF";
    Import(text, 0);
    Send(MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(text.size()));
    ASSERT_TRUE(Send(MLM_COPY));
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(md);
    EXPECT_EQ(md->text(), QString::fromStdString(kSample + " \xEF\xBF\xBD"));
    const QByteArray raw = md->data("application/x-pmtavelin-text-cp1208");
    EXPECT_EQ(std::string(raw.constData(), static_cast<size_t>(raw.size())), text);
    Send(MLM_SETSEL, MPFROMLONG(-1), MPFROMLONG(-1));
    ASSERT_TRUE(Send(MLM_PASTE));
    EXPECT_EQ(Text(), text + text);

    // Another program's text; then a copy in code page 437 whose own bytes are not ours.
    Send(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(Send(MLM_QUERYTEXTLENGTH)));
    QGuiApplication::clipboard()->setText(QString::fromStdString(kSample));
    ASSERT_TRUE(Send(MLM_PASTE));
    EXPECT_EQ(Text(), kSample);
    auto* other = new QMimeData;
    other->setText(QString::fromUtf8("caf\xC3\xA9"));
    other->setData("application/x-pmtavelin-text-cp437", QByteArray("caf\x82"));
    QGuiApplication::clipboard()->setMimeData(other);
    ASSERT_TRUE(Send(MLM_PASTE));
    EXPECT_EQ(Text(), kSample + "caf\xC3\xA9");
    ExpectViewShowsText();
}

// The marks that map bytes to view positions, against counting from the start, through
// random changes of a text long enough to hold many marks.
TEST(MleUnitIndexTest, AgreesWithCountingFromTheStartThroughRandomChanges) {
    PmSetCodePage(1208);
    std::mt19937 rng(1208);
    const std::vector<std::string> pieces = {
        "a",    "bc\n", "\xC3\xA9", kEuro,      kRose,
        "\xFF", "\x82", "\xE2",     "\xF0\x9F", "\xCE\x95\xCE\xBB"};
    auto randomText = [&](size_t n) {
        std::string s;
        while (s.size() < n)
            s += pieces[rng() % pieces.size()];
        return s;
    };
    pmmle::MleState state;
    std::string model = randomText(200000);
    state.Splice(0, 0, model.data(), model.size());
    for (int step = 0; step < 200; ++step) {
        // Ask for positions at random (which makes marks), then change the text somewhere.
        for (int k = 0; k < 3; ++k) {
            const size_t pos = state.Snap(rng() % (model.size() + 1));
            const size_t units = pmi::ShownLength(model.data(), pos);
            if (step == 0) {
                ASSERT_EQ(Utf16Of(model.substr(0, pos)), units);
            }
            ASSERT_EQ(state.ViewOf(pos), units) << "step " << step << " pos " << pos;
            ASSERT_EQ(state.BytesOf(units), pos) << "step " << step << " units " << units;
        }
        const size_t pos = rng() % (model.size() + 1);
        const size_t removed = std::min<size_t>(rng() % 8, model.size() - pos);
        const std::string ins = randomText(rng() % (step % 50 == 0 ? 100000 : 12));
        state.Splice(pos, removed, ins.data(), ins.size());
        model.replace(pos, removed, ins);
        ASSERT_EQ(state.text.size(), model.size());
        ASSERT_EQ(state.ViewLength(), pmi::ShownLength(model.data(), model.size()))
            << "step " << step;
    }
    PmSetCodePage(437);
}

} // namespace
