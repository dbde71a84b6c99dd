// The container's Qt peer: the tree view (container_tree.h) for CV_TREE, and for the details
// view a model over the plain state with one or two Qt tree views as its panes.
//
// Neither follows every change of the state. The peer catches up once on the next turn of
// the event loop (or before painting, or before a query that needs the drawn view): the tree
// view builds its rows again, and the details model, whose changes mark the parents whose
// children changed, tells its panes about each run of inserted or removed rows in one
// notification. The details model holds records only while the details view is shown.
#pragma once

#include "platform/container.h"
#include "platform/container_tree.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QItemSelection>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

class QSplitter;

namespace pmcnr {

class CnrModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    CnrModel(CnrInfo* info, QObject* parent);

    void Detach(); // the window goes: forget the state
    Node* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(Node* node, int column = 0) const;
    PFIELDINFO FieldAt(int column) const; // null in the tree view
    bool TreeMode() const { return treeMode; }

    // Brings the rows in line with the state's links. Records that became known and carry
    // CRA_EXPANDED or CRA_SELECTED are added to *expanded and *selected.
    void CatchUp(std::vector<Node*>* expanded, std::vector<Node*>* selected);
    // Starts over (view switch, new columns): every record is announced afresh.
    void Rebuild(std::vector<Node*>* expanded, std::vector<Node*>* selected);
    // Forgets every record (the tree view shows them instead).
    void Clear();

    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    int RowOf(Node* node) const;
    void ForgetAll();
    void Announce(Node* node, std::vector<Node*>* expanded, std::vector<Node*>* selected);
    void Drop(Node* node);
    void RemoveGone(Node* parent);
    bool Reordered(Node* parent) const;
    void InsertNew(Node* parent, std::vector<Node*>* expanded, std::vector<Node*>* selected);
    void Renumber(Node* parent, size_t from);
    QVariant CellText(Node* node, PFIELDINFO field) const;
    QIcon Icon(HPOINTER hptr) const;

    CnrInfo* info;
    bool treeMode = true;
    mutable QHash<HPOINTER, QIcon> icons;
    std::vector<Node*> scratch; // the walk stack of Announce and Drop
};

class CnrPeer;

class CnrView : public QTreeView {
    Q_OBJECT
  public:
    CnrView(CnrPeer* peer, QWidget* parent);
    void ScheduleLayout() { scheduleDelayedItemsLayout(); }
    void RunLayout() { executeDelayedItemsLayout(); }
    void SetTreeLines(bool on);
    // Ends this view's editor, taking its text (the delegate serves both panes).
    void CloseKeeping(QWidget* editor);
    bool TreeLines() const { return treeLines; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

  private:
    CnrPeer* peer;
    bool treeLines = false;
};

class CnrDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    CnrDelegate(CnrPeer* peer, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    CnrPeer* peer;
    // The tree fits its width to up to a thousand names each time its layout changes, and a
    // details view its columns to up to a thousand cells each: the sizes of texts already
    // measured, by text (and icon), for the font and icon size below.
    mutable QHash<quint64, QSize> sizes;
    mutable QFont sizesFont;
    mutable QSize sizesDecoration;
};

class CnrPeer : public QWidget {
    Q_OBJECT
  public:
    CnrPeer(CnrInfo* info, QWidget* parent);

    CnrInfo* Info() const { return info; }
    CnrModel* Model() const { return model; }
    CnrView* Pane(int i) const { return panes[i]; }
    CnrTreeView* Tree() const { return tree; }
    bool TreeMode() const { return treeMode; }
    bool Syncing() const { return syncing; }

    void Detach();
    // The state changed: catch up on the next turn of the event loop.
    void ScheduleCatchUp();
    // Catch up now, and lay the views out.
    void CatchUpNow();
    // Window attributes, columns or the split changed.
    void Reconfigure(bool rebuild);
    void ApplySplitbar();
    void ApplyFont(const QFont& font);
    LONG LineSpacing() const;
    // The records' texts or the titles changed: draw them anew, refit the columns.
    void Invalidate();
    // The first record, in item order, that the rectangle touches (Qt coordinates of this
    // widget); after = continue behind that record.
    PRECORDCORE RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after);
    void OpenTitleEditor(int pane, int column);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void CatchUpQueued();

  private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void ApplyPending(const std::vector<Node*>& expanded, const std::vector<Node*>& selected);
    void FitColumns();
    void MatchHeaders();
    void OnHeaderClicked(int pane, int column);

    CnrInfo* info;
    CnrModel* model;
    CnrTreeView* tree;
    bool treeMode = true;
    QSplitter* splitter;
    CnrView* panes[2];
    CnrDelegate* delegates[2];
    bool syncing = false;
    bool queued = false;
    bool columnsToFit = true;
    int lastHeaderPane = -1, lastHeaderColumn = -1;
    qint64 lastHeaderClick = 0;
};

} // namespace pmcnr
