// Documents with address books for the end-to-end tests, made and read back with the
// program's own document code on a headless desktop, and the entry lists of any document.
//   e2e_entries_helper full FILE    a document whose address book "Friends and family" holds
//                                   a dozen entries, its window open when the file is read
//   e2e_entries_helper empty FILE   a document with an empty address book "Received"
//   e2e_entries_helper cp437 FILE   a code page 437 document "Old": a book "Café" holding a
//                                   page "Crème" ("brûlée"), and an address book "Friends"
//                                   with one entry, "Dupont, Émile"
//   e2e_entries_helper utf8 FILE    a UTF-8 document "Second": a book "Notes — été" holding a
//                                   page "Déjà" ("5 € — déjà"), and an address book
//                                   "Received" with one entry, "Noël — Zoë"
//   e2e_entries_helper dump FILE    each address book: "book NAME", then one line per entry,
//                                   its texts and date (YYYY-MM-DD) separated by tabs, in UTF-8;
//                                   each to-do list: "todo NAME" (and "\twindow open" when its
//                                   window was open), then per task "done" or "open", the task,
//                                   its entry, target and completion dates; each list: "list
//                                   NAME" (and the same), "titles" and its two titles (a line
//                                   break as \n), then per entry its two texts and its date
#include "document/content.h"
#include "state/appstate.h"
#include "app/startup.h"
#include "document/docfile.h"
#include "document/entries.h"
#include "document/node.h"
#include "resources/resources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Person {
    const char* texts[6]; // name, area code, phone, ext., address, notes (code page 437)
    DateStamp date;
};

const Person kPeople[] = {
    {{"Adams, Ruth", "0171", "555 0134", "", "12 Mill Lane, Harwick", "Dentist"}, {4, 2, 2025}},
    {{"Baker & Sons", "0171", "555 0199", "22", "Market Square 3", "Bread on Saturdays"},
     {12, 3, 2025}},
    {{"Chen, Li", "0208", "555 0101", "", "Flat 4, 9 Dock Road", "Piano lessons"}, {1, 4, 2025}},
    {{"Dupont, \x90mile", "0033", "1 42 55 01", "", "18 rue Cler, Paris", "Wine club"},
     {21, 5, 2025}},
    {{"Evans Plumbing", "0171", "555 0177", "", "Unit 7, Riverside", "Boiler service in May"},
     {2, 6, 2025}},
    {{"Fischer, J\x81rgen", "0049", "30 555 12", "4", "Lindenstr. 5, Berlin", ""}, {9, 7, 2025}},
    {{"Garcia, Ana", "0034", "91 555 88", "", "Calle Mayor 20, Madrid", "Spanish tutor"},
     {30, 8, 2025}},
    {{"Hughes, Tom", "0161", "555 0145", "", "3 Park Row", "Neighbour's son"}, {14, 9, 2025}},
    {{"Ivanova, Olga", "0171", "555 0123", "", "27 Elm Street", "Cat sitter"}, {5, 10, 2025}},
    {{"Jones Garage", "0171", "555 0160", "11", "Station Road", "MOT due October"}, {19, 10, 2025}},
    {{"Kaur, Priya", "0208", "555 0170", "", "41 Cedar Close", "Book club"}, {1, 11, 2025}},
    {{"Library", "0171", "555 0100", "3", "High Street", "Renew books every 3 weeks"},
     {3, 11, 2026}},
};

struct Program {
    HAB hab = 0;
    HMQ hmq = 0;
    HWND frame = 0;
} program;

void Start(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    PmSetResources(&ProgramResources());
    PmSetDesktopMode(PmDesktopMode::Headless);
    HAB hab = program.hab = WinInitialize(0);
    program.hmq = WinCreateMsgQueue(hab, 0);
    HWND frame = program.frame = CreateMainWindow(hab);
    PlaceMainWindow(hab, frame);
    PlaceTreeWindow();
    RegisterNodeWindowClasses(hab);
    AddFormatAtoms();
    SetUpDialogRecords();
    LoadStartDocument(argc, argv);
    PmProcessPending();
}

// The document goes without a question, then the program's windows.
int Stop(int rc) {
    docState.fModified = FALSE;
    CloseDocument();
    ShutDown(program.frame);
    WinDestroyMsgQueue(program.hmq);
    WinTerminate(program.hab);
    return rc;
}

int Make(const char* path, bool fFull) {
    // The texts below are bytes of code page 437, and so is the document.
    char* argv[] = {const_cast<char*>("e2e_entries_helper"), const_cast<char*>("--codepage"),
                    const_cast<char*>("437")};
    Start(3, argv);
    NodeRecord* book = CreateNode(docState.pRoot, NK_ADDRBOOK, TRUE, TRUE);
    SetNodeName(book, fFull ? "Friends and family" : "Received");
    if (fFull) {
        std::vector<EntryFields> entries;
        for (const Person& p : kPeople) {
            EntryFields e;
            for (int i = 0; i < 6; ++i)
                e.text[i] = p.texts[i];
            e.date[ADDR_DATE] = p.date;
            entries.push_back(e);
        }
        std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, entries);
        NodeData* d = book->pNodeData;
        SetNodeContent(d, blob.data(), static_cast<ULONG>(blob.size()));
        d->cEntries = static_cast<ULONG>(entries.size());
        d->flState |= NS_WINDOWOPEN;
        d->swpWindow = SWP{};
        d->swpWindow.x = 180;
        d->swpWindow.y = 40;
        d->swpWindow.cx = 770;
        d->swpWindow.cy = 400;
        d->lSplitBar = 285;
    }
    return Stop(WriteDocument(appState.hwndClient, path) ? 0 : 1);
}

// A document of one code page: a book with a page below it, and an address book with one
// entry. The texts are given in UTF-8 and stored in the document's code page.
struct Sample {
    const char* pszRoot;
    const char* pszBook;
    const char* pszPage;
    const char* pszText;
    const char* pszAddrBook;
    const char* texts[6];
};

int MakeSample(const char* path, const char* pszCodePage, const Sample& sample) {
    char* argv[] = {const_cast<char*>("e2e_entries_helper"), const_cast<char*>("--codepage"),
                    const_cast<char*>(pszCodePage)};
    Start(3, argv);
    auto bytes = [](const char* pszUtf8) { return PmUtf8ToCodePage(pszUtf8); };
    SetNodeName(docState.pRoot, bytes(sample.pszRoot).c_str());
    NodeRecord* book = CreateNode(docState.pRoot, NK_BOOK, TRUE, TRUE);
    SetNodeName(book, bytes(sample.pszBook).c_str());
    NodeRecord* page = CreateNode(book, NK_PAGE, TRUE, TRUE);
    SetNodeName(page, bytes(sample.pszPage).c_str());
    const std::string text = bytes(sample.pszText);
    SetNodeContent(page->pNodeData, text.data(), static_cast<ULONG>(text.size()));
    page->pNodeData->cEntries = 1;
    NodeRecord* addr = CreateNode(docState.pRoot, NK_ADDRBOOK, TRUE, TRUE);
    SetNodeName(addr, bytes(sample.pszAddrBook).c_str());
    std::string texts[6];
    EntryFields e;
    for (int i = 0; i < 6; ++i) {
        texts[i] = bytes(sample.texts[i]);
        e.text[i] = texts[i];
    }
    e.date[ADDR_DATE] = {1, 2, 2026};
    std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, {e});
    SetNodeContent(addr->pNodeData, blob.data(), static_cast<ULONG>(blob.size()));
    addr->pNodeData->cEntries = 1;
    return Stop(WriteDocument(appState.hwndClient, path) ? 0 : 1);
}

const Sample kOld = {
    "Old",
    "Caf\xC3\xA9",
    "Cr\xC3\xA8me",
    "br\xC3\xBBl\xC3\xA9"
    "e",
    "Friends",
    {"Dupont, \xC3\x89mile", "0033", "1 42 55 01", "", "18 rue Cler", "Caf\xC3\xA9"}};
const Sample kNew = {"Second",
                     "Notes \xE2\x80\x94 \xC3\xA9t\xC3\xA9",
                     "D\xC3\xA9j\xC3\xA0",
                     "5 \xE2\x82\xAC \xE2\x80\x94 d\xC3\xA9j\xC3\xA0",
                     "Received",
                     {"No\xC3\xABl \xE2\x80\x94 Zo\xC3\xAB", "0044", "555 0101", "", "1 High St",
                      "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 hiver"}};

std::string Utf8(std::string_view s) {
    return PmCodePageToUtf8(s.data(), s.size());
}

// A title's line breaks written as \n, so that it stays on its line.
std::string OneLine(std::string_view s) {
    std::string out;
    for (char c : Utf8(s))
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

std::string DateText(const DateStamp& t) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u", t.year, t.month, t.day);
    return sz;
}

// A to-do list or a list: its heading line, then its entries.
void DumpList(const NodeRecord* pNode) {
    const NodeData* d = pNode->pNodeData;
    const bool fToDo = pNode->ulKind == NK_TODOLIST;
    std::printf("%s %s%s\n", fToDo ? "todo" : "list", Utf8(pNode->pszTree).c_str(),
                (d->flState & NS_WINDOWOPEN) ? "\twindow open" : "");
    const NodeContentBytes blob(d);
    BlobContents got = DecodeBlob(pNode->ulKind, blob.data(), d->cbContent, d->cEntries);
    if (!fToDo)
        std::printf("titles\t%s\t%s\n", OneLine(got.titles[0]).c_str(),
                    OneLine(got.titles[1]).c_str());
    for (const EntryFields& e : got.entries) {
        if (fToDo)
            std::printf("%s\t%s\t%s\t%s\t%s\n", e.ulDone ? "done" : "open",
                        Utf8(e.text[TODO_TASK]).c_str(), DateText(e.date[TODO_ENTRYDATE]).c_str(),
                        DateText(e.date[TODO_TARGETDATE]).c_str(),
                        DateText(e.date[TODO_DONEDATE]).c_str());
        else
            std::printf("%s\t%s\t%s\n", Utf8(e.text[LST2_COLUMN1]).c_str(),
                        Utf8(e.text[LST2_COLUMN2]).c_str(), DateText(e.date[LST2_DATE]).c_str());
    }
    if (got.fDamaged) std::printf("damaged: %s\n", got.reason.c_str());
}

void DumpBooks(NodeRecord* pNode) {
    for (; pNode; pNode = QueryNextSibling(pNode)) {
        if (pNode->ulKind == NK_TODOLIST || pNode->ulKind == NK_LIST) DumpList(pNode);
        if (pNode->ulKind == NK_ADDRBOOK) {
            const NodeData* d = pNode->pNodeData;
            std::printf("book %s\n",
                        PmCodePageToUtf8(pNode->pszTree, std::strlen(pNode->pszTree)).c_str());
            const NodeContentBytes blob(d);
            BlobContents got = DecodeBlob(NK_ADDRBOOK, blob.data(), d->cbContent, d->cEntries);
            for (const EntryFields& e : got.entries) {
                for (int i = 0; i < 6; ++i)
                    std::printf("%s\t",
                                PmCodePageToUtf8(e.text[i].data(), e.text[i].size()).c_str());
                const DateStamp& t = e.date[ADDR_DATE];
                std::printf("%04u-%02u-%02u\n", t.year, t.month, t.day);
            }
            if (got.fDamaged) std::printf("damaged: %s\n", got.reason.c_str());
        }
        DumpBooks(QueryFirstChild(pNode));
    }
}

int Dump(const char* path) {
    char* argv[] = {const_cast<char*>("e2e_entries_helper"), const_cast<char*>(path)};
    Start(2, argv);
    if (!docState.pRoot || docState.szFileName != path) return Stop(1);
    DumpBooks(docState.pRoot);
    return Stop(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s full|empty|cp437|utf8|dump FILE\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    if (what == "full" || what == "empty") return Make(argv[2], what == "full");
    if (what == "dump") return Dump(argv[2]);
    if (what == "cp437") return MakeSample(argv[2], "437", kOld);
    if (what == "utf8") return MakeSample(argv[2], "1208", kNew);
    return 2;
}
