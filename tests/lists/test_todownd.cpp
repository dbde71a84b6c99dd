// The to-do list window in the running program: its columns and blob, the done mark, the
// date sorts, in-place edits of the Task and the three date changes through Edit Date.
#include "lists/datedlg.h"
#include "lists/todownd.h"
#include "platform/container.h"
#include "platform/dlgctl.h"
#include "tests/lists/entry_fixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <functional>

namespace {

// A to-do entry from its task, its dates (entry, target, completion) and its done flag.
EntryFields ToDoEntry(std::string_view task, DateStamp entry, DateStamp target = {},
                      DateStamp done = {}, ULONG ulDone = 0) {
    EntryFields e;
    e.text[TODO_TASK] = task;
    // The dates are set by name because the argument order, entry, target, completion, differs
    // from the blob, where completion comes before target.
    e.date[TODO_ENTRYDATE] = entry;
    e.date[TODO_TARGETDATE] = target;
    e.date[TODO_DONEDATE] = done;
    e.ulDone = ulDone;
    return e;
}

std::string DateBytes(const DateStamp& d) {
    // Day, month, then the year with its low byte first: 30 April 2031 gives 1E 04 EF 07. The
    // braces build the string from single characters, so zero bytes of an unset date are kept.
    return {char(d.day), char(d.month), char(d.year & 0xff), char(d.year >> 8)};
}

class ToDoWindow : public EntryListTest {
  protected:
    NodeRecord* List(const std::vector<EntryFields>& entries = {}) {
        return AddNode(IDM_ADD_TODOLIST, entries);
    }
    static ToDoRecord* ToDo(PRECORDCORE p) { return reinterpret_cast<ToDoRecord*>(p); }
    static std::vector<std::string> Tasks(HWND cnr) {
        std::vector<std::string> out;
        for (PRECORDCORE p : Records(cnr))
            out.push_back(ToDo(p)->pszTask);
        return out;
    }
    // A mark is one character, a blank for open or \xFB for done, so the character at a position
    // belongs to the record at that position.
    static std::string Marks(HWND cnr) {
        std::string out;
        for (PRECORDCORE p : Records(cnr))
            out += ToDo(p)->pszMark;
        return out;
    }
    // Enter or a double click on an entry, as the container tells it; null: on empty space.
    static MRESULT Enter(const ListWindow& w, PRECORDCORE p) {
        // The notification is sent straight to the client window, with the record as the only
        // thing that varies; the structure lives on the stack, which is enough because WinSendMsg
        // returns only after it was handled.
        NOTIFYRECORDENTER nre = {w.cnr, 0, p};
        return WinSendMsg(w.client, WM_CONTROL, MPFROM2SHORT(ID_CONTAINER, CN_ENTER),
                          MPFROMP(&nre));
    }
    // The Edit Date dialog comes up for the command; `user` acts in it.
    void ExpectDateDialog(std::function<void(HWND)> user) {
        // The step has to be queued before the command that opens the dialog, since the command
        // does not return until the dialog is gone.
        PmScriptStep step;
        step.kind = PmModalKind::Dialog;
        step.dialogId = IDD_EDITDATE;
        step.answer = 4711;
        // The action receives the dialog's handle as a pointer and turns it back into an HWND. It
        // holds its own copy of `user`, because it runs after this function has returned; whatever
        // `user` refers to must still exist then.
        step.action = [user](void* p) { user(static_cast<HWND>(reinterpret_cast<uintptr_t>(p))); };
        PmScriptExpect(step);
    }
    static LONG Value(HWND dlg, ULONG id) {
        // The -1 stays if the query fills nothing, and no date field has that value. A buffer
        // length of 0 asks for a number instead of text, and SPBQ_DONOTUPDATE leaves the field as
        // the user typed it.
        LONG v = -1;
        WinSendDlgItemMsg(dlg, id, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
        return v;
    }
    // The digits arrive as key presses in the spin button's own edit field, so they pass its input
    // checks as real typing would. Selecting everything first makes the first digit replace the
    // old value instead of adding to it. Only the characters 0 to 9 map to a valid key.
    static void Type(HWND dlg, ULONG id, const std::string& digits) {
        auto* spin = qobject_cast<QSpinBox*>(pmi::Find(WinWindowFromID(dlg, id))->peer.data());
        QLineEdit* edit = spin->findChild<QLineEdit*>();
        edit->selectAll();
        for (char c : digits) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier,
                          QString(QChar(c)));
            QApplication::sendEvent(edit, &key);
        }
    }
    static void Press(HWND dlg, ULONG id) { WinSendDlgItemMsg(dlg, id, BM_CLICK, MPVOID, MPVOID); }
    static LONG SplitBar(HWND cnr) {
        CNRINFO info = {};
        WinSendMsg(cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
        return info.xVertSplitbar;
    }
};

TEST_F(ToDoWindow, OpensWithItsFiveColumnsAndMarksMadeFromTheDoneFlags) {
    // The three flags, 0, 1 and 7, cover open, done and a value the program itself does not store.
    NodeRecord* list = List({ToDoEntry("open", {1, 2, 2003}),
                             ToDoEntry("done", {2, 2, 2003}, {5, 3, 2003}, {4, 3, 2003}, 1),
                             ToDoEntry("odd flag", {3, 2, 2003}, {}, {}, 7)});
    ListWindow w = Open(list);
    ASSERT_TRUE(w.cnr);
    EXPECT_EQ(Titles(w.cnr),
              (std::vector<std::string>{"Done\nDate", "Target\nDate", "Entry\nDate", "?", "Task"}));
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Column(w.cnr, c)->flTitle, CFA_FITITLEREADONLY) << "column " << c;
    // The mark cannot be typed into, as it follows the done flag; of these two columns only the
    // Task lacks CFA_FIREADONLY.
    EXPECT_EQ(Column(w.cnr, 3)->flData,
              ULONG(CFA_STRING | CFA_FIREADONLY | CFA_SEPARATOR | CFA_HORZSEPARATOR));
    EXPECT_EQ(Column(w.cnr, 4)->flData, ULONG(CFA_STRING | CFA_TOP | CFA_HORZSEPARATOR));
    CNRINFO info = {};
    WinSendMsg(w.cnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMLONG(sizeof info));
    // Column 2 is the last in the left pane, so the mark and the Task stay together in the right
    // one.
    EXPECT_EQ(info.pFieldInfoLast, Column(w.cnr, 2)) << "\"Entry\\nDate\" ends the left pane";

    EXPECT_EQ(Tasks(w.cnr), (std::vector<std::string>{"open", "done", "odd flag"}));
    EXPECT_EQ(Marks(w.cnr), " \xFB\xFB") << "any flag but 0 reads as done";
    ToDoRecord* done = ToDo(Records(w.cnr)[1]);
    EXPECT_TRUE(SameDate(done->dateEntry, {2, 2, 2003}));
    EXPECT_TRUE(SameDate(done->dateTarget, {5, 3, 2003}));
    EXPECT_TRUE(SameDate(done->dateDone, {4, 3, 2003}));
    // Reading 7 as done changes only what is shown; opening a list must not make its closing ask.
    EXPECT_FALSE(list->pNodeData->fModified);
    ASSERT_TRUE(list->pNodeData->pDateDlg) << "the Edit Date block, kept while open";

    // Stored back, the odd flag is a 1.
    Cmd(w, IDM_TODO_SAVE);
    const std::string blob = Blob(list);
    // A task takes 12 bytes of dates, 4 of done flag, its text and a terminator, so 17 plus the
    // text: 51 + 4 + 4 + 8 = 67. The check stops the test before substr could run past a shorter
    // blob.
    ASSERT_EQ(blob.size(), 3u * 17 + 4 + 4 + 8);
    // The third task starts at 2 * 17 + 4 + 4 = 42 and its flag 12 bytes later, at 54, as four
    // bytes with the lowest first.
    EXPECT_EQ(blob.substr(2 * 17 + 4 + 4 + 12, 4), std::string("\1\0\0\0", 4));
    Close(w, 0);
    EXPECT_FALSE(list->pNodeData->pDateDlg) << "freed on close";
}

TEST_F(ToDoWindow, ANewTaskIsEnteredTodayOpenAndStoresAsSeventeenBytes) {
    NodeRecord* list = List();
    ListWindow w = Open(list);
    EXPECT_GT(SplitBar(w.cnr), 0) << "the date columns of a new list are in view";
    // Opening also puts the chosen position on the node, so node and window agree from the start.
    EXPECT_EQ(list->pNodeData->lSplitBar, SplitBar(w.cnr));
    Cmd(w, IDM_TODO_ADD);
    ASSERT_EQ(Records(w.cnr).size(), 1u);
    ToDoRecord* rec = ToDo(Records(w.cnr)[0]);
    // The added entry is selected, so a command that works on the selection applies to it right
    // away.
    EXPECT_EQ(Selected(w.cnr), &rec->recc);
    EXPECT_STREQ(rec->pszTask, "");
    EXPECT_STREQ(rec->pszMark, " ");
    EXPECT_EQ(rec->ulDone, 0u);
    EXPECT_TRUE(SameDate(rec->dateEntry, Today()));
    // An unset date is all zeros, which is also how it is stored.
    EXPECT_TRUE(SameDate(rec->dateTarget, {0, 0, 0}));
    EXPECT_TRUE(SameDate(rec->dateDone, {0, 0, 0}));
    Cmd(w, IDM_TODO_SAVE);
    // After today's four bytes come 4 for completion, 4 for target, 4 for the flag and the
    // terminator of the empty task: 13 zeros, 17 bytes in all.
    EXPECT_EQ(Blob(list), DateBytes(Today()) + std::string(13, '\0'));
    EXPECT_EQ(list->pNodeData->cEntries, 1u);
}

// A new task typed from the keyboard: the cursor starts on a date column, which takes no edit,
// so F2 goes to the nearest cell that does, the Task.
TEST_F(ToDoWindow, F2OnANewTaskEditsItsTask) {
    NodeRecord* list = List();
    ListWindow w = Open(list);
    Cmd(w, IDM_TODO_ADD);
    PmContainerCatchUp(w.cnr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(PmContainerDetails(w.cnr), &press);
    // The pane is looked up from the column, since the split bar decides on which side the Task,
    // column 4, is shown. An editor found there is not one on a date column.
    auto* editor = PmContainerPane(w.cnr, PmContainerColumnPane(w.cnr, 4))->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("buy milk");
    // Closing the edit through the container is what carries the text into the record; setting it
    // in the editor alone would not.
    WinSendMsg(w.cnr, CM_CLOSEEDIT, MPVOID, MPVOID);
    PmProcessPending();
    EXPECT_STREQ(ToDo(Records(w.cnr)[0])->pszTask, "buy milk");
}

TEST_F(ToDoWindow, EnterTogglesTheDoneMarkBothWaysAndTheMarksSurviveAReopen) {
    NodeRecord* list = List({ToDoEntry("a", {1, 2, 2003}), ToDoEntry("b", {1, 2, 2003})});
    ListWindow w = Open(list);
    // The pointer is used through all the toggles below, so a toggle must change the record in
    // place and not replace it.
    PRECORDCORE first = Records(w.cnr)[0];
    EXPECT_EQ(LONGFROMMR(Enter(w, nullptr)), 0u) << "empty space: nothing";
    EXPECT_FALSE(list->pNodeData->fModified);

    // TRUE tells the sender that the entry was acted on, against 0 for empty space.
    EXPECT_EQ(LONGFROMMR(Enter(w, first)), TRUE);
    EXPECT_EQ(Marks(w.cnr), "\xFB ");
    EXPECT_EQ(ToDo(first)->ulDone, 1u);
    EXPECT_TRUE(list->pNodeData->fModified);
    // The document is marked along with the node, as the change has to reach the file too.
    EXPECT_TRUE(docState.fModified);
    EXPECT_TRUE(SameDate(ToDo(first)->dateEntry, {1, 2, 2003}));
    DateStamp today = {};
    StampNow(&today, nullptr);
    EXPECT_TRUE(SameDate(ToDo(first)->dateDone, today)) << "an empty completion date is today";

    // Toggled back, the window is still modified: closing asks. The date stays.
    ToDo(first)->dateDone = {9, 9, 1999};
    // This toggle opens the task again. The date was set by hand to one that is not today, so a
    // toggle that cleared it or stamped it anew would show.
    Enter(w, first);
    EXPECT_EQ(Marks(w.cnr), "  ");
    EXPECT_TRUE(SameDate(ToDo(first)->dateDone, {9, 9, 1999}));
    Enter(w, first);
    EXPECT_TRUE(SameDate(ToDo(first)->dateDone, {9, 9, 1999})) << "a date set is kept";
    // The first task has now been toggled four times and is open again; the second is toggled once
    // and is done. Hence the blank and the mark after the reopen.
    Enter(w, first);
    Enter(w, Records(w.cnr)[1]);
    Close(w, MBID_YES);
    w = Open(list);
    EXPECT_EQ(Marks(w.cnr), " \xFB");
}

TEST_F(ToDoWindow, SortsByTheChosenDateUnsetFirst) {
    const DateStamp unset = {};
    // The days, months and years pull in different directions: by target, "late" has the lowest
    // day and month but the latest year, and "month 2" the highest day but an early month. Only
    // comparing year, then month, then day gives the expected orders.
    NodeRecord* list = List({
        ToDoEntry("late", {9, 9, 2001}, {1, 1, 2025}, {3, 3, 2003}),
        ToDoEntry("none", {1, 1, 2001}, unset, {2, 3, 2003}),
        ToDoEntry("day 20", {5, 5, 2002}, {20, 6, 2024}, unset),
        ToDoEntry("day 3", {5, 5, 2000}, {3, 6, 2024}, {1, 1, 1999}),
        ToDoEntry("month 2", {5, 5, 2003}, {28, 2, 2024}, unset),
    });
    ListWindow w = Open(list);
    struct Case {
        USHORT id;
        std::vector<std::string> order;
    };
    // Unset dates are zeros and so come before real ones: "none" leads by target, and the two
    // tasks never completed lead by completion.
    const Case cases[] = {
        {IDM_TODO_SORTTARGET, {"none", "month 2", "day 3", "day 20", "late"}},
        {IDM_TODO_SORTENTRY, {"day 3", "none", "late", "day 20", "month 2"}},
        // Equal keys (the two unset) keep no order of their own: the last two only are fixed.
        {IDM_TODO_SORTDONE, {"*", "*", "day 3", "none", "late"}},
    };
    for (const Case& c : cases) {
        // The flag is cleared before each sort, so that every one of the three has to set it
        // itself. The entries are not put back, so each sort starts from the order the last one
        // left.
        list->pNodeData->fModified = 0;
        Cmd(w, c.id);
        std::vector<std::string> got = Tasks(w.cnr);
        // A star in the expected order blanks the same place in the result, which takes that place
        // out of the comparison.
        for (size_t i = 0; i < c.order.size(); ++i)
            if (c.order[i] == "*") got[i] = "*";
        EXPECT_EQ(got, c.order) << "sort " << c.id;
        EXPECT_TRUE(list->pNodeData->fModified);
    }

    // The comparison itself: no completion date anywhere compares equal.
    ToDoRecord a{}, b{};
    // The comparison reads the sort command through this pointer, so changing `id` between the
    // calls switches the date that is compared.
    USHORT id = IDM_TODO_SORTDONE;
    a.dateEntry = {1, 1, 2000};
    b.dateEntry = {2, 1, 2000};
    // The entry dates differ here, 1 and 2 January 2000, yet the result is 0: another date does
    // not break a tie.
    EXPECT_EQ(CompareToDoDates(&a.recc, &b.recc, &id), 0);
    id = IDM_TODO_SORTENTRY;
    EXPECT_EQ(CompareToDoDates(&a.recc, &b.recc, &id), -1);
    EXPECT_EQ(CompareToDoDates(&b.recc, &a.recc, &id), 1);
    b.dateEntry = {1, 1, 2000};
    EXPECT_EQ(CompareToDoDates(&a.recc, &b.recc, &id), 0);
}

TEST_F(ToDoWindow, EditingTheTaskMovesOnlyTheEntryDate) {
    // All three dates differ from one another and from today, so a stamp written to the wrong one
    // would show.
    NodeRecord* list = List({ToDoEntry("call", {1, 2, 2003}, {4, 5, 2006}, {7, 8, 2009}, 1)});
    ListWindow w = Open(list);
    PRECORDCORE p = Records(w.cnr)[0];
    ASSERT_TRUE(EditText(w, p, 4, "call back"));
    EXPECT_STREQ(ToDo(p)->pszTask, "call back");
    EXPECT_TRUE(SameDate(ToDo(p)->dateEntry, Today()));
    EXPECT_TRUE(SameDate(ToDo(p)->dateTarget, {4, 5, 2006}));
    EXPECT_TRUE(SameDate(ToDo(p)->dateDone, {7, 8, 2009}));
    // Editing a finished task does not open it again.
    EXPECT_EQ(ToDo(p)->ulDone, 1u);
    EXPECT_TRUE(list->pNodeData->fModified);
    // No other cell or title takes an edit.
    EXPECT_FALSE(EditText(w, p, 3, "x")) << "the mark";
    EXPECT_FALSE(EditText(w, nullptr, 4, "Job")) << "a title";
    EXPECT_EQ(Titles(w.cnr)[4], "Task");
}

TEST_F(ToDoWindow, DateChangesThroughEditDate) {
    NodeRecord* list = List({ToDoEntry("file taxes", {1, 2, 2003})});
    ListWindow w = Open(list);
    PRECORDCORE p = Records(w.cnr)[0];

    // Nothing selected: the three changes are disabled and do nothing (no dialog comes).
    WinSendMsg(w.cnr, CM_SETRECORDEMPHASIS, MPFROMP(p), MPFROM2SHORT(FALSE, CRA_SELECTED));
    // The items are enabled or disabled when the menu is about to show, so this has to be repeated
    // after the selection changes, as it is below.
    InitMenu(w.client, IDM_TODO_EDIT);
    for (USHORT id : {IDM_TODO_ENTRYDATE, IDM_TODO_TARGETDATE, IDM_TODO_DONEDATE}) {
        EXPECT_FALSE(ItemEnabled(w.client, id)) << id;
        // The command is sent although its item is disabled, so the handler has to check for a
        // selection itself.
        Cmd(w, id);
    }
    SelectEntry(w.cnr, p);
    InitMenu(w.client, IDM_TODO_EDIT);
    for (USHORT id : {IDM_TODO_ENTRYDATE, IDM_TODO_TARGETDATE, IDM_TODO_DONEDATE})
        EXPECT_TRUE(ItemEnabled(w.client, id)) << id;

    // No target date yet: the dialog starts at today; Cancel leaves it unset.
    const DateStamp today = Today();
    // The action fills this while the dialog is up, and Cmd returns only afterwards, so it can be
    // read straight after the command.
    DateStamp shown{};
    ExpectDateDialog([&](HWND dlg) {
        shown = {UCHAR(Value(dlg, IDC_DATE_DAY)), UCHAR(Value(dlg, IDC_DATE_MONTH)),
                 USHORT(Value(dlg, IDC_DATE_YEAR))};
        Press(dlg, IDC_DATE_CANCEL);
    });
    Cmd(w, IDM_TODO_TARGETDATE);
    // The count is checked before the first element is read; it also shows that the commands sent
    // without a selection brought up no dialog.
    ASSERT_EQ(PmScriptShown().size(), 1u);
    EXPECT_EQ(PmScriptShown()[0].title, "Target Date");
    EXPECT_EQ(PmScriptShown()[0].owner, w.client);
    EXPECT_TRUE(SameDate(shown, today));
    EXPECT_TRUE(SameDate(ToDo(p)->dateTarget, {0, 0, 0}));
    EXPECT_FALSE(list->pNodeData->fModified) << "Cancel changes nothing";

    // OK writes the date into the entry, and the window is modified.
    ExpectDateDialog([&](HWND dlg) {
        // All three fields are typed, so the result, 30 April 2031, does not depend on the day the
        // test runs.
        Type(dlg, IDC_DATE_YEAR, "2031");
        Type(dlg, IDC_DATE_MONTH, "4");
        Type(dlg, IDC_DATE_DAY, "30");
        Press(dlg, IDC_DATE_OK);
    });
    Cmd(w, IDM_TODO_TARGETDATE);
    EXPECT_TRUE(SameDate(ToDo(p)->dateTarget, {30, 4, 2031}));
    EXPECT_TRUE(list->pNodeData->fModified);

    // The other two, each with its title, each starting at the date it changes.
    struct Change {
        USHORT id;
        const char* title;
        // A pointer to member names the date each command changes, so one loop body can read it
        // before and after.
        DateStamp ToDoRecord::*date;
    };
    const Change changes[] = {{IDM_TODO_ENTRYDATE, "Entry Date", &ToDoRecord::dateEntry},
                              {IDM_TODO_DONEDATE, "Completion Date", &ToDoRecord::dateDone}};
    for (const Change& c : changes) {
        // Dialogs already shown are forgotten, so the count of 1 and element 0 below belong to
        // this round.
        PmScriptClear();
        ExpectDateDialog([&](HWND dlg) {
            shown = {UCHAR(Value(dlg, IDC_DATE_DAY)), UCHAR(Value(dlg, IDC_DATE_MONTH)),
                     USHORT(Value(dlg, IDC_DATE_YEAR))};
            Type(dlg, IDC_DATE_DAY, "9");
            Press(dlg, IDC_DATE_OK);
        });
        // The old date has to be read before the command, which overwrites it.
        const DateStamp before = ToDo(p)->*c.date;
        Cmd(w, c.id);
        ASSERT_EQ(PmScriptShown().size(), 1u);
        EXPECT_EQ(PmScriptShown()[0].title, c.title);
        // A year of 0 means the date is unset. The entry date is shown as 1 February 2003, while
        // the completion date, never set, starts at today.
        EXPECT_TRUE(SameDate(shown, before.year ? before : today)) << c.title;
        EXPECT_EQ((ToDo(p)->*c.date).day, 9) << c.title;
    }
    // Only the day was typed, so month and year stay as the dialog showed them: 1 February 2003
    // becomes 9 February 2003.
    EXPECT_TRUE(SameDate(ToDo(p)->dateEntry, {9, 2, 2003}));

    // The dates reach the blob: entry, completion, target.
    Cmd(w, IDM_TODO_SAVE);
    // The completion date is taken from the record because its month and year come from today; the
    // other two are fixed.
    EXPECT_EQ(Blob(list).substr(0, 12),
              DateBytes({9, 2, 2003}) + DateBytes(ToDo(p)->dateDone) + DateBytes({30, 4, 2031}));
}

TEST_F(ToDoWindow, APastedTaskCarriesItsDatesAndMakesItsMarkFromTheBlock) {
    NodeRecord* list = List({ToDoEntry("here", {1, 2, 2003})});
    ListWindow w = Open(list);
    // A block from another copy of the program: a done task whose flag is 5.
    const std::string block = DateBytes({3, 3, 2003}) + DateBytes({4, 4, 2004}) +
                              DateBytes({5, 5, 2005}) + std::string("\5\0\0\0", 4) + "moved" +
                              std::string(1, '\0');
    // The block is 12 bytes of dates, 4 of flag, 5 of text and a terminator, 22 in all. Its dates
    // are 3 March 2003 for entry, 4 April 2004 for completion and 5 May 2005 for target, so two of
    // them swapped on reading would show.
    PlaceBlock(appState.cfToDo, block);
    Cmd(w, IDM_TODO_PASTE);
    ASSERT_EQ(Tasks(w.cnr), (std::vector<std::string>{"here", "moved"}));
    ToDoRecord* pasted = ToDo(Records(w.cnr)[1]);
    EXPECT_STREQ(pasted->pszMark, "\xFB");
    EXPECT_TRUE(SameDate(pasted->dateEntry, {3, 3, 2003}));
    EXPECT_TRUE(SameDate(pasted->dateDone, {4, 4, 2004}));
    EXPECT_TRUE(SameDate(pasted->dateTarget, {5, 5, 2005}));

    // Copied back, the block holds the task as it is now: done is 1.
    SelectEntry(w.cnr, &pasted->recc);
    Cmd(w, IDM_TODO_COPY);
    // The bytes match the pasted block except for the flag, where the 5 has become 1, just as a
    // store writes it.
    EXPECT_EQ(ReadBlock(appState.cfToDo),
              block.substr(0, 12) + std::string("\1\0\0\0", 4) + "moved" + std::string(1, '\0'));
    // A block with a byte too many pastes nothing.
    PlaceBlock(appState.cfToDo, block + "x");
    Cmd(w, IDM_TODO_PASTE);
    // The block is refused as a whole: the complete task at its front is not pasted either.
    EXPECT_EQ(Records(w.cnr).size(), 2u);
}

TEST_F(ToDoWindow, ADamagedBlobShowsTheTasksReadWholeAndKeepsItsBytes) {
    NodeRecord* list = List();
    // The whole task is 17 + 5 = 22 bytes. The 10 zeros after it are too few even for the 12 bytes
    // of dates of a second one, though the node is told that it holds two.
    std::vector<BYTE> one = EncodeBlob(NK_TODOLIST, {ToDoEntry("whole", {1, 2, 2003})});
    const std::string bytes = std::string(one.begin(), one.end()) + std::string(10, '\0');
    SetBlob(list, bytes, 2); // the second task ends before its done flag
    // The answer has to be queued before Open, as the message comes up while the window is
    // opening.
    PmScriptExpectMessageBox(MBID_OK, "Only its first entry could be read.");
    ListWindow w = Open(list);
    EXPECT_EQ(Tasks(w.cnr), (std::vector<std::string>{"whole"}));
    EXPECT_EQ(Blob(list), bytes) << "kept until the window is stored";
    // Showing fewer tasks than the node counts is not an edit, so the flag stays clear.
    EXPECT_FALSE(list->pNodeData->fModified);
}

} // namespace
