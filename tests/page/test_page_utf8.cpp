// A page of a UTF-8 document: its text reaches the editor and comes back in pieces that never
// cut a character, a file imported is read the same way, and what the user types, characters
// of four bytes included, is stored as typed.
#include "page/pagewnd.h"
#include "page/search.h"
#include "platform/mle.h"
#include "tests/common/page_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const std::string kLine =
    "It\xE2\x80\x99s \xE2\x80\x94 5 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D "
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
    "\xD0\xBA\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 "
    "\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x8C\xB9\n";

class PageUtf8 : public PageWindow {
  protected:
    void SetUp() override {
        PageWindow::SetUp();
        PmSetCodePage(1208);
        ulNewCodePage = 1208; // New makes UTF-8 documents
    }
    void TearDown() override {
        PageWindow::TearDown();
        PmSetCodePage(437);
    }
    // Every piece the editor was handed ends with a whole character.
    static void ExpectWholePieces(HWND hwndEditor, const std::string& text, size_t iptStart) {
        size_t at = iptStart;
        size_t pieces = 0;
        for (const PmSpiedMessage& m : PmSpyMessages(hwndEditor)) {
            if (m.msg != MLM_IMPORT) continue;
            at += LONGFROMMP(m.mp2);
            const size_t next = at - iptStart;
            if (next < text.size()) {
                EXPECT_NE(static_cast<unsigned char>(text[next]) & 0xC0, 0x80)
                    << "piece " << pieces << " ends inside a character at " << at;
            }
            ++pieces;
        }
        EXPECT_GT(pieces, 1u);
        EXPECT_EQ(at - iptStart, text.size());
    }
};

TEST_F(PageUtf8, TextGoesInAndOutInPiecesOfWholeCharacters) {
    Start();
    // Lines of 97 bytes: the transfer size falls inside characters again and again.
    std::string text;
    while (text.size() < 3 * CB_PAGETRANSFER)
        text += kLine;
    text += "stray \xFF\xC3 bytes stay\n";
    NodeRecord* page = AddPage(text);
    PmSpyStart();
    Open(page);
    PmSpyStop();
    ExpectWholePieces(Editor(page), text, 0);
    EXPECT_EQ(View(page)->toPlainText(),
              QString::fromStdString(text.substr(0, text.size() - 20)) +
                  QString::fromUtf8("stray \xEF\xBF\xBD\xEF\xBF\xBD bytes stay\n"));
    EXPECT_EQ(EditorMsg(page, MLM_QUERYTEXTLENGTH), text.size());

    // A rose typed at the end (one key, two UTF-16 units) and the text stored.
    WinSendMsg(Editor(page), MLM_SETSEL, MPFROMLONG(-1), MPFROMLONG(-1));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier,
                    QString::fromUtf8("\xF0\x9F\x8C\xB9"));
    QApplication::sendEvent(View(page), &press);
    PageCommand(page, IDM_PAGE_SAVE);
    EXPECT_EQ(Content(page), text + "\xF0\x9F\x8C\xB9");
    Close(page);
}

TEST_F(PageUtf8, AFileImportedInSmallReadsKeepsItsCharactersWhole) {
    Start();
    NodeRecord* page = AddPage("[]");
    Open(page);
    std::string text;
    while (text.size() < 10 * CB_PAGEIMPORT)
        text += kLine;
    const std::string path = Path("utf8.txt");
    std::ofstream(path, std::ios::binary) << text;
    WinSendMsg(Editor(page), MLM_SETSEL, MPFROMLONG(1), MPFROMLONG(1));
    PmScriptExpectFileDialog(path);
    PmSpyStart();
    PageCommand(page, IDM_PAGE_IMPORT);
    PmSpyStop();
    ExpectWholePieces(Editor(page), text, 1);
    PageCommand(page, IDM_PAGE_SAVE);
    EXPECT_EQ(Content(page), "[" + text + "]");
    EXPECT_EQ(View(page)->toPlainText(), QString::fromStdString("[" + text + "]"));
    Close(page);
}

// Find in the page: a Greek word found in capitals by small letters, selected whole; the next
// Find goes on after it, and the search of the page counts bytes as the editor does.
TEST_F(PageUtf8, FindSelectsALetterWordInEitherCase) {
    Start();
    const std::string upper = "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x97\xCE\x9D\xCE\x99\xCE\x9A\xCE\x86";
    const std::string lower = "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
    const std::string text =
        "\xE2\x80\x9C" "A line\xE2\x80\x9D\n" + upper + " \xF0\x9F\x8C\xB9 " + lower + "\n";
    NodeRecord* page = AddPage(text);
    const HWND client = Open(page);
    auto* request = static_cast<SearchRequest*>(page->pNodeData->pSearch);
    request->pszText = static_cast<PSZ>(std::malloc(lower.size() + 1));
    std::memcpy(request->pszText, lower.c_str(), lower.size() + 1);
    request->fCaseSensitive = 0;
    WinSendMsg(Editor(page), MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    const size_t firstAt = text.find(upper), secondAt = text.rfind(lower);
    for (size_t at : {firstAt, secondAt}) {
        WinSendMsg(client, WMU_FIND, MPVOID, MPVOID);
        PmProcessPending();
        EXPECT_EQ(EditorMsg(page, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MINSEL)), at);
        EXPECT_EQ(EditorMsg(page, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MAXSEL)), at + lower.size());
        EXPECT_EQ(View(page)->textCursor().selectedText(),
                  QString::fromStdString(text.substr(at, lower.size())));
    }
    PmScriptExpectMessageBox(MBID_OK, "Text not found.");
    WinSendMsg(client, WMU_FIND, MPVOID, MPVOID);
    PmProcessPending();
    EXPECT_SCRIPT_DONE();
    Close(page);
}

} // namespace
