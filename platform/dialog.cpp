// Dialogs made from templates: a frame window (FrameInfo::dialog) whose children are the
// template's controls, modeless (WinLoadDlg) or modal (WinDlgBox), with the default dialog
// processing of Enter, Esc and close.
//
// Not done here: the system-modal style, dialog templates from other modules (hmod), the
// keyboard interface between groups (arrow keys inside a WS_GROUP), mnemonics of static texts.
#include "platform/dlgctl.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace pmi {
namespace {

// Builds a hidden frame window from a template, creates its controls, places it and sends
// WM_INITDLG; only then is it shown. A modeless dialog is returned to the caller at once, while a
// modal one holds its caller until it is dismissed or destroyed. WinDismissDlg records the outcome
// in a DialogInfo kept in the window's instance, and WinDlgBox reads it there through a shared
// pointer, so the result outlives the window. Handlers that run along the way may destroy the
// dialog, so its handle is looked up again after such steps.
struct DialogInfo {
    bool modal = false;
    bool dismissed = false;
    ULONG result = 0;
    QPointer<QFrame> border; // the thin border of a top-level dialog without a title bar
};

// The cast relies on the dialog flag: CreateDialogWindow sets it together with a DialogInfo in
// instance. Other windows and dead handles give null, which callers use as the test for a dialog.
std::shared_ptr<DialogInfo> InfoOf(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || !w->frame || !w->frame->dialog) return nullptr;
    return std::static_pointer_cast<DialogInfo>(w->instance);
}

// The widest border asked for wins, whether by the frame flags or the template style:
// FCF_DLGBORDER with FS_BORDER gives 3, not 1.
int BorderOf(ULONG fcf, ULONG style) {
    if (fcf & FCF_SIZEBORDER || style & FS_SIZEBORDER) return 4;
    if (fcf & FCF_DLGBORDER || style & FS_DLGBORDER) return 3;
    if (fcf & FCF_BORDER || style & FS_BORDER) return 1;
    return 0;
}

// The frame's title bar inside a client is as high as the frame layer draws it.
int TitleHeightOf(const QWidget* peer) {
    // A font 13 pixels high gives 19, raised to 20; one 16 high gives 22.
    return std::max(QFontMetrics(peer->font()).height() + 6, 20);
}

bool IsPushButton(const Window* w) {
    // Only the low four style bits are compared, so further bits such as BS_DEFAULT do not stop a
    // button from counting.
    return w && w->cls && w->cls->name == WC_BUTTON && (w->style & 0x000F) == BS_PUSHBUTTON;
}

bool CanTakeInput(const Window* w) {
    // Looks at the window's own style bits, not at those of its parents.
    return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// The result is the first match in the child list, or NULLHANDLE if no control qualifies;
// WM_INITDLG is then sent with a null focus window.
HWND FirstTabStop(HWND hwndDlg) {
    Window* d = Find(hwndDlg);
    if (!d) return NULLHANDLE;
    for (HWND c : d->children) {
        Window* cw = Find(c);
        if (CanTakeInput(cw) && (cw->style & WS_TABSTOP)) return c;
    }
    return NULLHANDLE;
}

HWND DefaultButton(HWND hwndDlg) {
    Window* d = Find(hwndDlg);
    if (!d) return NULLHANDLE;
    for (HWND c : d->children) {
        Window* cw = Find(c);
        // A hidden or disabled default button is passed over, so Enter cannot press something the
        // user could not click.
        if (IsPushButton(cw) && (cw->style & BS_DEFAULT) && CanTakeInput(cw)) return c;
    }
    return NULLHANDLE;
}

// Where a top-level dialog goes: the template position measured from its owner's lower left
// (from the mouse pointer with FS_MOUSEALIGN), kept on the screen.
POINTL DesktopPosition(HWND hwndOwner, const DLGTEMPLATEDEF& t, const DialogUnits& du, LONG cx,
                       LONG cy) {
    POINTL p{du.X(t.x), du.Y(t.y)};
    // The pointer takes precedence over the owner. With neither, the template position counts from
    // the desktop's own origin.
    if (t.flStyle & FS_MOUSEALIGN) {
        POINTL ptr{};
        WinQueryPointerPos(HWND_DESKTOP, &ptr);
        p.x += ptr.x;
        p.y += ptr.y;
    } else if (Find(hwndOwner)) {
        WinMapWindowPoints(hwndOwner, HWND_DESKTOP, &p, 1);
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // A dialog 300 wide at x 900 on a 1024 screen moves to 724. One wider than the screen would
    // give a negative upper bound, which std::clamp does not allow, so the bound is held at 0 and
    // the dialog starts at the edge.
    p.x = std::clamp<LONG>(p.x, 0, std::max<LONG>(0, all.width() - cx));
    p.y = std::clamp<LONG>(p.y, 0, std::max<LONG>(0, all.height() - cy));
    return p;
}

// Enter, Esc and the like typed anywhere in a dialog go to the dialog as WM_CHAR.
class DialogKeyFilter : public QObject {
  protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        USHORT vk = 0;
        switch (key->key()) {
        case Qt::Key_Return:
            vk = VK_NEWLINE;
            break;
        case Qt::Key_Enter:
            vk = VK_ENTER;
            break;
        case Qt::Key_Escape:
            vk = VK_ESC;
            break;
        default:
            return false;
        }
        auto* widget = static_cast<QWidget*>(obj);
        // The nearest frame above the widget decides, so keys typed in an ordinary frame give
        // NULLHANDLE here and pass through.
        const HWND dlg = DialogOf(HwndFromWidget(widget));
        Window* d = Find(dlg);
        // Only keys typed into the dialog's own window: a message box over it is its own.
        if (!d || !d->peer || widget->window() != d->peer->window()) return false;
        USHORT fs = KC_VIRTUALKEY;
        if (key->modifiers() & Qt::ShiftModifier) fs |= KC_SHIFT;
        if (key->modifiers() & Qt::ControlModifier) fs |= KC_CTRL;
        if (key->modifiers() & Qt::AltModifier) fs |= KC_ALT;
        const ULONG repeat = key->isAutoRepeat() ? 2 : 1;
        // The flags travel in the low word and the repeat count above them; the virtual key is the
        // high word of the second parameter, where OnDialogChar reads it. A held key reports a
        // count of 2, a first press 1.
        WinSendMsg(dlg, WM_CHAR, MPFROMLONG(fs | (repeat << 16)), MPFROM2SHORT(0, vk));
        // The key ends here whatever the dialog answered, so the focused control does not see it
        // as well.
        return true;
    }
};

// A modal window that a window manager minimized (from a minimize button the program cannot
// take off its title bar): shown again at once, since the windows it holds up cannot be
// used while it is out of sight, and with it minimized, many a desktop shows none of them.
class MinimizeRefuser : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::WindowStateChange || !obj->isWidgetType()) return false;
        QPointer<QWidget> w = static_cast<QWidget*>(obj);
        if (!(w->windowState() & Qt::WindowMinimized)) return false;
        QTimer::singleShot(0, w, [w] {
            if (!w || !(w->windowState() & Qt::WindowMinimized)) return;
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->show();
            w->raise();
            w->activateWindow();
        });
        return false;
    }
};

// Keeps the drawn border of a top-level dialog over its whole area.
class BorderFollower : public QObject {
  public:
    // The border is also the parent, so the follower is deleted along with it.
    explicit BorderFollower(QFrame* border) : QObject(border), border_(border) {}

  protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() == QEvent::Resize && border_)
            border_->setGeometry(0, 0, static_cast<QWidget*>(obj)->width(),
                                 static_cast<QWidget*>(obj)->height());
        // The resize is only observed; the dialog's widget must still handle it.
        return false;
    }

  private:
    QPointer<QFrame> border_;
};

void DecorateTopLevel(Window& d, HWND hwndOwner, int border, bool modal) {
    QWidget* peer = d.peer;
    if (!peer) return;
    const ULONG fcf = d.frame->flCreate;
    Qt::WindowFlags flags = Qt::Dialog;
    if (!(fcf & FCF_TITLEBAR)) {
        flags |= Qt::FramelessWindowHint;
    } else if (!(fcf & FCF_SYSMENU)) {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint; // no close button
    } else {
        // A dialog is neither minimized nor maximized: a title and a close button only.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint;
    }
    peer->setWindowFlags(flags);
    if (modal) {
        peer->setWindowModality(Qt::ApplicationModal);
        RefuseMinimize(peer);
    }
    if (!(fcf & FCF_TITLEBAR) && border > 0) {
        auto* frame = new QFrame(peer);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(border);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->setGeometry(0, 0, d.cx, d.cy);
        frame->lower();
        peer->installEventFilter(new BorderFollower(frame));
        std::static_pointer_cast<DialogInfo>(d.instance)->border = frame;
    }
    if (Window* o = Find(hwndOwner); o && o->peer && o->peer->window()->windowHandle()) {
        peer->winId();
        if (QWindow* wh = peer->windowHandle())
            wh->setTransientParent(o->peer->window()->windowHandle());
    }
}

// A static text as a screen reader says it: without the "~" of its mnemonic.
QString LabelText(const Window& w) {
    const QString marked = MnemonicText(w.text); // "&" marks the mnemonic, "&&" is "&"
    QString label;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked[i] == u'&' && i + 1 < marked.size())
            ++i;
        else if (marked[i] == u'&')
            continue;
        label += marked[i];
    }
    return label.trimmed();
}

bool IsLabel(const Window& w) {
    return w.cls && w.cls->name == WC_STATIC && (w.style & 0x000Fu) == SS_TEXT && !w.text.empty();
}

bool IsField(const Window& w) {
    if (!w.cls || !w.peer || !w.text.empty()) return false;
    const std::string& c = w.cls->name;
    return c == WC_ENTRYFIELD || c == WC_SPINBUTTON || c == WC_LISTBOX || c == WC_MLE ||
           c == WC_CONTAINER;
}

// How far the label stands from the field where the eye reads it as the field's: on the
// field's line to its left, or right above it with their widths overlapping; -1 elsewhere.
// (PM coordinates: y grows upwards.)
LONG LabelDistance(const Window& label, const Window& field) {
    const bool sameLine = label.y < field.y + field.cy && label.y + label.cy > field.y;
    if (sameLine && label.x + label.cx <= field.x + 2) return field.x - (label.x + label.cx);
    const bool overlapping = label.x < field.x + field.cx && label.x + label.cx > field.x;
    const LONG above = label.y - (field.y + field.cy);
    if (overlapping && above >= -2 && above <= 2 * label.cy) return std::max<LONG>(0, above);
    return -1;
}

// A field without a text of its own (an entry field, a spin button, a list) is called by
// screen readers after the static text that labels it, as the eye reads the dialog: the
// nearest one to its left on its line, or right above it.
void NameFieldsByLabels(const Window& dialog) {
    for (HWND hf : dialog.children) {
        Window* field = Find(hf);
        if (!field || !IsField(*field) || !field->peer->accessibleName().isEmpty()) continue;
        const Window* best = nullptr;
        LONG bestDistance = 0;
        for (HWND hl : dialog.children) {
            const Window* label = Find(hl);
            if (!label || !IsLabel(*label)) continue;
            const LONG d = LabelDistance(*label, *field);
            if (d >= 0 && (!best || d < bestDistance)) best = label, bestDistance = d;
        }
        if (best) field->peer->setAccessibleName(LabelText(*best));
    }
}

// Makes the dialog of a template, hidden, and sends it WM_INITDLG.
HWND CreateDialogWindow(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, ULONG idDlg,
                        PVOID pCreateParams, bool modal, HWND* phwndFocus) {
    *phwndFocus = NULLHANDLE;
    const DLGTEMPLATEDEF* t = PmFindDialog(idDlg);
    if (!t) return NULLHANDLE;
    if (hwndParent != HWND_DESKTOP && !Find(hwndParent)) return NULLHANDLE;
    ULONG fcf = t->flCreateFlags;
    const HWND hwnd = WinCreateStdWindow(hwndParent, t->flStyle & ~WS_VISIBLE, &fcf, nullptr,
                                         t->title.c_str(), 0, NULLHANDLE, idDlg, nullptr);
    Window* d = Find(hwnd);
    if (!d) return NULLHANDLE;
    d->owner = hwndOwner;
    d->frame->dialog = true;
    d->instance = std::make_shared<DialogInfo>();
    std::static_pointer_cast<DialogInfo>(d->instance)->modal = modal;

    const bool topLevel = hwndParent == HWND_DESKTOP;
    const DialogUnits du = DialogUnitsOf(WindowFont(hwnd));
    const int border = BorderOf(fcf, t->flStyle);
    // Inside a client the frame layer draws border and title bar; on the desktop the window
    // manager draws them, and a dialog without a title bar gets our own thin border.
    const int inset = (!topLevel || !(fcf & FCF_TITLEBAR)) ? border : 0;
    const int title = (!topLevel && (fcf & FCF_TITLEBAR) && d->peer) ? TitleHeightOf(d->peer) : 0;
    const LONG cx = du.X(t->cx) + 2 * inset;
    const LONG cy = du.Y(t->cy) + 2 * inset + title;
    if (topLevel) DecorateTopLevel(*d, hwndOwner, inset, modal && !Scripted());

    for (const DLGITEMDEF& item : t->items) {
        const LONG icx = du.X(item.cx), icy = du.Y(item.cy);
        WinCreateWindow(hwnd, item.pszClass.c_str(), item.text.c_str(), item.flStyle,
                        inset + du.X(item.x), inset + du.Y(item.y), icx, icy, hwnd, HWND_TOP,
                        item.id, nullptr, nullptr);
        if (!Find(hwnd)) return NULLHANDLE;
    }
    NameFieldsByLabels(*Find(hwnd));

    // A dialog on the desktop never outlives its owner (a Search dialog its page window).
    if (Window* o = Find(hwndOwner); topLevel && o && o->peer && d->peer) {
        QObject::connect(o->peer, &QObject::destroyed, d->peer, [hwnd, hwndOwner] {
            if (!Find(hwndOwner) && Find(hwnd)) WinDestroyWindow(hwnd);
        });
    }

    POINTL pos{du.X(t->x), du.Y(t->y)};
    if (topLevel) pos = DesktopPosition(hwndOwner, *t, du, cx, cy);
    WinSetWindowPos(hwnd, HWND_TOP, pos.x, pos.y, cx, cy, SWP_MOVE | SWP_SIZE);
    if (!Find(hwnd)) return NULLHANDLE;
    d = Find(hwnd);
    d->proc = pfnDlgProc ? pfnDlgProc : WinDefDlgProc;

    const HWND first = FirstTabStop(hwnd);
    const MRESULT focusSet = WinSendMsg(hwnd, WM_INITDLG, MPFROMHWND(first), pCreateParams);
    if (!Find(hwnd)) return NULLHANDLE;
    if (!LONGFROMMR(focusSet)) *phwndFocus = first;
    return hwnd;
}

void ShowDialog(HWND hwnd, HWND hwndFocus) {
    WinShowWindow(hwnd, TRUE);
    if (Window* d = Find(hwnd); d && d->parent == HWND_DESKTOP && d->peer && !Headless())
        d->peer->activateWindow();
    // Looked up again because showing and activating can run code that destroys the control.
    if (hwndFocus && Find(hwndFocus)) WinSetFocus(HWND_DESKTOP, hwndFocus);
}

} // namespace

void RefuseMinimize(QWidget* w) {
    if (w) w->installEventFilter(new MinimizeRefuser(w));
}

HWND DialogOf(HWND hwnd) {
    // The search stops at the first frame, dialog or not: a control in an ordinary frame nested
    // inside a dialog gives NULLHANDLE.
    for (Window* w = Find(hwnd); w; w = Find(w->parent))
        if (w->frame) return w->frame->dialog ? w->hwnd : NULLHANDLE;
    return NULLHANDLE;
}

DialogUnits DialogUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int alphabet = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits du;
    // The string has 52 letters, so dividing by 26 gives twice the average width, and adding 1
    // before halving rounds it. 390 pixels give 15, then 16 / 2 = 8 for an average of 7.5. The
    // minimum of 1 keeps a degenerate font from shrinking the units to nothing.
    du.charWidth = std::max(1, (alphabet / 26 + 1) / 2);
    du.charHeight = std::max(1, fm.height());
    return du;
}

void RegisterDialogClasses() {
    RegisterStaticClass();
    RegisterButtonClass();
    RegisterEntryFieldClass();
    RegisterSpinButtonClass();
    RegisterStandardDialogClass();
    // One filter per application object (a test may make several, one after the other).
    static QPointer<DialogKeyFilter> filter;
    if (!filter) {
        filter = new DialogKeyFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace pmi

using pmi::Find;
using pmi::Window;

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg,
                PVOID pCreateParams) {
    HWND focus = NULLHANDLE;
    const HWND hwnd = pmi::CreateDialogWindow(hwndParent, hwndOwner, pfnDlgProc, idDlg,
                                              pCreateParams, false, &focus);
    if (!hwnd) return NULLHANDLE;
    const DLGTEMPLATEDEF* t = PmFindDialog(idDlg);
    auto info = pmi::InfoOf(hwnd);
    // A dialog dismissed during WM_INITDLG must not be shown again. Its handle is still returned,
    // since its destruction waits for the event loop.
    if (t && (t->flStyle & WS_VISIBLE) && info && !info->dismissed) pmi::ShowDialog(hwnd, focus);
    return hwnd;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg,
                PVOID pCreateParams) {
    HWND focus = NULLHANDLE;
    const HWND hwnd = pmi::CreateDialogWindow(hwndParent, hwndOwner, pfnDlgProc, idDlg,
                                              pCreateParams, true, &focus);
    if (!hwnd) return DID_ERROR;
    std::shared_ptr<pmi::DialogInfo> info = pmi::InfoOf(hwnd);
    // Both ends count: a dismissal, and a window destroyed without one. The captured info stays
    // valid in either case.
    auto finished = [hwnd, info] { return info->dismissed || !Find(hwnd); };

    // Neither mode enters the modal loop. A headless dialog still goes through creation and
    // WM_INITDLG, then answers DID_CANCEL unless it was dismissed there.
    if (pmi::Scripted() || pmi::Headless()) {
        ULONG answer = DID_CANCEL;
        if (pmi::Scripted() && !finished()) {
            pmi::ShowDialog(hwnd, focus);
            std::string title;
            if (Window* d = Find(hwnd)) title = d->text;
            PmShownModal shown{PmModalKind::Dialog, title, "", idDlg, hwndOwner, 0};
            PmScriptStep step;
            if (pmi::ScriptTake(shown, step)) {
                answer = step.answer;
                if (step.action) step.action(reinterpret_cast<void*>(static_cast<uintptr_t>(hwnd)));
                // What the action set going (a pressed button posts its command) runs as the
                // dialog's own loop would run it.
                if (!finished()) PmProcessPending();
            }
        }
        // A real dismissal outweighs the scripted answer: if the step says DID_OK but its action
        // presses Cancel, the caller gets DID_CANCEL.
        if (info->dismissed) answer = info->result;
        if (Find(hwnd)) WinDestroyWindow(hwnd);
        return answer;
    }

    // WM_INITDLG may already have dismissed the dialog; then it is neither shown nor waited for.
    if (!finished()) {
        pmi::ShowDialog(hwnd, focus);
        pmi::RunModalLoop(finished);
    }
    // A dialog destroyed without being dismissed has no result, so the caller gets DID_ERROR.
    const ULONG result = info->dismissed ? info->result : DID_ERROR;
    if (Find(hwnd)) WinDestroyWindow(hwnd);
    return result;
}

// Hides the dialog at once but does not destroy it here, so the dialog procedure that called this
// can finish with a valid window. A second call before destruction replaces the result.
BOOL WinDismissDlg(HWND hwndDlg, ULONG ulResult) {
    std::shared_ptr<pmi::DialogInfo> info = pmi::InfoOf(hwndDlg);
    if (!info) return FALSE;
    info->dismissed = true;
    info->result = ulResult;
    WinShowWindow(hwndDlg, FALSE);
    if (info->modal) {
        // The modal loop has to wake to notice the dismissed flag; WinDlgBox then destroys the
        // window.
        pmi::WakeQueue();
    } else {
        // No loop waits for a modeless dialog, so a zero timer destroys it on the next pass of the
        // event loop, if it still exists by then.
        QTimer::singleShot(0, qApp, [hwndDlg] {
            if (Find(hwndDlg)) WinDestroyWindow(hwndDlg);
        });
    }
    return TRUE;
}

namespace {

MRESULT OnDialogChar(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    const USHORT fs = SHORT1FROMMP(mp1);
    if ((fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY)) return MRFROMLONG(FALSE);
    switch (SHORT2FROMMP(mp2)) {
    case VK_ENTER:
    case VK_NEWLINE: {
        // A usable push button with the focus takes Enter ahead of the default one. With the focus
        // in an entry field, or in another dialog, the default button is pressed; without one the
        // key counts as unhandled.
        HWND button = WinQueryFocus(HWND_DESKTOP);
        Window* b = Find(button);
        if (!pmi::IsPushButton(b) || pmi::DialogOf(button) != hwnd || !pmi::CanTakeInput(b))
            button = pmi::DefaultButton(hwnd);
        if (!button) return MRFROMLONG(FALSE);
        WinSendMsg(button, BM_CLICK, MPFROMSHORT(FALSE), 0);
        return MRFROMLONG(TRUE);
    }
    case VK_ESC:
        // Esc becomes the same command as closing the window, so the dialog procedure can handle
        // both in one place. Posting lets the key handling finish first.
        WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRFROMLONG(TRUE);
    }
    return MRFROMLONG(FALSE);
}

} // namespace

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Without dialog state there is nothing to dismiss, so other windows get the ordinary default
    // processing.
    if (!pmi::InfoOf(hwndDlg)) return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    switch (msg) {
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    case WM_CHAR:
        return OnDialogChar(hwndDlg, mp1, mp2);
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    case WM_COMMAND:
        // The command id becomes the dialog's result, so a button with the id DID_OK ends it with
        // DID_OK. A procedure that wants to stay open must handle WM_COMMAND without passing it on
        // to here.
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return 0;
    }
    // Remaining messages go to the frame class, since a dialog is a frame window underneath.
    const pmi::WindowClass* frame = pmi::FindClass(WC_FRAME);
    return frame && frame->proc ? frame->proc(hwndDlg, msg, mp1, mp2) : 0;
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
    return WinSetWindowText(WinWindowFromID(hwndDlg, idItem), pszText);
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
    // Emptied first, so the caller has a valid empty string even when the item does not exist and
    // 0 is returned.
    if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
    const HWND item = WinWindowFromID(hwndDlg, idItem);
    if (!item) return 0;
    return static_cast<ULONG>(WinQueryWindowText(item, cchBufferMax, pchBuffer));
}

LONG WinQueryDlgItemTextLength(HWND hwndDlg, ULONG idItem) {
    return WinQueryWindowTextLength(WinWindowFromID(hwndDlg, idItem));
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}
