// The program and the document's code page: what New makes, what the options and the settings
// choose, the question before a character the document cannot hold, and a whole document
// converted with its windows open.
#include "tests/common/page_fixture.h"

#include "state/settings.h"
#include "document/codepage.h"
#include "document/entries.h"
#include "lists/entrylist.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class DocCodePage : public PageWindow {
  protected:
    void WriteSettings(const std::string& text) {
        std::filesystem::create_directories(dir / "config" / "pmtavelin");
        std::ofstream(dir / "config" / "pmtavelin" / "settings") << text;
        ForgetSettings();
    }
    // Typed a character at a time, as keys give them (one that takes two UTF-16 units too).
    static void TypeText(NodeRecord* pNode, const char* pszUtf8) {
        for (char32_t c : QString::fromUtf8(pszUtf8).toUcs4()) {
            const QString text = QString::fromUcs4(&c, 1);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
            QApplication::sendEvent(View(pNode), &press);
        }
    }
    static std::string Question(const std::string& name, const char* pszChar) {
        return name + " stores its text in code page 437, which has no place for \xE2\x80\x9C" +
               pszChar + "\xE2\x80\x9D. Convert the document to Unicode (UTF-8)?";
    }
};

TEST_F(DocCodePage, NewDocumentsTakeTheChosenCodePageInEveryFont) {
    struct Case {
        std::vector<std::string> args;
        std::string settings;
        ULONG cp;
    } cases[] = {
        {{}, "", 1208},
        {{"--codepage", "850"}, "", 850},
        {{"--codepage=437"}, "", 437},
        {{}, "# mine\ncodepage=850\nother=1\n", 850},
        {{"--codepage", "437"}, "codepage=850\n", 437}, // the command line first
        {{"--codepage", "4711"}, "", 1208},             // unknown: passed over
        {{}, "codepage=many\n", 1208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings + (c.args.empty() ? "" : c.args[0]));
        ulNewCodePage = 0; // the fixture names no code page: the program's choice stands
        WriteSettings(c.settings);
        Start(c.args);
        ASSERT_NE(docState.pRoot, nullptr);
        EXPECT_EQ(PmQueryCodePage(), c.cp);
        EXPECT_EQ(docState.pRoot->pNodeData->fattrs.usCodePage, c.cp);
        NodeRecord* page = AddPage();
        EXPECT_EQ(page->pNodeData->fattrs.usCodePage, c.cp);
        Stop();
    }
}

TEST_F(DocCodePage, OpeningADocumentTakesItsCodePageAndNewGoesBack) {
    ulNewCodePage = 1208;
    Start();
    // An 850 document, written by the program itself.
    MainCommand(IDM_NEW);
    UseCodePage(850);
    docState.pRoot->pNodeData->fattrs.usCodePage = 850;
    SetNodeName(docState.pRoot, "caf\x82");
    const std::string path = Path("old.TVL");
    ASSERT_TRUE(WriteDocument(appState.hwndClient, path.c_str()));
    MainCommand(IDM_NEW);
    EXPECT_EQ(PmQueryCodePage(), 1208u);

    // Open closes the document in hand before it reads the file.
    docState.fModified = FALSE;
    CloseDocument();
    ASSERT_TRUE(ReadDocument(appState.hwndTree, path.c_str()));
    EXPECT_EQ(PmQueryCodePage(), 850u);
    NodeRecord* page = AddPage();
    EXPECT_EQ(page->pNodeData->fattrs.usCodePage, 850u) << "a node added takes the document's";
    docState.fModified = FALSE;
    MainCommand(IDM_NEW);
    EXPECT_EQ(PmQueryCodePage(), 1208u);
    EXPECT_EQ(docState.pRoot->pNodeData->fattrs.usCodePage, 1208u);
}

// Yes converts the whole document, open windows too, and the character is taken; No leaves
// everything as it was and refuses the character with the alarm.
TEST_F(DocCodePage, ACharacterTheDocumentLacksAsksToConvertIt) {
    for (bool fYes : {false, true}) {
        SCOPED_TRACE(fYes);
        ulNewCodePage = 437;
        Start();
        SetNodeName(docState.pRoot, "Caf\x82");
        NodeRecord* page = AddPage("caf\x82 \xc4\xb3");
        TreeCommand(IDM_ADD_ADDRBOOK);
        NodeRecord* addr = QueryNextSibling(page);
        EntryFields e;
        e.text[ADDR_NAME] = "J\x81rgen";
        const std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, {e});
        SetNodeContent(addr->pNodeData, blob.data(), static_cast<ULONG>(blob.size()));
        addr->pNodeData->cEntries = 1;
        Open(addr);
        Open(page);
        docState.fModified = FALSE;
        const ULONG cAlarms = PmAlarmCount();

        PmScriptExpectMessageBox(fYes ? MBID_YES : MBID_NO, Question("This document", "€"));
        if (!fYes)
            PmScriptExpectMessageBox(MBID_OK,
                                     "The text holds characters that this document cannot store.");
        Type(page, QString::fromUtf8("€"));
        EXPECT_SCRIPT_DONE();
        PageCommand(page, IDM_PAGE_SAVE);
        HWND hwndAddrCnr = addr->pNodeData->hwndContent;
        auto* pRec = reinterpret_cast<AddrRecord*>(PVOIDFROMMR(WinSendMsg(
            hwndAddrCnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
        ASSERT_NE(pRec, nullptr);
        if (fYes) {
            EXPECT_EQ(PmQueryCodePage(), 1208u);
            EXPECT_EQ(Content(page), "€café ─│");
            EXPECT_STREQ(docState.pRoot->pszTree, "Café");
            EXPECT_STREQ(pRec->pszName, "Jürgen") << "the open list shows its entry converted";
            EXPECT_EQ(addr->pNodeData->fattrs.usCodePage, 1208u);
            EXPECT_TRUE(docState.fModified);
            EXPECT_EQ(PmAlarmCount(), cAlarms);
        } else {
            EXPECT_EQ(PmQueryCodePage(), 437u);
            EXPECT_EQ(Content(page), "caf\x82 \xc4\xb3");
            EXPECT_STREQ(pRec->pszName, "J\x81rgen");
            EXPECT_EQ(addr->pNodeData->fattrs.usCodePage, 437u);
            EXPECT_EQ(PmAlarmCount(), cAlarms + 1);
        }
        Stop();
    }
}

// A UTF-8 document takes every character without a question.
TEST_F(DocCodePage, AUtf8DocumentTakesEveryCharacter) {
    ulNewCodePage = 1208;
    Start();
    NodeRecord* page = AddPage();
    Open(page);
    const char* pszAll = "It’s — 5 € “quoted” Ελληνικά кириллица 漢字 🌹";
    TypeText(page, pszAll);
    PageCommand(page, IDM_PAGE_SAVE);
    EXPECT_EQ(Content(page), pszAll);
}

} // namespace
