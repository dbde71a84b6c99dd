// File > Import... and Export... in the running program, and Import... of the entry list
// windows, on the scripted desktop.
#include "app/transfer.h"
#include "document/interchange.h"
#include "tests/common/doc_fixture.h"
#include "tests/common/random_doc.h"
#include "tests/lists/entry_fixture.h"
#include "tools/formats/formats.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

class Transfer : public EntryListTest {
  protected:
    void SetUp() override {
        EntryListTest::SetUp();
        InstallTransferCommands();
    }
    void TearDown() override {
        PmWaitForWorkerJobs();
        PmProcessPending();
        pfnImportDocument = nullptr;
        pfnExportDocument = nullptr;
        pfnImportEntries = nullptr;
        EntryListTest::TearDown();
    }

    // A document of text nodes and one address book, written to a file the program opens.
    InterDocument OpenDocument(uint32_t seed) {
        RandomDocOptions options;
        options.cNodes = 60;
        options.fOutlineOnly = true;
        options.fSingleRoot = true;
        options.maxDepth = 8;
        InterDocument doc = RandomDocument(seed, options);
        for (InterNode& n : doc.nodes)
            n.flState &= ~NS_WINDOWOPEN;
        InterNode book;
        book.lLevel = 1;
        book.ulKind = NK_ADDRBOOK;
        book.name = "People";
        EntryFields ann;
        ann.text[ADDR_NAME] = "Ann Example";
        ann.text[ADDR_PHONE] = "555 0100";
        ann.date[ADDR_DATE] = {4, 1, 2027};
        const std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, {ann});
        book.content = std::string(blob.begin(), blob.end());
        book.cEntries = 1;
        doc.nodes.push_back(book);
        SettleImportedFlags(&doc);
        doc.Link();
        const std::string path = Path("source.TVL");
        WriteFileBytes(path, EncodeInterDocument(doc));
        PmScriptExpectFileDialog(path);
        MainCommand(IDM_OPEN);
        EXPECT_EQ(docState.szFileName, path);
        // What the program holds, as the file reader gives it back.
        InterDocument read;
        const std::string bytes = ReadFileBytes(path);
        ParseInterDocument(bytes.data(), bytes.size(), &read);
        return read;
    }

    static std::string Expected(ExportFormat format, const InterDocument& doc, size_t index = 0) {
        std::string out;
        {
            OutSink sink(&out);
            ExportOptions options;
            ExportDocument(format, doc, index, CodePageText(), options, sink);
        }
        return out;
    }

    // Runs the export to its end, as the user waits for it.
    static void WaitForExport() {
        PmWaitForWorkerJobs();
        PmProcessPending();
    }
    static std::string ExportStatus() {
        return WindowText(WinWindowFromID(QueryExportDialog(), IDC_TRANSFER_STATUS));
    }
    static void CloseExportDialog() {
        WinSendMsg(QueryExportDialog(), WM_COMMAND, MPFROMSHORT(IDC_TRANSFER_STOP),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        PmProcessPending();
        PmProcessPending();
    }
    std::vector<std::string> FilesInDir() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Each outline format writes what tvl export writes for the same document; the type chosen in
// the dialog gives a name without an extension its format's.
TEST_F(Transfer, ExportWritesWhatTheFormatWritesByExtensionOrChosenType) {
    const InterDocument doc = OpenDocument(7);
    const struct {
        const char* pszName;
        int iType; // -1: by the name's extension
        ExportFormat format;
        const char* pszWritten;
    } cases[] = {
        {"out.html", -1, ExportFormat::Html, "out.html"},
        {"OUT.MD", -1, ExportFormat::Markdown, "OUT.MD"},
        {"out.opml", -1, ExportFormat::Opml, "out.opml"},
        {"plain", 3, ExportFormat::Text, "plain.txt"},
        {"notes.v2", 1, ExportFormat::Html, "notes.v2.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        PmScriptStep step;
        step.kind = PmModalKind::FileDialog;
        step.answer = DID_OK;
        const std::string path = Path(c.pszName);
        const int iType = c.iType;
        step.action = [path, iType](void* p) {
            auto* fd = static_cast<FILEDLG*>(p);
            std::strcpy(fd->szFullFile, path.c_str());
            fd->sEAType = static_cast<SHORT>(iType);
        };
        PmScriptExpect(step);
        MainCommand(IDM_EXPORT);
        ASSERT_TRUE(QueryExportDialog());
        WaitForExport();
        EXPECT_EQ(ReadFileBytes(Path(c.pszWritten)), Expected(c.format, doc));
        EXPECT_NE(ExportStatus().find("Done: "), std::string::npos) << ExportStatus();
        CloseExportDialog();
        EXPECT_FALSE(QueryExportDialog());
    }
    EXPECT_EQ(PmScriptPending(), 0u);
    EXPECT_FALSE(docState.fModified) << "an export changes nothing in the document";
}

// With a node other than the root selected, Yes writes its branch, No the whole document;
// vCard takes the document's only address book whatever is selected.
TEST_F(Transfer, ExportAsksForTheBranchAndFindsTheAddressBook) {
    const InterDocument doc = OpenDocument(11);
    NodeRecord* pFirst = FirstChild(docState.pRoot);
    ASSERT_TRUE(pFirst);
    Select(pFirst);
    PmScriptExpectFileDialog(Path("branch.md"));
    PmScriptExpectMessageBox(MBID_YES, "and the nodes below it?");
    MainCommand(IDM_EXPORT);
    WaitForExport();
    EXPECT_EQ(ReadFileBytes(Path("branch.md")),
              Expected(ExportFormat::Markdown, SubtreeDocument(doc, 1)));
    CloseExportDialog();

    PmScriptExpectFileDialog(Path("whole.md"));
    PmScriptExpectMessageBox(MBID_NO, "Export only");
    MainCommand(IDM_EXPORT);
    WaitForExport();
    EXPECT_EQ(ReadFileBytes(Path("whole.md")), Expected(ExportFormat::Markdown, doc));
    CloseExportDialog();

    PmScriptExpectFileDialog(Path("people.vcf"));
    MainCommand(IDM_EXPORT);
    WaitForExport();
    const std::string vcard = ReadFileBytes(Path("people.vcf"));
    EXPECT_EQ(vcard, Expected(ExportFormat::VCard, doc, doc.nodes.size() - 1));
    EXPECT_NE(vcard.find("FN:Ann Example"), std::string::npos);
    CloseExportDialog();

    // iCalendar needs a to-do list, and the document has none: nothing is written.
    PmScriptExpectFileDialog(Path("tasks.ics"));
    PmScriptExpectMessageBox(MBID_OK, "The document holds no to-do list");
    MainCommand(IDM_EXPORT);
    EXPECT_FALSE(QueryExportDialog());
    EXPECT_FALSE(std::filesystem::exists(Path("tasks.ics")));
    EXPECT_EQ(PmScriptPending(), 0u);
}

// Stop before the export is through: the file it would replace stays as it was, and no part
// of a new one is left in the folder.
TEST_F(Transfer, StoppedExportLeavesTheOldFileAndNoPartOfANewOne) {
    OpenDocument(3);
    WriteFileBytes(Path("out.html"), "old");
    // The worker is kept busy until Stop has been pressed.
    std::atomic<bool> fRelease{false};
    PmStartWorkerJob(
        [](PVOID pv) {
            while (!static_cast<std::atomic<bool>*>(pv)->load())
                std::this_thread::yield();
        },
        &fRelease, appState.hwndClient, WM_NULL);
    PmScriptExpectFileDialog(Path("out.html"));
    PmScriptExpectMessageBox(MBID_YES, "already exists. Replace it?");
    MainCommand(IDM_EXPORT);
    ASSERT_TRUE(QueryExportDialog());
    CloseExportDialog(); // Stop
    EXPECT_EQ(ExportStatus(), "Stopping...");
    fRelease = true;
    WaitForExport();
    EXPECT_EQ(ExportStatus(), "Stopped: no file was written");
    EXPECT_EQ(ReadFileBytes(Path("out.html")), "old");
    for (const std::string& name : FilesInDir())
        EXPECT_EQ(name.rfind(".tvl-", 0), std::string::npos) << "a part of the export: " << name;
    CloseExportDialog();
    EXPECT_FALSE(QueryExportDialog());
}

const char kTwoCards[] = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bea Sample\r\nTEL:555 0199\r\n"
                         "X-PET:cat\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carl Test\r\nEND:VCARD\r\n";

// A vCard file becomes a new document of one address book, unnamed and modified; its notes
// are listed, and Copy puts them on the clipboard.
TEST_F(Transfer, ImportMakesANewDocumentAndListsItsNotes) {
    WriteFileBytes(Path("friends.vcf"), kTwoCards);
    PmScriptExpectFileDialog(Path("friends.vcf"));
    std::vector<std::string> listed;
    PmScriptStep notes;
    notes.kind = PmModalKind::Dialog;
    notes.dialogId = IDD_IMPORTNOTES;
    notes.answer = DID_OK;
    notes.action = [&listed](void* p) {
        const HWND hwndDlg = static_cast<HWND>(reinterpret_cast<uintptr_t>(p));
        const HWND list = WinWindowFromID(hwndDlg, IDC_NOTES_LIST);
        const LONG c = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
        for (LONG i = 0; i < c; ++i) {
            char sz[256] = {};
            WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof sz), MPFROMP(sz));
            listed.push_back(sz);
        }
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(IDC_NOTES_COPY),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    };
    PmScriptExpect(notes);
    MainCommand(IDM_IMPORT);
    EXPECT_EQ(PmScriptPending(), 0u);

    ASSERT_TRUE(docState.pRoot);
    EXPECT_STREQ(docState.pRoot->pszTree, "friends");
    EXPECT_TRUE(docState.szFileName.empty());
    EXPECT_TRUE(docState.fModified);
    EXPECT_EQ(MainTitle(), "PM Tavelin - friends");
    NodeRecord* pBook = FirstChild(docState.pRoot);
    ASSERT_TRUE(pBook);
    EXPECT_EQ(pBook->ulKind, static_cast<ULONG>(NK_ADDRBOOK));
    EXPECT_EQ(pBook->pNodeData->cEntries, 2u);
    ListWindow w = Open(pBook);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"Bea Sample", "Carl Test"}));

    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0].find("X-PET"), std::string::npos) << listed[0];
    HAB hab0 = WinQueryAnchorBlock(appState.hwndClient);
    WinOpenClipbrd(hab0);
    ULONG cb = 0;
    const char* pText = static_cast<const char*>(WinQueryClipbrdData(hab0, CF_TEXT, &cb));
    const std::string copied = pText ? std::string(pText) : std::string();
    WinCloseClipbrd(hab0);
    EXPECT_EQ(copied, listed[0] + "\n");
}

// A file that is not what its name says is refused with its place, and the document in hand
// stays; Cancel at the save question keeps it too.
TEST_F(Transfer, ImportThatFailsOrIsCancelledKeepsTheDocument) {
    Select(root);
    TreeCommand(IDM_ADD_PAGE);
    NodeRecord* pRootBefore = docState.pRoot;
    WriteFileBytes(Path("broken.vcf"), "BEGIN:VCARD\r\nFN:Dee\r\n");
    PmScriptExpectFileDialog(Path("broken.vcf"));
    PmScriptExpectMessageBox(MBID_OK, "broken.vcf could not be imported as vCard.\nLine ");
    MainCommand(IDM_IMPORT);
    EXPECT_EQ(docState.pRoot, pRootBefore);

    WriteFileBytes(Path("good.vcf"), kTwoCards);
    PmScriptExpectFileDialog(Path("good.vcf"));
    PmScriptExpectMessageBox(MBID_CANCEL); // save the changes?
    MainCommand(IDM_IMPORT);
    EXPECT_EQ(docState.pRoot, pRootBefore);
    EXPECT_EQ(ChildNames(docState.pRoot).size(), 1u);

    WriteFileBytes(Path("list.unknown"), kTwoCards);
    PmScriptExpectFileDialog(Path("list.unknown"));
    PmScriptExpectMessageBox(MBID_OK, "Choose a type in the dialog for list.unknown");
    MainCommand(IDM_IMPORT);
    EXPECT_EQ(docState.pRoot, pRootBefore);
    EXPECT_EQ(PmScriptPending(), 0u);
}

// A long file is read on the worker while the progress dialog shows; Stop there keeps
// nothing of it and says so, and the document in hand stays. Let run, it is the new document.
TEST_F(Transfer, LongImportShowsProgressAndStopKeepsNothing) {
    std::string cards;
    ULONG cCards = 0;
    for (; cards.size() < 300 * 1024; ++cCards)
        cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + std::to_string(cCards) +
                 "\r\nTEL:555 " + std::to_string(cCards) + "\r\nEND:VCARD\r\n";
    WriteFileBytes(Path("many.vcf"), cards);
    Select(root);
    TreeCommand(IDM_ADD_PAGE);
    NodeRecord* pRootBefore = docState.pRoot;

    for (const bool fStop : {true, false}) {
        SCOPED_TRACE(fStop ? "stopped" : "let run");
        std::atomic<bool> fRelease{false};
        PmStartWorkerJob(
            [](PVOID pv) {
                while (!static_cast<std::atomic<bool>*>(pv)->load())
                    std::this_thread::yield();
            },
            &fRelease, appState.hwndClient, WM_NULL);
        PmScriptExpectFileDialog(Path("many.vcf"));
        std::string shownFirst, shownStopping, title;
        PmScriptStep progress;
        progress.kind = PmModalKind::Dialog;
        progress.dialogId = IDD_TRANSFER;
        progress.answer = DID_CANCEL;
        progress.action = [&](void* p) {
            const HWND hwndDlg = static_cast<HWND>(reinterpret_cast<uintptr_t>(p));
            title = WindowText(hwndDlg);
            shownFirst = WindowText(WinWindowFromID(hwndDlg, IDC_TRANSFER_STATUS));
            if (fStop) {
                WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(IDC_TRANSFER_STOP),
                           MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
                shownStopping = WindowText(WinWindowFromID(hwndDlg, IDC_TRANSFER_STATUS));
            }
            fRelease = true;
            PmWaitForWorkerJobs();
            PmProcessPending(); // the job's end closes the dialog
        };
        PmScriptExpect(progress);
        if (fStop)
            PmScriptExpectMessageBox(MBID_OK, "The import of many.vcf was stopped: nothing was "
                                              "imported.");
        else
            PmScriptExpectMessageBox(MBID_NO); // save the changes?
        MainCommand(IDM_IMPORT);
        EXPECT_EQ(PmScriptPending(), 0u);
        EXPECT_EQ(title, "Importing");
        EXPECT_EQ(shownFirst, "0% read");
        if (fStop) {
            EXPECT_EQ(shownStopping, "Stopping...");
            EXPECT_EQ(docState.pRoot, pRootBefore);
            EXPECT_EQ(ChildNames(docState.pRoot).size(), 1u);
        } else {
            ASSERT_TRUE(docState.pRoot);
            EXPECT_STREQ(docState.pRoot->pszTree, "many");
            NodeRecord* pBook = FirstChild(docState.pRoot);
            ASSERT_TRUE(pBook);
            EXPECT_EQ(pBook->pNodeData->cEntries, cCards);
        }
        PmScriptClear();
    }
}

// A long JSON document goes through the progress dialog too; one of another code page, whose
// reader changes the page for a while, is read again on the window thread.
TEST_F(Transfer, LongJsonImportOfEitherCodePage) {
    for (const ULONG ulPage : {437ul, 850ul}) {
        SCOPED_TRACE(ulPage);
        std::string json =
            "{\"format\": \"pm-tavelin-document\", \"codePage\": " + std::to_string(ulPage) +
            ", \"nodes\": [\n{\"level\": 0, \"kind\": \"document\", "
            "\"name\": \"Big\"}";
        ULONG cPages = 0;
        for (; json.size() < 300 * 1024; ++cPages)
            json += ",\n{\"level\": 1, \"kind\": \"page\", \"name\": \"P" + std::to_string(cPages) +
                    "\", \"text\": \"" + std::string(60, 'x') + "\"}";
        json += "]}\n";
        WriteFileBytes(Path("big.json"), json);
        PmScriptExpectFileDialog(Path("big.json"));
        PmScriptStep progress;
        progress.kind = PmModalKind::Dialog;
        progress.dialogId = IDD_TRANSFER;
        progress.answer = DID_CANCEL;
        progress.action = [](void*) {
            PmWaitForWorkerJobs();
            PmProcessPending(); // the job's end closes the dialog
        };
        PmScriptExpect(progress);
        if (docState.fModified) PmScriptExpectMessageBox(MBID_NO); // save the changes?
        MainCommand(IDM_IMPORT);
        EXPECT_EQ(PmScriptPending(), 0u);
        ASSERT_TRUE(docState.pRoot);
        EXPECT_STREQ(docState.pRoot->pszTree, "Big");
        EXPECT_EQ(ChildNames(docState.pRoot).size(), cPages);
        PmScriptClear();
    }
}

// Import... of an address book window adds the file's entries after its own; a file of another
// kind adds nothing.
TEST_F(Transfer, EntryWindowImportAddsEntriesOfItsKind) {
    EntryFields ann;
    ann.text[ADDR_NAME] = "Ann";
    NodeRecord* pBook = AddNode(IDM_ADD_ADDRBOOK, {ann});
    ListWindow w = Open(pBook);
    WriteFileBytes(Path("more.vcf"), kTwoCards);
    PmScriptExpectFileDialog(Path("more.vcf"));
    PmScriptStep notes;
    notes.kind = PmModalKind::Dialog;
    notes.dialogId = IDD_IMPORTNOTES;
    notes.answer = DID_OK;
    PmScriptExpect(notes);
    Cmd(w, IDM_ADDR_IMPORT);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"Ann", "Bea Sample", "Carl Test"}));
    EXPECT_EQ(Selected(w.cnr), Records(w.cnr)[1]) << "the first entry added is selected";
    EXPECT_STREQ(Addr(Records(w.cnr)[1])->pszPhone, "555 0199");
    EXPECT_TRUE(docState.fModified);

    WriteFileBytes(Path("tasks.csv"), "Task,Due\r\nWater the plants,2027-01-05\r\n");
    PmScriptExpectFileDialog(Path("tasks.csv"));
    PmScriptExpectMessageBox(MBID_OK, "tasks.csv holds a to-do list, not an address book");
    Cmd(w, IDM_ADDR_IMPORT);
    EXPECT_EQ(Records(w.cnr).size(), 3u);

    // The entries reach the node at the next store.
    Cmd(w, IDM_ADDR_SAVE);
    EXPECT_EQ(pBook->pNodeData->cEntries, 3u);
    EXPECT_EQ(PmScriptPending(), 0u);
}

} // namespace
