// The container's tree view: rows, drawing, the mouse, the keyboard and the editor of names.
#include "platform/container_tree.h"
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

constexpr int kPad = 2;     // inside an item, before its icon and after its name
constexpr int kGap = 4;     // between the icon and the name
constexpr int kIcon = 32;   // icons in CV_ICON
constexpr int kMargin = 20; // room kept right of the widest item

QString NameOf(const Node* node) {
    PCSZ psz = const_cast<Node*>(node)->Record()->pszTree;
    return psz ? pmi::ToUnicode(psz, std::strlen(psz)) : QString();
}

// Qt's raster engine hands a fill of a hundred lines or more to its thread pool, and waking
// the pool's threads costs more than the fill: a scroll bar as tall as the view took most of
// a redraw of the whole tree. Drawn in strips of 64 lines, each fill stays on this thread.
constexpr int kStrip = 64;

class StripScrollBar : public QScrollBar {
  public:
    using QScrollBar::QScrollBar;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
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
        for (int at = from; at <= to; at += kStrip) {
            const int n = std::min(kStrip, to + 1 - at);
            p.setClipRect(vertical ? QRect(area.left(), at, area.width(), n)
                                   : QRect(at, area.top(), n, area.height()));
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
        }
    }
};

qint64 NowMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

} // namespace

CnrTreeView::CnrTreeView(CnrInfo* i, QWidget* parent) : QAbstractScrollArea(parent), info(i) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBar(new StripScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new StripScrollBar(Qt::Horizontal, this));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent); // paintEvent fills the background
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    indent = style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this);
    if (indent <= 0) indent = 20;
    ApplyFont(font());
}

void CnrTreeView::Detach() {
    editTimer.stop();
    if (editor) {
        editor->removeEventFilter(this);
        editor->hide();
        editor->deleteLater();
    }
    info = nullptr;
    rows.clear();
    cursorSeen = anchor = pressed = editCandidate = edited = Ref{};
}

// ---- Rows ---------------------------------------------------------------------------------

bool CnrTreeView::EnsureRows() {
    if (!info) {
        rows.clear();
        return false;
    }
    if (builtSerial == info->state.LayoutSerial()) return false;
    Build();
    return true;
}

void CnrTreeView::Build() {
    if (++build == 0) build = 1;
    ++builds;
    builtSerial = info->state.LayoutSerial();
    const long cursorWas = cursorRow;
    rows.clear();
    maxDepth = 0;
    Node* root = info->state.Root();
    Node* n = root->first;
    ULONG depth = 0;
    while (n) {
        n->viewRow = static_cast<ULONG>(rows.size());
        n->viewBuild = build;
        rows.push_back({n, depth});
        if (n->first && (n->Record()->flRecordAttr & CRA_EXPANDED)) {
            n = n->first;
            maxDepth = std::max(maxDepth, ++depth);
            continue;
        }
        while (n->parent != root && !n->next) {
            n = n->parent;
            --depth;
        }
        n = n->next;
    }
    // A cursor whose record went stays in its row, on the record that took the row.
    Node* c = Cursor();
    if (!c && cursorWas >= 0 && !rows.empty()) {
        c = rows[std::min<size_t>(static_cast<size_t>(cursorWas), rows.size() - 1)].node;
        info->state.SetCursored(c);
        cursorSeen = anchor = RefTo(c);
    }
    cursorRow = RowOf(c);
}

long CnrTreeView::RowOf(const Node* node) const {
    if (!node || node->viewBuild != build || node->viewRow >= rows.size()) return -1;
    return rows[node->viewRow].node == node ? static_cast<long>(node->viewRow) : -1;
}

Node* CnrTreeView::Live(const Ref& ref) const {
    if (!info || !ref.node) return nullptr;
    if (!info->state.IsInserted(ref.node->Record()) || ref.node->serial != ref.serial)
        return nullptr;
    return ref.node;
}

long CnrTreeView::RowOf(const Ref& ref) const {
    return RowOf(Live(ref));
}

std::vector<CnrTreeView::ShownRow> CnrTreeView::ShownRows() const {
    std::vector<ShownRow> out;
    if (!info || builtSerial != info->state.LayoutSerial()) return out; // not caught up
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.push_back({r.node->Record(), r.depth});
    return out;
}

// ---- Geometry -----------------------------------------------------------------------------

int CnrTreeView::PageRows() const {
    return std::max(1, viewport()->height() / rowHeight);
}

int CnrTreeView::TextWidth(const Node* node) const {
    int w = fontMetrics().horizontalAdvance(NameOf(node));
    widestText = std::max(widestText, w);
    return w;
}

int CnrTreeView::ItemWidth(const Node* node) const {
    return kPad + (iconSize ? iconSize + kGap : 0) + TextWidth(node) + kPad;
}

int CnrTreeView::ItemLeft(ULONG depth) const {
    return static_cast<int>(
        std::min<long long>((static_cast<long long>(depth) + 1) * indent, INT_MAX / 2));
}

int CnrTreeView::ContentWidth() const {
    long long w = (static_cast<long long>(maxDepth) + 1) * indent + 2 * kPad +
                  (iconSize ? iconSize + kGap : 0) + widestText + kMargin;
    return static_cast<int>(std::min<long long>(w, INT_MAX / 2));
}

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

CnrTreeView::Hit CnrTreeView::HitAt(const QPoint& pos) {
    EnsureRows();
    Hit hit;
    if (pos.y() < 0 || pos.x() < 0 || rowHeight <= 0) return hit;
    const long row = verticalScrollBar()->value() + pos.y() / rowHeight;
    if (row >= static_cast<long>(rows.size())) return hit;
    hit.row = row;
    const Row& r = rows[static_cast<size_t>(row)];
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
    if (layingOut) return;
    layingOut = true;
    scrollBarsQueued = false;
    // Which bars are needed decides the room left for the rows, and that which are needed.
    const QSize area = contentsRect().size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const long long height = static_cast<long long>(rows.size()) * rowHeight;
    const int width = ContentWidth();
    bool needV = false, needH = false;
    for (int pass = 0; pass < 2; ++pass) {
        needV = height > area.height() - (needH ? bar : 0);
        needH = width > area.width() - (needV ? bar : 0);
    }
    const auto want = [](bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
    if (verticalScrollBarPolicy() != want(needV)) setVerticalScrollBarPolicy(want(needV));
    if (horizontalScrollBarPolicy() != want(needH)) setHorizontalScrollBarPolicy(want(needH));
    const int page = PageRows();
    const long count = static_cast<long>(rows.size());
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<long>(0, count - page)));
    verticalScrollBar()->setPageStep(page);
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    horizontalScrollBar()->setSingleStep(indent);
    layingOut = false;
}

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

void CnrTreeView::EnsureVisible(long row) {
    if (row < 0 || row >= static_cast<long>(rows.size())) return;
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

void CnrTreeView::CatchUp() {
    if (!info) return;
    EnsureRows();
    if (editor && !Live(edited)) {
        FinishEdit(false); // its record went: nothing to take the text into
        if (!info) return;
    } else if (editor && RowOf(edited) < 0) {
        FinishEdit(true); // its branch closed
        if (!info) return;
    }
    LayoutScrollBars();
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
}

void CnrTreeView::PaintRows(QPainter& p, const QRect& area) {
    if (rows.empty() || rowHeight <= 0) return;
    const int widestBefore = widestText;
    const long top = verticalScrollBar()->value();
    const int hx = horizontalScrollBar()->value();
    const int width = viewport()->width();
    const long count = static_cast<long>(rows.size());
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
        for (Node* a = r.node->parent; level > lineLevel0 && a != info->state.Root();
             a = a->parent) {
            --level;
            if (level <= lineLevel1) ancestors[level - lineLevel0] = a;
        }
    }
    QPen linePen(palette().color(QPalette::Mid));
    linePen.setStyle(Qt::DotLine);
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
                if (a && a->next) {
                    const int x = static_cast<int>(level) * indent - hx + indent / 2;
                    p.drawLine(x, y, x, y + rowHeight - 1);
                }
            }
            if (cell > -indent && cell < width) {
                const int x = static_cast<int>(cell) + indent / 2;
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
        if (left >= width) continue;
        const QString name = NameOf(r.node);
        const int textWidth = fontMetrics().horizontalAdvance(name);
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
    if (widestText > widestBefore) QueueScrollBars();
}

void CnrTreeView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!info) return;
    EnsureRows();
    LayoutScrollBars();
}

void CnrTreeView::scrollContentsBy(int, int) {
    PlaceEditor();
    viewport()->update();
}

// ---- Selection ------------------------------------------------------------------------------

bool CnrTreeView::Extended() const {
    return info && !(info->state.Style() & (CCS_SINGLESEL | CCS_MULTIPLESEL));
}

bool CnrTreeView::Selected(const Node* node) const {
    return node && (const_cast<Node*>(node)->Record()->flRecordAttr & CRA_SELECTED);
}

void CnrTreeView::SetCursor(Node* node, bool anchorToo) {
    if (info) info->state.SetCursored(node);
    cursorSeen = RefTo(node);
    cursorRow = RowOf(node);
    if (anchorToo) anchor = cursorSeen;
    viewport()->update();
}

Node* CnrTreeView::Cursor() {
    Node* c = info ? info->state.Cursored() : nullptr;
    if (c != cursorSeen.node || (c && c->serial != cursorSeen.serial)) {
        // Moved by a message (a record the program selected): ranges start there now.
        cursorSeen = RefTo(c);
        anchor = cursorSeen;
        cursorRow = RowOf(c);
    }
    return c;
}

// The container changes the emphasis and tells the owner; the owner may do anything then,
// even destroy the container, so nothing of this view is trusted afterwards but `info`.
void CnrTreeView::Apply(const std::vector<PRECORDCORE>& lose,
                        const std::vector<PRECORDCORE>& gain) {
    if (!info || (lose.empty() && gain.empty())) return;
    QPointer<CnrTreeView> self(this);
    Container_UserEmphasis(info, lose, gain);
    if (self) viewport()->update();
}

void CnrTreeView::NoteRange(long lo, long hi) {
    range.build = build;
    range.selectionSerial = info ? info->state.SelectionSerial() : 0;
    range.lo = lo;
    range.hi = hi;
}

void CnrTreeView::SelectOnly(Node* node) {
    if (!info || !node) return;
    std::vector<PRECORDCORE> lose, gain;
    lose.reserve(info->state.SelectedCount());
    for (Node* s = info->state.FirstInSelectionList(); s; s = s->selNext)
        if (s != node) lose.push_back(s->Record());
    if (!Selected(node)) gain.push_back(node->Record());
    const Ref ref = RefTo(node);
    Apply(lose, gain);
    node = Live(ref); // the owner may have removed it meanwhile
    if (node && !EnsureRows() && Selected(node) && info->state.SelectedCount() == 1)
        NoteRange(RowOf(node), RowOf(node));
}

void CnrTreeView::Toggle(Node* node) {
    if (!node) return;
    std::vector<PRECORDCORE> none, one{node->Record()};
    if (Selected(node))
        Apply(one, none);
    else
        Apply(none, one);
}

// Selects the rows from `from` to `to` (the anchor and the cursor), the others losing their
// selection unless keepOthers. The gains run from the anchor towards the cursor, so that the
// cursor's row is the last one the owner hears of.
void CnrTreeView::SelectRange(long from, long to, bool keepOthers) {
    if (!info) return;
    const long count = static_cast<long>(rows.size());
    if (count == 0) return;
    from = std::clamp(from, 0L, count - 1);
    to = std::clamp(to, 0L, count - 1);
    const long lo = std::min(from, to), hi = std::max(from, to);
    std::vector<PRECORDCORE> lose, gain;
    const bool wasRange = range.build == build &&
                          range.selectionSerial == info->state.SelectionSerial() &&
                          range.lo <= range.hi;
    if (!keepOthers && wasRange) {
        // The selection is still the range selected last: only the difference changes.
        for (long i = range.lo; i <= range.hi; ++i)
            if (i < lo || i > hi) lose.push_back(rows[static_cast<size_t>(i)].node->Record());
    } else if (!keepOthers) {
        lose.reserve(info->state.SelectedCount());
        for (Node* s = info->state.FirstInSelectionList(); s; s = s->selNext) {
            long row = RowOf(s);
            if (row < lo || row > hi) lose.push_back(s->Record());
        }
    }
    const long step = to >= from ? 1 : -1;
    for (long i = from;; i += step) {
        Node* n = rows[static_cast<size_t>(i)].node;
        if (!Selected(n)) gain.push_back(n->Record());
        if (i == to) break;
    }
    Apply(lose, gain);
    if (info && !keepOthers) NoteRange(lo, hi);
}

void CnrTreeView::SelectAll() {
    if (!info || rows.empty()) return;
    Node* cursorNode = Cursor();
    std::vector<PRECORDCORE> none, gain;
    gain.reserve(rows.size() - std::min<size_t>(rows.size(), info->state.SelectedCount()));
    for (const Row& r : rows)
        if (!Selected(r.node) && r.node != cursorNode) gain.push_back(r.node->Record());
    if (cursorNode && !Selected(cursorNode)) gain.push_back(cursorNode->Record());
    Apply(none, gain);
    if (info && info->state.SelectedCount() == rows.size())
        NoteRange(0, static_cast<long>(rows.size()) - 1);
}

void CnrTreeView::MoveTo(long row, Qt::KeyboardModifiers mods) {
    const long count = static_cast<long>(rows.size());
    if (!info || count == 0) return;
    row = std::clamp(row, 0L, count - 1);
    Node* target = rows[static_cast<size_t>(row)].node;
    const Ref targetRef = RefTo(target);
    Cursor(); // a cursor the program moved brings the anchor along
    QPointer<CnrTreeView> self(this);
    if (Extended() && (mods & Qt::ShiftModifier)) {
        long from = RowOf(anchor);
        if (from < 0) { // no anchor in sight: the range starts at the cursor
            from = RowOf(Cursor()) >= 0 ? RowOf(Cursor()) : row;
            anchor = RefTo(rows[static_cast<size_t>(from)].node);
        }
        SetCursor(target, false);
        SelectRange(from, row, (mods & Qt::ControlModifier) != 0);
    } else if (!(info->state.Style() & CCS_SINGLESEL) && (mods & Qt::ControlModifier)) {
        SetCursor(target, true); // the cursor moves alone; Ctrl+Space selects
    } else if (info->state.Style() & CCS_MULTIPLESEL) {
        SetCursor(target, true);
    } else {
        SetCursor(target, true);
        SelectOnly(target);
    }
    if (!self || !info) return;
    EnsureRows(); // the owner, told of the selection, may have changed the records
    EnsureVisible(RowOf(targetRef));
}

void CnrTreeView::ClickSelect(long row, Qt::KeyboardModifiers mods) {
    Node* target = rows[static_cast<size_t>(row)].node;
    if (Extended() && (mods & Qt::ShiftModifier)) {
        MoveTo(row, mods);
    } else if ((Extended() && (mods & Qt::ControlModifier)) ||
               (info->state.Style() & CCS_MULTIPLESEL)) {
        SetCursor(target, true);
        Toggle(target);
    } else {
        SetCursor(target, true);
        SelectOnly(target);
    }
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
    Container_UserExpand(info, node->Record(), expanded);
    EnsureRows();
    if (cursorInside) {
        SetCursor(node, true);
        if (cursorWasSelected) SelectOnly(node);
    }
    if (info) CatchUp();
}

void CnrTreeView::ExpandAllBelow(Node* top) {
    if (!info || !top) return;
    for (Node* n = top; n;) {
        if (n->first) Container_UserExpand(info, n->Record(), true);
        // The next record of top's subtree in item order.
        if (n->first) {
            n = n->first;
            continue;
        }
        while (n != top && !n->next)
            n = n->parent;
        n = n == top ? nullptr : n->next;
    }
    CatchUp();
}

// Type-ahead: the next row whose name begins with the typed text, from the cursor on.
bool CnrTreeView::Search(const QString& typed) {
    const qint64 now = NowMs();
    if (now - searchTime > QApplication::keyboardInputInterval()) searchText.clear();
    searchTime = now;
    searchText += typed;
    const std::string prefix = pmi::FromUnicode(searchText);
    const long count = static_cast<long>(rows.size());
    if (prefix.empty() || count == 0) return false;
    long start = RowOf(Cursor());
    // A fresh search starts behind the cursor; a longer prefix may still match the cursor.
    long from = searchText.size() == typed.size() ? start + 1 : std::max(0L, start);
    for (long k = 0; k < count; ++k) {
        long i = (from + k) % count;
        PCSZ name = rows[static_cast<size_t>(i)].node->Record()->pszTree;
        if (name && strncasecmp(name, prefix.c_str(), prefix.size()) == 0) {
            MoveTo(i, Qt::NoModifier);
            return true;
        }
    }
    return false;
}

// ---- Keyboard ---------------------------------------------------------------------------------

void CnrTreeView::keyPressEvent(QKeyEvent* e) {
    if (!info) {
        e->ignore();
        return;
    }
    EnsureRows();
    editTimer.stop();
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const long count = static_cast<long>(rows.size());
    Node* cursorNode = Cursor();
    long cur = RowOf(cursorNode);
    if (cur < 0 && cursorNode) cursorNode = nullptr; // in a closed branch
    const bool noRow = cur < 0;
    long target = -1;
    bool nav = true; // a key that moves the cursor to `target`
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Container_NotifyEnter(info, cursorNode ? cursorNode->Record() : nullptr, true);
        return;
    case Qt::Key_F2:
        if (mods == Qt::NoModifier) {
            StartEdit(cursorNode);
            return;
        }
        nav = false;
        break;
    case Qt::Key_Up:
        target = noRow ? 0 : cur - 1;
        break;
    case Qt::Key_Down:
        target = noRow ? 0 : cur + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_PageUp:
        target = noRow ? 0 : cur - std::max(1, PageRows() - 1);
        break;
    case Qt::Key_PageDown:
        target = noRow ? 0 : cur + std::max(1, PageRows() - 1);
        break;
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
            target = cur + 1;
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
    case Qt::Key_Space:
        if (!cursorNode) return;
        if (mods & Qt::ControlModifier || (info->state.Style() & CCS_MULTIPLESEL))
            Toggle(cursorNode);
        else
            SelectOnly(cursorNode);
        return;
    case Qt::Key_A:
        if (mods == Qt::ControlModifier && !(info->state.Style() & CCS_SINGLESEL)) {
            SelectAll();
            return;
        }
        nav = false;
        break;
    default:
        nav = false;
        break;
    }
    if (nav) {
        searchText.clear(); // a name typed after a move is a new search
        if (count > 0) MoveTo(target, mods);
        return;
    }
    const QString typed = e->text();
    if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        !typed.isEmpty() && typed.at(0).isPrint() && typed.at(0) != QLatin1Char(' ')) {
        Search(typed);
        return;
    }
    searchText.clear();
    e->ignore();
}

// ---- Mouse ------------------------------------------------------------------------------------

void CnrTreeView::mousePressEvent(QMouseEvent* e) {
    if (!info) return;
    editTimer.stop();
    searchText.clear();
    dragging = false;
    slowClick = false;
    pressed = Ref{};
    const Hit hit = HitAt(e->position().toPoint());
    if (hit.part == Part::None) return; // empty space: the selection stays as it is
    Node* node = rows[static_cast<size_t>(hit.row)].node;
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (e->button() == Qt::LeftButton) {
        if (hit.part == Part::Indicator) {
            SetExpanded(node, !(node->Record()->flRecordAttr & CRA_EXPANDED));
            return;
        }
        slowClick = mods == Qt::NoModifier && node == Cursor() && Selected(node);
        pressed = RefTo(node);
        pressPos = e->position().toPoint();
        ClickSelect(hit.row, mods);
        return;
    }
    if (e->button() == Qt::RightButton && hit.part == Part::Item) {
        // The context menu acts on this record alone: it alone is highlighted.
        SetCursor(node, true);
        SelectOnly(node);
    }
}

void CnrTreeView::mouseMoveEvent(QMouseEvent* e) {
    if (!info || dragging || !(e->buttons() & Qt::LeftButton)) return;
    Node* node = Live(pressed);
    if (!node) return;
    const QPoint pos = e->position().toPoint();
    if ((pos - pressPos).manhattanLength() < QApplication::startDragDistance()) return;
    dragging = true;
    slowClick = false;
    // Where the drag began, in the container's PM coordinates (origin lower left).
    QWidget* area = parentWidget() ? parentWidget() : this;
    const QPoint at = viewport()->mapTo(area, pressPos);
    Container_NotifyInitDrag(info, node->Record(), at.x(), area->height() - 1 - at.y());
}

void CnrTreeView::mouseReleaseEvent(QMouseEvent* e) {
    if (!info || e->button() != Qt::LeftButton) return;
    if (slowClick && !dragging && Live(pressed)) {
        editCandidate = pressed;
        editTimer.start(QApplication::doubleClickInterval(), this);
    }
    slowClick = false;
}

void CnrTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!info) return;
    editTimer.stop();
    slowClick = false;
    if (e->button() != Qt::LeftButton) return;
    const Hit hit = HitAt(e->position().toPoint());
    if (hit.part == Part::Indicator) { // a quick second click on the button toggles it again
        Node* node = rows[static_cast<size_t>(hit.row)].node;
        SetExpanded(node, !(node->Record()->flRecordAttr & CRA_EXPANDED));
        return;
    }
    Node* node = hit.part == Part::Item ? rows[static_cast<size_t>(hit.row)].node : nullptr;
    Container_NotifyEnter(info, node ? node->Record() : nullptr, false);
}

void CnrTreeView::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (!info) return;
    Node* node = nullptr;
    if (e->reason() == QContextMenuEvent::Mouse) {
        const Hit hit = HitAt(e->pos());
        if (hit.part == Part::Item) node = rows[static_cast<size_t>(hit.row)].node;
    } else {
        EnsureRows();
        node = RowOf(Cursor()) >= 0 ? Cursor() : nullptr;
        const Ref ref = RefTo(node);
        SelectOnly(node);
        if (!info) return;
        node = Live(ref);
    }
    Container_NotifyContextMenu(info, node ? node->Record() : nullptr);
}

void CnrTreeView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void CnrTreeView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

void CnrTreeView::timerEvent(QTimerEvent* e) {
    if (e->timerId() != editTimer.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    editTimer.stop();
    Node* node = Live(editCandidate);
    editCandidate = Ref{};
    if (node && node == Cursor() && Selected(node)) StartEdit(node);
}

// ---- Direct editing of names --------------------------------------------------------------------

void CnrTreeView::StartEdit(Node* node) {
    if (!info || !node || editor || info->edit.active) return;
    EnsureRows();
    const long row = RowOf(node);
    if (row < 0 || !Container_CanEdit(info, node->Record(), nullptr)) return;
    EnsureVisible(row);
    auto* line = new QLineEdit(viewport());
    QPointer<CnrTreeView> self(this);
    QPointer<QLineEdit> guard(line);
    auto closeKeeping = [self, guard] {
        if (self && guard && self->editor == guard) self->FinishEdit(true);
    };
    editor = line;
    edited = RefTo(node);
    if (!Container_BeginEdit(info, node->Record(), nullptr, line, closeKeeping)) {
        editor = nullptr;
        edited = Ref{};
        delete line;
        return;
    }
    if (!self || !guard || !info || editor != line) return; // the owner ended it at once
    line->setFont(font());
    line->setText(NameOf(node));
    line->selectAll();
    line->installEventFilter(this);
    PlaceEditor();
    line->show();
    line->setFocus();
}

void CnrTreeView::PlaceEditor() {
    if (!editor) return;
    Node* node = Live(edited);
    const long row = RowOf(node);
    if (row < 0) {
        editor->hide();
        return;
    }
    const Row& r = rows[static_cast<size_t>(row)];
    const int x = ItemLeft(r.depth) - horizontalScrollBar()->value() + kPad +
                  (iconSize ? iconSize + kGap : 0) - kPad;
    const int y = static_cast<int>(row - verticalScrollBar()->value()) * rowHeight;
    const int w = std::max(TextWidth(node) + 4 * kPad + fontMetrics().averageCharWidth() * 8,
                           std::max(60, viewport()->width() - x));
    const int h = std::max(rowHeight - 2, editor->sizeHint().height());
    editor->setGeometry(x, y + (rowHeight - h) / 2, w, h);
    if (!editor->isVisible() && editor->parentWidget()) editor->show();
}

void CnrTreeView::FinishEdit(bool keep) {
    QLineEdit* line = editor;
    if (!line) return;
    editor = nullptr;
    const QString text = line->text();
    line->removeEventFilter(this);
    const bool hadFocus = line->hasFocus();
    line->hide();
    line->deleteLater();
    edited = Ref{};
    QPointer<CnrTreeView> self(this);
    if (info && keep) Container_CommitEdit(info, pmi::FromUnicode(text));
    if (self && info) Container_EndEdit(info, line);
    if (!self) return;
    if (hadFocus) setFocus();
    viewport()->update();
}

bool CnrTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                FinishEdit(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                FinishEdit(false);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the editor takes its text, as Enter does.
            QMetaObject::invokeMethod(
                this,
                [self = QPointer<CnrTreeView>(this), guard = QPointer<QObject>(watched)] {
                    if (self && guard && self->editor == guard && !self->editor->hasFocus())
                        self->FinishEdit(true);
                },
                Qt::QueuedConnection);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- Queries ---------------------------------------------------------------------------------

PRECORDCORE CnrTreeView::RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after) {
    if (!info) return nullptr;
    CatchUp();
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
        if (!passed) {
            passed = row.node == afterNode;
            continue;
        }
        const QRect item(ItemLeft(row.depth) - horizontalScrollBar()->value(), y,
                         ItemWidth(row.node), rowHeight);
        if (partial ? item.intersects(r) : r.contains(item)) return row.node->Record();
    }
    return nullptr;
}

} // namespace pmcnr
