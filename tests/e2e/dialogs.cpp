// The Statistics, About and Edit Date dialogs on a real display, for the end-to-end test: a
// stand-in main window with the Statistics dialog shown in its lower right corner, then the
// About box and the Edit Date dialog over it. Saves DIR/stats.png, DIR/about.png and
// DIR/editdate.png, and reports in DIR/report.txt every control whose text does not fit its
// rectangle (exit code 1 then).
#include "state/appstate.h"
#include "app/dialogs.h"
#include "lists/datedlg.h"
#include "document/node.h"
#include "platform/pmi.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string g_dir;
// Collects one line for each problem. Whether it is empty at the end decides the exit code, so
// only failures may be added.
std::string g_report;

MRESULT MainClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_PAINT) {
        RECTL rcl;
        // The paint must be bracketed by begin and end even for a plain fill: that marks the area
        // as painted, and without it the window would go on getting WM_PAINT.
        HPS hps = WinBeginPaint(hwnd, 0, &rcl);
        WinFillRect(hps, &rcl, SYSCLR_WINDOW);
        WinEndPaint(hps);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void Shot(const char* name) {
    // A timeout is reported but does not stop the run; the picture is still taken and shows what
    // was there.
    if (!PmWaitShown(0, 60000)) g_report += std::string(name) + ": not shown within 60 s\n";
    // Window 0 is the whole screen, so the picture has the dialog together with the main window
    // behind it.
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString(g_dir + "/" + name));
}

// Every text of the dialog fits inside its control, and every control inside the dialog.
void CheckFit(HWND dlg, const char* what) {
    pmi::Window* d = pmi::Find(dlg);
    if (!d || !d->peer) {
        g_report += std::string(what) + ": no dialog\n";
        return;
    }
    // rect() starts at 0,0 and a child's geometry() is relative to its parent, so the two can be
    // compared directly.
    const QRect inside = d->peer->rect();
    for (HWND c : d->children) {
        pmi::Window* w = pmi::Find(c);
        if (!w || !w->peer || w->id >= FID_SYSMENU) continue; // the frame's own (system menu)
        QWidget* peer = w->peer;
        const std::string id = std::string(what) + " control " + std::to_string(w->id);
        if (!inside.contains(peer->geometry())) g_report += id + ": outside the dialog\n";
        QString text;
        // Controls of other kinds leave the text empty, so only their position is checked.
        int padding = 0;
        if (auto* l = qobject_cast<QLabel*>(peer)) {
            text = l->text();
        } else if (auto* b = qobject_cast<QPushButton*>(peer)) {
            text = b->text();
            padding = 8;
        } else if (auto* spin = qobject_cast<QSpinBox*>(peer)) {
            // The widest number it takes, beside its arrows.
            text = QString::number(spin->maximum());
            padding = spin->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
        }
        if (text.isEmpty()) continue;
        const QFontMetrics fm(peer->font());
        // The padding counts towards the limit but is not in the reported width: a button text 60
        // wide in a button 66 wide is reported, since 60 + 8 is 68, and the line says 60 in 66.
        if (fm.horizontalAdvance(text) + padding > peer->width() || fm.height() > peer->height())
            g_report += id + " \"" + text.toStdString() + "\": text " +
                        std::to_string(fm.horizontalAdvance(text)) + "x" +
                        std::to_string(fm.height()) + " in " + std::to_string(peer->width()) + "x" +
                        std::to_string(peer->height()) + "\n";
    }
}

// WinDlgBox returns only when the dialog has ended, so picture and check must run from inside it.
// The timer set at WM_INITDLG fires later, in the dialog's own message loop, and the message still
// goes on to AboutDlgProc.
MRESULT ShotAboutProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        QTimer::singleShot(500, [hwnd] {
            Shot("about.png");
            CheckFit(hwnd, "About");
            // The low word holds the key flags and the next byte a repeat count of 1; the virtual
            // key is in the high word of the second parameter. Enter is sent last because it ends
            // the dialog and hwnd is of no use afterwards.
            WinSendMsg(hwnd, WM_CHAR, MPFROMLONG(KC_VIRTUALKEY | (1u << 16)),
                       MPFROM2SHORT(0, VK_NEWLINE));
        });
    }
    return AboutDlgProc(hwnd, msg, mp1, mp2);
}

// Works like ShotAboutProc but leaves with Esc, so that main can check the result of a cancelled
// dialog.
MRESULT ShotDateProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        QTimer::singleShot(500, [hwnd] {
            Shot("editdate.png");
            CheckFit(hwnd, "Edit Date");
            WinSendMsg(hwnd, WM_CHAR, MPFROMLONG(KC_VIRTUALKEY | (1u << 16)),
                       MPFROM2SHORT(0, VK_ESC));
        });
    }
    return DateDlgProc(hwnd, msg, mp1, mp2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    g_dir = argv[1];
    // The resources must be in place before the frame asks for its icon and the dialogs are loaded
    // by their numbers.
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "PMTavelin", MainClientProc, 0, 4);
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_ICON;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "PMTavelin", "PM Tavelin - ?", 0, 0,
                                    ID_MAINWND, &client);
    WinSetWindowPos(frame, HWND_TOP, 100, 100, 900, 640, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    HWND stats = WinLoadDlg(client, client, StatsDlgProc, NULLHANDLE, IDD_STATS, nullptr);
    SWP c{}, s{};
    WinQueryWindowPos(client, &c);
    WinQueryWindowPos(stats, &s);
    // Presentation Manager counts y from the bottom, so 0 is the lower edge. With a client 880
    // wide and a dialog 300 wide, x is 580. The zero sizes are ignored because only SWP_MOVE is
    // given.
    WinSetWindowPos(stats, 0, c.cx - s.cx, 0, 0, 0, SWP_MOVE);
    WinShowWindow(stats, TRUE);

    // The message with the node is posted, not sent, so the record and its data must outlive this
    // statement; as locals of main they last until the end.
    NodeData data{};
    data.cbContent = 123456;
    data.cEntries = 42;
    NodeRecord node{};
    node.pNodeData = &data;
    node.dateCreate = DateStamp{5, 3, 1992};
    node.timeCreate = TimeStamp{9, 7, 3, 0};
    node.dateWrite = DateStamp{28, 12, 2010};
    node.timeWrite = TimeStamp{23, 59, 58, 0};
    WinPostMsg(stats, WMU_LOADNODE, MPFROMP(&node), 0);
    Shot("stats.png");
    CheckFit(stats, "Statistics");

    const ULONG result =
        WinDlgBox(HWND_DESKTOP, client, ShotAboutProc, NULLHANDLE, IDD_ABOUT, nullptr);
    // Enter is expected to end the box with TRUE; another result means it closed in some other
    // way.
    if (result != TRUE) g_report += "About ended with " + std::to_string(result) + "\n";

    DateStamp target{28, 2, 2024};
    DateDlgParams params{};
    std::strcpy(params.szTitle, "Target Date");
    // The dialog gets a pointer to the date, not a copy, so target must live until WinDlgBox
    // returns.
    params.pDate = &target;
    const ULONG dateResult =
        WinDlgBox(HWND_DESKTOP, client, ShotDateProc, NULLHANDLE, IDD_EDITDATE, &params);
    if (dateResult != 0)
        g_report += "Esc ended Edit Date with " + std::to_string(dateResult) + "\n";
    // Written even when empty, so a run without problems leaves a report too. The temporary stream
    // closes at the end of the statement, before the windows are taken down.
    std::ofstream(g_dir + "/report.txt") << g_report;
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return g_report.empty() ? 0 : 1;
}
