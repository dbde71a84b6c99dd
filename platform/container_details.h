// The container's details view: the top-level records as rows of columns, drawn from the
// records themselves (container_rows.h), in one pane or in two beside a split bar.
//
// Each pane shows its columns' titles above their cells and scrolls its columns sideways on
// its own; the panes share the rows, the vertical scroll bar, the selection and the cursor.
// Columns fit their titles and the texts of the first thousand rows and the rows in sight
// when records come in, their texts change or the font does; a sort or a removal leaves
// them as they are, and so does the user, who may size a column by its title's edge.
// Cells are edited in place (a slow second click, F2), titles too (a double click or a slow
// second click on the title).
#pragma once

#include "platform/container_rows.h"

#include <QWidget>

#include <array>

class QFrame;
class QScrollBar;
class QSplitter;

namespace pmcnr {

class CnrDetailsView;

// One pane: its titles above, its cells below and its own sideways scroll bar; the view
// draws it and takes its mouse.
class CnrPane : public QWidget {
    Q_OBJECT
  public:
    CnrPane(CnrDetailsView* view, int index, QWidget* parent);
    int Index() const { return index; }
    QScrollBar* Bar() const { return bar; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    CnrDetailsView* view;
    int index;
    QScrollBar* bar;
};

class CnrDetailsView : public CnrRowView {
    Q_OBJECT
    friend class TreeAccess;
    friend class TableAccess;
    friend class ItemAccess;

  public:
    CnrDetailsView(CnrInfo* info, QWidget* parent);

    void Detach() override;
    void CatchUp(); // rows, column widths, scroll ranges and the editor's place, now
    // Columns, titles, panes and split bar as the state has them; newColumns: fit them all.
    void Reconfigure(bool newColumns);
    void ApplySplitbar();
    void ApplyFont(const QFont& font);
    // The records' texts or the titles changed: draw them anew, fit the columns.
    void Invalidate();
    LONG LineSpacing() const { return rowHeight; }
    // The first record in item order whose row the rectangle (in this view's parent's
    // coordinates) touches or covers whole; after: only records behind that one.
    PRECORDCORE RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after);
    void OpenTitleEditor(int column);

    // ---- For tests ------------------------------------------------------------------
    CnrPane* Pane(int i) const { return panes[static_cast<size_t>(i)]; }
    QSplitter* Splitter() const { return splitter; }
    int PaneOf(int column) const; // -1: not shown
    int ColumnWidth(int column) const;
    int TitleWidth(int column) const; // the width its title needs
    int HeaderHeight() const { return headerHeight; }
    QRect CellRect(PRECORDCORE record, int column); // in its pane
    QRect TitleRect(int column) const;              // in its pane
    QString CellText(PRECORDCORE record, int column) const;
    QString TitleText(int column) const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void BuildRows() override;
    int PageRows() const override;
    void EnsureVisible(long row) override;
    void Redraw() override;
    const char* SearchText(Node* node) const override;
    PFIELDINFO CurrentField() const override;
    PFIELDINFO FieldToEdit(Node* node) override;
    // A record the program selects is edited from its first column, as a click leaves it.
    void CursorMovedByProgram() override { currentColumn = 0; }
    QString EditText(Node* node, PFIELDINFO field) const override;
    QWidget* EditorParent(PFIELDINFO field) override;
    QRect EditorRect(long row, PFIELDINFO field) override;

  private:
    friend class CnrPane;

    struct Column {
        PFIELDINFO field = nullptr;
        int width = 0;
        int pane = -1; // -1: hidden (CFA_INVISIBLE)
        int left = 0;  // where it begins in its pane's content
    };
    // What a point of a pane is over.
    struct Hit {
        long row = -1;   // a row of the rows area
        int column = -1; // the column under the point, in the rows or the titles
        int edge = -1;   // the column whose right edge of its title the point is on
        bool title = false;
    };

    bool Split() const;
    void LayOutColumns();
    void FitColumns();
    int CellWidth(Node* node, const Column& column) const;
    int CharsWidth(const char* psz) const;
    void MeasureFont();
    void LayoutScrollBars();
    void QueueScrollBars();
    int RowsTop() const { return headerHeight; }
    int RowsHeight(int pane) const;
    int PaneContentWidth(int pane) const;
    void EnsureColumnVisible(int column);
    int FieldColumn(PFIELDINFO field) const;
    Hit HitAt(int pane, const QPoint& pos);
    void MoveColumn(int step);
    void OnTitleClicked(int pane, int column);

    void PaintPane(CnrPane* pane, QPainter& painter, const QRect& area);
    void PanePress(CnrPane* pane, QMouseEvent* event);
    void PaneMove(CnrPane* pane, QMouseEvent* event);
    void PaneRelease(CnrPane* pane, QMouseEvent* event);
    void PaneDoubleClick(CnrPane* pane, QMouseEvent* event);
    void PaneContextMenu(CnrPane* pane, QContextMenuEvent* event);
    void PaneWheel(CnrPane* pane, QWheelEvent* event);
    void PaneResized();

    QSplitter* splitter;
    std::array<QFrame*, 2> frames{}; // each pane in its frame, in the splitter
    std::array<CnrPane*, 2> panes{};
    std::vector<Column> columns;
    int currentColumn = 0; // the column F2 edits and Left and Right move
    int rowHeight = 16;
    int headerHeight = 0;
    int textMargin = 3;
    std::array<qreal, 256> charWidth{}; // the font's advance of each code page byte
    bool columnsToFit = true;
    ULONG insertsFitted = 0; // the state's insert serial the columns were fitted for
    bool scrollBarsQueued = false;
    bool layingOut = false;

    // A column being sized by its title's edge.
    int sizing = -1;
    int sizingFrom = 0, sizingWidth = 0;
    bool titlePressed = false;
    int lastTitlePane = -1, lastTitleColumn = -1;
    qint64 lastTitleClick = 0;
};

} // namespace pmcnr
