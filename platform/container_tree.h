// The container's tree view: a scroll area of its own over the container's plain state.
//
// The rows are the records a tree shows (every record whose ancestors are all expanded) in
// item order, held in one flat list (container_rows.h): inserting a million records costs the
// view nothing until it is shown. Only the rows inside the window are drawn. Nothing here
// recurses, so a tree a hundred thousand levels deep scrolls, expands and collapses like a
// flat one; the view scrolls sideways to keep the cursor's row in sight.
#pragma once

#include "platform/container_rows.h"

#include <QHash>
#include <QPixmap>

namespace pmcnr {

class CnrTreeView : public CnrRowView {
    Q_OBJECT
    friend class TreeAccess;
    friend class TableAccess;
    friend class ItemAccess;

  public:
    CnrTreeView(CnrInfo* info, QWidget* parent);

    void Detach() override;
    void CatchUp(); // rows, scroll ranges and the editor's place, now
    void ApplyAttributes();
    void ApplyFont(const QFont& font);
    LONG LineSpacing() const { return rowHeight; }
    // The first record in item order that the rectangle (in this view's coordinates) touches
    // in part or covers whole; after: only records behind that one.
    PRECORDCORE RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after);

    // ---- For tests ------------------------------------------------------------------
    QRect ItemRect(PRECORDCORE record); // icon and name, viewport coordinates

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void CarryDrag(Node* node, const QPoint& pos) override;
    void BuildRows() override;
    int PageRows() const override;
    void EnsureVisible(long row) override;
    const char* SearchText(Node* node) const override;
    QString EditText(Node* node, PFIELDINFO field) const override;
    QWidget* EditorParent(PFIELDINFO) override { return viewport(); }
    QRect EditorRect(long row, PFIELDINFO field) override;

  private:
    enum class Part { None, Indicator, Item };
    struct Hit {
        long row = -1;
        Part part = Part::None;
    };

    int TextWidth(const Node* node) const;
    int ItemWidth(const Node* node) const;
    int ItemLeft(ULONG depth) const; // content coordinates
    int ContentWidth() const;
    void LayoutScrollBars();
    void QueueScrollBars();
    Hit HitAt(const QPoint& pos);
    QPixmap IconPixmap(HPOINTER hptr);
    void PaintRows(QPainter& painter, const QRect& area);

    // A drag carried among the view's own records: the place under the pointer (the
    // viewport's coordinates), asked of the owner when it changes; its end, dropping or not.
    struct Place {
        Node* target = nullptr;
        ULONG where = CDW_NONE;
    };
    Place PlaceAt(const QPoint& pos);
    void UpdateDrag(const QPoint& pos, Qt::KeyboardModifiers mods);
    void EndDrag(bool drop);
    void PaintDropPlace(QPainter& painter);
    struct {
        bool active = false;
        Ref record, target;
        ULONG where = CDW_NONE;
        bool copy = false;
        bool accepted = false; // the owner takes the record at that place
        QPoint pos;
        Qt::KeyboardModifiers mods;
    } carried;
    QBasicTimer scrollTimer; // scrolls while a carried drag is near the top or bottom edge

    // Expansion by the user.
    void SetExpanded(Node* node, bool expanded);
    void ExpandAllBelow(Node* node);

    ULONG maxDepth = 0;
    int rowHeight = 20;
    int indent = 20;
    int iconSize = 0;
    bool treeLines = false;
    mutable int widestText = 0; // of the names drawn or measured so far
    bool scrollBarsQueued = false;
    bool layingOut = false;

    QHash<HPOINTER, QPixmap> icons;
};

// A scroll bar drawn in strips: Qt's raster engine hands a fill of a hundred lines or more
// to its thread pool, and waking the pool's threads costs more than the fill.
QScrollBar* MakeStripScrollBar(Qt::Orientation orientation, QWidget* parent);

} // namespace pmcnr
