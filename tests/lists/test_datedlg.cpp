// The Edit Date dialog: where it starts, what OK and Cancel leave in the date, and how the
// day's limit follows the month and the year as the user changes them.
#include "lists/datedlg.h"
#include "platform/dlgctl.h"
#include "resources/ids.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <cstring>
#include <functional>
#include <string>

// Dates compared and printed whole (found by the test macros beside DateStamp).
static bool operator==(const DateStamp& a, const DateStamp& b) {
    return a.day == b.day && a.month == b.month && a.year == b.year;
}
static std::ostream& operator<<(std::ostream& os, const DateStamp& d) {
    return os << d.year << "-" << int(d.month) << "-" << int(d.day);
}

namespace {

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class DateDlgTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        ASSERT_TRUE(WinRegisterClass(hab, "DateOwner", OwnerProc, 0, 0));
        ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "DateOwner", "To-do", 0, 0, 1, &client);
        ASSERT_TRUE(frame && client);
        WinSetWindowPos(frame, HWND_TOP, 20, 20, 600, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    }

    // Runs the dialog on `date`; `user` acts while it is up.
    ULONG Run(DateStamp* pDate, const char* pszTitle, std::function<void(HWND)> user) {
        DateDlgParams params{};
        std::strcpy(params.szTitle, pszTitle);
        params.pDate = pDate;
        PmScriptStep step;
        step.kind = PmModalKind::Dialog;
        step.dialogId = IDD_EDITDATE;
        step.answer = 4711; // only if the dialog were never ended
        step.action = [user](void* p) { user(static_cast<HWND>(reinterpret_cast<uintptr_t>(p))); };
        PmScriptExpect(step);
        return WinDlgBox(HWND_DESKTOP, client, DateDlgProc, NULLHANDLE, IDD_EDITDATE, &params);
    }

    static LONG Value(HWND dlg, ULONG id) {
        LONG v = -1;
        WinSendDlgItemMsg(dlg, id, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
        return v;
    }
    static DateStamp Shown(HWND dlg) {
        return DateStamp{static_cast<UCHAR>(Value(dlg, IDC_DATE_DAY)),
                         static_cast<UCHAR>(Value(dlg, IDC_DATE_MONTH)),
                         static_cast<USHORT>(Value(dlg, IDC_DATE_YEAR))};
    }
    // The highest day the day field takes now: asked without telling the dialog.
    static LONG DayLimit(HWND dlg) {
        const LONG was = Value(dlg, IDC_DATE_DAY);
        WinSendDlgItemMsg(dlg, IDC_DATE_DAY, SPBM_SETCURRENTVALUE, MPFROMLONG(31), MPVOID);
        const LONG limit = Value(dlg, IDC_DATE_DAY);
        WinSendDlgItemMsg(dlg, IDC_DATE_DAY, SPBM_SETCURRENTVALUE, MPFROMLONG(was), MPVOID);
        return limit;
    }
    static QSpinBox* Spin(HWND dlg, ULONG id) {
        pmi::Window* w = pmi::Find(WinWindowFromID(dlg, id));
        return w ? qobject_cast<QSpinBox*>(w->peer.data()) : nullptr;
    }
    // The user types a number over a field's text.
    static void Type(HWND dlg, ULONG id, const std::string& digits) {
        QLineEdit* edit = Spin(dlg, id)->findChild<QLineEdit*>();
        edit->selectAll();
        for (char c : digits) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier,
                          QString(QChar(c)));
            QApplication::sendEvent(edit, &key);
        }
    }
    static void Arrow(HWND dlg, ULONG id, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Spin(dlg, id), &down);
    }
    static void Press(HWND dlg, ULONG idButton) {
        WinSendDlgItemMsg(dlg, idButton, BM_CLICK, MPVOID, MPVOID);
    }

    HWND frame = 0, client = 0;
};

TEST_F(DateDlgTest, StartsAtTheDateAndOkWritesWhatTheFieldsShow) {
    DateStamp date{17, 6, 2023};
    DateStamp seen{};
    std::string title;
    bool yearFocused = false;
    POINTL at{}, expected{};
    QCursor::setPos(300, 200);
    const ULONG result = Run(&date, "Entry Date", [&](HWND dlg) {
        // It opens where the mouse is (FS_MOUSEALIGN), the template's offset away.
        SWP swp{};
        WinQueryWindowPos(dlg, &swp);
        at = {swp.x, swp.y};
        WinQueryPointerPos(HWND_DESKTOP, &expected);
        const pmi::DialogUnits du = pmi::DialogUnitsOf(pmi::WindowFont(dlg));
        expected.x += du.X(12);
        expected.y += du.Y(6);
        seen = Shown(dlg);
        title = std::string(pmi::Find(dlg)->text);
        yearFocused = WinQueryFocus(HWND_DESKTOP) == WinWindowFromID(dlg, IDC_DATE_YEAR);
        Type(dlg, IDC_DATE_YEAR, "2024");
        Arrow(dlg, IDC_DATE_MONTH, Qt::Key_Down);
        Type(dlg, IDC_DATE_DAY, "3");
        Press(dlg, IDC_DATE_OK);
    });
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);
    EXPECT_EQ(seen, (DateStamp{17, 6, 2023}));
    EXPECT_EQ(title, "Entry Date");
    EXPECT_TRUE(yearFocused) << "the year is ready for typing";
    EXPECT_EQ(date, (DateStamp{3, 5, 2024}));
    ASSERT_EQ(PmScriptShown().size(), 1u);
    EXPECT_EQ(PmScriptShown()[0].title, "Entry Date");
    EXPECT_EQ(PmScriptShown()[0].owner, client);
}

TEST_F(DateDlgTest, UnsetDateStartsAtTodayAndCancelLeavesItUnset) {
    DateStamp before{}, after{};
    auto shownToday = [&](HWND dlg) {
        const DateStamp s = Shown(dlg);
        return s == before || s == after; // the clock may pass midnight meanwhile
    };
    // Every way out that is not OK leaves the date as it was.
    const std::function<void(HWND)> cancels[] = {
        [](HWND dlg) { Press(dlg, IDC_DATE_CANCEL); },
        [](HWND dlg) {
            WinSendMsg(dlg, WM_CHAR, MPFROMLONG(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_ESC));
        },
        [](HWND dlg) { WinSendMsg(dlg, WM_CLOSE, MPVOID, MPVOID); },
    };
    for (const auto& cancel : cancels) {
        DateStamp target{};
        bool today = false;
        StampNow(&before, nullptr);
        const ULONG result = Run(&target, "Target Date", [&](HWND dlg) {
            StampNow(&after, nullptr);
            today = shownToday(dlg);
            Type(dlg, IDC_DATE_YEAR, "2030");
            cancel(dlg);
        });
        EXPECT_EQ(result, 0u);
        EXPECT_TRUE(today);
        EXPECT_EQ(target, (DateStamp{0, 0, 0})) << "still unset";
    }

    DateStamp target{};
    StampNow(&before, nullptr);
    EXPECT_EQ(Run(&target, "Target Date",
                  [&](HWND dlg) {
                      StampNow(&after, nullptr);
                      Press(dlg, IDC_DATE_OK);
                  }),
              1u);
    EXPECT_TRUE(target == before || target == after) << target;
}

TEST_F(DateDlgTest, DayLimitFollowsTheMonthAndTheCalendarsLeapYears) {
    DateStamp date{15, 3, 2000};
    Run(&date, "Completion Date", [&](HWND dlg) {
        EXPECT_EQ(DayLimit(dlg), 31) << "at the start, whatever the month";
        struct Step {
            const char* year; // typed first, when not null
            const char* month;
            LONG limit;
        };
        const Step steps[] = {
            {nullptr, "2", 29}, // 2000: a century divisible by 400
            {"1999", "2", 28},  {"1900", "2", 28},  {"2100", "2", 28},   {"2024", "2", 29},
            {nullptr, "4", 30}, {nullptr, "1", 31}, {nullptr, "11", 30}, {nullptr, "12", 31},
        };
        for (const Step& s : steps) {
            if (s.year) Type(dlg, IDC_DATE_YEAR, s.year);
            Type(dlg, IDC_DATE_MONTH, "3"); // another month first: the change below counts
            Type(dlg, IDC_DATE_MONTH, s.month);
            EXPECT_EQ(DayLimit(dlg), s.limit) << (s.year ? s.year : "") << "/" << s.month;
        }

        // A change of the year alone leaves the limit; the next change of the day takes it.
        Type(dlg, IDC_DATE_YEAR, "2000");
        Type(dlg, IDC_DATE_MONTH, "2");
        ASSERT_EQ(DayLimit(dlg), 29);
        Type(dlg, IDC_DATE_YEAR, "1999");
        EXPECT_EQ(DayLimit(dlg), 29) << "the year alone";
        Arrow(dlg, IDC_DATE_DAY, Qt::Key_Up);
        EXPECT_EQ(DayLimit(dlg), 28) << "after the day changed";
        Press(dlg, IDC_DATE_CANCEL);
    });
}

TEST_F(DateDlgTest, OkNeverWritesADayTheMonthLacks) {
    // 29 February 2000 made 1999 by the year alone: the field still shows 29.
    DateStamp date{29, 2, 2000};
    Run(&date, "Entry Date", [&](HWND dlg) {
        Type(dlg, IDC_DATE_YEAR, "1999");
        EXPECT_EQ(Value(dlg, IDC_DATE_DAY), 29);
        Press(dlg, IDC_DATE_OK);
    });
    EXPECT_EQ(date, (DateStamp{28, 2, 1999}));
    // A stored day the month lacks, taken over unchanged.
    date = DateStamp{31, 4, 2024};
    Run(&date, "Entry Date", [&](HWND dlg) {
        EXPECT_EQ(Value(dlg, IDC_DATE_DAY), 31) << "the day goes to 31 at the start";
        Press(dlg, IDC_DATE_OK);
    });
    EXPECT_EQ(date, (DateStamp{30, 4, 2024}));
}

TEST_F(DateDlgTest, ShorterMonthDropsTheDayToItsLastDay) {
    DateStamp date{31, 1, 2023};
    const ULONG result = Run(&date, "Target Date", [&](HWND dlg) {
        Type(dlg, IDC_DATE_MONTH, "4");
        EXPECT_EQ(Value(dlg, IDC_DATE_DAY), 30);
        Type(dlg, IDC_DATE_MONTH, "2");
        EXPECT_EQ(Value(dlg, IDC_DATE_DAY), 28);
        Type(dlg, IDC_DATE_DAY, "31"); // kept as typed, past the limit; the value stays 3
        EXPECT_EQ(Value(dlg, IDC_DATE_DAY), 3);
        // Enter in a field presses OK.
        WinSendMsg(dlg, WM_CHAR, MPFROMLONG(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_NEWLINE));
    });
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(date, (DateStamp{28, 2, 2023})) << "the nearest day there is";
}

} // namespace
