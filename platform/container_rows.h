// What the container's two views share: a flat list of the rows they show, the selection and
// the cursor kept in the records, the keys that move them, and the direct editor of a text.
//
// A view builds its rows again in one pass when the state's layout serial says that links,
// order or expansion changed, and only when it is about to draw, hit-test or move. Each
// record carries its row and the build that stamped it, so a record's row is found at once.
//
// The selection is the records' own CRA_SELECTED emphasis, changed through the container so
// that the owner hears of every change; a range (Shift+End, Ctrl+A) is one pass over its
// rows. The cursor is the record with CRA_CURSORED; the program may move it too (a record it
// selects), and ranges then start there.
#pragma once

#include "platform/container.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>

#include <vector>

class QLineEdit;

namespace pmcnr {

class CnrRowView : public QAbstractScrollArea {
    Q_OBJECT
    friend class ViewAccess;
    friend class TreeAccess;
    friend class TableAccess;
    friend class ItemAccess;
    friend void AccessCursorMoved(CnrRowView* view);
    friend void AccessRowsChanged(CnrRowView* view);
    friend void AccessExpandedChanged(CnrRowView* view, Node* node);

  public:
    CnrRowView(CnrInfo* info, QWidget* parent);

    virtual void Detach(); // the window goes: forget the state
    // The records carry the rows of one view, the one shown: the other builds none. One
    // coming out builds its rows anew (the other view's were in the records meanwhile).
    void SetShown(bool on) {
        shown = on;
        builtSerial = 0;
    }
    // Ends the direct edit, taking its text or dropping it.
    void FinishEdit(bool keep);

    // ---- For tests ------------------------------------------------------------------
    struct ShownRow {
        PRECORDCORE record;
        ULONG depth;
    };
    std::vector<ShownRow> ShownRows() const; // as last built, without catching up
    int Builds() const { return builds; }

  protected:
    struct Row {
        Node* node;
        ULONG depth;
    };
    // A record held across changes: a freed and reused block is another record.
    struct Ref {
        Node* node = nullptr;
        ULONG serial = 0;
    };

    // ---- Rows ---------------------------------------------------------------------------
    // Builds the rows when the state changed since; true when it did.
    bool EnsureRows();
    // The view's own rows, in order, each added with AddRow.
    virtual void BuildRows() = 0;
    void AddRow(Node* node, ULONG depth);
    long RowOf(const Node* node) const; // -1 when not a row
    long RowOf(const Ref& ref) const;
    Node* Live(const Ref& ref) const; // null when the record went
    Ref RefTo(Node* node) const { return node ? Ref{node, node->serial} : Ref{}; }
    long Count() const { return static_cast<long>(rows.size()); }
    virtual int PageRows() const = 0;
    virtual void EnsureVisible(long row) = 0;
    // Draws again what shows the rows.
    virtual void Redraw() { viewport()->update(); }

    // ---- Selection, always through the container so that the owner is told -------------
    bool Extended() const;
    bool Selected(const Node* node) const;
    void SetCursor(Node* node, bool anchorToo);
    Node* Cursor(); // the cursored record, which the program may move too
    virtual void CursorMovedByProgram() {}
    // Scrolls the cursor's row into sight when the program made a record cursored since.
    void RevealCursorIfAsked();
    void Apply(const std::vector<PRECORDCORE>& lose, const std::vector<PRECORDCORE>& gain);
    void SelectOnly(Node* node);
    void Toggle(Node* node);
    void SelectRange(long from, long to, bool keepOthers);
    void SelectAll();
    void MoveTo(long row, Qt::KeyboardModifiers mods);
    void ClickSelect(long row, Qt::KeyboardModifiers mods);

    // ---- Keys and the mouse ---------------------------------------------------------------
    // The keys both views know: Enter, F2, Up, Down, Home, End, the page keys, Space,
    // Ctrl+A and type-ahead. False for any other key.
    bool CommonKey(QKeyEvent* event);
    // The text type-ahead looks at (null: the row has none), and the field F2 edits (null:
    // pszTree).
    virtual const char* SearchText(Node* node) const = 0;
    virtual PFIELDINFO CurrentField() const { return nullptr; }
    // The field F2 edits in a node's row: the current one, or where that cannot be edited the
    // nearest one that can.
    virtual PFIELDINFO FieldToEdit(Node*) { return CurrentField(); }
    // The left button pressed on a row's item (a record, or its cell), released, moved with
    // the button held, and a double click on an item or on empty space (null).
    void PressItem(long row, Qt::KeyboardModifiers mods, const QPoint& pos, PFIELDINFO field);
    void DragFrom(const QPoint& pos, QWidget* where);
    // The owner had the view carry the drag of that record, which began at pos (the
    // coordinates DragFrom was given).
    virtual void CarryDrag(Node*, const QPoint&) {}
    void ReleaseItem();
    void ForgetPress();
    void DoubleClickOn(Node* node);
    // The context menu gesture: by the mouse on a record or on none, by the keyboard on
    // the cursor's record (which alone is selected then).
    void ContextMenuOn(Node* node, bool fromKeyboard);
    void timerEvent(QTimerEvent* event) override;

    // ---- Direct editing ------------------------------------------------------------------
    // Opens the editor of the record's text: pszTree (field null) or a column's cell.
    void StartEdit(Node* node, PFIELDINFO field);
    virtual QString EditText(Node* node, PFIELDINFO field) const = 0;
    // Where the editor goes, in the coordinates of EditorParent; empty: out of sight.
    virtual QWidget* EditorParent(PFIELDINFO field) = 0;
    virtual QRect EditorRect(long row, PFIELDINFO field) = 0;
    void PlaceEditor();
    // Ends the editor when its record went (without text) or left the rows (with it).
    void CheckEditor();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CnrInfo* info;
    bool shown = true;
    std::vector<Row> rows;
    ULONG builtSerial = 0; // the state's layout serial the rows were built for
    ULONG build = 0;       // stamps viewRow in the records
    int builds = 0;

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
    PFIELDINFO editCandidateField = nullptr;

    QPointer<QLineEdit> editor;
    Ref edited;
    PFIELDINFO editedField = nullptr;

    QString searchText;
    qint64 searchTime = 0;

    // A screen reader is to hear of the current item, of new rows (container_access.h).
    bool accessQueued = false;
    bool accessRowsQueued = false;

  private:
    bool Search(const QString& text);
};

qint64 NowMs();

} // namespace pmcnr
