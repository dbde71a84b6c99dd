// The address book window in the running program: opening and storing its blob, the
// commands, in-place edits, the clipboard, menus and the close prompt.
#include "document/codepage.h"
#include "lists/addrwnd.h"
#include "tests/lists/entry_fixture.h"

#include "platform/container.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

// The tests drive the window by messages and read results from three places: the container's
// records, the node's stored blob with its flags, and the clipboard. A change in the container
// reaches the blob only through a store, so a test that checks Blob() or cEntries for a change
// must first send IDM_ADDR_SAVE or answer Yes on closing.
class AddrWindow : public EntryListTest {
  protected:
    // Without entries, AddNode sets no content at all, so the window opens on a node that has no
    // blob. In both cases the document's modified flag is cleared before the return, and a flag
    // set later comes from what the test did.
    NodeRecord* Book(const std::vector<EntryFields>& entries = {}) {
        return AddNode(IDM_ADD_ADDRBOOK, entries);
    }
    // Reads the bar's place back from the container itself. The node's lSplitBar is a separate
    // copy, which the tests compare on its own.
    static LONG SplitBar(HWND cnr) {
        CNRINFO info = {};
        WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
        return info.xVertSplitbar;
    }
    static LONG ClientWidth(HWND client) {
        SWP swp = {};
        WinQueryWindowPos(client, &swp);
        return swp.cx;
    }
    std::string ClipboardText() {
        std::string text = ReadBlock(CF_TEXT);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
};

TEST_F(AddrWindow, OpensWithItsSevenColumnsTwoPanesAndTheEntriesOfItsBlob) {
    // The second entry covers two edges: 0x90, which is a capital E acute in code page 437 and a
    // byte above 127, and a date of all zeros. Dates are written day, month, year, so {4, 2, 2025}
    // is 4 February.
    NodeRecord* book = Book({AddrEntry("adams", "555 01", "dentist", {4, 2, 2025}),
                             AddrEntry("\x90mile", "", "", {0, 0, 0})});
    ListWindow w = Open(book);
    ASSERT_TRUE(w.cnr);
    EXPECT_EQ(Titles(w.cnr), (std::vector<std::string>{"Name", "Area\nCode", "Phone\nNumber",
                                                       "Ext.", "Address", "Notes", "Date"}));
    CNRINFO info = {};
    WinSendMsg(w.cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
    EXPECT_EQ(info.flWindowAttr, CV_DETAIL | CA_DETAILSVIEWTITLES);
    EXPECT_EQ(info.pFieldInfoLast, Column(w.cnr, 2)) << "\"Phone\\nNumber\" ends the left pane";
    EXPECT_EQ(Column(w.cnr, 6)->flData, ULONG(CFA_DATE | CFA_TOP | CFA_HORZSEPARATOR));
    EXPECT_EQ(Column(w.cnr, 0)->flTitle, 0u) << "the Name title is not read-only";
    EXPECT_EQ(Column(w.cnr, 3)->flTitle, CFA_FITITLEREADONLY);

    ASSERT_EQ(Names(w.cnr), (std::vector<std::string>{"adams", "\x90mile"}));
    AddrRecord* first = Addr(Records(w.cnr)[0]);
    EXPECT_STREQ(first->pszPhone, "555 01");
    EXPECT_STREQ(first->pszNotes, "dentist");
    EXPECT_STREQ(first->pszExt, "");
    EXPECT_TRUE(SameDate(first->date, {4, 2, 2025}));
    EXPECT_TRUE(book->pNodeData->flState & NS_WINDOWOPEN);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), w.cnr);
    // The container fills the client, also after the frame changes size.
    WinSetWindowPos(w.frame, NULLHANDLE, 0, 0, 500, 320, SWP_SIZE);
    // The container is placed in client coordinates, so filling the client means origin 0,0 and
    // equal sizes. The client being narrower than 500 shows that it was laid out inside the
    // frame's borders, and did not merely take over the frame's size.
    SWP client = {}, cnr = {};
    WinQueryWindowPos(w.client, &client);
    WinQueryWindowPos(w.cnr, &cnr);
    EXPECT_EQ(std::make_pair(cnr.x, cnr.y), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(cnr.cx, cnr.cy), std::make_pair(client.cx, client.cy));
    EXPECT_LT(client.cx, 500);
    EXPECT_FALSE(book->pNodeData->fModified);
    EXPECT_FALSE(docState.fModified);
}

TEST_F(AddrWindow, AnEmptyBookShowsItsWholeTitles) {
    ListWindow w = Open(Book());
    PmProcessPending();
    // With no records the titles alone decide the widths, so each of the seven columns must be
    // exactly as wide as its title. The pane check comes first to show that the column stands in a
    // pane at all.
    for (int c = 0; c < 7; ++c) {
        EXPECT_GE(PmContainerColumnPane(w.cnr, c), 0) << c;
        EXPECT_EQ(PmContainerColumnWidth(w.cnr, c), PmContainerTitleWidth(w.cnr, c)) << c;
    }
}

TEST_F(AddrWindow, AnAddedEntryIsSelectedDatedTodayAndStoresAsTenBytes) {
    NodeRecord* book = Book();
    ListWindow w = Open(book);
    Cmd(w, IDM_ADDR_ADD);
    ASSERT_EQ(Records(w.cnr).size(), 1u);
    AddrRecord* rec = Addr(Records(w.cnr)[0]);
    // recc is the record core inside the address record, and its address is the pointer the
    // container hands out. Comparing with it checks that the selected record is the new one.
    EXPECT_EQ(Selected(w.cnr), &rec->recc);
    for (PSZ psz : {rec->pszName, rec->pszAreaCode, rec->pszPhone, rec->pszExt, rec->pszAddress,
                    rec->pszNotes})
        EXPECT_STREQ(psz, "");
    EXPECT_TRUE(SameDate(rec->date, Today()));
    EXPECT_TRUE(book->pNodeData->fModified);
    EXPECT_TRUE(docState.fModified);

    Cmd(w, IDM_ADDR_SAVE);
    const DateStamp t = Today();
    // An empty entry is six NULs, one for each text, then day, month and the year with its low
    // byte first. For 2025, which is 0x07E9, the last two bytes are E9 07. Six and four make the
    // ten bytes.
    const char date[4] = {char(t.day), char(t.month), char(t.year & 0xff), char(t.year >> 8)};
    EXPECT_EQ(Blob(book), std::string(6, '\0') + std::string(date, 4));
    EXPECT_EQ(book->pNodeData->cEntries, 1u);
}

TEST_F(AddrWindow, AStoreWithoutEntriesLeavesNoContent) {
    NodeRecord* book = Book({AddrEntry("gone")});
    ListWindow w = Open(book);
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    Cmd(w, IDM_ADDR_DELETE);
    EXPECT_TRUE(Records(w.cnr).empty());
    Cmd(w, IDM_ADDR_SAVE);
    // Storing no entries must drop the content altogether, with no pointer, no length and no
    // count. This differs from storing an empty entry, which takes ten bytes.
    EXPECT_EQ(book->pNodeData->cbContent, 0u);
    EXPECT_EQ(book->pNodeData->pContent, nullptr);
    EXPECT_EQ(book->pNodeData->cEntries, 0u);
}

TEST_F(AddrWindow, SaveClearsTheNodeFlagStampsAndMarksTheDocumentEvenWithoutChanges) {
    NodeRecord* book = Book({AddrEntry("one")});
    ListWindow w = Open(book);
    // A year of 0 means that the node has not been stored yet, so the date found after the save
    // must have come from the save.
    EXPECT_EQ(book->dateWrite.year, 0u);
    Cmd(w, IDM_ADDR_SAVE);
    EXPECT_FALSE(book->pNodeData->fModified);
    EXPECT_TRUE(docState.fModified) << "a store marks the document, changed or not";
    EXPECT_TRUE(SameDate(book->dateWrite, Today()));

    // The second round makes a real change, so that the cleared flag and the count of 2 show a
    // store of the added entry too. Closing straight afterwards then has nothing to ask.
    Cmd(w, IDM_ADDR_ADD);
    Cmd(w, IDM_ADDR_SAVE);
    EXPECT_FALSE(book->pNodeData->fModified);
    EXPECT_EQ(book->pNodeData->cEntries, 2u);
    Close(w, 0); // stored: no prompt
    EXPECT_FALSE(book->pNodeData->flState & NS_WINDOWOPEN);
    EXPECT_EQ(book->pNodeData->hwndFrame, NULLHANDLE);
}

TEST_F(AddrWindow, TheSplitBarStartsAtThreeQuartersUntilTheBookIsStoredWithEntries) {
    // The width is divided by four before it is multiplied by three, so the result moves in steps
    // of three. 403 gives 100 * 3 = 300, where multiplying first would give 302; 404 gives 101 * 3
    // = 303, and a width under four gives 0.
    for (auto [cx, x] : {std::pair{401, 300}, {400, 300}, {403, 300}, {404, 303}, {3, 0}})
        EXPECT_EQ(AddrDefaultSplitBar(cx), x) << cx;

    NodeRecord* book = Book();
    ListWindow w = Open(book);
    const LONG cx = ClientWidth(w.client);
    // Guards the comparisons below: a client narrower than four would put the bar at 0 and they
    // would prove nothing.
    ASSERT_GT(cx, 8);
    EXPECT_EQ(SplitBar(w.cnr), cx / 4 * 3);
    EXPECT_EQ(book->pNodeData->lSplitBar, cx / 4 * 3);

    // Where the user leaves it is kept by a store with an entry, and used at the next open.
    CNRINFO info = {};
    info.xVertSplitbar = 123;
    WinSendMsg(w.cnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_XVERTSPLITBAR));
    // The entry is needed for the bar to be kept, because a store without entries lets the book
    // fall back to three quarters, as the last part of this test shows.
    Cmd(w, IDM_ADDR_ADD);
    Cmd(w, IDM_ADDR_SAVE);
    EXPECT_EQ(book->pNodeData->lSplitBar, 123);
    Close(w, 0);
    w = Open(book);
    EXPECT_EQ(SplitBar(w.cnr), 123);

    // Stored empty, the book starts from three quarters again.
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    Cmd(w, IDM_ADDR_DELETE);
    Cmd(w, IDM_ADDR_SAVE);
    Close(w, 0);
    w = Open(book);
    EXPECT_EQ(SplitBar(w.cnr), ClientWidth(w.client) / 4 * 3);
}

TEST_F(AddrWindow, AddAndPasteGoAfterTheSelectedEntryOrAtTheEnd) {
    struct Case {
        USHORT cmd;
        int iSelect; // -1: none
        std::vector<std::string> names;
        bool fNewSelected;
    } cases[] = {
        {IDM_ADDR_ADD, -1, {"a", "b", "c", ""}, true},
        {IDM_ADDR_ADD, 0, {"a", "", "b", "c"}, true},
        {IDM_ADDR_PASTE, -1, {"a", "b", "c", "copied"}, false},
        {IDM_ADDR_PASTE, 1, {"a", "b", "copied", "c"}, false},
    };
    // Placed once for all the cases, since neither Add nor Paste takes the block off the
    // clipboard. It is built with EncodeBlob, because a clipboard entry has the same bytes as a
    // stored book of one entry.
    PlaceBlock(appState.cfAddr, [] {
        std::vector<BYTE> b = EncodeBlob(NK_ADDRBOOK, {AddrEntry("copied")});
        return std::string(b.begin(), b.end());
    }());
    for (const Case& c : cases) {
        // Each case gets its own book and window, so that selections and entries from one case
        // cannot reach the next.
        NodeRecord* book = Book({AddrEntry("a"), AddrEntry("b"), AddrEntry("c")});
        ListWindow w = Open(book);
        PRECORDCORE selected = c.iSelect >= 0 ? Records(w.cnr)[size_t(c.iSelect)] : nullptr;
        if (selected) SelectEntry(w.cnr, selected);
        const std::vector<PRECORDCORE> before = Records(w.cnr);
        Cmd(w, c.cmd);
        EXPECT_EQ(Names(w.cnr), c.names) << c.cmd << " " << c.iSelect;
        PRECORDCORE added = nullptr;
        // The new record is found by its pointer, as the one that was not there before the
        // command. This relies on inserting a record leaving the others where they are.
        for (PRECORDCORE p : Records(w.cnr))
            if (std::find(before.begin(), before.end(), p) == before.end()) added = p;
        ASSERT_NE(added, nullptr);
        // Add moves the selection to the new entry, ready for typing, while Paste leaves it as it
        // was. Where nothing was selected, both sides are null after a paste.
        EXPECT_EQ(Selected(w.cnr), c.fNewSelected ? added : selected) << c.cmd << " " << c.iSelect;
        EXPECT_TRUE(book->pNodeData->fModified);
        // Both commands mark the node modified, so closing asks. No leaves the book's blob as it
        // was.
        Close(w, MBID_NO);
    }
}

TEST_F(AddrWindow, CutThenPasteBringsBackTheSameTextsAndDate) {
    // All six texts are filled, with a comma in the name and a line break in the address, so that
    // a field lost, swapped or altered on the way through the clipboard would show in the byte
    // comparison.
    EntryFields full = AddrEntry("Chen, Li", "555 0101", "piano", {1, 4, 2025});
    full.text[ADDR_AREACODE] = "0208";
    full.text[ADDR_EXT] = "7";
    full.text[ADDR_ADDRESS] = "Flat 4\n9 Dock Road";
    NodeRecord* book = Book({AddrEntry("first"), full});
    ListWindow w = Open(book);
    const std::string before = Blob(book);
    SelectEntry(w.cnr, Records(w.cnr)[1]);
    Cmd(w, IDM_ADDR_CUT);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"first"}));
    // This selection also decides where the next paste goes. The paste lands after "first", which
    // is the cut entry's old place, and only so can the saved blob equal the one from before.
    EXPECT_EQ(Selected(w.cnr), Records(w.cnr)[0]) << "the entry before the cut one, the last";
    Cmd(w, IDM_ADDR_PASTE);
    ASSERT_EQ(Names(w.cnr), (std::vector<std::string>{"first", "Chen, Li"}));
    Cmd(w, IDM_ADDR_SAVE);
    EXPECT_EQ(Blob(book), before) << "the pasted entry is byte for byte the one cut";

    // The block stays on the clipboard: Paste again in another book.
    NodeRecord* other = Book();
    ListWindow w2 = Open(other);
    Cmd(w2, IDM_ADDR_PASTE);
    ASSERT_EQ(Records(w2.cnr).size(), 1u);
    EXPECT_TRUE(SameDate(Addr(Records(w2.cnr)[0])->date, {1, 4, 2025}))
        << "a pasted entry keeps its date";
    EXPECT_STREQ(Addr(Records(w2.cnr)[0])->pszAddress, "Flat 4\n9 Dock Road");
}

TEST_F(AddrWindow, DeleteSelectsTheEntryThatTookItsPlace) {
    NodeRecord* book = Book({AddrEntry("a"), AddrEntry("b"), AddrEntry("c")});
    ListWindow w = Open(book);
    // Deleting index 1 moves "c" to index 1 and selects it. The next delete finds nothing after
    // "c", so "a" at index 0 is selected, and the third leaves an empty container with no
    // selection.
    SelectEntry(w.cnr, Records(w.cnr)[1]);
    Cmd(w, IDM_ADDR_DELETE);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Selected(w.cnr), Records(w.cnr)[1]);
    Cmd(w, IDM_ADDR_DELETE); // the last: the one before it takes the selection
    EXPECT_EQ(Selected(w.cnr), Records(w.cnr)[0]);
    Cmd(w, IDM_ADDR_DELETE);
    EXPECT_TRUE(Records(w.cnr).empty());
    EXPECT_EQ(Selected(w.cnr), nullptr);
}

TEST_F(AddrWindow, CutDeletesNothingWhenItsBlockCannotBeMade) {
    NodeRecord* book = Book({AddrEntry("kept")});
    ListWindow w = Open(book);
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    // The block for "kept" takes 14 bytes: four letters, six NULs and four date bytes. A limit of
    // 4 makes its allocation fail. The limit is set back to 0 right after the command, before the
    // clipboard is read.
    PmSetSharedMemLimit(4);
    PmScriptExpectMessageBox(MBID_OK, "Could not get memory for clipboard.");
    Cmd(w, IDM_ADDR_CUT);
    PmSetSharedMemLimit(0);
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");
    // The order inside Cut is what counts here: the block must be on the clipboard before the
    // record is removed. Deleting first would lose the entry when the memory cannot be had.
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"kept"}));
    EXPECT_FALSE(book->pNodeData->fModified);
    EXPECT_EQ(ReadBlock(appState.cfAddr), "<none>");
}

TEST_F(AddrWindow, TwoCopiesLeaveTheSecondAndTheOtherFormatsAlone) {
    NodeRecord* book =
        Book({AddrEntry("one", "111", "", {2, 3, 2004}), AddrEntry("two\tx", "222")});
    ListWindow w = Open(book);
    // PlaceBlock adds its format without emptying the clipboard, so both foreign blocks stand
    // beside each other when Copy runs. Copy must replace its own formats only, and an emptied
    // clipboard would show up in the last two reads.
    PlaceBlock(appState.cfTree, "a subtree block");
    PlaceBlock(appState.cfToDo, "a to-do block");
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    Cmd(w, IDM_ADDR_COPY);
    // The text form is the seven columns in order with a tab between them, empty ones included,
    // and the date as year-month-day. Here only name, phone and date are filled, so two tabs
    // precede the phone and four follow it.
    EXPECT_EQ(ClipboardText(), "one\t\t111\t\t\t\t2004-03-02");
    SelectEntry(w.cnr, Records(w.cnr)[1]);
    Cmd(w, IDM_ADDR_COPY);
    // The window's own format keeps the tab in "two\tx" as it is. Only the text form turns it into
    // a blank, because there a tab would start another column.
    const std::vector<BYTE> second = EncodeBlob(NK_ADDRBOOK, {AddrEntry("two\tx", "222")});
    EXPECT_EQ(ReadBlock(appState.cfAddr), std::string(second.begin(), second.end()));
    EXPECT_EQ(ClipboardText(), "two x\t\t222\t\t\t\t2003-02-01")
        << "a tab inside a text is a blank";
    EXPECT_EQ(ReadBlock(appState.cfTree), "a subtree block");
    EXPECT_EQ(ReadBlock(appState.cfToDo), "a to-do block");
    EXPECT_FALSE(book->pNodeData->fModified) << "Copy changes nothing";
    EXPECT_EQ(Records(w.cnr).size(), 2u);
}

TEST_F(AddrWindow, CommandsThatNeedASelectionDoNothingWithoutOne) {
    NodeRecord* book = Book({AddrEntry("one")});
    ListWindow w = Open(book);
    for (USHORT id : {IDM_ADDR_CUT, IDM_ADDR_COPY, IDM_ADDR_DELETE})
        Cmd(w, id);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"one"}));
    EXPECT_EQ(ReadBlock(appState.cfAddr), "<none>");
    EXPECT_FALSE(book->pNodeData->fModified);
    Cmd(w, IDM_ADDR_PASTE); // nothing on the clipboard
    EXPECT_EQ(Records(w.cnr).size(), 1u);
    EXPECT_FALSE(book->pNodeData->fModified);
}

TEST_F(AddrWindow, SortOrdersByNameBytesCapitalsFirstAndAlwaysMarksModified) {
    NodeRecord* book = Book({AddrEntry("adams"), AddrEntry("Baker"), AddrEntry("baker")});
    ListWindow w = Open(book);
    Cmd(w, IDM_ADDR_SORT);
    // By byte value 'B' is 0x42, 'a' is 0x61 and 'b' is 0x62, so "Baker" comes before "adams" and
    // "baker" comes last.
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"Baker", "adams", "baker"}));
    EXPECT_TRUE(book->pNodeData->fModified);
    EXPECT_EQ(book->pNodeData->cEntries, 3u) << "a sort changes the blob only at the next store";

    // The save clears the flag that the first sort set. Without it the next check would pass even
    // if sorting a sorted book marked nothing.
    Cmd(w, IDM_ADDR_SAVE);
    Cmd(w, IDM_ADDR_SORT); // already sorted
    EXPECT_TRUE(book->pNodeData->fModified);

    // Bytes compare unsigned, a prefix first, an empty name before all; equal names keep their
    // order.
    NodeRecord* more = Book({AddrEntry("\x90mile"), AddrEntry("zoe"), AddrEntry("ann", "1"),
                             AddrEntry(""), AddrEntry("an"), AddrEntry("ann", "2")});
    ListWindow w2 = Open(more);
    Cmd(w2, IDM_ADDR_SORT);
    // 0x90 is above 'z' (0x7A) only when bytes are taken as unsigned; compared as signed chars it
    // would be negative and sort before the letters. The phone numbers tell the two entries named
    // "ann" apart, so phone "1" still coming first shows that the sort is stable.
    EXPECT_EQ(Names(w2.cnr), (std::vector<std::string>{"", "an", "ann", "ann", "zoe", "\x90mile"}));
    EXPECT_STREQ(Addr(Records(w2.cnr)[2])->pszPhone, "1");
}

TEST_F(AddrWindow, EditingATextKeepsItAndDatesTheEntryToday) {
    NodeRecord* book = Book({AddrEntry("Hughes", "", "old notes", {14, 9, 2005})});
    ListWindow w = Open(book);
    PRECORDCORE p = Records(w.cnr)[0];
    ASSERT_TRUE(EditText(w, p, 5, "Neighbour's son, a much longer note than before"));
    EXPECT_STREQ(Addr(p)->pszNotes, "Neighbour's son, a much longer note than before");
    EXPECT_TRUE(SameDate(Addr(p)->date, Today()));
    EXPECT_TRUE(book->pNodeData->fModified);
    ASSERT_TRUE(EditText(w, p, 0, ""));
    EXPECT_STREQ(Addr(p)->pszName, "");
    // The window must refuse at CN_REALLOCPSZ. This column holds a date in the record and no text
    // pointer, so an edit that was accepted would copy its text through whatever the date's bytes
    // happen to be.
    EXPECT_FALSE(EditText(w, p, 6, "1.1.2000")) << "the Date is not edited in place";
    Cmd(w, IDM_ADDR_SAVE);
    // Six NULs, four date bytes and the 47 characters of the new note. The name was emptied just
    // above and adds nothing but its NUL.
    EXPECT_EQ(book->pNodeData->cbContent, 6u + 4u + 47u);
}

// Typed into a cell with the container's own editor: a text the code page cannot hold is
// refused, never stored with '?' in place of what was typed.
TEST_F(AddrWindow, ATextTheCodePageCannotHoldIsRefused) {
    NodeRecord* book = Book({AddrEntry("Chen", "", "piano", {1, 4, 2025})});
    ListWindow w = Open(book);
    PRECORDCORE p = Records(w.cnr)[0];
    ASSERT_EQ(PmContainerColumnPane(w.cnr, 5), 1); // Notes stands in the right pane
    QWidget* pane = PmContainerPane(w.cnr, 1);
    // Types into the Notes cell as a user would, through the container's own editor, where
    // EditText only plays the notifications. The lambda returns nothing because ASSERT_NE needs a
    // void function, and such a failure ends the lambda only.
    auto type = [&](const char* utf8) {
        SelectEntry(w.cnr, p);
        PmContainerCatchUp(w.cnr);
        // F2 on the Notes cell: Left to the first column, Right from there.
        auto key = [&w](int k) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(PmContainerDetails(w.cnr), &press);
        };
        // The cell cursor may stand in any column, for instance still in Notes from an earlier
        // call. Seven steps to the left reach the first of the seven columns from anywhere, and
        // five to the right then reach column 5, Notes.
        for (int c = 0; c < 7; ++c)
            key(Qt::Key_Left);
        for (int c = 0; c < 5; ++c)
            key(Qt::Key_Right);
        key(Qt::Key_F2);
        auto* editor = pane->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromUtf8(utf8));
        WinSendMsg(w.cnr, CM_CLOSEEDIT, MPVOID, MPVOID); // Enter
        PmProcessPending();
    };
    PmResetAlarmCount();
    PmScriptExpectMessageBox(MBID_NO); // not converted to UTF-8
    // The boxes are queued in the order they appear: first the offer to convert the document, and
    // after No the refusal. They must be queued before the edit ends, because closing the editor
    // is what shows them.
    PmScriptExpectMessageBox(MBID_OK, "The text holds characters that this document cannot store.");
    type("lessons \xe2\x82\xac 20");
    EXPECT_SCRIPT_DONE();
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");
    EXPECT_STREQ(Addr(p)->pszNotes, "piano");
    // The date stays too. An edit that is refused must not stamp the entry or mark the book.
    EXPECT_TRUE(SameDate(Addr(p)->date, {1, 4, 2025}));
    EXPECT_FALSE(book->pNodeData->fModified);

    // The accented e exists in code page 437 as 0x82, so this text is taken. It also holds a real
    // question mark, which must pass: a '?' in the converted text does not prove that a character
    // was lost.
    type("caf\xc3\xa9 ?");
    EXPECT_STREQ(Addr(p)->pszNotes, "caf\x82 ?");
    EXPECT_TRUE(SameDate(Addr(p)->date, Today()));
    EXPECT_TRUE(book->pNodeData->fModified);

    // Converted to UTF-8, the entry takes the text, and the texts before it are converted.
    PmScriptExpectMessageBox(MBID_YES);
    type("lessons \xe2\x82\xac 20");
    EXPECT_SCRIPT_DONE();
    // 1208 is the code page number of UTF-8. The name is plain ASCII, which has the same bytes in
    // both pages, so it must read as before.
    EXPECT_EQ(PmQueryCodePage(), 1208u);
    EXPECT_STREQ(Addr(p)->pszNotes, "lessons \xe2\x82\xac 20");
    EXPECT_STREQ(Addr(p)->pszName, "Chen");
}

// While a cell is being edited the editor keeps its editing keys: Ctrl+A selects its text,
// Ctrl+Insert, Shift+Delete and Shift+Insert copy, cut and paste it, Delete deletes in it;
// none of them adds, copies, cuts, pastes or deletes an entry. Keys the editor has no use
// for stay the window's, and once the edit is over its keys are the entries' again.
TEST_F(AddrWindow, AnOpenEditorKeepsItsEditingKeys) {
    NodeRecord* book = Book({AddrEntry("Chen"), AddrEntry("Dupont")});
    ListWindow w = Open(book);
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    PmContainerCatchUp(w.cnr);
    // Sends the press and the release straight to the given widget, so the test decides whether
    // the editor or the details view gets the key. Pending messages are then processed, so that
    // any command the key led to has run before the next check.
    auto key = [](QWidget* target, int k, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(target, &release);
        PmProcessPending();
    };
    key(PmContainerDetails(w.cnr), Qt::Key_F2, Qt::NoModifier);
    auto* editor = PmContainerPane(w.cnr, 0)->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->text(), "Chen");
    // Takes away any selection the editor opened with, so that the selected text found below can
    // only come from Ctrl+A.
    editor->deselect();
    const std::string clipboardBefore = ReadBlock(appState.cfAddr);
    key(editor, Qt::Key_A, Qt::ControlModifier, "a");
    EXPECT_EQ(editor->selectedText(), "Chen") << "Ctrl+A selects the text";
    // Copy leaves the text and its selection alone, so Shift+Delete still has all of "Chen" to
    // cut. Two pastes into the emptied editor give "ChenChen", and Home with Delete then takes off
    // the first C.
    key(editor, Qt::Key_Insert, Qt::ControlModifier);
    key(editor, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(editor->text(), "") << "Shift+Delete cut the text";
    key(editor, Qt::Key_Insert, Qt::ShiftModifier);
    key(editor, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(editor->text(), "ChenChen") << "Shift+Insert pasted it twice";
    key(editor, Qt::Key_Home, Qt::NoModifier);
    key(editor, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(editor->text(), "henChen");
    // The record still says "Chen" because the editor's text reaches it only when the edit ends,
    // which the Return below brings about.
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"Chen", "Dupont"})) << "no entry changed";
    EXPECT_EQ(ReadBlock(appState.cfAddr), clipboardBefore) << "no entry copied";
    EXPECT_FALSE(book->pNodeData->fModified);

    key(editor, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"henChen", "Dupont"}));
    key(PmContainerDetails(w.cnr), Qt::Key_A, Qt::ControlModifier, "a");
    EXPECT_EQ(Records(w.cnr).size(), 3u) << "Ctrl+A adds an entry again";
}

TEST_F(AddrWindow, TitleEditsAreRefusedAndChangeNothing) {
    NodeRecord* book = Book({AddrEntry("x")});
    ListWindow w = Open(book);
    // A null record makes EditText edit the column title. The Name title carries no read-only
    // flag, so it is the window's answer to CN_REALLOCPSZ that has to turn the edit down.
    EXPECT_FALSE(EditText(w, nullptr, 0, "Surname"));
    EXPECT_FALSE(EditText(w, nullptr, 1, "Code"));
    EXPECT_EQ(Titles(w.cnr)[0], "Name");
    EXPECT_EQ(Titles(w.cnr)[1], "Area\nCode");
    EXPECT_FALSE(book->pNodeData->fModified);
    Close(w, 0);
}

TEST_F(AddrWindow, NoAtThePromptKeepsTheBlobAndAsksAgainNextTime) {
    NodeRecord* book = Book({AddrEntry("stays")});
    const std::string stored = Blob(book);
    ListWindow w = Open(book);
    Cmd(w, IDM_ADDR_ADD);
    Close(w, MBID_NO);
    EXPECT_EQ(Blob(book), stored);
    EXPECT_EQ(book->pNodeData->cEntries, 1u);
    // No discards the window's changes but leaves the node's flag set. That is why the reopened
    // book, showing only its stored entry, still asks when it is closed untouched. Only a store,
    // here by Yes, clears the flag.
    EXPECT_TRUE(book->pNodeData->fModified) << "the flag stays set after No";
    EXPECT_TRUE(docState.fModified);

    w = Open(book);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"stays"}));
    Close(w, MBID_NO); // asked again without any change

    w = Open(book);
    Cmd(w, IDM_ADDR_ADD);
    Close(w, MBID_YES);
    EXPECT_EQ(book->pNodeData->cEntries, 2u);
    EXPECT_FALSE(book->pNodeData->fModified);
    w = Open(book);
    Close(w, 0);
}

TEST_F(AddrWindow, AFontChoiceGoesIntoTheNodeAndMarksOnlyTheDocument) {
    NodeRecord* book = Book({AddrEntry("x")});
    ListWindow w = Open(book);
    PmScriptStep step{PmModalKind::FontDialog, DID_OK};
    // Runs on the dialog's own structure before DID_OK is returned, in place of the user's choice.
    // The face name field is cleared whole first, so nothing of the old name is left behind the
    // new one.
    step.action = [](void* pModal) {
        auto* dlg = static_cast<FONTDLG*>(pModal);
        std::memset(dlg->fAttrs.szFacename, 0, FACESIZE);
        std::strcpy(dlg->fAttrs.szFacename, "DejaVu Sans Mono");
        dlg->sNominalPointSize = 125;
    };
    PmScriptExpect(step);
    Cmd(w, IDM_ADDR_FONT);
    EXPECT_STREQ(book->pNodeData->fattrs.szFacename, "DejaVu Sans Mono");
    // The dialog gives the size in tenths of a point, and the node keeps whole points: 125 is 12.5
    // points and becomes 12.
    EXPECT_EQ(book->pNodeData->sPointSize, 12);
    char pp[64] = {};
    ULONG id = 0;
    // QPF_NOINHERIT limits the query to the font set on the container itself, so one inherited
    // from the frame or client would not satisfy the check.
    WinQueryPresParam(w.cnr, PP_FONTNAMESIZE, 0, &id, sizeof pp, pp, QPF_NOINHERIT);
    EXPECT_STREQ(pp, "12.DejaVu Sans Mono");
    EXPECT_FALSE(book->pNodeData->fModified) << "no entry changed: closing asks nothing";
    EXPECT_TRUE(docState.fModified) << "the file does not hold the new font yet";
    Close(w, 0);
}

TEST_F(AddrWindow, TheEditMenuFollowsTheSelectionAndTheClipboard) {
    NodeRecord* book = Book({AddrEntry("x")});
    ListWindow w = Open(book);
    // Gives one digit for each item, in the order Cut, Copy, Paste, Add, Delete, with 1 for
    // enabled. InitMenu has to come first, since the item states are brought up to date when the
    // menu is about to open. "11011" thus means that all but Paste can be used.
    auto states = [&] {
        InitMenu(w.client, IDM_ADDR_EDIT);
        std::string s;
        for (USHORT id :
             {IDM_ADDR_CUT, IDM_ADDR_COPY, IDM_ADDR_PASTE, IDM_ADDR_ADD, IDM_ADDR_DELETE})
            s += ItemEnabled(w.client, id) ? '1' : '0';
        return s;
    };
    EXPECT_EQ(states(), "00010");
    PlaceBlock(appState.cfToDo, "another kind's entry");
    EXPECT_EQ(states(), "00010") << "Paste follows this kind's format only";
    SelectEntry(w.cnr, Records(w.cnr)[0]);
    EXPECT_EQ(states(), "11011");
    Cmd(w, IDM_ADDR_COPY);
    EXPECT_EQ(states(), "11111");
}

TEST_F(AddrWindow, TheContextMenuSelectsTheEntryUnderThePointerAndDisablesDeleteAwayFromOne) {
    NodeRecord* book = Book({AddrEntry("a"), AddrEntry("b")});
    ListWindow w = Open(book);
    auto notify = [&](PRECORDCORE p) {
        return LONGFROMMR(WinSendMsg(w.client, WM_CONTROL,
                                     MPFROM2SHORT(ID_CONTAINER, CN_CONTEXTMENU), MPFROMP(p)));
    };
    // Starts as true, the opposite of what is expected, so the check fails if the popup step never
    // runs.
    bool fDeleteEnabled = true;
    PmScriptStep away{PmModalKind::PopupMenu, 0};
    away.action = [&](void* pMenu) {
        HWND menu = static_cast<HWND>(reinterpret_cast<uintptr_t>(pMenu));
        // The query returns the attribute bits asked for, so a result other than zero means
        // disabled, and the test turns it round. The TRUE makes the menu look for the item in
        // submenus as well.
        fDeleteEnabled =
            !LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_ADDR_DELETE, TRUE),
                                   MPFROMSHORT(MIA_DISABLED)));
    };
    PmScriptExpect(away);
    EXPECT_TRUE(notify(nullptr));
    EXPECT_FALSE(fDeleteEnabled);
    EXPECT_EQ(Selected(w.cnr), nullptr);

    PRECORDCORE b = Records(w.cnr)[1];
    // Nothing was selected before this, so Delete can only remove "b" if the context menu selected
    // the record under the pointer first.
    PmScriptExpect({PmModalKind::PopupMenu, IDM_ADDR_DELETE});
    EXPECT_TRUE(notify(b));
    PmProcessPending();
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"a"}));
    EXPECT_SCRIPT_DONE();
}

TEST_F(AddrWindow, DamagedBlobsShowTheEntriesReadWholeAndStayAsTheyWere) {
    const std::vector<BYTE> two = EncodeBlob(NK_ADDRBOOK, {AddrEntry("one"), AddrEntry("two")});
    const std::string whole(two.begin(), two.end()); // 13 bytes each
    struct Case {
        const char* what;
        std::string bytes;
        ULONG cEntries;
        // Each entry takes 13 bytes: three letters, six NULs and four date bytes. The second one's
        // date fills bytes 22 to 25, so a cut at 24 leaves half of it. Five bytes hold only "one"
        // and two NULs, so nothing is read. The huge count shows that the bytes held, not the
        // count, must end the reading.
        size_t cRead;
    } cases[] = {
        {"a count larger than the entries held", whole, 3, 2},
        {"a huge count", whole, 0xFFFFFFFFu, 2},
        {"an entry cut inside its date", whole.substr(0, 24), 2, 1},
        {"a text without its NUL", whole.substr(0, 13) + "tw", 2, 1},
        {"a first entry cut short", whole.substr(0, 5), 1, 0},
    };
    for (const Case& c : cases) {
        NodeRecord* book = Book();
        SetBlob(book, c.bytes, c.cEntries);
        // Queued before the window opens, because the box appears while the blob is being read.
        // The wording has a singular case: one entry gives "first entry", while 0 and 2 give
        // "first 0 entries" and "first 2 entries".
        PmScriptExpectMessageBox(
            MBID_OK,
            "The entries of this node are damaged. Only its first " +
                (c.cRead == 1 ? std::string("entry") : std::to_string(c.cRead) + " entries") +
                " could be read.");
        ListWindow w = Open(book);
        EXPECT_SCRIPT_DONE() << c.what;
        EXPECT_EQ(PmScriptShown().back().title, "PM Tavelin ERROR");
        EXPECT_EQ(PmScriptShown().back().style, ULONG(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(Records(w.cnr).size(), c.cRead) << c.what;
        // The flag must stay clear although fewer entries are shown than were counted. Otherwise
        // closing would offer a save, and Yes would replace the damaged bytes with the entries
        // that could be read.
        EXPECT_FALSE(book->pNodeData->fModified) << c.what;
        EXPECT_EQ(Blob(book), c.bytes) << c.what;
        Close(w, 0);
        EXPECT_EQ(Blob(book), c.bytes) << c.what << ": closing stored nothing";
        EXPECT_EQ(book->pNodeData->cEntries, c.cEntries);
    }
    // Bytes beyond the counted entries are not damage.
    NodeRecord* book = Book();
    SetBlob(book, whole, 1);
    ListWindow w = Open(book);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"one"}));
}

// A book is read in runs of records and its texts into one block: every entry comes in
// order, however many runs it takes and wherever the damage stops the last one, and its texts
// may be edited, deleted and cut like any other (the sanitizer build sees every free).
TEST_F(AddrWindow, ABigBookIsReadWholeAndItsReadTextsChangeLikeAnyOther) {
    std::vector<std::string> names;
    std::vector<EntryFields> entries;
    for (int i = 0; i < 9000; ++i)
        names.push_back("name " + std::to_string(i));
    for (const std::string& n : names)
        entries.push_back(AddrEntry(n, "555", "notes"));
    const std::vector<BYTE> blob = EncodeBlob(NK_ADDRBOOK, entries);
    const std::string whole(blob.begin(), blob.end());
    // Whole; and the 9000th entry cut short, with a count that promises more.
    for (const size_t cRead : {size_t(9000), size_t(8999)}) {
        SCOPED_TRACE(cRead);
        NodeRecord* book = Book();
        // The count of 9100 is more than either blob holds, so both rounds report damage. Taking
        // three bytes off the end cuts into the last entry's four date bytes, which leaves 8999
        // whole ones.
        SetBlob(book, cRead == 9000 ? whole : whole.substr(0, whole.size() - 3), 9100);
        PmScriptExpectMessageBox(MBID_OK, "The entries of this node are damaged. Only its first " +
                                              std::to_string(cRead) + " entries could be read.");
        ListWindow w = Open(book);
        EXPECT_SCRIPT_DONE();
        EXPECT_EQ(Names(w.cnr), std::vector<std::string>(names.begin(), names.begin() + cRead));
        EXPECT_EQ(PmContainerState(w.cnr)->Verify(), "");
        // The pointers are taken once and used through all the edits below. That works because
        // editing a text leaves its record in place, and no record is touched again after it is
        // deleted or cut.
        const std::vector<PRECORDCORE> recs = Records(w.cnr);
        EXPECT_TRUE(EditText(w, recs[5], 0, "a name longer than the one read"));
        EXPECT_STREQ(Addr(recs[5])->pszName, "a name longer than the one read");
        EXPECT_TRUE(EditText(w, recs[6], 5, "")); // shorter
        EXPECT_STREQ(Addr(recs[6])->pszNotes, "");
        SelectEntry(w.cnr, recs[4100]);
        Cmd(w, IDM_ADDR_DELETE);
        SelectEntry(w.cnr, recs[7]);
        Cmd(w, IDM_ADDR_CUT);
        Cmd(w, IDM_ADDR_PASTE);
        // The delete takes one entry away, and the cut and the paste cancel out, so one fewer than
        // were read remains.
        EXPECT_EQ(Records(w.cnr).size(), cRead - 1);
        Close(w, MBID_NO);
    }
}

TEST_F(AddrWindow, PasteTakesOnlyABlockOfExactlyOneAddressBookEntry) {
    const std::vector<BYTE> one = EncodeBlob(NK_ADDRBOOK, {AddrEntry("one")});
    // The good block, 13 bytes, from which the length cases are made. Ten bytes of 'x' are as long
    // as the smallest possible entry, so that case gets past a check of the length alone and has
    // to be refused for its missing NULs.
    const std::string block(one.begin(), one.end());
    const std::vector<BYTE> lst2 = EncodeBlob(NK_LIST, {[] {
                                                  EntryFields e;
                                                  e.text[LST2_COLUMN1] = "a";
                                                  return e;
                                              }()});
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one byte short", block.substr(0, block.size() - 1)},
        {"one byte more", block + "x"},
        {"two entries", block + block},
        {"texts without their NULs", std::string(10, 'x')},
        {"a single byte", std::string(1, '\0')},
        {"a list entry", std::string(lst2.begin(), lst2.end())},
    };
    // One book serves all the cases, as a refused paste must leave it unchanged. The count of
    // alarms is reset for each, so every refusal has to sound exactly once.
    NodeRecord* book = Book({AddrEntry("kept")});
    ListWindow w = Open(book);
    for (const Case& c : cases) {
        PlaceBlock(appState.cfAddr, c.bytes);
        PmResetAlarmCount();
        Cmd(w, IDM_ADDR_PASTE);
        EXPECT_EQ(PmAlarmCount(), 1u) << c.what;
        EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"kept"})) << c.what;
        EXPECT_FALSE(book->pNodeData->fModified) << c.what;
    }
    // The same window must still take a proper block, without an alarm. This shows that the
    // refusals came from the blocks and not from a paste that never works.
    PlaceBlock(appState.cfAddr, block);
    PmResetAlarmCount();
    Cmd(w, IDM_ADDR_PASTE);
    EXPECT_EQ(PmAlarmCount(), 0u);
    EXPECT_EQ(Names(w.cnr), (std::vector<std::string>{"kept", "one"}));
}

TEST_F(AddrWindow, SavingTheDocumentStoresTheOpenWindowFirst) {
    NodeRecord* book = Book();
    ListWindow w = Open(book);
    Cmd(w, IDM_ADDR_ADD);
    ASSERT_TRUE(EditText(w, Records(w.cnr)[0], 0, "Saved with the document"));
    const std::string path = Path("book.tvl");
    // The document has no file name yet, so the save asks for one. The typed name is at this point
    // only in the open window, and it can reach the file only if the save stores that window
    // first.
    PmScriptExpectFileDialog(path);
    MainCommand(IDM_SAVE);
    EXPECT_FALSE(book->pNodeData->fModified);
    EXPECT_FALSE(docState.fModified);
    Stop();

    // A fresh run on the saved file. The node and window handles from before Stop belong to the
    // ended run, so the book is looked up again as the root's last child, the place where AddNode
    // had put it.
    Start({path});
    NodeRecord* again = nullptr;
    for (NodeRecord* c = FirstChild(docState.pRoot); c; c = NextSibling(c))
        again = c;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ulKind, NK_ADDRBOOK);
    ASSERT_TRUE(again->pNodeData->hwndFrame) << "the window open at the save opens again";
    HWND cnr = again->pNodeData->hwndContent;
    EXPECT_EQ(Names(cnr), (std::vector<std::string>{"Saved with the document"}));
}

TEST_F(AddrWindow, DeletingTheNodeTakesItsWindowWithoutAPrompt) {
    NodeRecord* book = Book({AddrEntry("a"), AddrEntry("b")});
    ListWindow w = Open(book);
    // Leaves the book modified, so that closing the window in the usual way would ask. Deleting
    // its node must not, since there would be nowhere left to store the answer.
    Cmd(w, IDM_ADDR_ADD);
    Select(book);
    TreeCommand(IDM_TREE_DELETE);
    EXPECT_FALSE(WinIsWindow(hab, w.frame));
    EXPECT_SCRIPT_DONE();
}

} // namespace

// An entry copied in a document of another code page carries that page beside its block; the
// paste converts its texts, or asks to convert the document when its page lacks a character.
TEST_F(AddrWindow, AnEntryFromAUtf8DocumentIsConvertedOrRefusedWhole) {
    // Builds the eight bytes that go with a block: the clipboard format they speak of, then the
    // code page, each as four bytes with the lowest first. 1208 is 0x04B8 and becomes B8 04 00 00.
    auto companion = [](ULONG fmt, ULONG cp) {
        std::string b;
        for (ULONG v : {fmt, cp})
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return b;
    };
    auto block = [](const char* pszName, const char* pszNotes) {
        const std::vector<BYTE> b = EncodeBlob(NK_ADDRBOOK, {AddrEntry(pszName, "", pszNotes)});
        return std::string(b.begin(), b.end());
    };
    NodeRecord* book = Book({AddrEntry("kept")});
    ListWindow w = Open(book);

    PlaceBlock(appState.cfAddr, block("\xC3\x89mile", "caf\xC3\xA9"));
    PlaceBlock(appState.cfCodePage, companion(appState.cfAddr, 1208));
    Cmd(w, IDM_ADDR_PASTE);
    // The name's two bytes C3 89 became the single 0x90 of code page 437, and in the notes C3 A9
    // became 0x82.
    ASSERT_EQ(Names(w.cnr), (std::vector<std::string>{"kept", "\x90mile"}));
    EXPECT_STREQ(Addr(Records(w.cnr)[1])->pszNotes, "caf\x82");

    // A character code page 437 lacks, in the second text: No pastes nothing at all.
    PlaceBlock(appState.cfAddr, block("Zo\xC3\xAB", "5 \xE2\x82\xAC"));
    // The name could be converted, since page 437 has an e with diaeresis, but the euro sign in
    // the notes could not. The entry is therefore held back until all its texts are known to fit.
    PlaceBlock(appState.cfCodePage, companion(appState.cfAddr, 1208));
    PmScriptExpectMessageBox(MBID_NO, "which has no place for");
    PmScriptExpectMessageBox(MBID_OK, "cannot store");
    PmResetAlarmCount();
    Cmd(w, IDM_ADDR_PASTE);
    EXPECT_EQ(Records(w.cnr).size(), 2u);
    EXPECT_EQ(PmAlarmCount(), 1u);
    EXPECT_EQ(PmQueryCodePage(), 437u);

    // Yes converts the document, and the entry comes in whole, in UTF-8.
    PmScriptExpectMessageBox(MBID_YES, "which has no place for");
    Cmd(w, IDM_ADDR_PASTE);
    EXPECT_EQ(PmQueryCodePage(), PM_CP_UTF8);
    // The block is still on the clipboard after the refusal and goes in unchanged this time. The
    // entry pasted earlier shows that converting the document also reaches the texts in an open
    // window: its 0x90 is C3 89 again.
    ASSERT_EQ(Names(w.cnr), (std::vector<std::string>{"kept", "\xC3\x89mile", "Zo\xC3\xAB"}));
    EXPECT_STREQ(Addr(Records(w.cnr)[2])->pszNotes, "5 \xE2\x82\xAC");
}
