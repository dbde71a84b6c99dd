// Standard frames: a top-level window on the desktop, or a frame drawn by us inside a client
// (the main client is a workspace whose child frames move and clip with it). A frame holds
// its title bar, system menu, menu bar and client, keeps its restore rectangle, and turns the
// user's moves, resizes, activation, accelerator keys and close requests into messages.
//
// Not done here: scroll bars (FCF_VERTSCROLL, FCF_HORZSCROLL), task-list switch entries beyond
// what the desktop does for any top-level window.
#include "platform/pmi.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QShortcutEvent>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace pmi {
namespace {

constexpr int kMinimizedWidth = 200;

struct FrameGlobals {
    HWND active = 0;
    HWND focus = 0;
};
FrameGlobals& globals() {
    static FrameGlobals g;
    return g;
}

int BorderWidth(const Window& f) {
    const ULONG fcf = f.frame->flCreate;
    if (fcf & FCF_SIZEBORDER || f.style & FS_SIZEBORDER) return 4;
    if (fcf & FCF_DLGBORDER || f.style & FS_DLGBORDER) return 3;
    if (fcf & FCF_BORDER || f.style & FS_BORDER) return 1;
    return 0;
}

bool IsChildFrame(const Window& f) {
    return f.parent != HWND_DESKTOP;
}

class FrameWidget;
FrameWidget* FramePeer(Window& f);
void FocusInto(Window& f);
int TitleBand(Window& f); // border and title bar: the part of a frame kept inside its parent

// What a title bar shows of a frame's text: a text of any length (a name of megabytes) gives
// at most kTitleChars characters and "...", so that neither the window system's title property
// nor the drawing of the bar grows with it. Only the bytes that can make those characters are
// converted.
constexpr qsizetype kTitleChars = 256;
QString TitleText(const std::string& text) {
    const size_t cbLook = static_cast<size_t>(kTitleChars) * 4 + 4;
    if (text.size() <= cbLook) {
        QString shown = ToUnicode(text);
        if (shown.size() <= kTitleChars) return shown;
    }
    QString shown = ToUnicode(text.data(), std::min(text.size(), cbLook));
    qsizetype cch = kTitleChars;
    if (shown.at(cch - 1).isHighSurrogate()) cch--; // never half of a character
    return shown.left(cch) + "...";
}

// A frame's rectangle (Qt coordinates in its parent) moved so that its title bar lies inside
// the parent: its top edge not above the parent's and its title bar not below the parent's
// lower edge, its left and right edges inside unless it is wider than the parent.
QRect TitleInside(QRect g, int parentWidth, int parentHeight, int band) {
    g.moveTop(std::clamp(g.top(), 0, std::max(0, parentHeight - band)));
    g.moveLeft(std::clamp(g.left(), 0, std::max(0, parentWidth - g.width())));
    return g;
}

// A button of a title bar inside a client: its glyph drawn in the title's own text colour,
// so that minimize, maximize and close look alike while enabled and faded while disabled.
class TitleButton : public QAbstractButton {
  public:
    enum class Glyph { Minimize, Maximize, Restore, Close };
    TitleButton(Glyph glyph, std::function<QColor()> ink, QWidget* parent)
        : QAbstractButton(parent), glyph_(glyph), ink_(std::move(ink)) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(NameOf(glyph));
    }
    void SetGlyph(Glyph glyph) {
        if (glyph_ == glyph) return;
        glyph_ = glyph;
        setAccessibleName(NameOf(glyph));
        update();
    }
    // What a screen reader calls the button.
    static QString NameOf(Glyph glyph) {
        switch (glyph) {
        case Glyph::Minimize:
            return QStringLiteral("Minimize");
        case Glyph::Maximize:
            return QStringLiteral("Maximize");
        case Glyph::Restore:
            return QStringLiteral("Restore");
        case Glyph::Close:
            return QStringLiteral("Close");
        }
        return {};
    }
    Glyph glyph() const { return glyph_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        QColor ink = ink_();
        if (!isEnabled()) ink.setAlphaF(0.35f);
        if (isEnabled() && (isDown() || underMouse())) {
            QColor shade = ink;
            shade.setAlphaF(isDown() ? 0.35f : 0.2f);
            p.fillRect(rect().adjusted(1, 1, -1, -1), shade);
        }
        const int s = std::min(width(), height());
        const int pad = std::max(3, s / 4);
        const QRect box(pad, pad, s - 2 * pad, s - 2 * pad);
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
        switch (glyph_) {
        case Glyph::Minimize:
            p.fillRect(QRect(box.left(), box.bottom() - 1, box.width(), 2), ink);
            break;
        case Glyph::Maximize:
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.fillRect(QRect(box.left(), box.top(), box.width(), 2), ink);
            break;
        case Glyph::Restore: {
            // A window in front of another: the one behind shows its top and right edges.
            const int d = std::max(2, box.width() / 3);
            const QRect front = box.adjusted(0, d, -d, 0);
            p.fillRect(QRect(box.left() + d, box.top(), box.width() - d, 2), ink);
            p.drawLine(box.right(), box.top(), box.right(), front.top() + d);
            p.drawLine(front.right() + 1, front.top() + d, box.right(), front.top() + d);
            p.drawLine(box.left() + d, box.top(), box.left() + d, front.top() - 1);
            p.drawRect(front.adjusted(0, 0, -1, -1));
            p.fillRect(QRect(front.left(), front.top(), front.width(), 2), ink);
            break;
        }
        case Glyph::Close:
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            break;
        }
    }

  private:
    Glyph glyph_;
    std::function<QColor()> ink_;
};

// The outermost frame around a frame: the top-level window it stands in.
HWND TopFrameOf(HWND frame) {
    HWND top = frame;
    for (Window* w = Find(frame); w; w = Find(w->parent))
        if (w->frame) top = w->hwnd;
    return top;
}

// The title bar of a frame inside a client: system menu button, title, minimize, maximize
// and close buttons; dragging it moves the frame, a double click maximizes or restores.
class FrameWidget : public QWidget {
  public:
    FrameWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
        if (!parent) {
            setAttribute(Qt::WA_DeleteOnClose, false);
        } else {
            setAutoFillBackground(true);
            setMouseTracking(true);
            // A click on the title bar or the border keeps the keyboard in this frame (else
            // it would go to the client around it); the focus passes on to a window inside.
            setFocusPolicy(Qt::ClickFocus);
        }
    }

    HWND Hwnd() const { return hwnd_; }
    // The window inside that last had the keyboard focus.
    void NoteFocus(QWidget* widget) { lastFocus_ = widget; }
    // A top-level frame: the frame inside it that was active last, or 0 for itself.
    void NoteActiveInner(HWND frame) { activeInner_ = frame; }

    // Where the keyboard goes when this frame gets it: the window inside that last had it,
    // else the first window of the client that takes it by tab, else the client.
    QWidget* FocusTarget() {
        if (lastFocus_ && lastFocus_->isVisible() && isAncestorOf(lastFocus_)) return lastFocus_;
        Window* client = Find(WinWindowFromID(hwnd_, FID_CLIENT));
        QWidget* target = client && client->peer ? client->peer.data() : nullptr;
        if (!target || !target->isVisible()) return nullptr;
        for (QWidget* c : target->findChildren<QWidget*>())
            if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus)) return c;
        return target;
    }

    void BuildTitleBar(const Window& f) {
        if (!parentWidget() || !(f.frame->flCreate & FCF_TITLEBAR)) return;
        hasTitle_ = true;
        using Glyph = TitleButton::Glyph;
        auto make = [this](Glyph glyph) {
            return new TitleButton(
                glyph, [this] { return TitleColors().second; }, this);
        };
        if (f.frame->flCreate & FCF_SYSMENU) {
            sysButton_ = new QToolButton(this);
            sysButton_->setIcon(
                style()->standardIcon(QStyle::SP_TitleBarMenuButton, nullptr, this));
            sysButton_->setAutoRaise(true);
            sysButton_->setFocusPolicy(Qt::NoFocus);
            sysButton_->setAccessibleName(QStringLiteral("System menu"));
            connect(sysButton_, &QToolButton::clicked, this, [this] { ShowSystemMenu(); });
        }
        if (f.frame->flCreate & FCF_MINBUTTON) {
            minButton_ = make(Glyph::Minimize);
            connect(minButton_, &QAbstractButton::clicked, this,
                    [this] { WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), 0); });
        }
        if (f.frame->flCreate & FCF_MAXBUTTON) {
            maxButton_ = make(Glyph::Maximize);
            connect(maxButton_, &QAbstractButton::clicked, this, [this] { ToggleMaximize(); });
        }
        if (f.frame->flCreate & FCF_SYSMENU) {
            closeButton_ = make(Glyph::Close);
            connect(closeButton_, &QAbstractButton::clicked, this,
                    [this] { WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), 0); });
        }
    }

    int TitleHeight() const {
        if (!hasTitle_) return 0;
        return std::max(fontMetrics().height() + 6, 20);
    }

    // The title bar's background and text colours: lit only while the frame is the active
    // one and its window on the desktop is the active one there too.
    std::pair<QColor, QColor> TitleColors() const {
        const bool active = globals().active == hwnd_ && window()->isActiveWindow();
        const QPalette& pal = palette();
        if (active)
            return {pal.color(QPalette::Active, QPalette::Highlight),
                    pal.color(QPalette::Active, QPalette::HighlightedText)};
        return {pal.color(QPalette::Inactive, QPalette::Mid),
                pal.color(QPalette::Inactive, QPalette::WindowText)};
    }

    // Right to left: close, maximize (restore while minimized or maximized), minimize (not
    // while minimized: the strip offers restore instead).
    void LayoutTitleBar(int border) {
        if (!hasTitle_) return;
        Window* f = Find(hwnd_);
        const bool minimized = f && f->frame->minimized;
        const bool maximized = f && f->frame->maximized;
        const int h = TitleHeight();
        const int top = border;
        int right = width() - border;
        auto place = [&](QAbstractButton* b) {
            if (!b || (b == minButton_ && minimized)) return;
            right -= h;
            b->setGeometry(right, top, h, h);
        };
        if (minButton_) minButton_->setVisible(!minimized);
        if (maxButton_)
            maxButton_->SetGlyph(minimized || maximized ? TitleButton::Glyph::Restore
                                                        : TitleButton::Glyph::Maximize);
        place(closeButton_);
        place(maxButton_);
        place(minButton_);
        if (sysButton_) sysButton_->setGeometry(border, top, h, h);
        titleRect_ =
            QRect(border + (sysButton_ ? h : 0), top, right - border - (sysButton_ ? h : 0), h);
    }

    void SetIcon(const QIcon& icon) {
        if (sysButton_ && !icon.isNull()) sysButton_->setIcon(icon);
        if (!parentWidget()) setWindowIcon(icon);
    }

    void SetCloseEnabled(bool enabled) {
        if (closeButton_) closeButton_->setEnabled(enabled);
    }

    void ShowSystemMenu() {
        HWND sys = WinWindowFromID(hwnd_, FID_SYSMENU);
        Window* m = Find(sys);
        if (!m || !m->peer) return;
        auto* menu = qobject_cast<QMenu*>(m->peer.data());
        if (!menu) return;
        ActivateFrame(hwnd_);
        menu->popup(sysButton_ ? sysButton_->mapToGlobal(QPoint(0, sysButton_->height()))
                               : mapToGlobal(QPoint(0, 0)));
    }

    void ToggleMaximize() {
        Window* f = Find(hwnd_);
        if (!f) return;
        const bool normal = !f->frame->maximized && !f->frame->minimized;
        WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(normal ? SC_MAXIMIZE : SC_RESTORE), 0);
    }

  protected:
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        if (!parentWidget()) return;
        if (QWidget* target = FocusTarget()) target->setFocus(e->reason());
    }

    void paintEvent(QPaintEvent*) override {
        Window* f = Find(hwnd_);
        if (!f || !parentWidget()) return;
        QPainter p(this);
        const int b = BorderWidth(*f);
        const QPalette& pal = palette();
        if (b > 0) {
            p.setPen(pal.color(QPalette::Dark));
            p.setBrush(pal.color(QPalette::Button));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        if (hasTitle_) {
            const auto [bg, fg] = TitleColors();
            const int h = TitleHeight();
            p.fillRect(QRect(b, b, width() - 2 * b, h), bg);
            p.setPen(fg);
            QFont font = p.font();
            font.setBold(true);
            p.setFont(font);
            p.drawText(titleRect_.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       fontMetrics().elidedText(FrameShownTitle(*f), Qt::ElideRight,
                                                std::max(0, titleRect_.width() - 8)));
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        Window* f = Find(hwnd_);
        if (!f || !parentWidget() || e->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(e);
        ActivateFrame(hwnd_);
        pressGlobal_ = e->globalPosition().toPoint();
        pressGeometry_ = geometry();
        edges_ = EdgesAt(e->position().toPoint());
        // A minimized frame stays in its row along the parent's lower edge.
        dragging_ =
            edges_ != 0 || (titleRect_.contains(e->position().toPoint()) && !f->frame->minimized);
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        Window* f = Find(hwnd_);
        if (!f || !parentWidget()) return;
        if (!dragging_) {
            UpdateCursor(EdgesAt(e->position().toPoint()));
            return;
        }
        const QPoint d = e->globalPosition().toPoint() - pressGlobal_;
        QRect g = pressGeometry_;
        Window* p = Find(f->parent);
        const int pw = p ? int(p->cx) : g.right() + 1, ph = p ? int(p->cy) : g.bottom() + 1;
        // The title bar stays inside the parent: a move stops at its edges, and so does an
        // edge that is dragged.
        if (edges_ == 0) {
            if (f->frame->maximized) return;
            g = TitleInside(g.translated(d), pw, ph, TitleBand(*f));
        } else {
            const int minW = 80, minH = TitleHeight() + 2 * BorderWidth(*f) + 8;
            if (edges_ & kLeft)
                g.setLeft(
                    std::max(std::min(g.left() + d.x(), g.right() - minW), std::min(0, g.left())));
            if (edges_ & kRight)
                g.setRight(std::min(std::max(g.right() + d.x(), g.left() + minW),
                                    std::max(pw - 1, g.right())));
            if (edges_ & kTop)
                g.setTop(
                    std::max(std::min(g.top() + d.y(), g.bottom() - minH), std::min(0, g.top())));
            if (edges_ & kBottom) g.setBottom(std::max(g.bottom() + d.y(), g.top() + minH));
        }
        WinSetWindowPos(hwnd_, 0, g.x(), ParentHeight(*f) - (g.y() + g.height()), g.width(),
                        g.height(), SWP_MOVE | (edges_ ? SWP_SIZE : 0));
    }

    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (parentWidget() && titleRect_.contains(e->position().toPoint())) ToggleMaximize();
    }

    // A top-level frame: the desktop's window manager moves, resizes and closes it.
    void moveEvent(QMoveEvent*) override {
        if (!parentWidget() && isVisible()) NoteUserGeometry(hwnd_, geometry());
    }
    void resizeEvent(QResizeEvent*) override {
        Window* f = Find(hwnd_);
        if (!f) return;
        if (!parentWidget()) {
            if (!f->frame->minimized && !f->frame->maximized)
                NoteUserGeometry(hwnd_, geometry());
            else if (f->cx != width() || f->cy != height()) {
                const LONG oldCx = f->cx, oldCy = f->cy;
                f->cx = width();
                f->cy = height();
                SyncChildren(*f, oldCx, oldCy);
                WinSendMsg(hwnd_, WM_SIZE, MPFROM2SHORT(oldCx, oldCy), MPFROM2SHORT(f->cx, f->cy));
            }
        }
        if (Window* again = Find(hwnd_)) FrameLayout(*again);
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || parentWidget()) return;
        Window* f = Find(hwnd_);
        if (!f) return;
        const bool wasNormal = !f->frame->minimized && !f->frame->maximized;
        const Qt::WindowStates s = windowState();
        const bool min = s & Qt::WindowMinimized, max = s & Qt::WindowMaximized;
        if (wasNormal && (min || max)) {
            const QRect n = normalGeometry().isValid() ? normalGeometry() : geometry();
            f->frame->xRestore = static_cast<SHORT>(n.x());
            f->frame->yRestore = static_cast<SHORT>(ParentHeight(*f) - (n.y() + n.height()));
            f->frame->cxRestore = static_cast<SHORT>(n.width());
            f->frame->cyRestore = static_cast<SHORT>(n.height());
        }
        f->frame->minimized = min;
        f->frame->maximized = max && !min;
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        WinPostMsg(hwnd_, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), 0);
    }
    bool event(QEvent* e) override {
        if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) &&
            parentWidget())
            update(); // the title bar follows the activation of the window around it
        if (e->type() == QEvent::WindowActivate && !parentWidget()) {
            // A child frame inside keeps its activation and gets the keyboard back (the focus
            // may have been left on a menu bar, as when help was asked for from a menu).
            Window* kept = Find(activeInner_);
            if (kept && kept->frame && !kept->destroying && TopFrameOf(kept->hwnd) == hwnd_ &&
                kept->peer && kept->peer->isVisible()) {
                ActivateFrame(kept->hwnd);
                if (Window* again = Find(activeInner_)) FocusInto(*again);
                return QWidget::event(e);
            }
            HWND inner = FrameOf(HwndFromWidget(QApplication::focusWidget()));
            Window* in = Find(inner);
            ActivateFrame(in && IsChildFrame(*in) ? inner : hwnd_);
        }
        return QWidget::event(e);
    }

  private:
    enum { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
    int EdgesAt(QPoint p) const {
        Window* f = Find(hwnd_);
        if (!f || !(f->frame->flCreate & FCF_SIZEBORDER) || f->frame->minimized ||
            f->frame->maximized)
            return 0;
        const int m = 5;
        int e = 0;
        if (p.x() < m) e |= kLeft;
        if (p.x() >= width() - m) e |= kRight;
        if (p.y() < m) e |= kTop;
        if (p.y() >= height() - m) e |= kBottom;
        return e;
    }
    void UpdateCursor(int e) {
        if (e == (kLeft | kTop) || e == (kRight | kBottom))
            setCursor(Qt::SizeFDiagCursor);
        else if (e == (kRight | kTop) || e == (kLeft | kBottom))
            setCursor(Qt::SizeBDiagCursor);
        else if (e & (kLeft | kRight))
            setCursor(Qt::SizeHorCursor);
        else if (e & (kTop | kBottom))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
    }

    HWND hwnd_;
    bool hasTitle_ = false;
    QToolButton* sysButton_ = nullptr;
    TitleButton* minButton_ = nullptr;
    TitleButton* maxButton_ = nullptr;
    TitleButton* closeButton_ = nullptr;
    QRect titleRect_;
    QPointer<QWidget> lastFocus_;
    HWND activeInner_ = 0;
    bool dragging_ = false;
    int edges_ = 0;
    QPoint pressGlobal_;
    QRect pressGeometry_;
};

FrameWidget* FramePeer(Window& f) {
    return dynamic_cast<FrameWidget*>(f.peer.data());
}

int TitleBand(Window& f) {
    FrameWidget* peer = FramePeer(f);
    return BorderWidth(f) + (peer ? peer->TitleHeight() : 0);
}

bool CloseDisabled(HWND frame) {
    HWND sys = WinWindowFromID(frame, FID_SYSMENU);
    if (!sys) return false;
    ULONG attr = LONGFROMMR(
        WinSendMsg(sys, MM_QUERYITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE), MPFROMSHORT(MIA_DISABLED)));
    return (attr & MIA_DISABLED) != 0;
}

// The system menu offers what the frame's state allows: Restore only when minimized or
// maximized, Minimize and Maximize only when not already so.
void SyncSystemMenu(Window& f) {
    if (!f.frame) return;
    const HWND sys = WinWindowFromID(f.hwnd, FID_SYSMENU);
    if (!sys) return;
    const bool minimized = f.frame->minimized, maximized = f.frame->maximized;
    auto enable = [sys](USHORT id, bool on) {
        WinSendMsg(sys, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                   MPFROM2SHORT(MIA_DISABLED, on ? 0 : MIA_DISABLED));
    };
    enable(SC_RESTORE, minimized || maximized);
    enable(SC_MINIMIZE, !minimized);
    enable(SC_MAXIMIZE, !maximized);
}

void SaveRestore(Window& f) {
    f.frame->xRestore = static_cast<SHORT>(f.x);
    f.frame->yRestore = static_cast<SHORT>(f.y);
    f.frame->cxRestore = static_cast<SHORT>(f.cx);
    f.frame->cyRestore = static_cast<SHORT>(f.cy);
}

void TakeRestore(Window& f) {
    f.x = f.frame->xRestore;
    f.y = f.frame->yRestore;
    f.cx = f.frame->cxRestore;
    f.cy = f.frame->cyRestore;
}

// Where a minimized frame inside a client sits: its title bar alone, in a row along the
// parent's lower edge.
void PlaceMinimized(Window& f) {
    int slot = 0;
    if (Window* p = Find(f.parent)) {
        for (HWND c : p->children) {
            if (c == f.hwnd) break;
            Window* s = Find(c);
            if (s && s->frame && s->frame->minimized) ++slot;
        }
    }
    f.cx = kMinimizedWidth;
    f.cy = TitleBand(f) + BorderWidth(f);
    f.x = slot * (kMinimizedWidth + 4);
    f.y = 0;
}

void PlaceMaximized(Window& f) {
    if (Window* p = Find(f.parent)) {
        f.x = 0;
        f.y = 0;
        f.cx = p->cx;
        f.cy = p->cy;
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect a = screen ? screen->availableGeometry() : all;
    f.x = a.x();
    f.y = all.height() - (a.y() + a.height());
    f.cx = a.width();
    f.cy = a.height();
}

int KeyOf(USHORT vk) {
    switch (vk) {
    case VK_BACKSPACE:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    case VK_NEWLINE:
        return Qt::Key_Return;
    case VK_ENTER:
        return Qt::Key_Enter;
    case VK_ESC:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_PAGEUP:
        return Qt::Key_PageUp;
    case VK_PAGEDOWN:
        return Qt::Key_PageDown;
    case VK_END:
        return Qt::Key_End;
    case VK_HOME:
        return Qt::Key_Home;
    case VK_LEFT:
        return Qt::Key_Left;
    case VK_UP:
        return Qt::Key_Up;
    case VK_RIGHT:
        return Qt::Key_Right;
    case VK_DOWN:
        return Qt::Key_Down;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    }
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    return 0;
}

bool AccelMatches(const ACCELDEF& a, const QKeyEvent* e) {
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    Qt::KeyboardModifiers want;
    if (a.fs & AF_SHIFT) want |= Qt::ShiftModifier;
    if (a.fs & AF_CONTROL) want |= Qt::ControlModifier;
    if (a.fs & AF_ALT) want |= Qt::AltModifier;
    if (a.fs & AF_VIRTUALKEY) {
        const int key = KeyOf(a.key);
        const bool enterKeys = (a.key == VK_ENTER || a.key == VK_NEWLINE) &&
                               (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter);
        return (key == e->key() || enterKeys) && mods == want;
    }
    if (a.fs & AF_CHAR) {
        // A character comes with Shift or without it; AF_SHIFT asks for Shift.
        const QChar c = QChar(a.key).toUpper();
        const Qt::KeyboardModifiers free = (a.fs & AF_SHIFT) ? Qt::NoModifier : Qt::ShiftModifier;
        return e->key() == c.unicode() && (mods & ~free) == (want & ~free);
    }
    return false;
}

// Whether an in-place editor edits with the key: it says so as Qt asks any widget before a
// shortcut may take a key (a ShortcutOverride it accepts).
bool EditorTakes(QWidget* editor, const QKeyEvent* e) {
    QKeyEvent probe(QEvent::ShortcutOverride, e->key(), e->modifiers(), e->text(),
                    e->isAutoRepeat(), static_cast<ushort>(e->count()));
    probe.ignore();
    QCoreApplication::sendEvent(editor, &probe);
    return probe.isAccepted();
}

// The frames a user moves between inside a client: visible, made as frames (not dialogs), in
// the order they were made.
std::vector<HWND> CycledFrames(const Window& parent) {
    std::vector<HWND> frames;
    for (HWND c : parent.children) {
        const Window* w = Find(c);
        if (w && w->frame && !w->frame->dialog && WinIsWindowVisible(c)) frames.push_back(c);
    }
    std::sort(frames.begin(), frames.end(),
              [](HWND a, HWND b) { return Find(a)->frame->made < Find(b)->frame->made; });
    return frames;
}

// From the frame inside a client around `from` to the next (or previous) one, which comes to
// the front as the active frame, with the keyboard.
bool CycleChildFrames(HWND from, bool fNext) {
    const Window* f = Find(from);
    if (!f || !f->frame || f->frame->dialog || !IsChildFrame(*f)) return false;
    const Window* parent = Find(f->parent);
    if (!parent) return false;
    const std::vector<HWND> frames = CycledFrames(*parent);
    auto at = std::find(frames.begin(), frames.end(), f->hwnd);
    if (frames.size() < 2 || at == frames.end()) return true;
    const size_t i = static_cast<size_t>(at - frames.begin());
    const HWND to =
        frames[fNext ? (i + 1) % frames.size() : (i + frames.size() - 1) % frames.size()];
    WinSetWindowPos(to, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
    return true;
}

// Accelerator keys of every frame from the focus outwards; mouse presses activate the frame
// they land in.
class FrameFilter : public QObject {
  protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride && AloneAlt(static_cast<QKeyEvent*>(e)))
            return true; // Alt alone is ours: each menu bar in the window would take it
        if (e->type() == QEvent::KeyRelease) return OnKeyRelease(obj, static_cast<QKeyEvent*>(e));
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            altAlone_ = AloneAlt(key);
            if (key->key() == Qt::Key_Escape && qobject_cast<QMenu*>(obj)) LeaveMenuBarLater();
            return OnKeyPress(obj, key);
        }
        if (e->type() == QEvent::MouseButtonPress) altAlone_ = false;
        if (e->type() == QEvent::Shortcut) {
            if (auto* bar = qobject_cast<QMenuBar*>(obj))
                return RouteMnemonic(bar, static_cast<QShortcutEvent*>(e));
        }
        if (e->type() == QEvent::FocusIn && obj->isWidgetType()) {
            OnFocusIn(static_cast<QWidget*>(obj));
            return false;
        }
        if (e->type() == QEvent::MouseButtonPress && obj->isWidgetType()) {
            HWND f = FrameOf(HwndFromWidget(static_cast<QWidget*>(obj)));
            Window* fw = Find(f);
            if (fw && IsChildFrame(*fw)) ActivateFrame(f);
        }
        return false;
    }

  private:
    bool altAlone_ = false; // Alt is down, and no other key or button came with it

    // The Alt key, with no other modifier held.
    static bool AloneAlt(const QKeyEvent* e) {
        return e->key() == Qt::Key_Alt &&
               (e->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    }

    // F10, or Alt pressed and released alone: the menu bar of the active frame opens its
    // first menu with the first item lit, as the desktop's programs do; the arrow keys go
    // on from there. A frame
    // without a menu bar of its own (minimized, or a dialog inside a client) leaves it to
    // the frame around it. Nothing opens from a window of another kind (a dialog on the
    // desktop, the help window).
    static bool OpenMenuBar(QWidget* widget) {
        HWND start = FrameOf(HwndFromWidget(widget));
        if (!start) return false;
        if (Find(globals().active) && TopFrameOf(globals().active) == TopFrameOf(start))
            start = globals().active;
        for (HWND f = start; f; f = FrameOf(WinQueryWindow(f, QW_PARENT))) {
            Window* menu = Find(WinWindowFromID(f, FID_MENU));
            auto* bar = menu ? qobject_cast<QMenuBar*>(menu->peer.data()) : nullptr;
            if (bar && bar->isVisible()) {
                for (QAction* a : bar->actions()) {
                    if (!a->isVisible() || !a->isEnabled() || a->isSeparator()) continue;
                    bar->setActiveAction(a);
                    if (QMenu* menu = a->menu()) // its first item lit, for Enter to choose
                        for (QAction* item : menu->actions())
                            if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                                menu->setActiveAction(item);
                                break;
                            }
                    return true;
                }
            }
            Window* fw = Find(f);
            if (!fw || fw->parent == HWND_DESKTOP) break;
        }
        return false;
    }

    // Esc closing a menu of a menu bar leaves the menu bar too, and the keyboard goes back
    // where it was: the bar would keep it without showing that it has it.
    static void LeaveMenuBarLater() {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget());
                if (!bar || QApplication::activePopupWidget() || !HwndFromWidget(bar)) return;
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(bar, &esc);
            },
            Qt::QueuedConnection);
    }

    bool OnKeyRelease(QObject* obj, QKeyEvent* e) {
        if (!altAlone_ || e->key() != Qt::Key_Alt || !obj->isWidgetType()) return false;
        altAlone_ = false;
        auto* widget = static_cast<QWidget*>(obj);
        if (qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)) return false;
        return OpenMenuBar(widget);
    }

    // The keyboard focus entering a window makes its frame the active one, as a click does.
    // A menu bar takes the focus only while the user goes through its menus: that activates
    // nothing, and the focus goes back where it was.
    static void OnFocusIn(QWidget* widget) {
        if (qobject_cast<QMenuBar*>(widget) || qobject_cast<QMenu*>(widget)) return;
        const QWidget* top = widget->window();
        if (!top || top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) return;
        HWND f = FrameOf(HwndFromWidget(widget));
        Window* fw = Find(f);
        if (!fw || !fw->peer) return;
        if (IsChildFrame(*fw) && widget != fw->peer.data())
            if (FrameWidget* peer = FramePeer(*fw)) peer->NoteFocus(widget);
        if (IsChildFrame(*fw) || fw->peer.data() == top) ActivateFrame(f);
    }

    // Alt and a menu bar mnemonic: several menu bars share one top-level window (the main
    // window and the frames inside its client), so the same letter may be claimed twice. The
    // active frame's menu bar takes it first, then those of the frames around it.
    static bool RouteMnemonic(QMenuBar* bar, QShortcutEvent* e) {
        const HWND barFrame = FrameOf(HwndFromWidget(bar));
        HWND start = Find(globals().active) ? globals().active : barFrame;
        if (TopFrameOf(start) != TopFrameOf(barFrame)) start = barFrame;
        for (HWND f = start; f; f = FrameOf(WinQueryWindow(f, QW_PARENT))) {
            Window* menu = Find(WinWindowFromID(f, FID_MENU));
            auto* target = menu ? qobject_cast<QMenuBar*>(menu->peer.data()) : nullptr;
            if (target && target->isVisible()) {
                for (QAction* a : target->actions()) {
                    if (!a->isVisible() || !a->isEnabled() ||
                        QKeySequence::mnemonic(a->text()) != e->key())
                        continue;
                    if (target == bar) return false; // Qt opens it
                    target->setActiveAction(a);
                    return true;
                }
            }
            Window* fw = Find(f);
            if (!fw || fw->parent == HWND_DESKTOP) break;
        }
        return false;
    }

    bool OnKeyPress(QObject* obj, QKeyEvent* e) {
        if (!obj->isWidgetType() || e->isAutoRepeat()) return false;
        auto* widget = static_cast<QWidget*>(obj);
        if (qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)) return false;
        if (IsInPlaceEditor(widget) && EditorTakes(widget, e)) return false;
        for (HWND f = FrameOf(HwndFromWidget(widget)); f;
             f = FrameOf(WinQueryWindow(f, QW_PARENT))) {
            Window* fw = Find(f);
            if (!fw) break;
            if (fw->frame->accel) {
                for (const ACCELDEF& a : fw->frame->accel->keys) {
                    if (!AccelMatches(a, e)) continue;
                    HWND client = WinWindowFromID(f, FID_CLIENT);
                    WinPostMsg(client ? client : f,
                               (a.fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND : WM_COMMAND,
                               MPFROMSHORT(a.cmd), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
                    return true;
                }
            }
            if (fw->parent == HWND_DESKTOP) break;
        }
        const Qt::KeyboardModifiers mods =
            e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (e->key() == Qt::Key_F10 && mods == Qt::NoModifier) return OpenMenuBar(widget);
        // Ctrl+F6 and Ctrl+Shift+F6 move to the next or the previous frame inside the same
        // client, as multiple-document programs do.
        if (e->key() == Qt::Key_F6 && (mods & ~Qt::ShiftModifier) == Qt::ControlModifier)
            return CycleChildFrames(FrameOf(HwndFromWidget(widget)), !(mods & Qt::ShiftModifier));
        // Ctrl+F4 closes the frame inside a client that holds the focus, as its system menu
        // says; a frame whose Close is disabled stays.
        if (e->key() == Qt::Key_F4 && mods == Qt::ControlModifier) {
            HWND f = FrameOf(HwndFromWidget(widget));
            Window* fw = Find(f);
            if (fw && IsChildFrame(*fw) && WinWindowFromID(f, FID_SYSMENU)) {
                WinPostMsg(f, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE),
                           MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
                return true;
            }
        }
        return false;
    }
};

void ForwardToClient(HWND frame, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* result) {
    HWND client = WinWindowFromID(frame, FID_CLIENT);
    *result = client ? WinSendMsg(client, msg, mp1, mp2) : 0;
}

MRESULT OnSysCommand(HWND hwnd, USHORT cmd) {
    switch (cmd) {
    case SC_CLOSE: {
        if (CloseDisabled(hwnd)) return 0;
        HWND client = WinWindowFromID(hwnd, FID_CLIENT);
        if (client) return WinSendMsg(client, WM_CLOSE, 0, 0);
        return WinSendMsg(hwnd, WM_CLOSE, 0, 0);
    }
    case SC_MINIMIZE:
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE | SWP_ZORDER);
        break;
    case SC_MAXIMIZE:
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_MAXIMIZE | SWP_ZORDER);
        break;
    case SC_RESTORE:
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ZORDER);
        break;
    }
    return 0;
}

MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    MRESULT r = 0;
    if (msg >= WM_USER) { // the program's own messages for a window go to the frame's client
        ForwardToClient(hwnd, msg, mp1, mp2, &r);
        return r;
    }
    switch (msg) {
    case WM_SYSCOMMAND:
        return OnSysCommand(hwnd, SHORT1FROMMP(mp1));
    case WM_COMMAND:
    case WM_INITMENU:
    case WM_MENUSELECT:
    case WM_MENUEND:
    case WM_HELP:
    case WM_ACTIVATE:
        ForwardToClient(hwnd, msg, mp1, mp2, &r);
        return r;
    case WM_CLOSE:
        if (HWND client = WinWindowFromID(hwnd, FID_CLIENT))
            return WinSendMsg(client, WM_CLOSE, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

QWidget* NoPeer(Window&, QWidget*) {
    return nullptr;
}

#ifndef QT_NO_SESSIONMANAGER
// The desktop session ends: every top-level frame is closed as its Close command would, so
// its client may ask its questions; a frame that stays open cancels the logout.
void OnSessionEnd(QSessionManager& manager) {
    if (!manager.allowsInteraction()) return;
    std::vector<HWND> frames;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        HWND h = HwndFromWidget(w);
        Window* f = Find(h);
        if (f && f->frame && f->parent == HWND_DESKTOP && (f->style & WS_VISIBLE))
            frames.push_back(h);
    }
    for (HWND h : frames)
        OnSysCommand(h, SC_CLOSE);
    manager.release();
    if (!QuitPending()) manager.cancel();
}
#endif

} // namespace

void MarkInPlaceEditor(QWidget* editor) {
    if (editor) editor->setProperty("pmInPlaceEditor", true);
}

bool IsInPlaceEditor(const QWidget* widget) {
    return widget && widget->property("pmInPlaceEditor").toBool();
}

QWidget* MakeFramePeer(Window& w, QWidget* parentWidget) {
    auto* peer = new FrameWidget(w.hwnd, parentWidget);
    return peer;
}

void FrameLayout(Window& f) {
    FrameWidget* peer = FramePeer(f);
    if (!peer || !f.frame) return;
    const bool child = IsChildFrame(f);
    const int b = child ? BorderWidth(f) : 0;
    peer->LayoutTitleBar(b);
    const int title = child ? peer->TitleHeight() : 0;
    int menuH = 0;
    if (Window* menu = Find(WinWindowFromID(f.hwnd, FID_MENU)); menu && menu->peer) {
        menuH = menu->peer->sizeHint().height();
        menu->x = b;
        menu->y = std::max(0, int(f.cy) - b - title - menuH);
        menu->cx = std::max(0, int(f.cx) - 2 * b);
        menu->cy = menuH;
        menu->peer->setGeometry(b, b + title, menu->cx, menuH);
        menu->peer->setVisible(!f.frame->minimized);
    }
    Window* client = Find(WinWindowFromID(f.hwnd, FID_CLIENT));
    if (!client) return;
    const LONG cx = std::max(0, int(f.cx) - 2 * b);
    const LONG cy = f.frame->minimized ? 0 : std::max(0, int(f.cy) - 2 * b - title - menuH);
    const LONG oldCx = client->cx, oldCy = client->cy;
    client->x = b;
    client->y = b;
    client->cx = cx;
    client->cy = cy;
    if (client->peer) {
        client->peer->setGeometry(QRect(b, b + title + menuH, cx, cy));
        client->peer->setVisible(!f.frame->minimized && (client->style & WS_VISIBLE));
    }
    if (oldCx != cx || oldCy != cy) {
        const HWND h = client->hwnd;
        SyncChildren(*client, oldCx, oldCy);
        WinSendMsg(h, WM_SIZE, MPFROM2SHORT(oldCx, oldCy), MPFROM2SHORT(cx, cy));
    }
}

// A dialog without a sizing border keeps the size the program gives it; a window manager then
// offers no maximize for it either.
static void SetTopLevelGeometry(Window& f, QWidget* peer) {
    const QRect r = QtGeometry(f);
    if (f.frame->dialog && !(f.style & FS_SIZEBORDER)) peer->setFixedSize(r.size());
    peer->setGeometry(r);
}

void FrameSyncTopLevel(Window& f) {
    FrameWidget* peer = FramePeer(f);
    if (!peer) return;
    const bool visible = (f.style & WS_VISIBLE) != 0;
    if (Headless() || !visible) {
        if (!Headless() && peer->isVisible()) peer->hide();
        if (!f.frame->minimized && !f.frame->maximized) SetTopLevelGeometry(f, peer);
        FrameLayout(f);
        return;
    }
    if (f.frame->minimized) {
        peer->showMinimized();
    } else if (f.frame->maximized) {
        peer->showMaximized();
    } else {
        if (peer->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) peer->showNormal();
        SetTopLevelGeometry(f, peer);
        if (!peer->isVisible()) peer->show();
    }
    FrameLayout(f);
}

void FrameParentResized(Window& f, LONG oldCx, LONG oldCy) {
    if (!f.frame || !IsChildFrame(f)) return;
    Window* p = Find(f.parent);
    if (!p || (p->cx == oldCx && p->cy == oldCy)) return;
    // The user sees a workspace whose top edge stays put: a frame keeps its distance from
    // the parent's top, so its PM position (from the lower edge) moves by the change in
    // height. So does the restore rectangle of a minimized or maximized frame. A parent with
    // no height (its window minimized) has nothing inside to keep: the distances are kept
    // as they were, for when it comes back.
    const LONG dy = p->cy - oldCy;
    const bool keepInside = p->cy > 0 && oldCy > 0;
    const int band = TitleBand(f);
    auto move = [&](LONG& x, LONG& y, LONG cx, LONG cy) {
        y += dy;
        if (!keepInside) return;
        const QRect g = TitleInside(QRect(x, p->cy - (y + cy), cx, cy), p->cx, p->cy, band);
        x = g.x();
        y = p->cy - (g.y() + g.height());
    };
    if (!f.frame->minimized && !f.frame->maximized) {
        FrameInfo& fi = *f.frame;
        if (!fi.pushed) {
            fi.xPlaced = f.x;
            fi.topPlaced = oldCy - (f.y + f.cy);
        }
        // From the place it was given, never from where a smaller parent pushed it.
        const LONG xWanted = fi.xPlaced, yWanted = p->cy - fi.topPlaced - f.cy;
        f.x = xWanted;
        f.y = yWanted - dy; // move() adds the change in height back
        move(f.x, f.y, f.cx, f.cy);
        // A parent with no height shows nothing: what was kept stays kept.
        if (keepInside) fi.pushed = f.x != xWanted || f.y != yWanted;
        return;
    }
    LONG x = f.frame->xRestore, y = f.frame->yRestore;
    move(x, y, f.frame->cxRestore, f.frame->cyRestore);
    f.frame->xRestore = static_cast<SHORT>(x);
    f.frame->yRestore = static_cast<SHORT>(y);
    if (f.frame->maximized) {
        WinSetWindowPos(f.hwnd, 0, 0, 0, p->cx, p->cy, SWP_MOVE | SWP_SIZE);
        return;
    }
    f.y = 0; // the row of minimized frames stays along the lower edge
    if (keepInside) f.x = std::clamp<LONG>(f.x, 0, std::max<LONG>(0, p->cx - f.cx));
}

QString FrameShownTitle(const Window& f) {
    QString title = TitleText(f.text);
    if (f.frame && f.frame->unsaved) title.prepend(u'*');
    return title;
}

void FrameTitleChanged(Window& f) {
    if (!f.peer) return;
    if (f.parent == HWND_DESKTOP) f.peer->setWindowTitle(FrameShownTitle(f));
    f.peer->update();
    // The controls named after the frame take its new name.
    const QString name = TitleText(f.text);
    const QVariant hwnd = QVariant::fromValue(static_cast<qulonglong>(f.hwnd));
    for (QWidget* c : f.peer->findChildren<QWidget*>())
        if (c->property(kNamedByFrame) == hwnd) c->setAccessibleName(name);
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(f.peer.data(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void NameAfterFrame(const Window& w, QWidget* widget) {
    if (!widget || !w.text.empty()) return;
    for (const Window* f = Find(w.parent); f; f = Find(f->parent)) {
        if (!f->frame) continue;
        widget->setProperty(kNamedByFrame, QVariant::fromValue(static_cast<qulonglong>(f->hwnd)));
        widget->setAccessibleName(TitleText(f->text));
        return;
    }
}

namespace {

// A frame for screen readers: a window (a dialog when made from a template) named by its
// title, "*" and all.
class FrameAccess : public QAccessibleWidget {
  public:
    explicit FrameAccess(QWidget* frame, HWND hwnd)
        : QAccessibleWidget(frame, QAccessible::Window), hwnd_(hwnd) {}
    QAccessible::Role role() const override {
        const Window* f = Find(hwnd_);
        return f && f->frame && f->frame->dialog ? QAccessible::Dialog : QAccessible::Window;
    }
    QString text(QAccessible::Text t) const override {
        const Window* f = Find(hwnd_);
        if (t == QAccessible::Name && f && f->frame) return FrameShownTitle(*f);
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.active =
            FrameOf(NotedFocus()) == hwnd_ || (widget()->isWindow() && widget()->isActiveWindow());
        return s;
    }

  private:
    HWND hwnd_;
};

QAccessibleInterface* FrameAccessFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget")) return nullptr;
    auto* frame = dynamic_cast<FrameWidget*>(object);
    return frame ? new FrameAccess(frame, frame->Hwnd()) : nullptr;
}

} // namespace

void InstallFrameAccessibility() {
    static bool installed = false;
    if (!installed) QAccessible::installFactory(FrameAccessFactory);
    installed = true;
}

namespace {
bool BeingDestroyed(const Window& w) {
    for (const Window* p = &w; p; p = Find(p->parent))
        if (p->destroying) return true;
    return false;
}

// The frame that takes over when the active frame inside a client goes: the topmost other
// visible frame beside it, else the frame around them.
HWND NextActiveFrame(const Window& gone) {
    Window* p = Find(gone.parent);
    if (!p || BeingDestroyed(*p)) return 0;
    for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
        Window* s = Find(*it);
        if (s && s->hwnd != gone.hwnd && s->frame && (s->style & WS_VISIBLE) && !s->destroying)
            return s->hwnd;
    }
    return FrameOf(p->hwnd);
}

// Puts the keyboard focus inside a frame that has just become active, unless it is there.
void FocusInto(Window& f) {
    FrameWidget* peer = FramePeer(f);
    if (!peer || !peer->isVisible() || Headless()) return;
    QWidget* now = QApplication::focusWidget();
    if (!now) now = peer->window()->focusWidget();
    // A menu bar holds the focus only while its menus are used by keyboard.
    if (now && now != peer && peer->isAncestorOf(now) && !qobject_cast<QMenuBar*>(now)) return;
    if (QWidget* target = peer->FocusTarget()) target->setFocus(Qt::ActiveWindowFocusReason);
}
} // namespace

void FrameForget(HWND hwnd) {
    if (globals().focus == hwnd) globals().focus = 0;
    if (globals().active != hwnd) return;
    globals().active = 0;
    Window* w = Find(hwnd);
    if (!w || !w->frame || !IsChildFrame(*w)) return;
    if (HWND next = NextActiveFrame(*w)) ActivateFrame(next);
}

void NoteFocus(HWND hwnd) {
    globals().focus = hwnd;
}
HWND NotedFocus() {
    return Find(globals().focus) ? globals().focus : 0;
}

HWND FrameOf(HWND hwnd) {
    for (Window* w = Find(hwnd); w; w = Find(w->parent))
        if (w->frame) return w->hwnd;
    return 0;
}

void ActivateFrame(HWND frame) {
    Window* f = Find(frame);
    if (!f || !f->frame || globals().active == frame) return;
    const HWND old = Find(globals().active) ? globals().active : 0;
    globals().active = frame;
    if (Window* top = Find(TopFrameOf(frame)); top && FramePeer(*top))
        FramePeer(*top)->NoteActiveInner(IsChildFrame(*f) ? frame : 0);
    if (IsChildFrame(*f)) {
        if (Window* p = Find(f->parent)) {
            auto& ch = p->children;
            ch.erase(std::remove(ch.begin(), ch.end(), frame), ch.end());
            ch.push_back(frame);
        }
        if (f->peer) f->peer->raise();
    }
    if (old) {
        WinSendMsg(old, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(frame));
        if (Window* o = Find(old); o && o->peer) o->peer->update();
    }
    WinSendMsg(frame, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(old));
    if (Window* again = Find(frame); again && again->peer) {
        again->peer->update();
        if (IsChildFrame(*again)) FocusInto(*again);
    }
}

void RegisterFrameClasses() {
    WindowClass frame;
    frame.name = WC_FRAME;
    frame.proc = FrameWndProc;
    frame.makePeer = MakeFramePeer;
    RegisterSystemClass(frame);
    WindowClass title;
    title.name = WC_TITLEBAR;
    title.proc = WinDefWindowProc;
    title.makePeer = NoPeer;
    RegisterSystemClass(title);
    // One filter per application object: a program may end and start the layer again.
    static QPointer<QCoreApplication> installedOn;
    if (installedOn != QCoreApplication::instance()) {
        installedOn = QCoreApplication::instance();
        auto* filter = new FrameFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
#ifndef QT_NO_SESSIONMANAGER
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, filter, OnSessionEnd);
#endif
    }
}

void SetFrameCloseEnabled(HWND frame, bool enabled) {
    Window* f = Find(frame);
    if (FrameWidget* peer = f ? FramePeer(*f) : nullptr) peer->SetCloseEnabled(enabled);
}

} // namespace pmi

ULONG PmQueryChildFrames(HWND hwndParent, HWND* ahwnd, ULONG cMax) {
    const pmi::Window* parent = pmi::Find(hwndParent);
    if (!parent) return 0;
    const std::vector<HWND> frames = pmi::CycledFrames(*parent);
    for (size_t i = 0; ahwnd && i < frames.size() && i < cMax; ++i)
        ahwnd[i] = frames[i];
    return static_cast<ULONG>(frames.size());
}

using pmi::Find;
using pmi::Window;

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG styleClient, HMODULE, ULONG idResources,
                        PHWND phwndClient) {
    if (phwndClient) *phwndClient = NULLHANDLE;
    if (hwndParent != HWND_DESKTOP && !Find(hwndParent)) return NULLHANDLE;
    const pmi::WindowClass* clientClass = nullptr;
    if (pszClientClass && *pszClientClass) {
        clientClass = pmi::FindClass(pszClientClass);
        if (!clientClass) return NULLHANDLE;
    }
    const ULONG fcf = pflCreateFlags ? *pflCreateFlags : 0;
    auto info = std::make_unique<pmi::FrameInfo>();
    static ULONG cFramesMade = 0;
    info->made = ++cFramesMade;
    info->flCreate = fcf;
    info->idResources = idResources;
    const HWND frame = pmi::CreateWindowRecord(hwndParent, pmi::FindClass(WC_FRAME), pszTitle,
                                               flStyle & ~WS_VISIBLE, 0, 0, 0, 0, NULLHANDLE,
                                               HWND_TOP, idResources, std::move(info), nullptr);
    Window* f = Find(frame);
    auto* peer = dynamic_cast<pmi::FrameWidget*>(f->peer.data());
    if (hwndParent == HWND_DESKTOP) f->peer->setWindowTitle(pmi::TitleText(f->text));
    peer->BuildTitleBar(*f);

    if (fcf & FCF_TITLEBAR)
        pmi::CreateWindowRecord(frame, pmi::FindClass(WC_TITLEBAR), pszTitle, WS_VISIBLE, 0, 0, 0,
                                0, frame, HWND_TOP, FID_TITLEBAR, nullptr, nullptr);
    if (fcf & FCF_SYSMENU) {
        pmi::CreateSystemMenu(frame, hwndParent != HWND_DESKTOP);
        pmi::SyncSystemMenu(*Find(frame));
    }
    if (fcf & FCF_MENU) {
        if (const MENUDEF* def = PmFindMenu(idResources))
            pmi::CreateMenuWindow(frame, frame, *def, FID_MENU, true);
    }
    if (fcf & FCF_ICON) {
        f->frame->icon = WinLoadPointer(HWND_DESKTOP, 0, idResources);
        peer->SetIcon(pmi::IconFromPointer(f->frame->icon));
    }
    if (fcf & FCF_ACCELTABLE) f->frame->accel = PmFindAccelTable(idResources);
    if (fcf & FCF_SHELLPOSITION) {
        SWP swp{};
        WinQueryTaskSizePos(1, 0, &swp);
        f->x = swp.x;
        f->y = swp.y;
        f->cx = swp.cx;
        f->cy = swp.cy;
    }

    HWND client = NULLHANDLE;
    if (clientClass) {
        client = pmi::CreateWindowRecord(frame, clientClass, nullptr, styleClient | WS_VISIBLE, 0,
                                         0, 0, 0, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
        if (phwndClient) *phwndClient = client;
        pmi::FrameLayout(*Find(frame));
        MRESULT r = WinSendMsg(client, WM_CREATE, 0, 0);
        if (!Find(frame) || !Find(client) || LONGFROMMR(r) != 0) {
            WinDestroyWindow(frame);
            if (phwndClient) *phwndClient = NULLHANDLE;
            return NULLHANDLE;
        }
        Find(client)->created = true;
    }
    Find(frame)->created = true;
    if (flStyle & WS_VISIBLE)
        WinShowWindow(frame, TRUE);
    else
        pmi::SyncPeerGeometry(*Find(frame));
    return frame;
}

BOOL WinSetUnsavedMark(HWND hwndFrame, BOOL fUnsaved) {
    Window* f = Find(hwndFrame);
    if (!f || !f->frame) return FALSE;
    if (f->frame->unsaved == (fUnsaved != FALSE)) return TRUE;
    f->frame->unsaved = fUnsaved != FALSE;
    pmi::FrameTitleChanged(*f);
    return TRUE;
}

BOOL WinQueryUnsavedMark(HWND hwndFrame) {
    const Window* f = Find(hwndFrame);
    return f && f->frame && f->frame->unsaved;
}

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    const LONG oldCx = w->cx, oldCy = w->cy;
    pmi::FrameInfo* fi = w->frame.get();
    if (fi && (fl & SWP_RESTORE) && (fi->minimized || fi->maximized)) {
        fi->minimized = fi->maximized = false;
        pmi::TakeRestore(*w);
    }
    if (fl & SWP_MOVE) {
        w->x = x;
        w->y = y;
        if (fi) fi->pushed = false; // this is its place now
    }
    if (fl & SWP_SIZE) {
        w->cx = std::max<LONG>(0, cx);
        w->cy = std::max<LONG>(0, cy);
    }
    if (fi && (fl & SWP_MINIMIZE) && !fi->minimized) {
        if (!fi->maximized) pmi::SaveRestore(*w);
        fi->minimized = true;
        fi->maximized = false;
        if (w->parent != HWND_DESKTOP)
            pmi::PlaceMinimized(*w);
        else
            pmi::TakeRestore(*w);
    } else if (fi && (fl & SWP_MAXIMIZE) && !(fl & SWP_MINIMIZE) && !fi->maximized) {
        if (!fi->minimized) pmi::SaveRestore(*w);
        fi->maximized = true;
        fi->minimized = false;
        pmi::PlaceMaximized(*w);
    }
    if (fl & SWP_SHOW) w->style |= WS_VISIBLE;
    if (fl & SWP_HIDE) w->style &= ~WS_VISIBLE;
    if (fl & SWP_ZORDER) {
        if (Window* p = Find(w->parent)) {
            auto& ch = p->children;
            ch.erase(std::remove(ch.begin(), ch.end(), hwnd), ch.end());
            if (hwndInsertBehind == HWND_BOTTOM)
                ch.insert(ch.begin(), hwnd);
            else
                ch.push_back(hwnd);
        }
        if (w->peer) {
            if (hwndInsertBehind == HWND_BOTTOM)
                w->peer->lower();
            else
                w->peer->raise();
        }
    }
    pmi::SyncPeerGeometry(*w);
    if (w->frame && w->parent != HWND_DESKTOP) pmi::FrameLayout(*w);
    if (w->frame && (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE))) pmi::SyncSystemMenu(*w);
    if (oldCx != w->cx || oldCy != w->cy) {
        pmi::SyncChildren(*w, oldCx, oldCy);
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(oldCx, oldCy), MPFROM2SHORT(w->cx, w->cy));
    }
    if ((fl & SWP_SHOW) || (fl & SWP_HIDE))
        WinSendMsg(hwnd, WM_SHOW, MPFROMSHORT((fl & SWP_SHOW) ? 1 : 0), 0);
    if (fl & SWP_ACTIVATE) pmi::ActivateFrame(pmi::FrameOf(hwnd));
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
    if (!pswp) return FALSE;
    *pswp = SWP{};
    if (hwnd == HWND_DESKTOP) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        pswp->fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
        pswp->cx = g.width();
        pswp->cy = g.height();
        pswp->hwnd = HWND_DESKTOP;
        return TRUE;
    }
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    pswp->fl = SWP_SIZE | SWP_MOVE | ((w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE);
    if (w->frame && w->frame->minimized) pswp->fl |= SWP_MINIMIZE;
    if (w->frame && w->frame->maximized) pswp->fl |= SWP_MAXIMIZE;
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    pswp->hwnd = hwnd;
    pswp->hwndInsertBehind = WinQueryWindow(hwnd, QW_NEXT);
    return TRUE;
}

BOOL PmKeepTitleInReach(HWND hwndFrame) {
    Window* w = Find(hwndFrame);
    pmi::FrameInfo* fi = w ? w->frame.get() : nullptr;
    const Window* p = w ? Find(w->parent) : nullptr;
    if (!fi || fi->minimized || fi->maximized || !p || !pmi::IsChildFrame(*w) || p->cx <= 0 ||
        p->cy <= 0)
        return FALSE;
    const LONG xGiven = w->x, yGiven = w->y;
    const QRect g = pmi::TitleInside(QRect(w->x, p->cy - (w->y + w->cy), w->cx, w->cy), p->cx,
                                     p->cy, pmi::TitleBand(*w));
    const LONG x = g.x(), y = p->cy - (g.y() + g.height());
    if (x == xGiven && y == yGiven) return FALSE;
    if (!fi->pushed) {
        fi->xPlaced = xGiven;
        fi->topPlaced = p->cy - (yGiven + w->cy);
    }
    WinSetWindowPos(hwndFrame, 0, x, y, 0, 0, SWP_MOVE);
    fi->pushed = true;
    return TRUE;
}

BOOL PmQueryPlacedWindowPos(HWND hwnd, PSWP pswp) {
    if (!WinQueryWindowPos(hwnd, pswp)) return FALSE;
    const Window* w = Find(hwnd);
    const Window* p = w ? Find(w->parent) : nullptr;
    if (w && p && w->frame && w->frame->pushed) {
        pswp->x = w->frame->xPlaced;
        pswp->y = p->cy - w->frame->topPlaced - w->cy;
    }
    return TRUE;
}

// ---- Accelerator tables ----------------------------------------------------------------------
// A handle is the id of the resource table it names.

HACCEL WinLoadAccelTable(HAB, HMODULE, ULONG idAccelTable) {
    return PmFindAccelTable(idAccelTable) ? static_cast<HACCEL>(idAccelTable) : NULLHANDLE;
}

HACCEL WinQueryAccelTable(HAB, HWND hwndFrame) {
    Window* w = Find(hwndFrame);
    if (!w || !w->frame || !w->frame->accel) return NULLHANDLE;
    return static_cast<HACCEL>(w->frame->accel->id);
}

BOOL WinSetAccelTable(HAB, HACCEL haccel, HWND hwndFrame) {
    Window* w = Find(hwndFrame);
    if (!w || !w->frame) return FALSE;
    const ACCELTABLEDEF* table = haccel ? PmFindAccelTable(haccel) : nullptr;
    if (haccel && !table) return FALSE;
    w->frame->accel = table;
    return TRUE;
}
