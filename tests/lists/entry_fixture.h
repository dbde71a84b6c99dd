// The running program with entry list windows: list nodes with content built from the entry
// layouts, their windows opened as the tree window opens them, and the user's gestures on
// them (commands, cell and title edits, the close prompt).
#pragma once

#include "document/content.h"
#include "document/entries.h"
#include "lists/entrylist.h"
#include "tests/common/program_fixture.h"

#include <cstring>
#include <string>
#include <vector>

class EntryListTest : public ProgramTest {
  protected:
    struct ListWindow {
        HWND frame = NULLHANDLE;
        HWND client = NULLHANDLE;
        HWND cnr = NULLHANDLE;
    };

    void SetUp() override {
        ProgramTest::SetUp();
        Start();
        root = docState.pRoot;
        ASSERT_NE(root, nullptr);
        HAB hab0 = WinQueryAnchorBlock(appState.hwndClient);
        WinOpenClipbrd(hab0);
        WinEmptyClipbrd(hab0);
        WinCloseClipbrd(hab0);
    }

    // A node of the kind added under the root, given the entries (and a list's titles).
    NodeRecord* AddNode(USHORT kind, const std::vector<EntryFields>& entries = {},
                        const char* pszTitle1 = nullptr, const char* pszTitle2 = nullptr) {
        Select(root);
        TreeCommand(kind);
        NodeRecord* last = nullptr;
        for (NodeRecord* c = FirstChild(root); c; c = NextSibling(c))
            last = c;
        if (last && (!entries.empty() || pszTitle1)) {
            std::vector<BYTE> blob =
                EncodeBlob(kind, entries, pszTitle1 ? pszTitle1 : "", pszTitle2 ? pszTitle2 : "");
            SetNodeContent(last->pNodeData, blob.data(), static_cast<ULONG>(blob.size()));
            last->pNodeData->cEntries = static_cast<ULONG>(entries.size());
        }
        docState.fModified = FALSE;
        return last;
    }
    void SetBlob(NodeRecord* pNode, const std::string& bytes, ULONG cEntries) {
        SetNodeContent(pNode->pNodeData, bytes.data(), static_cast<ULONG>(bytes.size()));
        pNode->pNodeData->cEntries = cEntries;
    }
    static std::string Blob(const NodeRecord* pNode) {
        const NodeData* d = pNode->pNodeData;
        return d->cbContent ? std::string(NodeContentBytes(d).view()) : std::string();
    }

    // Opens the node as Detail... in the tree window does.
    ListWindow Open(NodeRecord* pNode) {
        Select(pNode);
        TreeCommand(IDM_TREE_DETAIL);
        ListWindow w;
        w.frame = pNode->pNodeData->hwndFrame;
        w.client = WinWindowFromID(w.frame, FID_CLIENT);
        w.cnr = pNode->pNodeData->hwndContent;
        return w;
    }
    void Cmd(const ListWindow& w, USHORT id) { Command(w.client, id); }

    static std::vector<PRECORDCORE> Records(HWND cnr) {
        std::vector<PRECORDCORE> out;
        for (auto* p = static_cast<PRECORDCORE>(PVOIDFROMMR(
                 WinSendMsg(cnr, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
             p; p = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
                    cnr, CM_QUERYRECORD, MPFROMP(p), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER)))))
            out.push_back(p);
        return out;
    }
    static AddrRecord* Addr(PRECORDCORE p) { return reinterpret_cast<AddrRecord*>(p); }
    static std::vector<std::string> Names(HWND cnr) {
        std::vector<std::string> out;
        for (PRECORDCORE p : Records(cnr))
            out.push_back(Addr(p)->pszName);
        return out;
    }
    static void SelectEntry(HWND cnr, PRECORDCORE p) {
        WinSendMsg(cnr, CM_SETRECORDEMPHASIS, MPFROMP(p), MPFROM2SHORT(TRUE, CRA_SELECTED));
    }
    static PRECORDCORE Selected(HWND cnr) { return QuerySelectedEntry(cnr); }

    static PFIELDINFO Column(HWND cnr, int index) {
        auto* f = static_cast<PFIELDINFO>(
            PVOIDFROMMR(WinSendMsg(cnr, CM_QUERYDETAILFIELDINFO, MPVOID, MPFROMSHORT(CMA_FIRST))));
        for (int i = 0; i < index && f; ++i)
            f = static_cast<PFIELDINFO>(PVOIDFROMMR(
                WinSendMsg(cnr, CM_QUERYDETAILFIELDINFO, MPFROMP(f), MPFROMSHORT(CMA_NEXT))));
        return f;
    }
    static std::vector<std::string> Titles(HWND cnr) {
        std::vector<std::string> out;
        for (PFIELDINFO f = Column(cnr, 0); f;
             f = static_cast<PFIELDINFO>(PVOIDFROMMR(
                 WinSendMsg(cnr, CM_QUERYDETAILFIELDINFO, MPFROMP(f), MPFROMSHORT(CMA_NEXT)))))
            out.push_back(static_cast<const char*>(f->pTitleData));
        return out;
    }

    // An in-place edit as the container makes it: it tells the owner the edit begins, asks it
    // for room for the new text, copies the text in, and tells it the edit is over. A record's
    // cell when pRecord is given, else the column's title.
    static bool EditText(const ListWindow& w, PRECORDCORE pRecord, int column,
                         const std::string& text) {
        PFIELDINFO f = Column(w.cnr, column);
        if (!f) return false;
        CNREDITDATA ced = {};
        ced.cb = sizeof ced;
        ced.hwndCnr = w.cnr;
        ced.pRecord = pRecord;
        ced.pFieldInfo = f;
        ced.ppszText = pRecord
                           ? reinterpret_cast<PSZ*>(reinterpret_cast<char*>(pRecord) + f->offStruct)
                           : reinterpret_cast<PSZ*>(&f->pTitleData);
        auto notify = [&](USHORT code) {
            return LONGFROMMR(
                WinSendMsg(w.client, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, code), MPFROMP(&ced)));
        };
        notify(CN_BEGINEDIT);
        ced.cbText = static_cast<ULONG>(text.size() + 1);
        const bool fTaken = notify(CN_REALLOCPSZ);
        if (fTaken) std::memcpy(*ced.ppszText, text.c_str(), text.size() + 1);
        notify(CN_ENDEDIT);
        return fTaken;
    }

    // Closes the window as its Close does; answer is the prompt's answer, 0 for no prompt.
    void Close(const ListWindow& w, ULONG answer) {
        if (answer)
            PmScriptExpectMessageBox(answer, "This entry has been modified. Save changes ?");
        WinSendMsg(w.client, WM_CLOSE, MPVOID, MPVOID);
        PmProcessPending();
        EXPECT_SCRIPT_DONE();
        EXPECT_FALSE(WinIsWindow(hab, w.frame));
    }

    // The clipboard, as another program (or another copy) sees it.
    void PlaceBlock(ULONG fmt, const std::string& bytes) {
        PVOID p = nullptr;
        ASSERT_EQ(DosAllocSharedMem(&p, nullptr, static_cast<ULONG>(bytes.size()),
                                    PAG_COMMIT | PAG_WRITE | OBJ_GIVEABLE | OBJ_GETTABLE),
                  NO_ERROR);
        std::memcpy(p, bytes.data(), bytes.size());
        WinOpenClipbrd(hab);
        WinSetClipbrdData(hab, p, fmt, CFI_POINTER);
        WinCloseClipbrd(hab);
    }
    std::string ReadBlock(ULONG fmt) {
        WinOpenClipbrd(hab);
        ULONG cb = 0;
        const char* p = static_cast<const char*>(WinQueryClipbrdData(hab, fmt, &cb));
        std::string out = p ? std::string(p, cb) : std::string("<none>");
        WinCloseClipbrd(hab);
        return out;
    }

    static DateStamp Today() {
        DateStamp d = {};
        StampNow(&d, nullptr);
        return d;
    }
    static bool SameDate(const DateStamp& a, const DateStamp& b) {
        return a.day == b.day && a.month == b.month && a.year == b.year;
    }

    NodeRecord* root = nullptr;
};

// An address book entry from its texts and date.
inline EntryFields AddrEntry(std::string_view name, std::string_view phone = {},
                             std::string_view notes = {}, DateStamp date = {1, 2, 2003}) {
    EntryFields e;
    e.text[ADDR_NAME] = name;
    e.text[ADDR_PHONE] = phone;
    e.text[ADDR_NOTES] = notes;
    e.date[ADDR_DATE] = date;
    return e;
}
