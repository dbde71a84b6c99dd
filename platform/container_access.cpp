// The container's views for screen readers (container_access.h).
//
// Not done: a reader cannot select, expand or edit through these interfaces; the user's keys
// and the mouse do that, and the reader hears of it.
#include "platform/container_access.h"

#include "platform/container_details.h"
#include "platform/container_tree.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

namespace pmcnr {

namespace {
// A title drawn on two lines reads as one.
QString OneLine(QString text) {
    // The text comes by value, so the caller's string keeps its line breaks: "Last\nname" is read
    // as "Last name" and still drawn on two lines.
    return text.replace(u'\n', u' ');
}
} // namespace

// ---- The items --------------------------------------------------------------------------------

// One item of a view: a tree row (column -1), a details cell (column >= 0, node set) or a
// column's title (node null). It stays the same item while its record lives.
class ItemAccess : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    // The serial is copied now, while the node is known to live; later it tells this record from
    // another one that came to stand at the same address. A title has no node and takes serial 0.
    ItemAccess(CnrRowView* view, Node* node, int column)
        : view_(view), node_(node), serial_(node ? node->serial : 0), column_(column) {}

    CnrRowView* View() const { return view_; }
    Node* NodeRef() const { return node_; }
    ULONG Serial() const { return serial_; }
    int Column() const { return column_; }
    bool Title() const { return !node_; }

    bool isValid() const override;
    // Items are not QObjects, so an event about one has to be built from the interface itself, as
    // TellCurrent does.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return view_ && view_->window() ? view_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        // Asks Qt for the view's interface instead of keeping a pointer to it; Qt keeps one
        // interface per object, so this is the ViewAccess that made the item.
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override {
        // Tree rows have column -1 and so do not pass for table cells; titles and cells do. The
        // cast must be explicit: the cell interface is the second base, and its address differs
        // from that of the item, which a void pointer could not put right.
        if (t == QAccessible::TableCellInterface && column_ >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // Cells and titles of the details view.
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    long Row() const; // -1: not a row now
    bool Current() const;

    // Weak, because Qt's cache owns the item and the view may be destroyed while a reader still
    // holds it.
    QPointer<CnrRowView> view_;
    // Must not be followed before isValid() or Live() has confirmed it together with serial_: the
    // record may be gone and the pointer stale.
    Node* node_;
    ULONG serial_;
    int column_;
};

// ---- The views ----------------------------------------------------------------------------------

// What both views share: their items, made once and kept by record and column.
class ViewAccess : public QAccessibleWidget {
  public:
    ViewAccess(CnrRowView* view, QAccessible::Role role) : QAccessibleWidget(view, role) {}
    ~ViewAccess() override {
        // At the end of the program Qt's cache deletes every item itself.
        if (QCoreApplication::instance()) Forget();
    }

    CnrRowView* View() const { return static_cast<CnrRowView*>(widget()); }
    // The order matters: View() can be followed only once the base class has found the widget
    // alive. A view without info has been detached from its container and has nothing to tell.
    bool isValid() const override { return QAccessibleWidget::isValid() && View()->info; }

    // The item of a record (tree rows: column -1) or of a column's title (node null).
    ItemAccess* Item(Node* node, int column) const;
    // The item that is current: the cursor's row (and in a table its current column).
    virtual ItemAccess* CurrentItem() const = 0;
    // Without the keyboard in the view there is no focused child, though the cursor still stands
    // on a row.
    QAccessibleInterface* focusChild() const override {
        return View()->hasFocus() ? CurrentItem() : nullptr;
    }
    // The rows are new: items whose record went are dropped.
    void Prune();

    // Brings the rows up to date before counting them, so an index checked against the result fits
    // the rows vector as it is now.
    long Rows() const {
        View()->EnsureRows();
        return View()->Count();
    }
    // Null for a row out of range, which child, cellAt and their callers pass on to the reader as
    // no item.
    Node* NodeAt(long row) const {
        if (row < 0 || row >= Rows()) return nullptr;
        return View()->rows[static_cast<size_t>(row)].node;
    }
    // The stored pointer goes through Live with its serial first, so a record that went is not
    // mistaken for a newer one. Titles are in no row: -1.
    long RowOfItem(const ItemAccess* item) const {
        if (!item || item->Title()) return -1;
        Node* n = View()->Live({item->NodeRef(), item->Serial()});
        return View()->RowOf(n);
    }

  private:
    void Forget();
    // Keyed by node and column: (node, -1) is a tree row, (null, 2) the title of column 2. The
    // values are Qt's ids and not pointers, so an item that Qt has already deleted is found
    // missing instead of dangling. Mutable because Item, which is const, fills it.
    mutable std::map<std::pair<Node*, int>, QAccessible::Id> items_;
};

// The tree is told flat: each row is a direct child of the view, whatever its depth, so a child's
// index is its row number and the items have no children themselves.
class TreeAccess : public ViewAccess {
  public:
    explicit TreeAccess(CnrTreeView* view) : ViewAccess(view, QAccessible::Tree) {}
    CnrTreeView* Tree() const { return static_cast<CnrTreeView*>(widget()); }

    int childCount() const override { return static_cast<int>(Rows()); }
    QAccessibleInterface* child(int index) const override {
        Node* n = NodeAt(index);
        return n ? Item(n, -1) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const ItemAccess*>(child);
        // An interface of another kind or an item of another view is no child here, even when its
        // record has a row number of its own.
        return item && item->View() == View() ? static_cast<int>(RowOfItem(item)) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The reader gives screen coordinates, while ItemRect works in those of the viewport.
        const QPoint pos = Tree()->viewport()->mapFromGlobal(QPoint(x, y));
        const long top = Tree()->verticalScrollBar()->value();
        // Looks at one row more than a page holds, since the last one may be cut off at the
        // bottom: with top 10 and a page of 5, rows 10 to 15 are tried.
        for (long row = top; row < Rows() && row <= top + Tree()->PageRows(); ++row) {
            Node* n = NodeAt(row);
            if (Tree()->ItemRect(n->Record()).contains(pos)) return Item(n, -1);
        }
        return nullptr;
    }
    ItemAccess* CurrentItem() const override {
        Node* c = View()->Cursor();
        // A cursor on a record that is not among the rows gives no current item.
        return View()->RowOf(c) >= 0 ? Item(c, -1) : nullptr;
    }
};

class TableAccess : public ViewAccess, public QAccessibleTableInterface {
  public:
    explicit TableAccess(CnrDetailsView* view) : ViewAccess(view, QAccessible::Table) {}
    CnrDetailsView* Details() const { return static_cast<CnrDetailsView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return ViewAccess::interface_cast(t);
    }

    // The columns a user sees, in their order; the details view's index of each.
    std::vector<int> Shown() const {
        // A reader's column number counts the shown columns, while an item's column is the details
        // view's index. With columns A, B (hidden) and C this gives {0, 2}: the reader's column 1
        // is C, and ShownIndex(2) is 1 again. ShownIndex(1) is -1.
        std::vector<int> out;
        const auto& columns = Details()->columns;
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].pane >= 0) out.push_back(static_cast<int>(c));
        return out;
    }
    int ShownIndex(int column) const {
        const std::vector<int> s = Shown();
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] == column) return static_cast<int>(i);
        return -1;
    }

    // The children: the titles, then the cells row by row.
    int childCount() const override {
        // With 3 shown columns and 10 rows there are 3 titles and 30 cells, 33 children.
        const long n = static_cast<long>(Shown().size());
        return static_cast<int>(n + n * Rows());
    }
    QAccessibleInterface* child(int index) const override {
        const std::vector<int> s = Shown();
        const int n = static_cast<int>(s.size());
        if (index < 0 || n == 0) return nullptr;
        // The titles take the first n places, hence the 1 taken off the row below: with n = 3,
        // index 2 is the last title and index 7 gives 7 / 3 - 1 = row 1 and 7 % 3 = column 1.
        if (index < n) return Item(nullptr, s[static_cast<size_t>(index)]);
        return cellAt(index / n - 1, index % n);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const ItemAccess*>(child);
        if (!item || item->View() != View()) return -1;
        const int n = static_cast<int>(Shown().size());
        const int c = ShownIndex(item->Column());
        if (c < 0) return -1;
        if (item->Title()) return c;
        const long row = RowOfItem(item);
        // The reverse of child: row 1, column 1 of 3 gives (1 + 1) * 3 + 1 = 7. The two must
        // change together, or a reader that goes from an item to its index and back lands
        // elsewhere.
        return row < 0 ? -1 : static_cast<int>((row + 1) * n + c);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const std::vector<int> s = Shown();
        const int n = static_cast<int>(s.size());
        // The items' rects are in screen coordinates already, so the point is compared as it came.
        for (int c = 0; c < n; ++c)
            if (QAccessibleInterface* title = Item(nullptr, s[static_cast<size_t>(c)]);
                title->rect().contains(x, y))
                return title;
        // Only the rows in sight can be under a point.
        const long top = Details()->verticalScrollBar()->value();
        for (long row = top; row < Rows() && row <= top + Details()->PageRows(); ++row)
            for (int c = 0; c < n; ++c)
                if (QAccessibleInterface* cell = cellAt(static_cast<int>(row), c);
                    cell && cell->rect().contains(x, y))
                    return cell;
        return nullptr;
    }
    ItemAccess* CurrentItem() const override {
        Node* c = View()->Cursor();
        if (View()->RowOf(c) < 0) return nullptr;
        const int column = Details()->currentColumn;
        // The current column may have been hidden since the cursor was put there; the row's first
        // shown cell then stands for it, so that the reader still hears of the row.
        if (ShownIndex(column) >= 0) return Item(c, column);
        const std::vector<int> s = Shown();
        return s.empty() ? nullptr : Item(c, s.front());
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // The column is the reader's number, counted over the shown columns; the item is made with the
    // details view's own index.
    QAccessibleInterface* cellAt(int row, int column) const override {
        const std::vector<int> s = Shown();
        Node* n = NodeAt(row);
        if (!n || column < 0 || column >= static_cast<int>(s.size())) return nullptr;
        return Item(n, s[static_cast<size_t>(column)]);
    }
    int selectedCellCount() const override {
        // Selection goes by whole rows, so each selected row brings all its shown cells.
        return selectedRowCount() * static_cast<int>(Shown().size());
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> out;
        const int n = static_cast<int>(Shown().size());
        for (int row : selectedRows())
            for (int c = 0; c < n; ++c)
                out.push_back(cellAt(row, c));
        return out;
    }
    QString columnDescription(int column) const override {
        const std::vector<int> s = Shown();
        if (column < 0 || column >= static_cast<int>(s.size())) return {};
        return OneLine(Details()->TitleText(s[static_cast<size_t>(column)]));
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return static_cast<int>(Shown().size()); }
    int rowCount() const override { return static_cast<int>(Rows()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> out;
        // A reader may still ask after the view was detached, when there is no selection list to
        // walk.
        if (!View()->info) return out;
        for (Node* n = View()->info->state.FirstInSelectionList(); n; n = n->selNext) {
            const long row = View()->RowOf(n);
            // A selected record that is not among the rows has no number a reader could use and is
            // left out.
            if (row >= 0) out.push_back(static_cast<int>(row));
        }
        // The list is walked as its links go; sorting gives the reader the rows from top to
        // bottom, and selectedCells its cells in the same order.
        std::sort(out.begin(), out.end());
        return out;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return View()->Selected(NodeAt(row)); }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Nothing to bring up to date: counts and places are worked out from the view at each
    // question.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}
};

// ---- ViewAccess ---------------------------------------------------------------------------------

ItemAccess* ViewAccess::Item(Node* node, int column) const {
    const auto key = std::make_pair(node, column);
    auto it = items_.find(key);
    if (it != items_.end()) {
        auto* item = static_cast<ItemAccess*>(QAccessible::accessibleInterface(it->second));
        // The same address with another serial means that the old record was freed and a new one
        // took its place. The old item must not speak for it, so it is deleted and a new one made
        // below.
        if (item && (!node || item->Serial() == node->serial)) return item;
        if (item) QAccessible::deleteAccessibleInterface(it->second);
        items_.erase(it);
    }
    auto* item = new ItemAccess(View(), node, column);
    // From here Qt's cache owns the item and only the id is kept; it is deleted through
    // deleteAccessibleInterface, not with delete.
    items_[key] = QAccessible::registerAccessibleInterface(item);
    return item;
}

void ViewAccess::Prune() {
    for (auto it = items_.begin(); it != items_.end();) {
        auto* item = static_cast<ItemAccess*>(QAccessible::accessibleInterface(it->second));
        // Titles stay, as they belong to no row; isValid checks their column when asked. A record
        // that lives but has left the rows loses its item too, and Item makes another if it comes
        // back.
        const bool keep = item && (item->Title() || RowOfItem(item) >= 0);
        if (keep) {
            ++it;
            continue;
        }
        if (item) QAccessible::deleteAccessibleInterface(it->second);
        // Erasing ends the iterator, so the walk goes on from the one that erase returns.
        it = items_.erase(it);
    }
}

void ViewAccess::Forget() {
    // An id whose item Qt has already dropped is passed over.
    for (const auto& [key, id] : items_)
        if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    items_.clear();
}

namespace {

ViewAccess* AccessOf(CnrRowView* view) {
    if (!view) return nullptr;
    // Qt makes the interface through Factory if the view has none yet. The result is null when the
    // interface is of another kind, for instance when Factory was not installed.
    return dynamic_cast<ViewAccess*>(QAccessible::queryAccessibleInterface(view));
}

} // namespace

// ---- ItemAccess ---------------------------------------------------------------------------------

bool ItemAccess::isValid() const {
    if (!view_ || !view_->info) return false;
    // A title lives as long as its column index exists in the container; a hidden column's title
    // is valid too, but has an empty rect.
    if (Title()) return column_ < static_cast<int>(view_->info->state.Columns().size());
    return Row() >= 0;
}

long ItemAccess::Row() const {
    if (!view_) return -1;
    // The rows may be waiting to be rebuilt, and a number from the old ones would point at another
    // record.
    view_->EnsureRows();
    return view_->RowOf(view_->Live({node_, serial_}));
}

bool ItemAccess::Current() const {
    ViewAccess* v = AccessOf(view_);
    // Comparing pointers is enough, because Item hands out the same item for the same node and
    // column.
    return v && v->CurrentItem() == this;
}

QString ItemAccess::text(QAccessible::Text t) const {
    // The validity check comes before any use of node_, which may be stale. Descriptions, values
    // and the like are left empty.
    if (t != QAccessible::Name || !isValid()) return {};
    if (column_ < 0) return static_cast<CnrTreeView*>(view_.data())->EditText(node_, nullptr);
    auto* details = static_cast<CnrDetailsView*>(view_.data());
    if (Title()) return OneLine(details->TitleText(column_));
    return details->CellText(node_->Record(), column_);
}

QRect ItemAccess::rect() const {
    if (!isValid()) return {};
    if (column_ < 0) {
        auto* tree = static_cast<CnrTreeView*>(view_.data());
        const QRect r = tree->ItemRect(node_->Record());
        return QRect(tree->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    auto* details = static_cast<CnrDetailsView*>(view_.data());
    // A hidden column is in no pane, so its items have an empty rect and state() calls them
    // offscreen.
    const int pane = details->PaneOf(column_);
    if (pane < 0) return {};
    const QRect r =
        Title() ? details->TitleRect(column_) : details->CellRect(node_->Record(), column_);
    // Title and cell rects count from the pane's corner with its sideways scrolling taken off, so
    // they must be mapped by that same pane.
    return QRect(details->Pane(pane)->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::Role ItemAccess::role() const {
    if (column_ < 0) return QAccessible::TreeItem;
    return Title() ? QAccessible::ColumnHeader : QAccessible::Cell;
}

QAccessible::State ItemAccess::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    // A title can be neither selected nor given the cursor, so it reports no state beyond being
    // valid.
    if (Title()) return s;
    s.selectable = true;
    s.focusable = true;
    s.selected = view_->Selected(node_);
    s.active = Current();
    // Active marks the cursor's item even while the keyboard is elsewhere; focused needs both.
    s.focused = s.active && view_->hasFocus();
    if (view_->info->state.Style() & CCS_EXTENDSEL) s.extSelectable = true;
    if (column_ < 0) {
        // Only a record with children can be opened, so a leaf is told neither as expanded nor as
        // collapsed.
        if (node_->first) {
            s.expandable = true;
            const bool open = node_->Record()->flRecordAttr & CRA_EXPANDED;
            s.expanded = open;
            s.collapsed = !open;
        }
    } else if (view_->info) {
        const PFIELDINFO f = view_->info->state.Columns()[static_cast<size_t>(column_)];
        s.editable = Container_CanEdit(view_->info, node_->Record(), f);
    }
    const QRect r = rect();
    // The rect is mapped back from the screen to be compared with the view's own. CellRect also
    // answers for rows scrolled out of sight, with a place above or below the view, and those
    // count as offscreen here.
    s.offscreen = r.isEmpty() ||
                  !view_->rect().intersects(QRect(view_->mapFromGlobal(r.topLeft()), r.size()));
    return s;
}

QList<QAccessibleInterface*> ItemAccess::columnHeaderCells() const {
    ViewAccess* v = AccessOf(view_);
    if (!v || column_ < 0) return {};
    // A title asked for its header gives itself, since it is the item of (null, column).
    return {v->Item(nullptr, column_)};
}

int ItemAccess::columnIndex() const {
    auto* t = dynamic_cast<TableAccess*>(AccessOf(view_));
    // For a tree row the cast gives null, and so -1; in the table the answer is the reader's
    // number, not column_.
    return t ? t->ShownIndex(column_) : -1;
}

int ItemAccess::rowIndex() const {
    // Rows count from the first record, so the titles have no row, although they come first among
    // the children.
    return Title() ? -1 : static_cast<int>(Row());
}

// ---- Installing and telling
// -----------------------------------------------------------------------

namespace {

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Qt asks with the class name from the meta object, namespace included. If a view class is
    // renamed and this string is not, Qt falls back to a plain widget interface and the rows go
    // silent.
    if (className == QLatin1String("pmcnr::CnrTreeView"))
        return new TreeAccess(static_cast<CnrTreeView*>(object));
    if (className == QLatin1String("pmcnr::CnrDetailsView"))
        return new TableAccess(static_cast<CnrDetailsView*>(object));
    return nullptr;
}

void TellCurrent(CnrRowView* view) {
    ViewAccess* v = AccessOf(view);
    if (!v || !v->isValid()) return;
    ItemAccess* item = v->CurrentItem();
    if (!item) return;
    // Focus is told before selection, and only while the view has the keyboard; otherwise a cursor
    // moved by the program would draw the reader away from where the user is.
    if (view->hasFocus()) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    // Sent even if the selection did not change: it says whether the item that is current now is
    // selected.
    QAccessibleEvent selection(item, item->state().selected ? QAccessible::SelectionAdd
                                                            : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&selection);
}

} // namespace

void InstallContainerAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

void AccessCursorMoved(CnrRowView* view) {
    if (!view || !QAccessible::isActive() || view->accessQueued) return;
    // Several moves in one turn of the event loop make one telling. The item is looked up when the
    // timer fires, so the reader hears of the last place and not of those passed on the way.
    view->accessQueued = true;
    QPointer<CnrRowView> guard(view);
    QTimer::singleShot(0, view, [guard] {
        if (!guard) return;
        // Cleared before telling, so that a move made in answer to the event is queued again and
        // not lost.
        guard->accessQueued = false;
        TellCurrent(guard);
    });
}

void AccessExpandedChanged(CnrRowView* view, Node* node) {
    if (!view || !node || !QAccessible::isActive()) return;
    ViewAccess* v = AccessOf(view);
    if (!v || view->RowOf(node) < 0) return;
    QAccessible::State changed;
    // These bits say which states changed, not their new values; the reader takes those from the
    // item's state().
    changed.expanded = changed.collapsed = true;
    QAccessibleStateChangeEvent event(v->Item(node, -1), changed);
    QAccessible::updateAccessibility(&event);
    // Bridges that pass on no expansion (Qt's own to AT-SPI) still make a reader read the
    // current item again, with its state, when it is told of the focus once more.
    if (v->CurrentItem() && v->CurrentItem()->NodeRef() == node) AccessCursorMoved(view);
}

void AccessRowsChanged(CnrRowView* view) {
    if (!view || !QAccessible::isActive() || view->accessRowsQueued) return;
    view->accessRowsQueued = true;
    QPointer<CnrRowView> guard(view);
    QTimer::singleShot(0, view, [guard] {
        if (!guard) return;
        guard->accessRowsQueued = false;
        // Dropped before the reorder is told, so that a reader asking in answer to it meets items
        // of the present rows.
        if (ViewAccess* v = AccessOf(guard)) v->Prune();
        QAccessibleEvent reorder(guard.data(), QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    });
}

} // namespace pmcnr
