// The container's tree view: rows, drawing, the mouse, the keyboard and the editor of names.
#include "platform/container_tree.h"
#include "platform/container_access.h"
#include "platform/pmi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace pmcnr {

namespace {

// Shows the records as a tree with one row for each record whose ancestors are open. Rows are
// rebuilt from the container's state when needed, and geometry, hit tests and painting then work
// on row indices, with the vertical scroll bar counting rows and the horizontal one pixels. Input
// is turned into cursor, selection, expansion or drag operations, some of which notify the owner.
// Such a call may detach the view or remove a record, so the code checks info and its record
// references again afterwards. The width of the content is learned from names as they are
// measured, and the scroll bars follow.
constexpr int kPad = 2;     // inside an item, before its icon and after its name
constexpr int kGap = 4;     // between the icon and the name
constexpr int kIcon = 32;   // icons in CV_ICON
constexpr int kMargin = 20; // room kept right of the widest item

// A record without a name gives an empty string, so callers can measure and draw it like the
// others.
QString NameOf(const Node* node) {
    PCSZ psz = const_cast<Node*>(node)->Record()->pszTree;
    return psz ? pmi::ToUnicode(psz, std::strlen(psz)) : QString();
}

// Qt's raster engine hands a fill of a hundred lines or more to its thread pool, and waking
// the pool's threads costs more than the fill: a scroll bar as tall as the view took most of
// a redraw of the whole tree. Drawn in strips of 64 lines, each fill stays on this thread.
constexpr int kStrip = 64;

// Behaves as a plain QScrollBar apart from painting, which is cut into pieces along its length.
class StripScrollBar : public QScrollBar {
  public:
    using QScrollBar::QScrollBar;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // The option describes the complete bar for each strip, and the clip alone limits what
        // reaches the screen. The style therefore computes the same slider position in each strip
        // and the pieces join without seams.
        opt.subControls = QStyle::SC_All;
        if (isSliderDown()) {
            opt.activeSubControls = QStyle::SC_ScrollBarSlider;
            opt.state |= QStyle::State_Sunken;
        } else if (underMouse()) {
            opt.activeSubControls = style()->hitTestComplexControl(
                QStyle::CC_ScrollBar, &opt, mapFromGlobal(QCursor::pos()), this);
        }
        const QRect area = event->rect();
        const bool vertical = orientation() == Qt::Vertical;
        const int from = vertical ? area.top() : area.left();
        const int to = vertical ? area.bottom() : area.right();
        // Covers the exposed area with both ends included, hence to + 1: an area from 0 to 149 is
        // drawn in strips of 64, 64 and 22 pixels.
        for (int at = from; at <= to; at += kStrip) {
            const int n = std::min(kStrip, to + 1 - at);
            p.setClipRect(vertical ? QRect(area.left(), at, area.width(), n)
                                   : QRect(at, area.top(), n, area.height()));
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
        }
    }
};

} // namespace

// Lets code outside this file use the bar without seeing its class. The parent owns the result, as
// with other Qt widgets.
QScrollBar* MakeStripScrollBar(Qt::Orientation orientation, QWidget* parent) {
    return new StripScrollBar(orientation, parent);
}

// Replaces the bars first, so that the settings below reach the new ones. The view starts without
// visible bars, and LayoutScrollBars later decides by policy which ones appear.
CnrTreeView::CnrTreeView(CnrInfo* i, QWidget* parent) : CnrRowView(i, parent) {
    setVerticalScrollBar(MakeStripScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(MakeStripScrollBar(Qt::Horizontal, this));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent); // paintEvent fills the background
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The value of the vertical bar is a row index, so one step is one row, whatever the row
    // height.
    verticalScrollBar()->setSingleStep(1);
    indent = style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
    // A style may report no indentation. A positive value is needed, since PaintRows divides by
    // it.
    if (indent <= 0) indent = 20;
    ApplyFont(font());
}

// ---- Rows ---------------------------------------------------------------------------------

void CnrTreeView::BuildRows() {
    maxDepth = 0;
    Node* root = info->state.Root();
    Node* n = root->first;
    ULONG depth = 0;
    while (n) {
        AddRow(n, depth);
        if (n->first && (n->Record()->flRecordAttr & CRA_EXPANDED)) {
            n = n->first;
            maxDepth = std::max(maxDepth, ++depth);
            continue;
        }
        // Climbs to the nearest ancestor with a following sibling. It stops below the root, so
        // after the last branch n is a top-level record without a sibling and the loop ends.
        while (n->parent != root && !n->next) {
            n = n->parent;
            --depth;
        }
        n = n->next;
    }
}

const char* CnrTreeView::SearchText(Node* node) const {
    return node->Record()->pszTree;
}

QString CnrTreeView::EditText(Node* node, PFIELDINFO) const {
    return NameOf(node);
}

// ---- Geometry -----------------------------------------------------------------------------

int CnrTreeView::PageRows() const {
    return std::max(1, viewport()->height() / rowHeight);
}

// Besides measuring, it raises widestText, so calling it can widen the content and make the
// horizontal range out of date. The value shrinks again when ApplyFont resets it.
int CnrTreeView::TextWidth(const Node* node) const {
    int w = fontMetrics().horizontalAdvance(NameOf(node));
    widestText = std::max(widestText, w);
    return w;
}

int CnrTreeView::ItemWidth(const Node* node) const {
    return kPad + (iconSize ? iconSize + kGap : 0) + TextWidth(node) + kPad;
}

// The column left of the item belongs to its expand button, hence depth + 1: with an indent of 20,
// depth 0 starts at 20 and depth 2 at 60. The cap at half of INT_MAX leaves room for adding widths
// and offsets.
int CnrTreeView::ItemLeft(ULONG depth) const {
    return static_cast<int>(
        std::min<long long>((static_cast<long long>(depth) + 1) * indent, INT_MAX / 2));
}

// An upper estimate that joins the deepest level with the widest name measured so far, though
// these may belong to different rows. It avoids measuring each name of a large tree.
int CnrTreeView::ContentWidth() const {
    long long w = (static_cast<long long>(maxDepth) + 1) * indent + 2 * kPad +
                  (iconSize ? iconSize + kGap : 0) + widestText + kMargin;
    return static_cast<int>(std::min<long long>(w, INT_MAX / 2));
}

// In viewport coordinates, and possibly outside the visible part when the row is scrolled away. A
// record in a closed branch has no row and gives an empty rectangle.
QRect CnrTreeView::ItemRect(PRECORDCORE record) {
    EnsureRows();
    if (!info || !info->state.IsInserted(record)) return {};
    Node* n = CnrState::NodeOf(record);
    const long row = RowOf(n);
    if (row < 0) return {};
    const long top = verticalScrollBar()->value();
    const int x = ItemLeft(rows[static_cast<size_t>(row)].depth) - horizontalScrollBar()->value();
    return QRect(x, static_cast<int>(row - top) * rowHeight, ItemWidth(n), rowHeight);
}

// With an indent of 20, a record at depth 1 has its button from 20 to 39 and its item from 40 on.
// Beside them the row is still filled in while the part keeps its default, so callers must look at
// part before they act.
CnrTreeView::Hit CnrTreeView::HitAt(const QPoint& pos) {
    EnsureRows();
    Hit hit;
    if (pos.y() < 0 || pos.x() < 0 || rowHeight <= 0) return hit;
    const long row = verticalScrollBar()->value() + pos.y() / rowHeight;
    if (row >= static_cast<long>(rows.size())) return hit;
    hit.row = row;
    const Row& r = rows[static_cast<size_t>(row)];
    // Brought into content coordinates by adding the scrolled distance, since cells and items are
    // placed from the left end of the content.
    const long long x = static_cast<long long>(pos.x()) + horizontalScrollBar()->value();
    const long long cell = static_cast<long long>(r.depth) * indent;
    if (r.node->first && x >= cell && x < cell + indent) {
        hit.part = Part::Indicator;
    } else if (x >= ItemLeft(r.depth) && x < ItemLeft(r.depth) + ItemWidth(r.node)) {
        hit.part = Part::Item;
    }
    return hit;
}

void CnrTreeView::LayoutScrollBars() {
    // Changing a policy resizes the viewport, and resizeEvent calls this method again. The flag
    // stops that inner call while the ranges are half set.
    if (layingOut) return;
    layingOut = true;
    scrollBarsQueued = false;
    // Which bars are needed decides the room left for the rows, and that which are needed.
    const QSize area = contentsRect().size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const long long height = static_cast<long long>(rows.size()) * rowHeight;
    const int width = ContentWidth();
    bool needV = false, needH = false;
    // Two passes settle the mutual dependence. In an area of 200 by 100 with bars of 16, content
    // of 210 by 90 first needs just the horizontal bar; that leaves a height of 84, and the second
    // pass adds the vertical one.
    for (int pass = 0; pass < 2; ++pass) {
        needV = height > area.height() - (needH ? bar : 0);
        needH = width > area.width() - (needV ? bar : 0);
    }
    const auto want = [](bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
    if (verticalScrollBarPolicy() != want(needV)) setVerticalScrollBarPolicy(want(needV));
    if (horizontalScrollBarPolicy() != want(needH)) setHorizontalScrollBarPolicy(want(needH));
    // Measured after the policies are set, because the viewport may have become smaller or larger
    // by a bar.
    const int page = PageRows();
    const long count = static_cast<long>(rows.size());
    // The last value puts the final row at the bottom of the page: 100 rows with a page of 10 give
    // a range of 0 to 90.
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<long>(0, count - page)));
    verticalScrollBar()->setPageStep(page);
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    horizontalScrollBar()->setSingleStep(indent);
    layingOut = false;
}

// Puts the layout off until control is back in the event loop, so that painting does not change
// the bars and the viewport it is drawing in. Several requests collapse into one, and a direct
// LayoutScrollBars in between cancels it by clearing the flag. The QPointer covers a view
// destroyed before its turn.
void CnrTreeView::QueueScrollBars() {
    if (scrollBarsQueued) return;
    scrollBarsQueued = true;
    QPointer<CnrTreeView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->scrollBarsQueued) self->LayoutScrollBars();
        },
        Qt::QueuedConnection);
}

// Scrolls by the least amount needed. A row index outside the list is ignored, so the -1 of a
// hidden record can be passed in.
void CnrTreeView::EnsureVisible(long row) {
    if (row < 0 || row >= static_cast<long>(rows.size())) return;
    // The ranges must be current first, since a scroll bar clamps a value to its range and a newly
    // added row might not be reachable.
    LayoutScrollBars();
    QScrollBar* v = verticalScrollBar();
    const int page = PageRows();
    if (row < v->value())
        v->setValue(static_cast<int>(row));
    else if (row >= v->value() + page)
        v->setValue(static_cast<int>(row - page + 1));
    // Sideways the row's expand button and the start of its name come into sight.
    const Row& r = rows[static_cast<size_t>(row)];
    const int left = ItemLeft(r.depth) - indent;
    const int right = ItemLeft(r.depth) + ItemWidth(r.node);
    if (ContentWidth() > horizontalScrollBar()->maximum() + viewport()->width())
        LayoutScrollBars(); // the name measured just now is the widest yet
    QScrollBar* h = horizontalScrollBar();
    const int w = viewport()->width();
    if (left < h->value())
        h->setValue(left);
    else if (right > h->value() + w)
        h->setValue(std::min(left, right - w));
}

// Brings the view in line with the container after a change. Rows come first, as the later steps
// use row indices; the bars precede the reveal, which scrolls within their range; the editor is
// placed last, at the final scroll position.
void CnrTreeView::CatchUp() {
    if (!info) return;
    EnsureRows();
    QPointer<CnrTreeView> self(this);
    CheckEditor();
    // CheckEditor may end an edit, after which the view can be gone or detached, so both are
    // tested before members are used.
    if (!self || !info) return;
    LayoutScrollBars();
    RevealCursorIfAsked();
    PlaceEditor();
    viewport()->update();
}

// ---- Attributes and font ------------------------------------------------------------------

void CnrTreeView::ApplyAttributes() {
    const ULONG attr = info ? info->state.Info().flWindowAttr : 0;
    iconSize = (attr & CV_ICON) ? kIcon : 0;
    treeLines = (attr & CA_TREELINE) != 0;
    ApplyFont(font());
}

// Recomputes what depends on the font. With a font 17 pixels high and icons of 32 the rows are 36
// high; without icons they are 21.
void CnrTreeView::ApplyFont(const QFont& f) {
    setFont(f);
    if (editor) editor->setFont(f);
    rowHeight = std::max(fontMetrics().height(), iconSize) + 4;
    widestText = 0; // measured again in the new font as rows are drawn
    if (info) {
        EnsureRows();
        LayoutScrollBars();
        PlaceEditor();
    }
    viewport()->update();
}

// ---- Drawing --------------------------------------------------------------------------------

QPixmap CnrTreeView::IconPixmap(HPOINTER hptr) {
    auto it = icons.find(hptr);
    if (it != icons.end()) return *it;
    QPixmap pm = pmi::IconFromPointer(hptr).pixmap(QSize(kIcon, kIcon));
    icons.insert(hptr, pm);
    return pm;
}

// The background must be filled completely, as the viewport is marked opaque and Qt does not clear
// it. The drop mark comes last, to lie on top of the rows.
void CnrTreeView::paintEvent(QPaintEvent* event) {
    if (!info) return;
    if (EnsureRows()) QueueScrollBars(); // drawn before the queued catch-up came round
    QPainter painter(viewport());
    // The background in strips, each filled on this thread (see StripScrollBar).
    const QRect area = event->rect();
    const QColor base = palette().color(QPalette::Base);
    for (int y = area.top(); y <= area.bottom(); y += kStrip)
        painter.fillRect(
            QRect(area.left(), y, area.width(), std::min(kStrip, area.bottom() + 1 - y)), base);
    PaintRows(painter, area);
    if (carried.active && carried.accepted) PaintDropPlace(painter);
}

// Draws just the rows that meet the area, and skips names outside the view sideways. It expects
// the rows to be up to date and does not rebuild them.
void CnrTreeView::PaintRows(QPainter& p, const QRect& area) {
    if (rows.empty() || rowHeight <= 0) return;
    const int widestBefore = widestText;
    const long top = verticalScrollBar()->value();
    const int hx = horizontalScrollBar()->value();
    const int width = viewport()->width();
    const long count = static_cast<long>(rows.size());
    // Limited to count, so that an area below the last row gives first > last and nothing is
    // drawn.
    const long first = std::min(count, top + std::max(0, area.top()) / rowHeight);
    const long last = std::min(count - 1, top + std::max(0, area.bottom()) / rowHeight);
    if (first > last) return;

    // The tree lines of the levels in sight: lineLevel0 .. lineLevel1. For each row the
    // ancestors at those levels are kept in `ancestors`, updated from the row above (in item
    // order a row's parent is the row above or one of that row's ancestors), so a deep tree
    // costs one walk up from the first row, not one per row.
    const ULONG lineLevel0 = static_cast<ULONG>(std::max(0, hx / indent));
    const ULONG lineLevel1 = static_cast<ULONG>((hx + width) / indent + 1);
    std::vector<Node*> ancestors;
    if (treeLines) {
        ancestors.assign(lineLevel1 - lineLevel0 + 1, nullptr);
        const Row& r = rows[static_cast<size_t>(first)];
        ULONG level = r.depth;
        // Here level is the depth of the node whose parent is looked at, and it is lowered before
        // the ancestor is stored. From a row at depth 3 the slots 2, 1 and 0 are filled as far as
        // they are in sight.
        for (Node* a = r.node->parent; level > lineLevel0 && a != info->state.Root();
             a = a->parent) {
            --level;
            if (level <= lineLevel1) ancestors[level - lineLevel0] = a;
        }
    }
    QPen linePen(palette().color(QPalette::Mid));
    linePen.setStyle(Qt::DotLine);
    // The editor of a name takes the focus from the view, but the selection should keep its active
    // colours meanwhile.
    const bool active = hasFocus() || (editor && editor->hasFocus());
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const QColor highlightText = palette().color(group, QPalette::HighlightedText);
    const QColor text = palette().color(group, QPalette::Text);
    Node* cursorNode = Cursor();

    for (long i = first; i <= last; ++i) {
        const Row& r = rows[static_cast<size_t>(i)];
        if (treeLines && i > first) {
            const Row& above = rows[static_cast<size_t>(i - 1)];
            // A row one level deeper than the row above is its child. Otherwise the slots below
            // the row's own depth are still right, and deeper ones may be stale but are not read.
            if (r.depth == above.depth + 1 && above.depth >= lineLevel0 &&
                above.depth <= lineLevel1)
                ancestors[above.depth - lineLevel0] = above.node;
        }
        const int y = static_cast<int>(i - top) * rowHeight;
        const long long cell = static_cast<long long>(r.depth) * indent - hx;
        const int mid = y + rowHeight / 2;
        if (treeLines) {
            p.setPen(linePen);
            const ULONG upTo = std::min(r.depth, lineLevel1 + 1);
            for (ULONG level = lineLevel0; level < upTo; ++level) {
                Node* a = ancestors[level - lineLevel0];
                // The line of a level runs on through this row just when the ancestor there has a
                // later sibling further down to connect to.
                if (a && a->next) {
                    const int x = static_cast<int>(level) * indent - hx + indent / 2;
                    p.drawLine(x, y, x, y + rowHeight - 1);
                }
            }
            if (cell > -indent && cell < width) {
                const int x = static_cast<int>(cell) + indent / 2;
                // The top row of the tree has nothing above it, so its line begins at the middle.
                // A last sibling ends there, which forms the corner.
                p.drawLine(x, i == 0 ? mid : y, x, r.node->next ? y + rowHeight - 1 : mid);
                p.drawLine(x, mid, static_cast<int>(cell) + indent - 2, mid);
            }
        }
        if (r.node->first && cell > -indent && cell < width) {
            QStyleOption opt;
            opt.initFrom(this);
            opt.rect = QRect(static_cast<int>(cell), y, indent, rowHeight);
            opt.state = QStyle::State_Children | QStyle::State_Enabled;
            if (r.node->Record()->flRecordAttr & CRA_EXPANDED) opt.state |= QStyle::State_Open;
            style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, &p, this);
        }
        const long long left = cell + indent;
        // A name that begins beyond the right edge is not measured either, so it does not count
        // towards widestText until it comes closer.
        if (left >= width) continue;
        const QString name = NameOf(r.node);
        const int textWidth = fontMetrics().horizontalAdvance(name);
        // The width is noted even if the item turns out to lie left of the view, since it still
        // belongs to the content.
        widestText = std::max(widestText, textWidth);
        const int itemWidth = kPad + (iconSize ? iconSize + kGap : 0) + textWidth + kPad;
        if (left + itemWidth <= 0) continue;
        const QRect item(static_cast<int>(left), y + 1, itemWidth, rowHeight - 2);
        const ULONG attr = r.node->Record()->flRecordAttr;
        const bool selected = (attr & CRA_SELECTED) != 0;
        if (selected) p.fillRect(item, highlight);
        int x = item.left() + kPad;
        if (iconSize) {
            if (HPOINTER hptr = r.node->Record()->hptrIcon)
                p.drawPixmap(x, y + (rowHeight - iconSize) / 2, IconPixmap(hptr));
            x += iconSize + kGap;
        }
        p.setPen(selected ? highlightText : text);
        p.drawText(QRect(x, y, textWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
        if (r.node == cursorNode && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = item;
            focus.backgroundColor = selected ? highlight : palette().color(QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    // A wider name was met, so the horizontal range is too short. It is queued because the layout
    // must not change during painting.
    if (widestText > widestBefore) QueueScrollBars();
}

void CnrTreeView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!info) return;
    EnsureRows();
    LayoutScrollBars();
}

// The pixels are not shifted, because the vertical value counts rows and not pixels; the whole
// view is drawn again and the editor moves along with its row.
void CnrTreeView::scrollContentsBy(int, int) {
    PlaceEditor();
    viewport()->update();
}

// ---- Expansion -------------------------------------------------------------------------------

void CnrTreeView::SetExpanded(Node* node, bool expanded) {
    if (!info || !node || !node->first) return;
    if (((node->Record()->flRecordAttr & CRA_EXPANDED) != 0) == expanded) return;
    // Closing a branch that holds the cursor brings the cursor to the branch; a selected
    // cursor takes its selection along, so the highlight stays with the current record.
    bool cursorInside = false;
    Node* cursorNode = Cursor();
    if (!expanded && cursorNode)
        for (Node* a = cursorNode->parent; a && a != info->state.Root(); a = a->parent)
            if (a == node) {
                cursorInside = true;
                break;
            }
    const bool cursorWasSelected = cursorInside && Selected(cursorNode);
    const Ref ref = RefTo(node);
    Container_UserExpand(info, node->Record(), expanded);
    EnsureRows();
    if (cursorInside) {
        SetCursor(node, true);
        if (cursorWasSelected) SelectOnly(node);
    }
    if (info) CatchUp();
    // The record may have gone during the calls above, so it is announced to accessibility just
    // when its reference still finds it.
    if (info && Live(ref)) AccessExpandedChanged(this, node);
}

// Walks the subtree of top, the closed branches included, and opens each record that has children.
// The rows are rebuilt once at the end instead of after every branch.
void CnrTreeView::ExpandAllBelow(Node* top) {
    if (!info || !top) return;
    for (Node* n = top; n;) {
        if (n->first) Container_UserExpand(info, n->Record(), true);
        // The next record of top's subtree in item order.
        if (n->first) {
            n = n->first;
            continue;
        }
        // The climb stops at top, and the step after it ends the walk there, so the siblings of
        // top stay as they are.
        while (n != top && !n->next)
            n = n->parent;
        n = n == top ? nullptr : n->next;
    }
    CatchUp();
}

// ---- Keyboard ---------------------------------------------------------------------------------

void CnrTreeView::keyPressEvent(QKeyEvent* e) {
    if (!info) {
        e->ignore();
        return;
    }
    // A drag takes the keyboard for itself: other keys are swallowed, so that the cursor cannot
    // move meanwhile.
    if (carried.active) { // while dragging, Esc ends the drag and Ctrl chooses copying
        if (e->key() == Qt::Key_Escape)
            EndDrag(false);
        else if (e->key() == Qt::Key_Control)
            UpdateDrag(carried.pos, carried.mods | Qt::ControlModifier);
        return;
    }
    EnsureRows();
    // A key means that the user went on, so a pending edit from a slow click must not open.
    editTimer.stop();
    Node* cursorNode = Cursor();
    if (RowOf(cursorNode) < 0) cursorNode = nullptr; // in a closed branch
    long target = -1;
    switch (e->key()) {
    // An open branch closes first, and a further press goes to the parent. A closed record at the
    // top level stays where it is.
    case Qt::Key_Left:
        if (!cursorNode) {
            target = 0;
        } else if (cursorNode->first && (cursorNode->Record()->flRecordAttr & CRA_EXPANDED)) {
            SetExpanded(cursorNode, false);
            return;
        } else if (cursorNode->parent != info->state.Root()) {
            target = RowOf(cursorNode->parent);
        } else {
            return;
        }
        break;
    case Qt::Key_Right:
        if (!cursorNode) {
            target = 0;
        } else if (cursorNode->first && !(cursorNode->Record()->flRecordAttr & CRA_EXPANDED)) {
            SetExpanded(cursorNode, true);
            return;
        } else if (cursorNode->first) {
            // In item order the first child of an open branch is in the row directly below it.
            target = RowOf(cursorNode) + 1;
        } else {
            return;
        }
        break;
    case Qt::Key_Plus:
        SetExpanded(cursorNode, true);
        return;
    case Qt::Key_Minus:
        SetExpanded(cursorNode, false);
        return;
    case Qt::Key_Asterisk:
        ExpandAllBelow(cursorNode);
        return;
    default:
        if (!CommonKey(e)) e->ignore();
        return;
    }
    searchText.clear(); // a name typed after a move is a new search
    // Without a cursor in sight target is 0, the first row, which exists just when there are rows
    // at all.
    if (Count() > 0) MoveTo(target, e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
}

// ---- Mouse ------------------------------------------------------------------------------------

void CnrTreeView::mousePressEvent(QMouseEvent* e) {
    if (!info) return;
    ForgetPress();
    const Hit hit = HitAt(e->position().toPoint());
    if (hit.part == Part::None) return; // empty space: the selection stays as it is
    Node* node = rows[static_cast<size_t>(hit.row)].node;
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (e->button() == Qt::LeftButton) {
        // The button opens or closes the branch without going through PressItem, so no selection
        // or drag starts from it.
        if (hit.part == Part::Indicator) {
            SetExpanded(node, !(node->Record()->flRecordAttr & CRA_EXPANDED));
            return;
        }
        PressItem(hit.row, mods, e->position().toPoint(), nullptr);
        return;
    }
    if (e->button() == Qt::RightButton && hit.part == Part::Item) {
        // The context menu acts on this record alone: it alone is highlighted.
        SetCursor(node, true);
        SelectOnly(node);
    }
}

// A drag in progress takes the movement over; otherwise a move with the left button held may begin
// one.
void CnrTreeView::mouseMoveEvent(QMouseEvent* e) {
    if (carried.active) {
        UpdateDrag(e->position().toPoint(), e->modifiers());
        return;
    }
    if (e->buttons() & Qt::LeftButton) DragFrom(e->position().toPoint(), viewport());
}

// Releasing another button does not end a drag. The position of the release is applied first, so
// the drop goes to the place under the pointer and not to the one of the last move.
void CnrTreeView::mouseReleaseEvent(QMouseEvent* e) {
    if (carried.active) {
        if (e->button() != Qt::LeftButton) return;
        UpdateDrag(e->position().toPoint(), e->modifiers());
        EndDrag(true);
        return;
    }
    if (info && e->button() == Qt::LeftButton) ReleaseItem();
}

// ---- A drag carried among the records -------------------------------------------------------

void CnrTreeView::Detach() {
    carried = {};
    scrollTimer.stop();
    CnrRowView::Detach();
}

void CnrTreeView::CarryDrag(Node* node, const QPoint& pos) {
    carried = {};
    carried.active = true;
    carried.record = RefTo(node);
    // Started before the first UpdateDrag, which may end the drag at once; EndDrag then stops the
    // timer. In the opposite order it would run on without a drag.
    scrollTimer.start(50, this);
    UpdateDrag(pos, QApplication::keyboardModifiers());
}

// The upper quarter of a row is the place before its record, the lower quarter the place after
// it (before the first child of an open branch, which is what the line there shows), the rest
// is the record itself; below the last row is the place after it. The pointer above or below
// the view counts as on its first or last row in sight.
CnrTreeView::Place CnrTreeView::PlaceAt(const QPoint& pos) {
    EnsureRows();
    Place place;
    if (rows.empty() || rowHeight <= 0) return place;
    const int y = std::clamp(pos.y(), 0, std::max(0, viewport()->height() - 1));
    const long row = verticalScrollBar()->value() + y / rowHeight;
    if (row >= Count()) return {rows.back().node, CDW_AFTER}; // below the last row
    Node* node = rows[static_cast<size_t>(row)].node;
    const int within = y % rowHeight;
    // With rows of 20 the edge is 5: offsets 0 to 4 mean before, 5 to 14 onto and 15 to 19 after.
    const int edge = std::max(1, rowHeight / 4);
    if (within < edge) {
        place = {node, CDW_BEFORE};
    } else if (within >= rowHeight - edge) {
        if (node->first && (node->Record()->flRecordAttr & CRA_EXPANDED))
            place = {node->first, CDW_BEFORE};
        else
            place = {node, CDW_AFTER};
    } else {
        place = {node, CDW_ONTO};
    }
    return place;
}

// Finds the place under the pointer and asks the owner about it just when place or copy mode has
// changed. Between changes the last answer stands, so small movements inside a zone cost no
// notification.
void CnrTreeView::UpdateDrag(const QPoint& pos, Qt::KeyboardModifiers mods) {
    if (!info || !carried.active) return;
    carried.pos = pos;
    carried.mods = mods;
    Node* dragged = Live(carried.record);
    if (!dragged) {
        EndDrag(false);
        return;
    }
    Place place = PlaceAt(pos);
    // Nothing goes into its own branch: onto the record itself or anywhere among its
    // descendants (beside the record itself is its own place, which the owner judges).
    for (Node* a = place.target; a && a != info->state.Root(); a = a->parent) {
        if (a != dragged) continue;
        if (a != place.target || place.where == CDW_ONTO) place = Place{};
        break;
    }
    const bool copy = (mods & Qt::ControlModifier) != 0;
    if (Live(carried.target) == place.target && carried.where == place.where &&
        carried.copy == copy)
        return;
    carried.target = RefTo(place.target);
    carried.where = place.where;
    carried.copy = copy;
    // Withdrawn before the owner is asked, so an answer for the former place cannot count for the
    // new one.
    carried.accepted = false;
    const Ref ref = carried.record;
    if (place.target) {
        const bool accepted = Container_NotifyDrag(info, CN_DRAGOVER, dragged->Record(),
                                                   place.target->Record(), place.where, copy);
        // The owner's handler may have detached the view, ended the drag or removed the record,
        // and then there is nothing left to show.
        if (!info || !carried.active || !Live(ref)) return;
        carried.accepted = accepted && Live(carried.target);
    }
    viewport()->setCursor(!carried.accepted ? Qt::ForbiddenCursor
                          : copy            ? Qt::DragCopyCursor
                                            : Qt::DragMoveCursor);
    viewport()->update();
}

// Ends the drag with CN_DROP when a live target had been accepted, and with CN_DRAGLEAVE
// otherwise. When the dragged record itself is gone the owner hears nothing.
void CnrTreeView::EndDrag(bool drop) {
    if (!carried.active) return;
    // The state is copied and cleared before the owner is called, so a nested EndDrag finds no
    // active drag and cannot notify a second time.
    const auto done = carried;
    carried = {};
    scrollTimer.stop();
    viewport()->unsetCursor();
    viewport()->update();
    if (!info) return;
    Node* dragged = Live(done.record);
    Node* target = Live(done.target);
    if (!dragged) return;
    if (drop && done.accepted && target)
        Container_NotifyDrag(info, CN_DROP, dragged->Record(), target->Record(), done.where,
                             done.copy);
    else
        Container_NotifyDrag(info, CN_DRAGLEAVE, dragged->Record(), nullptr, CDW_NONE, done.copy);
}

// A frame stands for onto, a line with a dot for before or after. The line begins at the
// indentation of the target, which shows at which level the record would land.
void CnrTreeView::PaintDropPlace(QPainter& p) {
    const long row = RowOf(Live(carried.target));
    if (row < 0) return;
    const Row& r = rows[static_cast<size_t>(row)];
    const int y = static_cast<int>(row - verticalScrollBar()->value()) * rowHeight;
    const int x = ItemLeft(r.depth) - horizontalScrollBar()->value();
    const QColor color = palette().color(QPalette::Active, QPalette::Highlight);
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    if (carried.where == CDW_ONTO) {
        // Drawn inwards by one pixel, because half of the 2-pixel pen lies outside the rectangle.
        p.drawRect(QRect(x, y + 1, ItemWidth(r.node), rowHeight - 2).adjusted(1, 1, -1, -1));
        return;
    }
    const int lineY = carried.where == CDW_BEFORE ? y + 1 : y + rowHeight - 1;
    p.drawLine(x, lineY, viewport()->width() - kPad, lineY);
    p.setBrush(color);
    p.drawEllipse(QPoint(x, lineY), 3, 3);
}

// Scrolls during a drag while the pointer rests near or beyond the upper or lower edge. No mouse
// move arrives then, so the last position in carried is used.
void CnrTreeView::timerEvent(QTimerEvent* e) {
    if (e->timerId() != scrollTimer.timerId()) {
        CnrRowView::timerEvent(e);
        return;
    }
    if (!carried.active || rowHeight <= 0) return;
    QScrollBar* bar = verticalScrollBar();
    const int y = carried.pos.y();
    int step = 0;
    const int h = viewport()->height();
    // A row at a time near an edge, more the further the pointer is beyond it.
    if (y < rowHeight / 2 && bar->value() > bar->minimum())
        step = -(1 + std::max(0, -y) / rowHeight);
    else if (y >= h - rowHeight / 2 && bar->value() < bar->maximum())
        step = 1 + std::max(0, y - h) / rowHeight;
    if (!step) return;
    bar->setValue(bar->value() + step);
    carried.target = Ref{}; // the rows moved under the pointer: ask again
    carried.where = CDW_NONE;
    UpdateDrag(carried.pos, carried.mods);
}

void CnrTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!info) return;
    // The first click of the pair may have started the wait for editing; a double click is a
    // different request, so that wait is dropped.
    editTimer.stop();
    slowClick = false;
    if (e->button() != Qt::LeftButton) return;
    const Hit hit = HitAt(e->position().toPoint());
    if (hit.part == Part::Indicator) { // a quick second click on the button toggles it again
        Node* node = rows[static_cast<size_t>(hit.row)].node;
        SetExpanded(node, !(node->Record()->flRecordAttr & CRA_EXPANDED));
        return;
    }
    DoubleClickOn(hit.part == Part::Item ? rows[static_cast<size_t>(hit.row)].node : nullptr);
}

// With the mouse the menu belongs to the item under the pointer, or to none on empty space. From
// the keyboard it belongs to the cursor's record, provided that it has a row.
void CnrTreeView::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (!info) return;
    if (e->reason() == QContextMenuEvent::Mouse) {
        const Hit hit = HitAt(e->pos());
        ContextMenuOn(hit.part == Part::Item ? rows[static_cast<size_t>(hit.row)].node : nullptr,
                      false);
        return;
    }
    EnsureRows();
    ContextMenuOn(RowOf(Cursor()) >= 0 ? Cursor() : nullptr, true);
}

// The repaint is needed because highlight colours and the focus frame depend on the focus.
void CnrTreeView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    AccessCursorMoved(this);
    viewport()->update();
}

void CnrTreeView::keyReleaseEvent(QKeyEvent* e) {
    if (carried.active && e->key() == Qt::Key_Control) {
        // The stored modifiers still contain Ctrl, so it is taken out by hand and the owner is
        // asked again about moving instead of copying.
        UpdateDrag(carried.pos, carried.mods & ~Qt::ControlModifier);
        return;
    }
    CnrRowView::keyReleaseEvent(e);
}

void CnrTreeView::focusOutEvent(QFocusEvent* e) {
    // Another window taking the keyboard ends a drag, as Esc does. (An editor opening inside
    // the view is not that.)
    if (carried.active && e->reason() == Qt::ActiveWindowFocusReason) EndDrag(false);
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

// ---- Direct editing of names --------------------------------------------------------------------

QRect CnrTreeView::EditorRect(long row, PFIELDINFO) {
    const Row& r = rows[static_cast<size_t>(row)];
    const int x = ItemLeft(r.depth) - horizontalScrollBar()->value() + kPad +
                  (iconSize ? iconSize + kGap : 0) - kPad;
    const int y = static_cast<int>(row - verticalScrollBar()->value()) * rowHeight;
    // Leaves room to type about eight more characters, or takes the rest of the view where that is
    // wider, with at least 60 pixels.
    const int w = std::max(TextWidth(r.node) + 4 * kPad + fontMetrics().averageCharWidth() * 8,
                           std::max(60, viewport()->width() - x));
    // An editor that needs more height than the row gets it and is centred on the row, so it may
    // overlap the neighbours.
    const int h = std::max(rowHeight - 2, editor ? editor->sizeHint().height() : rowHeight - 2);
    return QRect(x, y + (rowHeight - h) / 2, w, h);
}

// ---- Queries ---------------------------------------------------------------------------------

PRECORDCORE CnrTreeView::RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after) {
    if (!info) return nullptr;
    CatchUp();
    // The rectangle arrives in coordinates of the view and is moved to those of the viewport, then
    // cut to what is visible.
    QRect r(viewport()->mapFrom(this, rect.topLeft()), rect.size());
    r = r.intersected(viewport()->rect());
    if (r.isEmpty() || rows.empty()) return nullptr;
    const Node* afterNode = after ? CnrState::NodeOf(after) : nullptr;
    bool passed = afterNode == nullptr;
    const long top = verticalScrollBar()->value();
    const long count = static_cast<long>(rows.size());
    for (long i = top + r.top() / rowHeight; i < count; ++i) {
        const int y = static_cast<int>(i - top) * rowHeight;
        if (y > r.bottom()) break;
        const Row& row = rows[static_cast<size_t>(i)];
        // Rows up to and including after are passed over without being tested. Its node is just
        // compared as an address here and not read.
        if (!passed) {
            passed = row.node == afterNode;
            continue;
        }
        const QRect item(ItemLeft(row.depth) - horizontalScrollBar()->value(), y,
                         ItemWidth(row.node), rowHeight);
        // With partial a touch is enough; otherwise the item must lie wholly inside, so one cut
        // off by the edge of the view does not count.
        if (partial ? item.intersects(r) : r.contains(item)) return row.node->Record();
    }
    return nullptr;
}

} // namespace pmcnr
