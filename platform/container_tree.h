// The container's tree view: a scroll area of its own over the container's plain state.
//
// The rows are the records a tree shows (every record whose ancestors are all expanded) in
// item order, held in one flat list. The list is built again in one pass, without recursion,
// when the state's layout serial says that links, order or expansion changed, and only when
// the view is about to draw, hit-test or move: inserting a million records costs the view
// nothing until it is shown. Only the rows inside the window are drawn.
//
// The selection is the records' own CRA_SELECTED emphasis, changed through the container so
// that the owner hears of every change; a range (Shift+End, Ctrl+A) is one pass over its rows.
// The cursor is the record with CRA_CURSORED. Nothing here recurses, so a tree a hundred
// thousand levels deep scrolls, expands and collapses like a flat one; the view scrolls
// sideways to keep the cursor's row in sight.
#pragma once

#include "platform/container.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>

#include <vector>

class QLineEdit;

namespace pmcnr {

class CnrTreeView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    CnrTreeView(CnrInfo* info, QWidget* parent);

    void Detach();  // the window goes: forget the state
    void CatchUp(); // rows, scroll ranges and the editor's place, now
    void ApplyAttributes();
    void ApplyFont(const QFont& font);
    LONG LineSpacing() const { return rowHeight; }
    // The first record in item order that the rectangle (in this view's coordinates) touches
    // in part or covers whole; after: only records behind that one.
    PRECORDCORE RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after);
    // Ends the direct edit of a name, taking its text or dropping it.
    void FinishEdit(bool keep);

    // ---- For tests ------------------------------------------------------------------
    struct ShownRow {
        PRECORDCORE record;
        ULONG depth;
    };
    std::vector<ShownRow> ShownRows() const; // as last built, without catching up
    QRect ItemRect(PRECORDCORE record);      // icon and name, viewport coordinates
    int Builds() const { return builds; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Row {
        Node* node;
        ULONG depth;
    };
    // A record held across changes: a freed and reused block is another record.
    struct Ref {
        Node* node = nullptr;
        ULONG serial = 0;
    };
    enum class Part { None, Indicator, Item };
    struct Hit {
        long row = -1;
        Part part = Part::None;
    };

    bool EnsureRows();
    void Build();
    long RowOf(const Node* node) const; // -1 when not a row
    long RowOf(const Ref& ref) const;
    Node* Live(const Ref& ref) const; // null when the record went
    Ref RefTo(Node* node) const { return node ? Ref{node, node->serial} : Ref{}; }
    int PageRows() const;
    int TextWidth(const Node* node) const;
    int ItemWidth(const Node* node) const;
    int ItemLeft(ULONG depth) const; // content coordinates
    int ContentWidth() const;
    void LayoutScrollBars();
    void QueueScrollBars();
    void EnsureVisible(long row);
    Hit HitAt(const QPoint& pos);
    QPixmap IconPixmap(HPOINTER hptr);
    void PaintRows(QPainter& painter, const QRect& area);

    // Selection, always through the container so that the owner is told.
    bool Extended() const;
    bool Selected(const Node* node) const;
    void SetCursor(Node* node, bool anchorToo);
    Node* Cursor(); // the cursored record, which the program may move too
    void Apply(const std::vector<PRECORDCORE>& lose, const std::vector<PRECORDCORE>& gain);
    void SelectOnly(Node* node);
    void Toggle(Node* node);
    void SelectRange(long from, long to, bool keepOthers);
    void SelectAll();
    void MoveTo(long row, Qt::KeyboardModifiers mods);
    void ClickSelect(long row, Qt::KeyboardModifiers mods);
    void NoteRange(long lo, long hi);

    // Expansion by the user.
    void SetExpanded(Node* node, bool expanded);
    void ExpandAllBelow(Node* node);
    bool Search(const QString& text);

    void StartEdit(Node* node);
    void PlaceEditor();

    CnrInfo* info;
    std::vector<Row> rows;
    ULONG builtSerial = 0; // the state's layout serial the rows were built for
    ULONG build = 0;       // stamps viewRow in the records
    int builds = 0;
    ULONG maxDepth = 0;
    int rowHeight = 20;
    int indent = 20;
    int iconSize = 0;
    bool treeLines = false;
    mutable int widestText = 0; // of the names drawn or measured so far
    bool scrollBarsQueued = false;
    bool layingOut = false;

    Ref cursorSeen, anchor; // where this view last knew the cursor, and the ranges' start
    long cursorRow = -1;    // the cursor's row when the rows were last built or it moved
    // The last range the user selected, while the selection is still exactly that range.
    struct {
        ULONG build = 0, selectionSerial = 0;
        long lo = 0, hi = -1;
    } range;

    Ref pressed;
    QPoint pressPos;
    bool dragging = false;
    bool slowClick = false; // the press was on the selected cursor: a second, slow click
    QBasicTimer editTimer;
    Ref editCandidate;

    QPointer<QLineEdit> editor;
    Ref edited;

    QHash<HPOINTER, QPixmap> icons;
    QString searchText;
    qint64 searchTime = 0;
};

} // namespace pmcnr
