// The page window in the running program: loading and storing a node's text through the
// transfer buffer, Import, Font, the editing commands and their menu states, the close prompt,
// placement, and typing that reaches the document file.
#include "document/placement.h"
#include "document/recovery.h"
#include "page/pagewnd.h"
#include "page/search.h"
#include "platform/mle.h"
#include "tests/common/page_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <sys/stat.h>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>
#include <string>

namespace {

// The recovery copy asks the window what it shows: the text as a store would put it in the
// node, while the node, its stamp and the editor's changed flag stay as they were; and the
// copy written holds it.
TEST_F(PageWindow, AskedWhatItShowsTheWindowGivesItsUnstoredTextAndStoresNothing) {
    Start();
    NodeRecord* page = AddPage("stored\n");
    Open(page);
    const HWND frame = page->pNodeData->hwndFrame;
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(frame, WMU_QUERYCONTENT, MPVOID, MPVOID)));
    // Offset 7 is the end of "stored\n", so the typed text starts the second line.
    SelectText(page, 7, 7);
    Type(page, "typed");
    // The stamp is taken after typing and before the query, so the comparison below covers just
    // what the query does.
    const std::string stamp = Stamp(page);
    NodeContentCopy copy;
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(frame, WMU_QUERYCONTENT, MPFROMP(&copy), MPVOID)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.pContent), copy.cbContent),
              "stored\ntyped");
    EXPECT_EQ(copy.cEntries, 1u);
    // The bytes handed over in the copy belong to the caller, who releases them with free.
    std::free(copy.pContent);
    EXPECT_EQ(Content(page), "stored\n");
    EXPECT_EQ(Stamp(page), stamp);
    EXPECT_TRUE(EditorMsg(page, MLM_QUERYCHANGED)) << "still to be stored";

    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient));
    // The image may be read only once the write has finished, hence the wait after each
    // WriteRecoveryCopyNow.
    WaitForRecoveryWrite();
    std::string text;
    ASSERT_TRUE(RecoveryCopyImage(&text));
    EXPECT_NE(text.find("stored\ntyped"), std::string::npos);
    EXPECT_EQ(Content(page), "stored\n");
    PmScriptExpectMessageBox(MBID_NO, "This entry has been modified. Save changes ?");
    // Answering No drops the typed text but leaves the document marked as modified, so a second
    // recovery copy is still written, this time from the node's stored text.
    Close(page);
    EXPECT_SCRIPT_DONE();
    ASSERT_TRUE(WriteRecoveryCopyNow(appState.hwndClient)) << "the document is still modified";
    WaitForRecoveryWrite();
    std::string after;
    ASSERT_TRUE(RecoveryCopyImage(&after));
    EXPECT_EQ(after.find("typed"), std::string::npos) << "what was dropped is not in the copy";
}

TEST_F(PageWindow, ANewPageOpensEmptyAndStoresNoBytesButOneEntry) {
    Start();
    NodeRecord* page = AddPage();
    Open(page);
    NodeData* d = page->pNodeData;
    EXPECT_TRUE(d->flState & NS_WINDOWOPEN);
    EXPECT_TRUE(Editor(page));
    EXPECT_EQ(View(page)->toPlainText(), "");
    ASSERT_NE(d->pSearch, nullptr);
    EXPECT_EQ(static_cast<SearchRequest*>(d->pSearch)->hwndPage, Client(page));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), Editor(page)) << "the editor has the keys";

    // Cleared so that the TRUE expected below can come only from the store and not from adding the
    // page.
    docState.fModified = FALSE;
    PageCommand(page, IDM_PAGE_SAVE);
    EXPECT_EQ(d->cbContent, 0u);
    EXPECT_EQ(d->pContent, nullptr);
    EXPECT_EQ(d->cEntries, 1u);
    EXPECT_TRUE(docState.fModified) << "a store marks the document even when nothing changed";
    EXPECT_NE(page->dateWrite.year, 0u);
    Close(page); // no prompt after a store
    EXPECT_FALSE(d->flState & NS_WINDOWOPEN);
    EXPECT_EQ(d->hwndFrame, NULLHANDLE);
    EXPECT_EQ(d->pSearch, nullptr);
}

TEST_F(PageWindow, TextsMoveInPiecesOfTheTransferBufferAndComeBackByteForByte) {
    // The lines mix code page 437 letters, a tab, a lone CR and a control character. Cutting to
    // exactly 150,000 bytes fixes the number of pieces: three full-as-possible pieces mean a
    // buffer of at least 50,000 and less than 75,000 bytes.
    std::string lines;
    for (int i = 0; lines.size() < 150000; ++i)
        lines += "Zeile " + std::to_string(i) + ": \x84\x94\x81 \xe1\t\xfb\r \x01\n";
    lines.resize(150000);
    // Three rounds of the values 1 to 255 give 765 bytes, which fit in one piece. The values
    // ascend, so CR is followed by 0x0E and no CR LF pair arises that could be taken for one line
    // break.
    std::string everyByte;
    for (int round = 0; round < 3; ++round)
        for (int b = 1; b < 256; ++b)
            everyByte.push_back(static_cast<char>(b));
    struct Case {
        const char* what;
        std::string text;
        size_t pieces;
    } cases[] = {{"150,000 bytes", lines, 3}, {"every byte but NUL", everyByte, 1}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeRecord* page = AddPage(c.text);
        PmSpyStart();
        Open(page);
        EXPECT_EQ(Sent(Editor(page), MLM_IMPORT), c.pieces);
        // Only a line feed starts a new block; a lone CR stays inside its line. A text with n line
        // feeds therefore shows n + 1 blocks.
        EXPECT_EQ(View(page)->document()->blockCount(),
                  static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n')) + 1);
        EXPECT_EQ(EditorMsg(page, MLM_QUERYCHANGED), 0u) << "loading is no change";
        PageCommand(page, IDM_PAGE_SAVE);
        EXPECT_EQ(Sent(Editor(page), MLM_EXPORT), c.pieces);
        PmSpyStop();
        EXPECT_TRUE(Content(page) == c.text) << "the stored text differs";
        // The store has cleared the reason to ask, so this closes without a prompt. Reopening then
        // loads from the node, which shows that the stored length is also the length loaded.
        Close(page);
        Open(page);
        EXPECT_EQ(EditorMsg(page, MLM_QUERYTEXTLENGTH), c.text.size());
        Close(page);
    }
}

TEST_F(PageWindow, ImportPutsAFileAtTheCursorWithOneLineFeedAPerLineBreak) {
    std::string crlfLong; // CR LF pairs cut by the 1024-byte pieces of the import
    // Each round adds 3 bytes, 2100 in total. The cut at 1024 (3 * 341 + 1) falls between a digit
    // and its CR, the one at 2048 (3 * 682 + 2) between a CR and its LF. A conversion that looks
    // at one piece at a time would miss the second pair.
    for (int i = 0; i < 700; ++i)
        crlfLong += std::to_string(i % 10) + "\r\n";
    std::string lfLong;
    for (int i = 0; i < 700; ++i)
        lfLong += std::to_string(i % 10) + "\n";
    // Each row gives the file's bytes and the text expected from them. The last row pins the limit
    // of the conversion: a CR without an LF behind it is kept as it is.
    struct Case {
        const char* name;
        std::string file;
        std::string text;
    } cases[] = {
        {"lf.txt", "one\ntwo\n", "one\ntwo\n"},
        {"crlf.txt", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"long.txt", crlfLong, lfLong},
        {"cr.txt", "a\rb", "a\rb"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeRecord* page = AddPage("[]");
        Open(page);
        // The cursor goes between the brackets, so the stored result shows both where the file was
        // put and that the text around it survived.
        SelectText(page, 1, 1);
        docState.fModified = FALSE;
        Import(page, WriteFile(c.name, {c.file.begin(), c.file.end()}));
        EXPECT_EQ(EditorMsg(page, MLM_QUERYCHANGED), 1u);
        EXPECT_TRUE(docState.fModified) << "Import marks the document at once";
        EXPECT_EQ(Content(page), "[]") << "the node has it only after a store";
        PageCommand(page, IDM_PAGE_SAVE);
        EXPECT_EQ(Content(page), "[" + c.text + "]");
        Close(page);
    }
    // The dialog's settings remain in appState after it has ended, so they can be checked after
    // the loop.
    EXPECT_STREQ(appState.fileDlg.pszTitle, "Import");
    EXPECT_EQ(appState.fileDlg.fl, FDS_OPEN_DIALOG | FDS_CENTER);
}

TEST_F(PageWindow, ImportWithASelectionKeepsTheSelectedText) {
    Start();
    NodeRecord* page = AddPage("0123456789");
    Open(page);
    // The import goes in at offset 5, the end of the selection, and does not replace "234". The
    // text becomes "01234" + "abc" + "56789", and the selection still covers 2 to 5.
    SelectText(page, 2, 5);
    Import(page, WriteFile("in.txt", {'a', 'b', 'c'}));
    EXPECT_EQ(EditorMsg(page, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MINSEL)), 2u);
    EXPECT_EQ(EditorMsg(page, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MAXSEL)), 5u);
    EXPECT_EQ(View(page)->textCursor().selectedText(), "234");
    PageCommand(page, IDM_PAGE_SAVE);
    EXPECT_EQ(Content(page), "01234abc56789");
}

TEST_F(PageWindow, AnImportThatFailsOrIsCancelledChangesNothing) {
    Start();
    NodeRecord* page = AddPage("kept");
    Open(page);
    docState.fModified = FALSE;
    const std::string missing = Path("missing.txt");
    std::filesystem::create_directories(Path("folder"));
    // Opening a FIFO for reading normally blocks until a writer appears, so the import has to
    // refuse it by its file type instead of waiting on it.
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason; // as opening a document says it
    } cases[] = {
        {missing, "No such file or directory"},
        {Path("folder"), "Is a directory"},
        {Path("fifo"), "Not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        // Answers are queued before the command because the dialogs are modal and run inside it.
        // Their order matters: first the file dialog, then the error box.
        PmScriptExpectFileDialog(path);
        PmScriptExpectMessageBox(MBID_OK, "Could not open file.");
        PageCommand(page, IDM_PAGE_IMPORT);
        EXPECT_SCRIPT_DONE();
        const PmShownModal box = PmScriptShown().back();
        EXPECT_EQ(box.title, "PM Tavelin ERROR");
        EXPECT_EQ(box.style, ULONG(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(box.owner, Client(page));
        EXPECT_NE(box.text.find(path + ": " + reason), std::string::npos) << box.text;
        EXPECT_EQ(EditorMsg(page, MLM_QUERYCHANGED), 0u);
        EXPECT_FALSE(docState.fModified);
        EXPECT_EQ(View(page)->toPlainText(), "kept");
    }
    PmScriptExpectFileDialog(""); // cancelled
    PageCommand(page, IDM_PAGE_IMPORT);
    EXPECT_EQ(EditorMsg(page, MLM_QUERYCHANGED), 0u);
    EXPECT_FALSE(docState.fModified);
    Close(page); // and no prompt
}

TEST_F(PageWindow, AnEmptyFileImportedStillMakesClosingAsk) {
    Start();
    NodeRecord* page = AddPage("text");
    Open(page);
    docState.fModified = FALSE;
    // No character is inserted, yet the editor counts as changed and the document as modified,
    // just as after an import with content.
    Import(page, WriteFile("empty.txt", {}));
    EXPECT_EQ(EditorMsg(page, MLM_QUERYCHANGED), 1u);
    EXPECT_TRUE(docState.fModified);
    PmScriptExpectMessageBox(MBID_NO, "This entry has been modified. Save changes ?");
    Close(page);
    EXPECT_SCRIPT_DONE();
}

TEST_F(PageWindow, TheClosePromptStoresOnYesAndKeepsTheNodeOnNo) {
    Start();
    NodeRecord* page = AddPage("stored");
    Open(page);
    // This first store sets the write stamp and the size that must be unchanged after No.
    PageCommand(page, IDM_PAGE_SAVE);
    const std::string stamp = Stamp(page);
    const ULONG cb = page->pNodeData->cbContent;
    SelectText(page, 6, 6);
    // Typing must mark the document by itself, so the mark left by the store is removed first.
    docState.fModified = FALSE;
    Type(page, " and typed");
    EXPECT_TRUE(docState.fModified) << "typing marks the document";
    EXPECT_EQ(page->pNodeData->fModified, 1u);

    PmScriptExpectMessageBox(MBID_NO, "This entry has been modified. Save changes ?");
    Close(page);
    EXPECT_SCRIPT_DONE();
    const PmShownModal box = PmScriptShown().back();
    EXPECT_EQ(box.title, "PM Tavelin");
    EXPECT_EQ(box.style, ULONG(MB_YESNOCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(Content(page), "stored");
    EXPECT_EQ(page->pNodeData->cbContent, cb);
    EXPECT_EQ(Stamp(page), stamp);
    EXPECT_EQ(page->pNodeData->hwndFrame, NULLHANDLE);

    // Reopened, it shows the last stored text; Cancel keeps the window with what was typed,
    // Yes stores it.
    Open(page);
    EXPECT_EQ(View(page)->toPlainText(), "stored");
    SelectText(page, 0, 0);
    // U+00DC takes two bytes in UTF-8 but is the single byte 0x9A in code page 437. The node ends
    // up with 1 + 6 = 7 bytes, the size the Statistics dialog shows after Yes.
    Type(page, QString::fromUtf8("\xc3\x9c"));
    PmScriptExpectMessageBox(MBID_CANCEL, "This entry has been modified. Save changes ?");
    WinSendMsg(WinWindowFromID(page->pNodeData->hwndFrame, FID_CLIENT), WM_CLOSE, MPVOID, MPVOID);
    EXPECT_SCRIPT_DONE();
    ASSERT_TRUE(WinIsWindow(hab, page->pNodeData->hwndFrame)) << "Cancel keeps the window";
    EXPECT_EQ(View(page)->toPlainText(), QString::fromUtf8("\xc3\x9cstored"));
    // After Cancel the editor is still marked as changed, which is why the next close asks again.
    EXPECT_EQ(EditorMsg(page, MLM_QUERYCHANGED), 1u);
    EXPECT_EQ(Content(page), "stored");
    PmScriptExpectMessageBox(MBID_YES, "This entry has been modified. Save changes ?");
    Close(page);
    EXPECT_EQ(Content(page), "\x9astored");
    EXPECT_EQ(WindowText(WinWindowFromID(appState.hwndStats, IDC_STATS_SIZE)), "7")
        << "the Statistics dialog shows the node's new size";
}

TEST_F(PageWindow, AFontChoiceGoesIntoTheNodeAtOnceAndMarksTheDocumentOnly) {
    Start();
    NodeRecord* page = AddPage("text");
    Open(page);
    docState.fModified = FALSE;
    // The scripted choice is written as point size, dot, face name; 17 and "DejaVu Serif" must
    // arrive separately in the node.
    PmScriptExpectFontDialog("17.DejaVu Serif", FATTR_SEL_BOLD);
    PageCommand(page, IDM_PAGE_FONT);
    EXPECT_SCRIPT_DONE();
    EXPECT_STREQ(page->pNodeData->fattrs.szFacename, "DejaVu Serif");
    EXPECT_EQ(page->pNodeData->sPointSize, 17);
    EXPECT_TRUE(page->pNodeData->fattrs.fsSelection & FATTR_SEL_BOLD);
    EXPECT_EQ(View(page)->font().family(), "DejaVu Serif");
    EXPECT_TRUE(View(page)->font().bold());
    // The font lives in the node and not in the text, so the document is marked while the editor
    // is not, and closing the page has nothing to ask.
    EXPECT_EQ(EditorMsg(page, MLM_QUERYCHANGED), 0u) << "the text is as it was";
    EXPECT_TRUE(docState.fModified) << "the new font is a change the file does not hold yet";

    docState.fModified = FALSE;
    PmScriptExpectFontDialog(""); // cancelled: nothing changes
    PageCommand(page, IDM_PAGE_FONT);
    EXPECT_EQ(page->pNodeData->sPointSize, 17);
    EXPECT_FALSE(docState.fModified);
    Close(page); // no prompt
    EXPECT_SCRIPT_DONE();
}

TEST_F(PageWindow, EditMenuFollowsTheSelectionAndTheClipboard) {
    Start();
    NodeRecord* page = AddPage("some text");
    const HWND client = Open(page);
    // Gives one sign per command, in the order Cut, Copy, Paste, Clear, Find, Find next. InitMenu
    // must run before each reading, since the items are updated when the submenu opens. For
    // example, "++-++-" is a selection with an empty clipboard and no search yet.
    auto states = [&] {
        InitMenu(client, IDM_PAGE_EDIT);
        std::string s;
        for (USHORT id : {IDM_PAGE_CUT, IDM_PAGE_COPY, IDM_PAGE_PASTE, IDM_PAGE_CLEAR,
                          IDM_PAGE_FIND, IDM_PAGE_FINDNEXT})
            s += ItemEnabled(client, id) ? '+' : '-';
        return s;
    };
    EXPECT_EQ(states(), "---"
                        "-+-")
        << "nothing selected, nothing on the clipboard";
    SelectText(page, 0, 4);
    EXPECT_EQ(states(), "++"
                        "-+"
                        "+-");
    PageCommand(page, IDM_PAGE_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "some");
    EXPECT_EQ(states(), "++++"
                        "+-");
    PageCommand(page, IDM_PAGE_CUT);
    EXPECT_EQ(View(page)->toPlainText(), " text");
    EXPECT_EQ(states(), "--+-"
                        "+-");
    // Each paste leaves the cursor behind what it inserted, so two pastes at the start give
    // "somesome" before " text".
    PageCommand(page, IDM_PAGE_PASTE);
    PageCommand(page, IDM_PAGE_PASTE);
    EXPECT_EQ(View(page)->toPlainText(), "somesome text");
    // "somesome" is 8 characters and " text" 5, so 8 to 13 selects exactly the tail that Clear
    // removes.
    SelectText(page, 8, 13);
    PageCommand(page, IDM_PAGE_CLEAR);
    EXPECT_EQ(View(page)->toPlainText(), "somesome");
    EXPECT_TRUE(docState.fModified);
    // Opening the File submenu changes nothing there.
    InitMenu(client, IDM_PAGE_FILE);
    for (USHORT id : {IDM_PAGE_IMPORT, IDM_PAGE_SAVE, IDM_PAGE_FONT})
        EXPECT_TRUE(ItemEnabled(client, id));
    PageCommand(page, IDM_PAGE_SAVE);
}

TEST_F(PageWindow, APasteThatThePageCannotHoldIsRefusedWithItsMessage) {
    Start();
    NodeRecord* page = AddPage("price: ");
    Open(page);
    SelectText(page, 7, 7);
    // The euro sign has no place in code page 437, so the page cannot hold this text unless the
    // document is converted.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("5 \xe2\x82\xac"));
    docState.fModified = FALSE;
    PmResetAlarmCount();
    // Not converted to UTF-8: the paste is refused.
    PmScriptExpectMessageBox(MBID_NO);
    PmScriptExpectMessageBox(MBID_OK, "The text holds characters that this document cannot store.");
    PageCommand(page, IDM_PAGE_PASTE);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");
    EXPECT_EQ(PmScriptShown().back().style, ULONG(MB_OK | MB_ICONEXCLAMATION));
    // The count was reset just before, so this is exactly one alarm for the whole refused paste,
    // not one for each character.
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(View(page)->toPlainText(), "price: ");
    EXPECT_FALSE(docState.fModified);
    Close(page);
}

TEST_F(PageWindow, TheWindowComesBackWhereItWasStored) {
    Start();
    SWP client = {};
    WinQueryWindowPos(appState.hwndClient, &client);
    NodeRecord* page = AddPage();
    Open(page);
    SWP swp = {};
    WinQueryWindowPos(page->pNodeData->hwndFrame, &swp);
    EXPECT_EQ(swp.x, client.cx / 4) << "never stored: the default placement";
    EXPECT_EQ(swp.y, client.cy / 4);
    EXPECT_EQ(swp.cx, client.cx / 2);
    // The division comes first and drops the remainder: a client height of 603 gives 150 * 3 =
    // 450, while 603 * 3 / 4 would give 452.
    EXPECT_EQ(swp.cy, client.cy / 4 * 3);
    Close(page);
    Open(page);
    WinQueryWindowPos(page->pNodeData->hwndFrame, &swp);
    EXPECT_EQ(swp.x, client.cx / 4) << "open before, but never stored: the default still";

    // Each pass stores one window state, normal, minimized or maximized, and works on the window
    // that the pass before reopened. That is why a minimized or maximized window is restored
    // before the pass ends.
    for (ULONG state : {0u, SWP_MINIMIZE, SWP_MAXIMIZE}) {
        SCOPED_TRACE(state);
        SelectText(page, 0, 0);
        Type(page, "x"); // content, so that a placement is kept
        const HWND frame = page->pNodeData->hwndFrame;
        WinSetWindowPos(frame, HWND_TOP, 30, 40, 250, 180, SWP_MOVE | SWP_SIZE);
        // The state is set after the position, so the window has a normal rectangle of 30, 40,
        // 250, 180 to go back to. Both the state and that rectangle must survive storing and
        // reopening.
        if (state) WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, state);
        PageCommand(page, IDM_PAGE_SAVE);
        Close(page);
        Open(page);
        const HWND again = page->pNodeData->hwndFrame;
        WinQueryWindowPos(again, &swp);
        EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), state);
        if (state) WinSetWindowPos(again, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
        WinQueryWindowPos(again, &swp);
        EXPECT_EQ(swp.x, 30);
        EXPECT_EQ(swp.y, 40);
        EXPECT_EQ(swp.cx, 250);
        EXPECT_EQ(swp.cy, 180);
        // The editor fills the client.
        SWP clientPos = {}, editorPos = {};
        WinQueryWindowPos(Client(page), &clientPos);
        WinQueryWindowPos(Editor(page), &editorPos);
        EXPECT_EQ(editorPos.cx, clientPos.cx);
        EXPECT_EQ(editorPos.cy, clientPos.cy);
    }
}

TEST_F(PageWindow, TypingThenClosingTheProgramAsksAndYesWritesTheTypedText) {
    const std::string path =
        WriteFile("typed.tvl", DocumentBytes({{0, NK_DOCUMENT, NF_HASCHILDREN | NF_EXPANDED, "Doc"},
                                              {1, NK_PAGE, 0, "Notes"}}));
    Start({path});
    ASSERT_FALSE(docState.fModified);
    NodeRecord* page = FirstChild(docState.pRoot);
    Open(page);
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows; joined, "\x9fe" would be read as one value.
    Type(page, QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                 "e"));
    EXPECT_TRUE(docState.fModified);

    // One prompt, the document's own, covers the page's unstored text too: Yes has to bring it
    // from the editor into the node and then write the file.
    PmScriptExpectMessageBox(MBID_YES, "This tavelin has been modified. Save changes ?");
    WinSendMsg(appState.hwndClient, WM_CLOSE, MPVOID, MPVOID);
    EXPECT_SCRIPT_DONE();
    const std::vector<unsigned char> bytes = FileBytes(path);
    const std::string file(bytes.begin(), bytes.end());
    // In the file the two letters are the code page 437 bytes 0x81 and 0xE1, one byte each.
    EXPECT_NE(file.find("Gr\x81\xe1"
                        "e"),
              std::string::npos)
        << "the typed text is in the file";
    // Closing has taken the document down and asked the loop to end; read the file back.
    WinPostMsg(appState.hwndClient, WM_NULL, MPVOID, MPVOID);
    QMSG qmsg = {};
    EXPECT_FALSE(WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) << "WM_QUIT";
    PmProcessPending();
    ASSERT_EQ(docState.pRoot, nullptr);
    ASSERT_TRUE(ReadDocument(appState.hwndClient, path.c_str()));
    PmProcessPending();
    // The node has to be looked up again, because the earlier pointer belonged to the document
    // that closing took down.
    page = FirstChild(docState.pRoot);
    ASSERT_TRUE(page->pNodeData->hwndFrame) << "the page window comes back open";
    EXPECT_EQ(View(page)->toPlainText(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                           "e"));
}

TEST_F(PageWindow, ATextTooBigForMemoryLeavesTheNodeAsItWas) {
    Start();
    const std::string text(5000, 'x');
    NodeRecord* page = AddPage(text);
    // The limit of 1000 is far below the 5000 bytes of the text and is set after the node has its
    // content, so it is the loading into the editor that fails.
    PmSetMleMemoryLimit(1000);
    PmScriptExpectMessageBox(MBID_OK, "Not enough memory to hold the text.");
    Select(page);
    TreeCommand(IDM_TREE_DETAIL);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(page->pNodeData->hwndFrame, NULLHANDLE) << "the window did not stay";
    EXPECT_FALSE(page->pNodeData->flState & NS_WINDOWOPEN);
    EXPECT_EQ(Content(page), text);
    // Zero lifts the limit. The same node then opens with its full text, so the failed attempt
    // left nothing behind that blocks a later one.
    PmSetMleMemoryLimit(0);
    Open(page);
    EXPECT_EQ(EditorMsg(page, MLM_QUERYTEXTLENGTH), 5000u);
}

TEST_F(PageWindow, DeletingTheNodeTakesAChangedWindowDownWithoutAsking) {
    Start();
    NodeRecord* page = AddPage("text");
    Open(page);
    Type(page, "more");
    // The handle is kept in a local because the node it is read from is gone after the delete.
    const HWND frame = page->pNodeData->hwndFrame;
    Select(page);
    // The page holds unstored typing, which would make an ordinary close ask. No answer is
    // scripted here, since deleting the node discards the text along with the window.
    TreeCommand(IDM_TREE_DELETE); // no prompt expected
    EXPECT_FALSE(WinIsWindow(hab, frame));
}

} // namespace
