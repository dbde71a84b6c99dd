// The container's details view: panes of columns over the top-level records.
#include "platform/container_details.h"
#include "platform/container_access.h"
#include "platform/container_tree.h" // MakeStripScrollBar
#include "platform/pmi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QFrame>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pmcnr {

namespace {

constexpr long kFitRows = 1000; // rows a column fits, besides those in sight
constexpr int kEdgeGrip = 3;    // a title's edge takes the mouse this far on either side
constexpr int kStrip = 64;      // background fills in strips (see MakeStripScrollBar)

QString TextOf(PCSZ psz) {
    if (!psz) return {};
    // The text ends at its first zero byte; a null pointer, a text never set, reads as empty.
    return pmi::ToUnicode(psz, std::strlen(psz));
}

Qt::Alignment AlignmentOf(ULONG fl) {
    // Left unless a flag says otherwise. Centre is tested last and so wins over right; top wins
    // over bottom, and with neither the text stands in the middle.
    Qt::Alignment a = Qt::AlignLeft;
    if (fl & CFA_RIGHT) a = Qt::AlignRight;
    if (fl & CFA_CENTER) a = Qt::AlignHCenter;
    if (fl & CFA_TOP)
        a |= Qt::AlignTop;
    else if (fl & CFA_BOTTOM)
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignVCenter;
    return a;
}

bool ReadDate(const Node* node, PFIELDINFO f, CDATE* pDate) {
    // The offset counts bytes from the start of the record, and the whole date must lie inside it:
    // in a record of 64 bytes a date of 4 can start at 60 but not at 61. On false the caller's
    // date is left unset and must not be used.
    if (f->offStruct + sizeof(CDATE) > node->RecordBytes()) return false;
    // Copied bytewise because the program's offset need not be aligned for a CDATE.
    std::memcpy(pDate,
                reinterpret_cast<const char*>(const_cast<Node*>(node)->Record()) + f->offStruct,
                sizeof(CDATE));
    return true;
}

// A date as the desktop writes it short; all zero (never set): empty. A date the calendar
// lacks (31 February, month 13, year 0) shows what is stored, marked, so that it can be
// told from an unset one and mended.
QString DateText(const CDATE& d) {
    if (d.day == 0 && d.month == 0 && d.year == 0) return {};
    QDate date(d.year, d.month, d.day);
    // 31 February 2024 comes out as "2024-02-31 (not a date)".
    if (!date.isValid())
        return QString::asprintf("%04u-%02u-%02u (not a date)", unsigned{d.year}, unsigned{d.month},
                                 unsigned{d.day});
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

// The editor of a column title: a title may hold line breaks (Shift+Enter); Enter or
// leaving the editor takes the text, Escape drops it. The keyboard then goes back to the
// view, so the window's keys work again at once.
class TitleEditor : public QPlainTextEdit {
  public:
    TitleEditor(CnrInfo* info, QWidget* view, QWidget* parent)
        : QPlainTextEdit(parent), info(info), view(view) {
        pmi::MarkInPlaceEditor(this);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Called when the container goes away first; Finish then neither commits nor ends the edit,
    // but still removes the editor.
    void Detach() { info = nullptr; }
    void Finish(bool keep) {
        if (finished) return;
        // Set before anything else: committing or hiding can take the focus away, and
        // focusOutEvent would then finish a second time.
        finished = true;
        // Asked before hide(), which moves the focus on.
        const bool hadFocus = window() && window()->focusWidget() == this;
        if (info && view) {
            if (keep) Container_CommitEditText(info, toPlainText());
            // Tested again because the commit may run the program's code, which can detach this
            // editor or destroy the view.
            if (info && view) Container_EndEdit(info, this);
        }
        hide();
        // If the user has already gone to another widget, the keyboard stays there.
        if (hadFocus && view) view->setFocus(Qt::OtherFocusReason);
        // Not deleted at once, since Finish may be running inside this editor's own key or focus
        // handler.
        deleteLater();
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // With Shift held the key goes on to the base class, which inserts the line break.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            !(e->modifiers() & Qt::ShiftModifier)) {
            Finish(true);
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            Finish(false);
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusOutEvent(e);
        if (!finished && isVisible()) Finish(true);
    }

  private:
    CnrInfo* info;
    QPointer<QWidget> view;
    bool finished = false;
};

} // namespace

// ---- The panes -------------------------------------------------------------------------------

CnrPane::CnrPane(CnrDetailsView* v, int i, QWidget* parent) : QWidget(parent), view(v), index(i) {
    setAttribute(Qt::WA_OpaquePaintEvent); // the view fills the background
    setMouseTracking(true);                // the cursor shows a title's edge
    // The keyboard belongs to the view around the panes; a pane that took the focus would keep the
    // keys from it.
    setFocusPolicy(Qt::NoFocus);
    bar = MakeStripScrollBar(Qt::Horizontal, this);
    bar->hide();
    bar->setSingleStep(20);
    // The columns keep their places when the bar moves: the bar's value is taken off when they are
    // drawn, so a repaint is enough. An open editor is a real widget and has to be moved.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        update();
        view->PlaceEditor();
    });
}

void CnrPane::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    view->PaintPane(this, painter, e->rect());
}

void CnrPane::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A pane also changes size when the user drags the split bar, without the view itself being
    // resized.
    view->PaneResized();
}

void CnrPane::mousePressEvent(QMouseEvent* e) {
    // The mouse handlers hand over the pane as well, because positions count from its corner and
    // the view needs its index to know which columns lie there.
    view->PanePress(this, e);
}

void CnrPane::mouseMoveEvent(QMouseEvent* e) {
    view->PaneMove(this, e);
}

void CnrPane::mouseReleaseEvent(QMouseEvent* e) {
    view->PaneRelease(this, e);
}

void CnrPane::mouseDoubleClickEvent(QMouseEvent* e) {
    view->PaneDoubleClick(this, e);
}

void CnrPane::wheelEvent(QWheelEvent* e) {
    view->PaneWheel(this, e);
}

void CnrPane::contextMenuEvent(QContextMenuEvent* e) {
    view->PaneContextMenu(this, e);
}

// ---- The view --------------------------------------------------------------------------------

CnrDetailsView::CnrDetailsView(CnrInfo* i, QWidget* parent) : CnrRowView(i, parent) {
    // The vertical bar counts rows, not pixels, and serves both panes, so their rows stay level.
    // Sideways each pane has a bar of its own, and the view's horizontal one stays off.
    setVerticalScrollBar(MakeStripScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    viewport()->setBackgroundRole(QPalette::Base);
    setFrameStyle(QFrame::NoFrame); // each pane has its frame
    splitter = new QSplitter(Qt::Horizontal, viewport());
    splitter->setChildrenCollapsible(true);
    // Both panes exist from the start and the second is just hidden, so panes[1] and frames[1] can
    // be used without a null test even when the view is not split.
    for (size_t p = 0; p < 2; ++p) {
        frames[p] = new QFrame(splitter);
        frames[p]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        auto* layout = new QVBoxLayout(frames[p]);
        layout->setContentsMargins(0, 0, 0, 0);
        panes[p] = new CnrPane(this, static_cast<int>(p), frames[p]);
        layout->addWidget(panes[p]);
    }
    frames[1]->hide();
    // Emitted when the handle is dragged, not by the setSizes call in ApplySplitbar, so a position
    // set by the program does not come back as the user's.
    connect(splitter, &QSplitter::splitterMoved, this, [this](int pos, int) {
        if (info) Container_UserSplitbar(info, pos);
    });
    // Needed before the first layout: it sets rowHeight to at least 1, and PageRows divides by it.
    MeasureFont();
}

void CnrDetailsView::Detach() {
    // The editors let go of the container first, so that none of them commits into it while the
    // rest is taken down. The columns go last, as they point at the container's field
    // descriptions.
    for (CnrPane* pane : panes)
        for (auto* title : pane->findChildren<QPlainTextEdit*>())
            static_cast<TitleEditor*>(title)->Detach();
    CnrRowView::Detach();
    columns.clear();
}

// ---- Columns ---------------------------------------------------------------------------------

bool CnrDetailsView::Split() const {
    if (!info) return false;
    // Needs a last left column, at least one column after it and a bar position that is not
    // negative. With 5 columns and the last left one at index 4, nothing is left for the right
    // pane and the view stays whole.
    const int lastLeft = info->state.LastLeftColumn();
    return lastLeft >= 0 && lastLeft + 1 < static_cast<int>(columns.size()) &&
           info->state.Info().xVertSplitbar >= 0;
}

int CnrDetailsView::TitleWidth(int column) const {
    if (column < 0 || column >= static_cast<int>(columns.size())) return 0;
    // As a header measures its sections: in bold, so that a title drawn bold still fits,
    // and never narrower than its widest character.
    QStyleOptionHeader opt;
    opt.initFrom(this);
    QFont bold = font();
    bold.setBold(true);
    opt.fontMetrics = QFontMetrics(bold);
    opt.orientation = Qt::Horizontal;
    opt.section = column;
    opt.text = TextOf(static_cast<PCSZ>(columns[static_cast<size_t>(column)].field->pTitleData));
    const QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    // The floor uses the plain font's widest character plus the header's margin on both sides, so
    // an empty title still leaves a column wide enough to be grabbed.
    const int least =
        fontMetrics().maxWidth() + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    return std::max(size.width(), least);
}

int CnrDetailsView::FieldColumn(PFIELDINFO field) const {
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == field) return static_cast<int>(c);
    return -1;
}

int CnrDetailsView::PaneOf(int column) const {
    // -1 stands both for an index out of range and for a hidden column; callers treat the two
    // alike.
    if (column < 0 || column >= static_cast<int>(columns.size())) return -1;
    return columns[static_cast<size_t>(column)].pane;
}

int CnrDetailsView::ColumnWidth(int column) const {
    if (column < 0 || column >= static_cast<int>(columns.size())) return 0;
    return columns[static_cast<size_t>(column)].width;
}

// Panes, places in them, the titles' height.
void CnrDetailsView::LayOutColumns() {
    if (!info) return;
    const bool split = Split();
    const int lastLeft = info->state.LastLeftColumn();
    int left[2] = {0, 0};
    int titleHeight = 0;
    const bool titles = (info->state.Info().flWindowAttr & CA_DETAILSVIEWTITLES) != 0;
    QFont bold = font();
    bold.setBold(true);
    for (size_t c = 0; c < columns.size(); ++c) {
        Column& col = columns[c];
        // A hidden column keeps its width but takes up no place. When split, the columns after
        // lastLeft go to pane 1 and the others to pane 0.
        col.pane = (col.field->flData & CFA_INVISIBLE)         ? -1
                   : (split && static_cast<int>(c) > lastLeft) ? 1
                                                               : 0;
        if (col.pane < 0) continue;
        // Places start at 0 in each pane: widths 50, 80 and 60 split after the second column give
        // 0 and 50 on the left, and 0 on the right.
        col.left = left[col.pane];
        left[col.pane] += col.width;
        if (titles) {
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.fontMetrics = QFontMetrics(bold);
            opt.orientation = Qt::Horizontal;
            opt.text = TextOf(static_cast<PCSZ>(col.field->pTitleData));
            // The tallest title of both panes sets the height for both; separate heights would put
            // the same row at different places left and right.
            titleHeight = std::max(
                titleHeight,
                style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this).height());
        }
    }
    if (titles && titleHeight == 0) { // no column: an empty title row
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.orientation = Qt::Horizontal;
        titleHeight =
            style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this).height();
    }
    headerHeight = titles ? titleHeight : 0;
    // isVisibleTo asks whether the frame would show inside the splitter; isVisible would say no
    // for as long as the window itself is hidden.
    if (frames[1]->isVisibleTo(splitter) != split) {
        frames[1]->setVisible(split);
        ApplySplitbar();
    }
    // Without columns this gives 0, an index that does not exist, so users of currentColumn still
    // compare it with the number of columns.
    currentColumn = std::clamp(currentColumn, 0, std::max(0, static_cast<int>(columns.size()) - 1));
}

int CnrDetailsView::CharsWidth(const char* psz) const {
    qreal w = 0;
    // Read as unsigned so that bytes from 128 up index the table and not memory before it. A null
    // text measures like an empty one.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(psz); p && *p; ++p)
        w += charWidth[*p];
    // Rounded up with one pixel to spare: 41.3 gives 43. Adding up single characters ignores how
    // neighbours fit together, so this is an estimate; PaintPane measures exactly before it
    // shortens a text.
    return static_cast<int>(std::ceil(w)) + 1;
}

int CnrDetailsView::CellWidth(Node* node, const Column& col) const {
    const PFIELDINFO f = col.field;
    if (f->flData & CFA_STRING) {
        PSZ* pp = Container_TextPointer(info, node->Record(), f);
        return (pp ? CharsWidth(*pp) : 0) + 2 * textMargin;
    }
    if (f->flData & CFA_DATE) {
        CDATE d;
        if (!ReadDate(node, f, &d)) return 2 * textMargin;
        // Dates are few and their texts alike: each is measured once per font.
        static QHash<quint32, int> widths;
        static QFont measured;
        if (measured != font()) {
            widths.clear();
            measured = font();
        }
        // Day, month and year lie side by side in one number: 15 March 2024 is 15 + 3 * 256 + 2024
        // * 65536 = 132645647. Invalid dates have keys too, and their marked text is measured like
        // any other.
        const quint32 key = d.day | (d.month << 8) | (static_cast<quint32>(d.year) << 16);
        auto it = widths.constFind(key);
        if (it == widths.constEnd())
            it = widths.insert(key, fontMetrics().horizontalAdvance(DateText(d)));
        return *it + 2 * textMargin;
    }
    // A column that holds neither text nor date asks for no more than its margins, so its title
    // decides the width.
    return 2 * textMargin;
}

void CnrDetailsView::FitColumns() {
    if (!info) return;
    columnsToFit = false;
    // Remembers up to which insertion the widths were measured; CatchUp fits again when the
    // container's count has moved on.
    insertsFitted = info->state.InsertSerial();
    EnsureRows();
    const bool titles = (info->state.Info().flWindowAttr & CA_DETAILSVIEWTITLES) != 0;
    const long count = Count();
    const long top = verticalScrollBar()->value();
    const long page = PageRows();
    for (size_t c = 0; c < columns.size(); ++c) {
        Column& col = columns[c];
        int w = titles ? TitleWidth(static_cast<int>(c)) : 0;
        // Measuring each row of a long list would take too long, so the first 1000 are taken and
        // then those in sight beyond them. With 5000 rows, top 2000 and a page of 30, that is 0 to
        // 999 and 2000 to 2029.
        for (long i = 0; i < std::min(count, kFitRows); ++i)
            w = std::max(w, CellWidth(rows[static_cast<size_t>(i)].node, col));
        // Starting at the larger of the two keeps rows from being measured twice when the page
        // straddles the limit: with top 990, this loop begins at 1000.
        for (long i = std::max(top, kFitRows); i < std::min(count, top + page); ++i)
            w = std::max(w, CellWidth(rows[static_cast<size_t>(i)].node, col));
        // Replaces the old width, including one the user dragged, and can make the column
        // narrower.
        col.width = w;
    }
    LayOutColumns();
}

void CnrDetailsView::Reconfigure(bool newColumns) {
    if (!info) return;
    std::vector<Column> before;
    before.swap(columns);
    for (PFIELDINFO f : info->state.Columns()) {
        Column col;
        col.field = f;
        // A column is known again by its field pointer and keeps its width, even if it moved to
        // another place. One field not seen before is enough to have all columns fitted; removing
        // columns alone leaves the widths as they are.
        auto it = std::find_if(before.begin(), before.end(),
                               [f](const Column& b) { return b.field == f; });
        if (it != before.end())
            col.width = it->width;
        else
            newColumns = true;
        columns.push_back(col);
    }
    // Set but not cleared here, so a fit asked for earlier and still waiting is carried out below.
    if (newColumns) columnsToFit = true;
    // LayOutColumns comes first, as it decides whether the right frame shows, and ApplySplitbar
    // does nothing while that frame is hidden.
    LayOutColumns();
    ApplySplitbar();
    if (columnsToFit) FitColumns(); // new columns fit their titles even before any record
    LayoutScrollBars();
    Redraw();
}

void CnrDetailsView::ApplySplitbar() {
    if (!info || !frames[1]->isVisibleTo(splitter)) return;
    const int total = splitter->width() - splitter->handleWidth();
    // Before the first layout the splitter has no width to share out; resizeEvent calls again when
    // it has.
    if (total <= 0) return;
    // A position beyond the window is held at its edge: 300 with a total of 250 leaves the right
    // pane no width. The stored position is unchanged and applies again once the window is wide
    // enough.
    const int x = std::clamp<int>(info->state.Info().xVertSplitbar, 0, total);
    splitter->setSizes({x, total - x});
}

void CnrDetailsView::MeasureFont() {
    const QFontMetrics fm = fontMetrics();
    const QFontMetricsF fmf(font());
    for (int b = 0; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        // Each byte is measured as a character by itself, which lets CharsWidth add up a text
        // without converting it. Byte 0 ends a text and has no width.
        charWidth[static_cast<size_t>(b)] = b ? fmf.horizontalAdvance(pmi::ToUnicode(&ch, 1)) : 0;
    }
    textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // A row is as high as an item of an item view in this style and font.
    QStyleOptionViewItem opt;
    opt.initFrom(this);
    opt.font = font();
    opt.fontMetrics = fm;
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.text = QStringLiteral("Xg");
    // At least 1, because HitAt, PageRows and the drawing divide by it.
    rowHeight = std::max(
        1, style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), this).height());
}

void CnrDetailsView::ApplyFont(const QFont& f) {
    setFont(f);
    for (CnrPane* pane : panes)
        pane->setFont(f);
    if (editor) editor->setFont(f);
    // The character table must match the new font before FitColumns measures with it. The font and
    // the request to fit are kept even when there is no container to fit for.
    MeasureFont();
    columnsToFit = true;
    if (!info) return;
    FitColumns();
    LayoutScrollBars();
    PlaceEditor();
    Redraw();
}

void CnrDetailsView::Invalidate() {
    // Just notes that the widths are out of date; the measuring waits for the next CatchUp, so
    // many changes in a row cost one fit.
    columnsToFit = true;
    Redraw();
}

// ---- Rows and scrolling -------------------------------------------------------------------

void CnrDetailsView::BuildRows() {
    // Follows only the links between the top records; their children get no row here, so each row
    // has depth 0. Needs info, which it does not test.
    for (Node* n = info->state.Root()->first; n; n = n->next)
        AddRow(n, 0);
}

int CnrDetailsView::RowsHeight(int pane) const {
    const CnrPane* p = panes[static_cast<size_t>(pane)];
    // What the titles and, if shown, the pane's own scroll bar leave free: a pane of 200 with
    // titles of 20 and a bar of 16 has 164 for rows. Never negative, however small the pane.
    return std::max(0, p->height() - headerHeight -
                           (p->Bar()->isVisibleTo(p) ? p->Bar()->height() : 0));
}

int CnrDetailsView::PageRows() const {
    int h = RowsHeight(0);
    // One pane may have a scroll bar and the other none; the smaller height counts, so that a row
    // called visible is whole in both.
    if (frames[1]->isVisibleTo(splitter)) h = std::min(h, RowsHeight(1));
    // Whole rows only: 164 pixels at 18 a row give 9. At least 1, so that paging moves on even in
    // a tiny view.
    return std::max(1, h / rowHeight);
}

int CnrDetailsView::PaneContentWidth(int pane) const {
    int w = 0;
    for (const Column& col : columns)
        if (col.pane == pane) w += col.width;
    return w;
}

void CnrDetailsView::LayoutScrollBars() {
    // Showing or hiding the vertical bar resizes the viewport, which leads through resizeEvent
    // back to here. The inner call returns at once; PaneResized sees the flag and queues another
    // round.
    if (layingOut) return;
    layingOut = true;
    // This run does what a queued one would have done, so a queued call still under way finds
    // nothing left to do.
    scrollBarsQueued = false;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The panes' bars come first, because a bar that shows takes height from the rows, and
    // PageRows below must already count with that.
    for (int p = 0; p < 2; ++p) {
        CnrPane* pane = panes[static_cast<size_t>(p)];
        const int content = PaneContentWidth(p);
        const bool need = content > pane->width();
        QScrollBar* bar = pane->Bar();
        bar->setGeometry(0, pane->height() - extent, pane->width(), extent);
        bar->setRange(0, std::max(0, content - pane->width()));
        bar->setPageStep(std::max(1, pane->width()));
        if (bar->isVisibleTo(pane) != need) bar->setVisible(need);
    }
    const long count = Count();
    const int page = PageRows();
    const bool needV = count > page;
    const auto want = needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // Set only when it changes, since a new policy makes the scroll area lay itself out again.
    if (verticalScrollBarPolicy() != want) setVerticalScrollBarPolicy(want);
    // The value is the first row in sight, so 100 rows with a page of 9 end at 91, with the last
    // row at the bottom.
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<long>(0, count - page)));
    verticalScrollBar()->setPageStep(page);
    layingOut = false;
}

void CnrDetailsView::QueueScrollBars() {
    // For callers that must not change the layout on the spot: a paint, or a resize in the middle
    // of LayoutScrollBars. Any number of requests in one turn make one call.
    if (scrollBarsQueued) return;
    scrollBarsQueued = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<CnrDetailsView>(this)] {
            // The view may have gone by now, or LayoutScrollBars may have run in between and
            // cleared the flag; either way there is nothing to do.
            if (self && self->scrollBarsQueued) {
                self->LayoutScrollBars();
                self->PlaceEditor();
                self->Redraw();
            }
        },
        Qt::QueuedConnection);
}

void CnrDetailsView::PaneResized() {
    if (!info) return;
    // This resize comes from the layout in progress, which may have measured the pane before it
    // changed, so its bars must be worked out once more afterwards.
    if (layingOut) {
        QueueScrollBars();
        return;
    }
    LayoutScrollBars();
    PlaceEditor();
}

void CnrDetailsView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The splitter is a plain child of the viewport with no layout to size it. ApplySplitbar must
    // follow, or the splitter would share the new width in its own way and not by the container's
    // position.
    splitter->setGeometry(viewport()->rect());
    ApplySplitbar();
    if (info) {
        EnsureRows();
        LayoutScrollBars();
    }
}

void CnrDetailsView::scrollContentsBy(int, int) {
    // No pixels are shifted: the panes draw themselves from the bar's value, so a repaint shows
    // the new rows.
    PlaceEditor();
    Redraw();
}

void CnrDetailsView::Redraw() {
    for (CnrPane* pane : panes)
        pane->update();
}

void CnrDetailsView::EnsureVisible(long row) {
    if (row < 0 || row >= Count()) return;
    // The bar must know the present number of rows first; otherwise it would hold the value at its
    // old end and a row just added would stay out of sight.
    LayoutScrollBars();
    QScrollBar* v = verticalScrollBar();
    const int page = PageRows();
    if (row < v->value())
        v->setValue(static_cast<int>(row));
    else if (row >= v->value() + page)
        v->setValue(static_cast<int>(row - page + 1));
}

void CnrDetailsView::EnsureColumnVisible(int column) {
    const int p = PaneOf(column);
    if (p < 0) return;
    const Column& col = columns[static_cast<size_t>(column)];
    QScrollBar* bar = panes[static_cast<size_t>(p)]->Bar();
    const int w = panes[static_cast<size_t>(p)]->width();
    if (col.left < bar->value())
        bar->setValue(col.left);
    else if (col.left + col.width > bar->value() + w)
        bar->setValue(std::min(col.left, col.left + col.width - w));
}

void CnrDetailsView::CatchUp() {
    if (!info) return;
    EnsureRows();
    // Two reasons to fit: someone asked for it, or records were inserted since the last time.
    if (columnsToFit || insertsFitted != info->state.InsertSerial()) FitColumns();
    // CheckEditor may end an edit and so run code that destroys this view; self must be tested
    // before any member is touched again.
    QPointer<CnrDetailsView> self(this);
    CheckEditor();
    if (!self || !info) return;
    // The order counts: the bars need the new rows, revealing the cursor needs the bars' range,
    // and the editor is placed by where the bars ended up.
    LayoutScrollBars();
    RevealCursorIfAsked();
    PlaceEditor();
    Redraw();
}

// ---- Texts -------------------------------------------------------------------------------------

QString CnrDetailsView::CellText(PRECORDCORE record, int column) const {
    // Whether the record is in this container is asked before anything in it is read, since the
    // pointer comes from the caller.
    if (!info || !info->state.IsInserted(record) || column < 0 ||
        column >= static_cast<int>(columns.size()))
        return {};
    const PFIELDINFO f = columns[static_cast<size_t>(column)].field;
    if (f->flData & CFA_STRING) {
        PSZ* pp = Container_TextPointer(info, record, f);
        return pp ? TextOf(*pp) : QString();
    }
    CDATE d;
    if ((f->flData & CFA_DATE) && ReadDate(CnrState::NodeOf(record), f, &d)) return DateText(d);
    return {};
}

// The text may hold line breaks, as the title editor lets the user type them; callers that need
// one line join it themselves.
QString CnrDetailsView::TitleText(int column) const {
    if (column < 0 || column >= static_cast<int>(columns.size())) return {};
    const PFIELDINFO f = columns[static_cast<size_t>(column)].field;
    return TextOf(static_cast<PCSZ>(f->pTitleData));
}

const char* CnrDetailsView::SearchText(Node* node) const {
    // The current column's text, else the first column of texts.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column& col = columns[c];
            if (col.pane < 0 || !(col.field->flData & CFA_STRING)) continue;
            // The first pass takes nothing but the current column, the second the first shown
            // column of texts. If the cursor stands on a date in column 2 and column 0 holds
            // names, the names are searched.
            if (pass == 0 && static_cast<int>(c) != currentColumn) continue;
            PSZ* pp = Container_TextPointer(info, node->Record(), col.field);
            // The program's own string, not a copy, and null when the record has none; it holds as
            // long as the record's text does.
            return pp ? *pp : nullptr;
        }
    return nullptr;
}

PFIELDINFO CnrDetailsView::CurrentField() const {
    if (currentColumn < 0 || currentColumn >= static_cast<int>(columns.size())) return nullptr;
    return columns[static_cast<size_t>(currentColumn)].field;
}

PFIELDINFO CnrDetailsView::FieldToEdit(Node* node) {
    const int n = static_cast<int>(columns.size());
    auto editable = [&](int c) {
        const Column& col = columns[static_cast<size_t>(c)];
        return col.pane >= 0 && Container_CanEdit(info, node->Record(), col.field);
    };
    // With the current column editable there is nothing to look for, and with no valid one nowhere
    // to start from.
    if (currentColumn < 0 || currentColumn >= n || editable(currentColumn)) return CurrentField();
    // A date or a mark under the cursor: F2 goes to the nearest text the user can type in,
    // to the right first, as the eye reads the row.
    for (int step : {1, -1})
        for (int c = currentColumn + step; c >= 0 && c < n; c += step)
            if (editable(c)) {
                // The cursor moves along, so the frame and the editor stand on the same cell.
                currentColumn = c;
                EnsureColumnVisible(c);
                Redraw();
                return CurrentField();
            }
    // Nothing in this row can be edited: the current field is given back and the cursor has not
    // moved.
    return CurrentField();
}

QString CnrDetailsView::EditText(Node* node, PFIELDINFO field) const {
    return CellText(node->Record(), FieldColumn(field));
}

QWidget* CnrDetailsView::EditorParent(PFIELDINFO field) {
    const int column = FieldColumn(field);
    const int p = PaneOf(column);
    if (p < 0) return nullptr;
    // Scrolled into sight before the editor is made, so that EditorRect then gives a place inside
    // the pane. As the pane's child, the editor is cut off at its edges.
    EnsureColumnVisible(column);
    return panes[static_cast<size_t>(p)];
}

QRect CnrDetailsView::EditorRect(long row, PFIELDINFO field) {
    const int column = FieldColumn(field);
    const int p = PaneOf(column);
    if (p < 0) return {};
    const long top = verticalScrollBar()->value();
    // Empty when the row is not wholly in sight, so that an editor does not lie over the titles or
    // the scroll bar.
    if (row < top || row >= top + PageRows()) return {};
    const Column& col = columns[static_cast<size_t>(column)];
    // Relative to the pane: with top 10 and rows of 18, row 12 starts 36 below the titles.
    return QRect(col.left - panes[static_cast<size_t>(p)]->Bar()->value(),
                 RowsTop() + static_cast<int>(row - top) * rowHeight, col.width, rowHeight);
}

QRect CnrDetailsView::CellRect(PRECORDCORE record, int column) {
    EnsureRows();
    const int p = PaneOf(column);
    if (!info || p < 0 || !info->state.IsInserted(record)) return {};
    const long row = RowOf(CnrState::NodeOf(record));
    if (row < 0) return {};
    const Column& col = columns[static_cast<size_t>(column)];
    // Unlike EditorRect this also answers for rows out of sight, with a place above or below the
    // pane; ItemAccess tells from it that the item is offscreen.
    return QRect(col.left - panes[static_cast<size_t>(p)]->Bar()->value(),
                 RowsTop() + static_cast<int>(row - verticalScrollBar()->value()) * rowHeight,
                 col.width, rowHeight);
}

QRect CnrDetailsView::TitleRect(int column) const {
    const int p = PaneOf(column);
    // A hidden column and a view without titles both give an empty rect, and callers take that as
    // nothing to show.
    if (p < 0 || headerHeight == 0) return {};
    const Column& col = columns[static_cast<size_t>(column)];
    return QRect(col.left - panes[static_cast<size_t>(p)]->Bar()->value(), 0, col.width,
                 headerHeight);
}

// ---- Drawing -----------------------------------------------------------------------------------

void CnrDetailsView::PaintPane(CnrPane* pane, QPainter& p, const QRect& area) {
    const QColor base = palette().color(QPalette::Base);
    // An area 150 high is filled in pieces of 64, 64 and 22. The panes are opaque to Qt, so
    // whatever is not filled here would keep its old pixels.
    for (int y = area.top(); y <= area.bottom(); y += kStrip)
        p.fillRect(QRect(area.left(), y, area.width(), std::min(kStrip, area.bottom() + 1 - y)),
                   base);
    if (!info) return;
    // Moving scroll bars in the middle of a paint would resize what is being painted, so that part
    // is queued.
    if (EnsureRows()) QueueScrollBars(); // drawn before the queued catch-up came round
    const int index = pane->Index();
    const int hx = pane->Bar()->value();
    const int width = pane->width();

    if (headerHeight > 0 && area.top() < headerHeight) {
        // The first and last shown columns of this pane tell the style where a title stands in its
        // row, so that it can draw the ends differently.
        int last = -1, first = -1, end = 0;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].pane == index) {
                if (first < 0) first = static_cast<int>(c);
                last = static_cast<int>(c);
            }
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column& col = columns[c];
            if (col.pane != index) continue;
            // Taken before the test for sight below, so that it ends as the right edge of the
            // pane's last column even if that one is scrolled away.
            end = col.left + col.width;
            const QRect rect(col.left - hx, 0, col.width, headerHeight);
            if (rect.right() < 0 || rect.left() >= width) continue;
            QStyleOptionHeader opt;
            opt.initFrom(pane);
            opt.state |= QStyle::State_Raised | QStyle::State_Horizontal;
            opt.orientation = Qt::Horizontal;
            opt.section = static_cast<int>(c);
            opt.rect = rect;
            opt.text = TextOf(static_cast<PCSZ>(col.field->pTitleData));
            opt.textAlignment = AlignmentOf(col.field->flTitle);
            const int at = static_cast<int>(c);
            opt.position = first == last ? QStyleOptionHeader::OnlyOneSection
                           : at == first ? QStyleOptionHeader::Beginning
                           : at == last  ? QStyleOptionHeader::End
                                         : QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &opt, &p, pane);
        }
        if (end - hx < width) {
            // Beyond the last title: an empty one, as far as the pane goes.
            QStyleOptionHeader opt;
            opt.initFrom(pane);
            opt.state |= QStyle::State_Raised | QStyle::State_Horizontal;
            opt.orientation = Qt::Horizontal;
            opt.position = QStyleOptionHeader::End;
            // With columns ending at 300 in a pane of 500, the empty title runs from 300 to the
            // right edge.
            opt.rect = QRect(end - hx, 0, width - (end - hx), headerHeight);
            style()->drawControl(QStyle::CE_Header, &opt, &p, pane);
        }
    }

    const int rowsHeight = RowsHeight(index);
    const long top = verticalScrollBar()->value();
    const long count = Count();
    if (count == 0 || rowHeight <= 0) return;
    p.save();
    // Keeps a row that does not fit whole from being drawn over the scroll bar, and all rows from
    // reaching into the titles.
    p.setClipRect(QRect(0, RowsTop(), width, rowsHeight).intersected(area));
    // Only rows touched by the area are drawn: with top 10, titles of 20, rows of 18 and an area
    // starting at 60, the first is 10 + 40 / 18 = 12.
    const long firstRow = top + std::max(0, area.top() - RowsTop()) / rowHeight;
    const long lastRow = std::min(
        count - 1,
        top + std::max(0, std::min(area.bottom(), RowsTop() + rowsHeight) - RowsTop()) / rowHeight);
    // The cell editor takes the keyboard from the view, but to the user the work is still here, so
    // the selection keeps its active colour.
    const bool active = hasFocus() || (editor && editor->hasFocus());
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const QColor highlightText = palette().color(group, QPalette::HighlightedText);
    const QColor text = palette().color(group, QPalette::Text);
    const QFontMetrics fm = fontMetrics();
    Node* cursorNode = Cursor();
    for (long i = firstRow; i <= lastRow; ++i) {
        Node* node = rows[static_cast<size_t>(i)].node;
        const int y = RowsTop() + static_cast<int>(i - top) * rowHeight;
        // A row is as wide as its pane's columns.
        const QRect row(-hx, y, PaneContentWidth(index), rowHeight);
        const bool selected = Selected(node);
        if (selected) p.fillRect(row, highlight);
        p.setPen(selected ? highlightText : text);
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column& col = columns[c];
            if (col.pane != index) continue;
            // The text stays within its margins on both sides; a column dragged narrower than
            // these has no room for it and the cell is skipped.
            const QRect cell(col.left - hx + textMargin, y, col.width - 2 * textMargin, rowHeight);
            if (cell.right() < 0 || cell.left() >= width || cell.width() <= 0) continue;
            QString t = CellText(node->Record(), static_cast<int>(c));
            if (t.isEmpty()) continue;
            // Measured whole only when the sum of its characters may not fit.
            if (CellWidth(node, col) - 2 * textMargin > cell.width() &&
                fm.horizontalAdvance(t) > cell.width())
                t = fm.elidedText(t, Qt::ElideRight, cell.width());
            p.drawText(cell, static_cast<int>(AlignmentOf(col.field->flData)) | Qt::TextSingleLine,
                       t);
        }
        // Drawn once in each pane, around that pane's part of the row, and only while the view has
        // the keyboard.
        if (node == cursorNode && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(pane);
            focus.rect = row;
            focus.backgroundColor = selected ? highlight : base;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, pane);
        }
        // The current cell of the cursored row, the one F2 edits, is framed.
        if (node == cursorNode && currentColumn >= 0 &&
            currentColumn < static_cast<int>(columns.size()) &&
            columns[static_cast<size_t>(currentColumn)].pane == index) {
            const Column& col = columns[static_cast<size_t>(currentColumn)];
            p.save();
            p.setPen(QPen(selected ? highlightText : text, 1));
            p.setBrush(Qt::NoBrush);
            // An outline of one pixel takes one more than the rect's size, so in a column 80 wide,
            // 77 draws 78 pixels and leaves one free at either side. It is drawn without the
            // keyboard too, so the user can see where F2 will go.
            p.drawRect(QRect(col.left - hx + 1, y + 1, col.width - 3, rowHeight - 3));
            p.restore();
        }
    }
    p.restore();
}

void CnrDetailsView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // While the view had no keyboard a reader was not told of the focus, so it hears of the
    // current item now.
    AccessCursorMoved(this);
    Redraw();
}

void CnrDetailsView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    Redraw();
}

// ---- The keyboard ------------------------------------------------------------------------------

void CnrDetailsView::MoveColumn(int step) {
    const int n = static_cast<int>(columns.size());
    // Passes over hidden columns. With no shown column further on, the cursor stays and nothing is
    // told.
    for (int c = currentColumn + step; c >= 0 && c < n; c += step)
        if (columns[static_cast<size_t>(c)].pane >= 0) {
            currentColumn = c;
            EnsureColumnVisible(c);
            AccessCursorMoved(this);
            Redraw();
            return;
        }
}

void CnrDetailsView::keyPressEvent(QKeyEvent* e) {
    if (!info) {
        e->ignore();
        return;
    }
    EnsureRows();
    // A key cancels whatever the timer was still waiting to do, so it cannot act on a cursor that
    // has since moved.
    editTimer.stop();
    Cursor(); // a record the program selected starts from the first column
    // The keypad modifier is not among these, so the arrows of the number pad count as bare too.
    const bool bare = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                          Qt::AltModifier | Qt::MetaModifier));
    if (bare && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
        MoveColumn(e->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    if (!CommonKey(e)) e->ignore();
}

void CnrDetailsView::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    if (!info) return;
    EnsureRows();
    // The menu belongs to the cursor's record, or to the container as a whole when the cursor is
    // on no row.
    ContextMenuOn(RowOf(Cursor()) >= 0 ? Cursor() : nullptr, false);
}

// ---- The mouse ---------------------------------------------------------------------------------

CnrDetailsView::Hit CnrDetailsView::HitAt(int pane, const QPoint& pos) {
    EnsureRows();
    Hit hit;
    // From the pane's coordinate to one among the columns, which scroll sideways.
    const int x = pos.x() + panes[static_cast<size_t>(pane)]->Bar()->value();
    for (size_t c = 0; c < columns.size(); ++c) {
        const Column& col = columns[c];
        if (col.pane != pane) continue;
        if (x >= col.left && x < col.left + col.width) hit.column = static_cast<int>(c);
        // For a column from 0 to 100 the grip runs from 97 to 103. Where two edges lie that close,
        // the later one wins, so a column dragged to almost nothing can be pulled open again.
        if (std::abs(x - (col.left + col.width)) <= kEdgeGrip) hit.edge = static_cast<int>(c);
    }
    if (pos.y() < RowsTop()) {
        hit.title = true;
        return hit;
    }
    // An edge can be dragged in the titles only; among the rows the same place belongs to a cell.
    hit.edge = -1;
    // Below the rows lies the pane's scroll bar; a place there hits no row.
    if (pos.y() >= RowsTop() + RowsHeight(pane) || rowHeight <= 0) return hit;
    const long row = verticalScrollBar()->value() + (pos.y() - RowsTop()) / rowHeight;
    // The empty space under the last record gives no row, though a column may still be found.
    if (row < Count()) hit.row = row;
    return hit;
}

void CnrDetailsView::PanePress(CnrPane* pane, QMouseEvent* e) {
    if (!info) return;
    ForgetPress();
    titlePressed = false;
    const QPoint pos = e->position().toPoint();
    const Hit hit = HitAt(pane->Index(), pos);
    // A click into an open editor leaves the keyboard with it; taking the focus would end the
    // edit.
    if (!editor || !editor->isVisible() || !editor->geometry().contains(pos))
        setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    if (hit.title) {
        // The edge is tested before the column, since a place within the grip usually lies on a
        // title as well.
        if (hit.edge >= 0) {
            sizing = hit.edge;
            sizingFrom = pos.x();
            sizingWidth = columns[static_cast<size_t>(hit.edge)].width;
        } else if (hit.column >= 0) {
            titlePressed = true;
            // The click is judged at release, which needs to know where it began.
            pressPos = pos;
        }
        return;
    }
    if (hit.row < 0) return; // empty space: the selection stays as it is
    // Set before PressItem, so that the cell clicked is the current one when the cursor is moved.
    // Beyond the last column the row is pressed and the column stays.
    if (hit.column >= 0) currentColumn = hit.column;
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    PressItem(hit.row, mods, pos,
              hit.column >= 0 ? columns[static_cast<size_t>(hit.column)].field : nullptr);
}

void CnrDetailsView::PaneMove(CnrPane* pane, QMouseEvent* e) {
    if (!info) return;
    const QPoint pos = e->position().toPoint();
    if (sizing >= 0) {
        const int least = fontMetrics().maxWidth() / 2 + 2 * textMargin;
        // Reckoned from the press and not from the last move, so rounding and the lower limit do
        // not add up: pressed at 200 on a column of 100, the mouse at 230 gives 130, and back at
        // 200 it is 100 again.
        columns[static_cast<size_t>(sizing)].width =
            std::max(least, sizingWidth + pos.x() - sizingFrom);
        LayOutColumns();
        LayoutScrollBars();
        PlaceEditor();
        Redraw();
        return;
    }
    // With no button down the mouse just passes over, and only its shape changes.
    if (!(e->buttons() & Qt::LeftButton)) {
        const Hit hit = HitAt(pane->Index(), pos);
        if (hit.title && hit.edge >= 0)
            pane->setCursor(Qt::SplitHCursor);
        else
            pane->unsetCursor();
        return;
    }
    // Titles are not dragged; a press on one waits for its release.
    if (!titlePressed) DragFrom(pos, pane);
}

void CnrDetailsView::PaneRelease(CnrPane* pane, QMouseEvent* e) {
    if (!info || e->button() != Qt::LeftButton) return;
    // The width was already set while moving, so letting go just ends it and is not taken as a
    // click.
    if (sizing >= 0) {
        sizing = -1;
        return;
    }
    if (titlePressed) {
        titlePressed = false;
        const Hit hit = HitAt(pane->Index(), e->position().toPoint());
        const Hit was = HitAt(pane->Index(), pressPos);
        // Press and release must be on the same title; sliding off it before letting go takes the
        // click back.
        if (hit.title && hit.column >= 0 && hit.column == was.column)
            OnTitleClicked(pane->Index(), hit.column);
        return;
    }
    ReleaseItem();
}

void CnrDetailsView::PaneDoubleClick(CnrPane* pane, QMouseEvent* e) {
    if (!info || e->button() != Qt::LeftButton) return;
    // The first click of the pair may have started the wait for a slow click; without this an
    // editor could open on top of what the double click does.
    editTimer.stop();
    slowClick = false;
    const Hit hit = HitAt(pane->Index(), e->position().toPoint());
    if (hit.title) {
        if (hit.edge >= 0) { // the edge fits its column to what it holds
            // FitColumns measures all columns, so widths dragged elsewhere are fitted anew as
            // well.
            columnsToFit = true;
            CatchUp();
        } else if (hit.column >= 0) {
            OpenTitleEditor(hit.column);
        }
        return;
    }
    DoubleClickOn(hit.row >= 0 ? rows[static_cast<size_t>(hit.row)].node : nullptr);
}

void CnrDetailsView::PaneContextMenu(CnrPane* pane, QContextMenuEvent* e) {
    e->accept();
    if (!info) return;
    // Asked for with a key, the menu has no meaningful mouse position, so it goes by the cursor.
    if (e->reason() != QContextMenuEvent::Mouse) {
        contextMenuEvent(e);
        return;
    }
    const Hit hit = HitAt(pane->Index(), e->pos());
    ContextMenuOn(hit.row >= 0 ? rows[static_cast<size_t>(hit.row)].node : nullptr, false);
}

void CnrDetailsView::PaneWheel(CnrPane* pane, QWheelEvent* e) {
    // The stronger direction decides, and Shift turns an ordinary wheel sideways.
    const bool sideways = std::abs(e->angleDelta().x()) > std::abs(e->angleDelta().y()) ||
                          (e->modifiers() & Qt::ShiftModifier);
    QScrollBar* bar = sideways ? pane->Bar() : verticalScrollBar();
    if (sideways && !bar->isVisible()) return;
    // The bar handles the event itself and so applies the user's own wheel settings and its
    // limits.
    QApplication::sendEvent(bar, e);
}

// ---- Titles ----------------------------------------------------------------------------------

void CnrDetailsView::OnTitleClicked(int pane, int column) {
    // A slow second click on the same title starts editing it.
    const qint64 now = NowMs();
    // Faster than this it is a double click, which PaneDoubleClick handles. With an interval of
    // 400 ms a second click after 900 ms opens the editor and one after 250 does not; there is no
    // upper limit.
    const bool again = pane == lastTitlePane && column == lastTitleColumn &&
                       now - lastTitleClick > QApplication::doubleClickInterval();
    lastTitlePane = pane;
    lastTitleColumn = column;
    lastTitleClick = now;
    if (again) OpenTitleEditor(column);
}

void CnrDetailsView::OpenTitleEditor(int column) {
    // One edit at a time, whether of a cell or a title.
    if (!info || info->edit.active) return;
    const int p = PaneOf(column);
    if (p < 0 || headerHeight == 0) return;
    PFIELDINFO f = columns[static_cast<size_t>(column)].field;
    // A null record means the title, here and in Container_BeginEdit.
    if (!Container_CanEdit(info, nullptr, f)) return;
    EnsureColumnVisible(column);
    auto* title = new TitleEditor(info, this, panes[static_cast<size_t>(p)]);
    QPointer<TitleEditor> guard(title);
    // Both functions are kept by the container beyond this call, while the editor deletes itself
    // when it finishes; the guard turns null then, and they do nothing or give an empty text.
    auto closeKeeping = [guard]() {
        if (guard) guard->Finish(true);
    };
    auto shownText = [guard] { return guard ? guard->toPlainText() : QString(); };
    if (!Container_BeginEdit(info, nullptr, f, title, closeKeeping, shownText)) {
        // The edit was refused: the editor was not yet shown and can go at once.
        delete title;
        return;
    }
    // Beginning the edit may run the program's code, and the editor may be gone when it returns.
    if (!guard) return;
    title->setFont(font());
    title->setPlainText(TextOf(static_cast<PCSZ>(f->pTitleData)));
    title->setGeometry(TitleRect(column));
    title->selectAll();
    title->show();
    // Last, when text and place are set: from now on losing the keyboard finishes the edit.
    title->setFocus();
}

// ---- Queries -----------------------------------------------------------------------------------

PRECORDCORE CnrDetailsView::RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after) {
    if (!info) return nullptr;
    // The program may ask right after changing records; rows, widths and scrolling must be up to
    // date before places are compared.
    CatchUp();
    // Each row runs through both panes at the same height, so the left one is enough to find it.
    CnrPane* pane = panes[0];
    QWidget* from = parentWidget() ? parentWidget() : this;
    const QRect area(0, RowsTop(), pane->width(), RowsHeight(0));
    // The rectangle comes in the parent's coordinates and is cut to the rows in sight, so neither
    // titles nor scroll bar can match.
    const QRect r = QRect(pane->mapFrom(from, rect.topLeft()), rect.size()).intersected(area);
    if (r.isEmpty() || rows.empty()) return nullptr;
    const Node* afterNode = after ? CnrState::NodeOf(after) : nullptr;
    // To go on from an earlier answer, the walk skips rows up to and including that one. The
    // record must be among the rows walked: for one above the rectangle the end is reached with
    // nothing found.
    bool passed = afterNode == nullptr;
    const long top = verticalScrollBar()->value();
    // Starts at the first row the rectangle touches: with the rows beginning at 20, rows of 18 and
    // a rectangle from 56, that is the third in sight.
    for (long i = top + (r.top() - RowsTop()) / rowHeight; i < Count(); ++i) {
        const QRect row(0, RowsTop() + static_cast<int>(i - top) * rowHeight, pane->width(),
                        rowHeight);
        if (row.top() > r.bottom()) break;
        Node* n = rows[static_cast<size_t>(i)].node;
        if (!passed) {
            passed = n == afterNode;
            continue;
        }
        // Partial takes a row that is merely touched. Otherwise the whole row must lie inside, and
        // as a row is as wide as the pane, so must the rectangle be.
        if (partial ? row.intersects(r) : r.contains(row)) return n->Record();
    }
    return nullptr;
}

} // namespace pmcnr
