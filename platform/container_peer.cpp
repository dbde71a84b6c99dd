// The container's Qt peer: the model over the plain state, the panes, editing gestures.
#include "platform/container_peer.h"
#include "platform/pmi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace pmcnr {

namespace {

QString TextOf(PCSZ psz) {
    if (!psz) return {};
    return pmi::ToUnicode(psz, std::strlen(psz));
}

Qt::Alignment AlignmentOf(ULONG fl) {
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

qint64 NowMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// The editor of a column title: a title may hold line breaks (Shift+Enter); Enter or
// leaving the editor takes the text, Escape drops it.
class TitleEditor : public QPlainTextEdit {
  public:
    TitleEditor(CnrPeer* peer, QWidget* parent) : QPlainTextEdit(parent), peer(peer) {
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    void Finish(bool keep) {
        if (finished) return;
        finished = true;
        // The keyboard goes back to the view whose title was edited (the editor sits in its
        // header's viewport), so the window's keys work again at once.
        QWidget* view = parentWidget() && parentWidget()->parentWidget()
                            ? parentWidget()->parentWidget()->parentWidget()
                            : nullptr;
        const bool hadFocus = window() && window()->focusWidget() == this;
        if (CnrInfo* info = peer ? peer->Info() : nullptr) {
            if (keep) Container_CommitEdit(info, pmi::FromUnicode(toPlainText()));
            Container_EndEdit(info, this);
        }
        hide();
        if (hadFocus && view) view->setFocus(Qt::OtherFocusReason);
        deleteLater();
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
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
    QPointer<CnrPeer> peer;
    bool finished = false;
};

} // namespace

// ---- The model -------------------------------------------------------------------------

CnrModel::CnrModel(CnrInfo* i, QObject* parent) : QAbstractItemModel(parent), info(i) {}

void CnrModel::Detach() {
    beginResetModel();
    if (info) {
        // Forget what was announced, so that nothing refers to the records any more.
        std::vector<Node*> stack{info->state.Root()};
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            for (Node* k : n->mirror.kids)
                stack.push_back(k);
            n->mirror.kids.clear();
        }
    }
    info = nullptr;
    endResetModel();
}

Node* CnrModel::NodeAt(const QModelIndex& index) const {
    if (!info || !index.isValid()) return nullptr;
    return static_cast<Node*>(index.internalPointer());
}

int CnrModel::RowOf(Node* n) const {
    const std::vector<Node*>& kids = n->mirror.parent->mirror.kids;
    size_t row = static_cast<size_t>(n->mirror.row);
    if (row < kids.size() && kids[row] == n) return n->mirror.row;
    auto it = std::find(kids.begin(), kids.end(), n);
    n->mirror.row = static_cast<int>(it - kids.begin());
    return n->mirror.row;
}

QModelIndex CnrModel::IndexOf(Node* n, int column) const {
    if (!info || !n || n == info->state.Root() || !n->mirror.shown || !n->mirror.parent) return {};
    return createIndex(RowOf(n), column, n);
}

PFIELDINFO CnrModel::FieldAt(int column) const {
    if (!info || treeMode) return nullptr;
    const auto& cols = info->state.Columns();
    if (column < 0 || static_cast<size_t>(column) >= cols.size()) return nullptr;
    return cols[static_cast<size_t>(column)];
}

QModelIndex CnrModel::index(int row, int column, const QModelIndex& parent) const {
    if (!info || row < 0 || column < 0 || column >= columnCount(parent)) return {};
    Node* p = parent.isValid() ? NodeAt(parent) : info->state.Root();
    if (!p || static_cast<size_t>(row) >= p->mirror.kids.size()) return {};
    Node* n = p->mirror.kids[static_cast<size_t>(row)];
    n->mirror.row = row;
    return createIndex(row, column, n);
}

QModelIndex CnrModel::parent(const QModelIndex& index) const {
    Node* n = NodeAt(index);
    if (!n || !n->mirror.parent || n->mirror.parent == info->state.Root()) return {};
    return IndexOf(n->mirror.parent);
}

int CnrModel::rowCount(const QModelIndex& parent) const {
    if (!info) return 0;
    if (parent.isValid() && parent.column() != 0) return 0;
    Node* p = parent.isValid() ? NodeAt(parent) : info->state.Root();
    return p ? static_cast<int>(p->mirror.kids.size()) : 0;
}

int CnrModel::columnCount(const QModelIndex&) const {
    if (!info || treeMode) return 1;
    return std::max<int>(1, static_cast<int>(info->state.Columns().size()));
}

QIcon CnrModel::Icon(HPOINTER hptr) const {
    auto it = icons.find(hptr);
    if (it != icons.end()) return *it;
    QIcon icon = pmi::IconFromPointer(hptr);
    icons.insert(hptr, icon);
    return icon;
}

QVariant CnrModel::CellText(Node* n, PFIELDINFO f) const {
    PRECORDCORE rec = n->Record();
    if (f->flData & CFA_STRING) {
        PSZ* pp = Container_TextPointer(info, rec, f);
        return pp ? TextOf(*pp) : QString();
    }
    if (f->flData & CFA_DATE) {
        if (f->offStruct + sizeof(CDATE) > n->RecordBytes()) return QString();
        CDATE d;
        std::memcpy(&d, reinterpret_cast<char*>(rec) + f->offStruct, sizeof d);
        if (d.day == 0 && d.month == 0 && d.year == 0) return QString();
        QDate date(d.year, d.month, d.day);
        if (!date.isValid()) return QString();
        return QLocale::system().toString(date, QLocale::ShortFormat);
    }
    return {};
}

QVariant CnrModel::data(const QModelIndex& index, int role) const {
    Node* n = NodeAt(index);
    if (!n || n->dead || !n->inserted) return {};
    PRECORDCORE rec = n->Record();
    if (treeMode) {
        ULONG attr = info->state.Info().flWindowAttr;
        if (role == Qt::DisplayRole || role == Qt::EditRole) return TextOf(rec->pszTree);
        if (role == Qt::DecorationRole && (attr & CV_ICON) && rec->hptrIcon)
            return Icon(rec->hptrIcon);
        return {};
    }
    PFIELDINFO f = FieldAt(index.column());
    if (!f) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return CellText(n, f);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(f->flData));
    return {};
}

QVariant CnrModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    PFIELDINFO f = FieldAt(section);
    if (!f) return {};
    if (role == Qt::DisplayRole) return TextOf(static_cast<PCSZ>(f->pTitleData));
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(AlignmentOf(f->flTitle));
    return {};
}

Qt::ItemFlags CnrModel::flags(const QModelIndex& index) const {
    Node* n = NodeAt(index);
    if (!n || n->dead) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (!treeMode) fl |= Qt::ItemNeverHasChildren; // the view need not ask for children
    if (Container_CanEdit(info, n->Record(), FieldAt(index.column()))) fl |= Qt::ItemIsEditable;
    return fl;
}

void CnrModel::Renumber(Node* parent, size_t from) {
    auto& kids = parent->mirror.kids;
    for (size_t i = from; i < kids.size(); ++i)
        kids[i]->mirror.row = static_cast<int>(i);
}

// Makes node and its whole subtree known, from the state's links.
void CnrModel::Announce(Node* node, std::vector<Node*>* expanded, std::vector<Node*>* selected) {
    std::vector<Node*>& stack = scratch;
    stack.assign(1, node);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->mirror.shown = true;
        ULONG attr = n->Record()->flRecordAttr;
        if ((attr & CRA_EXPANDED) && n->first) expanded->push_back(n);
        if (attr & CRA_SELECTED) selected->push_back(n);
        n->mirror.kids.clear();
        n->mirror.kids.reserve(n->cKids);
        for (Node* k = n->first; k; k = k->next) {
            k->mirror.parent = n;
            k->mirror.row = static_cast<int>(n->mirror.kids.size());
            n->mirror.kids.push_back(k);
            stack.push_back(k);
        }
    }
}

// Forgets node's subtree (the node has left its parent's rows).
void CnrModel::Drop(Node* node) {
    std::vector<Node*>& stack = scratch;
    stack.assign(1, node);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (Node* k : n->mirror.kids)
            stack.push_back(k);
        n->mirror.kids.clear();
        n->mirror.shown = false;
        n->mirror.parent = nullptr;
    }
}

// Removes, run by run from the end, the rows of records that are no longer children here.
void CnrModel::RemoveGone(Node* p) {
    auto& kids = p->mirror.kids;
    auto gone = [p](Node* k) { return k->dead || !k->inserted || k->parent != p; };
    QModelIndex parentIndex = IndexOf(p);
    size_t end = kids.size();
    size_t lowest = end;
    while (end > 0) {
        if (!gone(kids[end - 1])) {
            --end;
            continue;
        }
        size_t begin = end - 1;
        while (begin > 0 && gone(kids[begin - 1]))
            --begin;
        beginRemoveRows(parentIndex, static_cast<int>(begin), static_cast<int>(end - 1));
        for (size_t i = begin; i < end; ++i)
            Drop(kids[i]);
        kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(begin),
                   kids.begin() + static_cast<std::ptrdiff_t>(end));
        endRemoveRows();
        lowest = begin;
        end = begin;
    }
    Renumber(p, lowest);
}

bool CnrModel::Reordered(Node* p) const {
    size_t i = 0;
    const auto& kids = p->mirror.kids;
    for (Node* k = p->first; k; k = k->next) {
        if (!k->mirror.shown || k->mirror.parent != p) continue;
        if (i >= kids.size() || kids[i] != k) return true;
        ++i;
    }
    return false;
}

// Inserts the rows of new children, one notification per run.
void CnrModel::InsertNew(Node* p, std::vector<Node*>* expanded, std::vector<Node*>* selected) {
    auto& kids = p->mirror.kids;
    auto known = [p](Node* k) { return k->mirror.shown && k->mirror.parent == p; };
    QModelIndex parentIndex = IndexOf(p);
    size_t at = 0;
    for (Node* k = p->first; k;) {
        if (known(k)) {
            ++at;
            k = k->next;
            continue;
        }
        std::vector<Node*> run;
        for (; k && !known(k); k = k->next)
            run.push_back(k);
        beginInsertRows(parentIndex, static_cast<int>(at), static_cast<int>(at + run.size() - 1));
        kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
        for (size_t i = 0; i < run.size(); ++i) {
            run[i]->mirror.parent = p;
            run[i]->mirror.row = static_cast<int>(at + i);
            Announce(run[i], expanded, selected);
        }
        Renumber(p, at + run.size());
        endInsertRows();
        at += run.size();
    }
}

void CnrModel::CatchUp(std::vector<Node*>* expanded, std::vector<Node*>* selected) {
    if (!info) return;
    std::vector<Node*> dirty;
    dirty.swap(info->state.Dirty());
    std::vector<Node*> appended, general;
    for (Node* p : dirty) {
        bool append = p->mirror.appendOnly;
        p->mirror.dirty = false;
        p->mirror.appendOnly = true;
        if (p->dead || !p->inserted || !p->mirror.shown) continue;
        (append ? appended : general).push_back(p);
    }
    // First the rows that went, so that every known record is where its links say.
    for (Node* p : general)
        if (p->mirror.shown) RemoveGone(p);
    // Appends only: the new rows follow the known ones.
    for (Node* p : appended) {
        if (!p->mirror.shown) continue;
        auto& kids = p->mirror.kids;
        Node* k = kids.empty() ? p->first : kids.back()->next;
        if (!k) continue;
        size_t from = kids.size();
        size_t count = 0;
        for (Node* q = k; q; q = q->next)
            ++count;
        beginInsertRows(IndexOf(p), static_cast<int>(from), static_cast<int>(from + count - 1));
        for (; k; k = k->next) {
            k->mirror.parent = p;
            k->mirror.row = static_cast<int>(kids.size());
            kids.push_back(k);
            Announce(k, expanded, selected);
        }
        endInsertRows();
    }
    if (general.empty()) return;
    // New orders (a sort), in one layout change.
    std::vector<Node*> reordered;
    for (Node* p : general)
        if (p->mirror.shown && Reordered(p)) reordered.push_back(p);
    if (!reordered.empty()) {
        QList<QPersistentModelIndex> parents;
        for (Node* p : reordered)
            parents.append(QPersistentModelIndex(IndexOf(p)));
        emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
        QModelIndexList before = persistentIndexList();
        for (Node* p : reordered) {
            std::vector<Node*> order;
            for (Node* k = p->first; k; k = k->next)
                if (k->mirror.shown && k->mirror.parent == p) order.push_back(k);
            p->mirror.kids.swap(order);
            Renumber(p, 0);
        }
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& idx : before) {
            Node* n = NodeAt(idx);
            after.append(n && n->mirror.shown ? IndexOf(n, idx.column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
    }
    // Then the new rows, wherever they went.
    for (Node* p : general)
        if (p->mirror.shown) InsertNew(p, expanded, selected);
}

// Lets go of every record and of the changes noted for the view (inside a reset).
void CnrModel::ForgetAll() {
    Node* root = info->state.Root();
    for (Node* k : root->mirror.kids)
        Drop(k);
    root->mirror.kids.clear();
    for (Node* p : info->state.Dirty()) {
        p->mirror.dirty = false;
        p->mirror.appendOnly = true;
    }
    info->state.Dirty().clear();
}

void CnrModel::Clear() {
    if (!info) return;
    beginResetModel();
    ForgetAll();
    endResetModel();
}

void CnrModel::Rebuild(std::vector<Node*>* expanded, std::vector<Node*>* selected) {
    if (!info) return;
    beginResetModel();
    ForgetAll();
    treeMode = !(info->state.Info().flWindowAttr & CV_DETAIL);
    Announce(info->state.Root(), expanded, selected);
    endResetModel();
}

// ---- The views ---------------------------------------------------------------------------

CnrView::CnrView(CnrPeer* p, QWidget* parent) : QTreeView(parent), peer(p) {
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setAllColumnsShowFocus(true);
}

void CnrView::SetTreeLines(bool on) {
    if (treeLines == on) return;
    treeLines = on;
    viewport()->update();
}

void CnrView::CloseKeeping(QWidget* editor) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CnrView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != EditingState) {
        Node* n = peer->Model()->NodeAt(currentIndex());
        Container_NotifyEnter(peer->Info(), n ? n->Record() : nullptr, true);
        e->accept();
        return;
    }
    QTreeView::keyPressEvent(e);
}

void CnrView::mousePressEvent(QMouseEvent* e) {
    // The right button asks for a context menu (CN_CONTEXTMENU); it leaves the selection
    // alone, and the owner selects what its menu acts on.
    if (e->button() == Qt::RightButton) {
        e->accept();
        return;
    }
    QTreeView::mousePressEvent(e);
}

void CnrView::mouseDoubleClickEvent(QMouseEvent* e) {
    QPointer<CnrView> self(this);
    QTreeView::mouseDoubleClickEvent(e);
    if (!self || e->button() != Qt::LeftButton) return;
    Node* n = peer->Model()->NodeAt(indexAt(e->position().toPoint()));
    Container_NotifyEnter(peer->Info(), n ? n->Record() : nullptr, false);
}

void CnrView::contextMenuEvent(QContextMenuEvent* e) {
    QModelIndex idx = e->reason() == QContextMenuEvent::Mouse ? indexAt(e->pos()) : currentIndex();
    Node* n = peer->Model()->NodeAt(idx);
    Container_NotifyContextMenu(peer->Info(), n ? n->Record() : nullptr);
    e->accept();
}

void CnrView::startDrag(Qt::DropActions) {
    // The owner decides what a drag does; the container only tells it that one began.
    Node* n = peer->Model()->NodeAt(currentIndex());
    QPoint pos = peer->mapFromGlobal(QCursor::pos());
    LONG y = peer->height() - 1 - pos.y();
    Container_NotifyInitDrag(peer->Info(), n ? n->Record() : nullptr, pos.x(), y);
}

void CnrView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    if (treeLines) {
        painter->save();
        QPen pen(palette().color(QPalette::Mid));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        const int indent = indentation();
        const int right = rect.right() + 1;
        const int x = right - indent / 2;
        const int mid = rect.center().y();
        const bool first = !index.parent().isValid() && index.row() == 0;
        const bool more = index.sibling(index.row() + 1, 0).isValid();
        painter->drawLine(x, first ? mid : rect.top(), x, more ? rect.bottom() : mid);
        painter->drawLine(x, mid, right - 2, mid);
        int ax = x - indent;
        for (QModelIndex a = index.parent(); a.isValid(); a = a.parent(), ax -= indent)
            if (a.sibling(a.row() + 1, 0).isValid())
                painter->drawLine(ax, rect.top(), ax, rect.bottom());
        painter->restore();
    }
    QTreeView::drawBranches(painter, rect, index);
}

bool CnrView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // One edit at a time across both panes.
    if (trigger != AllEditTriggers && peer->Info() && peer->Info()->edit.active) return false;
    return QTreeView::edit(index, trigger, event);
}

void CnrView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTreeView::closeEditor(editor, hint);
    if (peer->Info()) Container_EndEdit(peer->Info(), editor);
}

CnrDelegate::CnrDelegate(CnrPeer* p, QObject* parent) : QStyledItemDelegate(parent), peer(p) {}

QWidget* CnrDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    CnrInfo* info = peer->Info();
    Node* n = peer->Model()->NodeAt(index);
    if (!info || !n) return nullptr;
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (!editor) return nullptr;
    QPointer<QWidget> guard(editor);
    QPointer<CnrView> view(qobject_cast<CnrView*>(parent ? parent->parentWidget() : nullptr));
    auto closeKeeping = [view, guard]() {
        if (view && guard) view->CloseKeeping(guard);
    };
    if (!Container_BeginEdit(info, n->Record(), peer->Model()->FieldAt(index.column()), editor,
                             closeKeeping)) {
        delete editor;
        return nullptr;
    }
    // Should the editor go without closeEditor (its row removed), the edit still ends.
    const void* tag = editor;
    QObject::connect(editor, &QObject::destroyed, peer, [p = QPointer<CnrPeer>(peer), tag]() {
        if (p && p->Info()) Container_EndEdit(p->Info(), tag);
    });
    return editor;
}

QSize CnrDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    CnrModel* model = peer->Model();
    Node* n = model->NodeAt(index);
    if (!n || n->dead || !n->inserted) return QStyledItemDelegate::sizeHint(option, index);
    if (option.font != sizesFont || option.decorationSize != sizesDecoration) {
        sizes.clear();
        sizesFont = option.font;
        sizesDecoration = option.decorationSize;
    }
    // What the size depends on: in the tree the text, and the icon when icons are shown; in
    // the details view the cell's bytes (a text, or a date's four bytes). Columns of a details
    // view fit up to a thousand cells each whenever the records change.
    PRECORDCORE rec = n->Record();
    quint64 key = 14695981039346656037ull;
    auto mix = [&key](unsigned char c) { key = (key ^ c) * 1099511628211ull; };
    if (model->TreeMode()) {
        for (const char* c = rec->pszTree; c && *c; ++c)
            mix(static_cast<unsigned char>(*c));
        bool icons = peer->Info() && (peer->Info()->state.Info().flWindowAttr & CV_ICON);
        key ^= (icons ? static_cast<quint64>(rec->hptrIcon) + 1 : 0) * 0x9E3779B97F4A7C15ull;
    } else {
        PFIELDINFO f = model->FieldAt(index.column());
        if (!f) return QStyledItemDelegate::sizeHint(option, index);
        mix(f->flData & CFA_DATE ? 'D' : 'S');
        if (f->flData & CFA_DATE) {
            if (f->offStruct + sizeof(CDATE) > n->RecordBytes())
                return QStyledItemDelegate::sizeHint(option, index);
            for (size_t i = 0; i < sizeof(CDATE); ++i)
                mix(static_cast<unsigned char>(
                    reinterpret_cast<const char*>(rec)[f->offStruct + i]));
        } else if (PSZ* pp = Container_TextPointer(peer->Info(), rec, f)) {
            for (const char* c = *pp; c && *c; ++c)
                mix(static_cast<unsigned char>(*c));
        }
    }
    if (auto it = sizes.constFind(key); it != sizes.constEnd()) return *it;
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (sizes.size() >= 8192) sizes.clear();
    sizes.insert(key, size);
    return size;
}

void CnrDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || !peer->Info()) return;
    Container_CommitEdit(peer->Info(), pmi::FromUnicode(line->text()));
}

// ---- The peer ------------------------------------------------------------------------------

CnrPeer::CnrPeer(CnrInfo* i, QWidget* parent) : QWidget(parent), info(i) {
    model = new CnrModel(info, this);
    tree = new CnrTreeView(info, this);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->hide();
    splitter->setChildrenCollapsible(true);
    for (int p = 0; p < 2; ++p) {
        panes[p] = new CnrView(this, splitter);
        panes[p]->setModel(model);
        delegates[p] = new CnrDelegate(this, panes[p]);
        panes[p]->setItemDelegate(delegates[p]);
        panes[p]->viewport()->installEventFilter(this);
        panes[p]->header()->setSectionsMovable(false);
        panes[p]->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
        connect(panes[p], &QTreeView::expanded, this, [this](const QModelIndex& idx) {
            if (Node* n = model->NodeAt(idx); n && !syncing)
                Container_UserExpand(info, n->Record(), true);
        });
        connect(panes[p], &QTreeView::collapsed, this, [this](const QModelIndex& idx) {
            if (Node* n = model->NodeAt(idx); n && !syncing)
                Container_UserExpand(info, n->Record(), false);
        });
        connect(panes[p]->header(), &QHeaderView::sectionDoubleClicked, this,
                [this, p](int column) { OpenTitleEditor(p, column); });
        connect(panes[p]->header(), &QHeaderView::sectionClicked, this,
                [this, p](int column) { OnHeaderClicked(p, column); });
    }
    // The two panes select and scroll together.
    QItemSelectionModel* shared = panes[0]->selectionModel();
    QItemSelectionModel* own = panes[1]->selectionModel();
    panes[1]->setSelectionModel(shared);
    delete own;
    connect(shared, &QItemSelectionModel::selectionChanged, this, &CnrPeer::OnSelectionChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { columnsToFit = true; });
    connect(panes[0]->verticalScrollBar(), &QScrollBar::valueChanged, panes[1]->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(panes[1]->verticalScrollBar(), &QScrollBar::valueChanged, panes[0]->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(splitter, &QSplitter::splitterMoved, this, [this](int pos, int) {
        if (info) Container_UserSplitbar(info, pos);
    });
    ULONG style = info->state.Style();
    auto mode = (style & CCS_SINGLESEL)     ? QAbstractItemView::SingleSelection
                : (style & CCS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                            : QAbstractItemView::ExtendedSelection;
    for (CnrView* v : panes)
        v->setSelectionMode(mode);
    setFocusProxy(panes[0]); // the keyboard focus given to the container goes to its view
    Reconfigure(true);
}

void CnrPeer::Detach() {
    if (!info) return;
    syncing = true;
    tree->Detach();
    model->Detach();
    info = nullptr;
}

void CnrPeer::ScheduleCatchUp() {
    if (queued || !info) return;
    queued = true;
    QMetaObject::invokeMethod(this, "CatchUpQueued", Qt::QueuedConnection);
}

void CnrPeer::CatchUpQueued() {
    if (queued) CatchUpNow();
}

void CnrPeer::CatchUpNow() {
    queued = false;
    if (!info || syncing) return;
    if (treeMode) {
        // The tree view draws from the records themselves: it needs no list of changes.
        info->pendingExpansion.clear();
        info->pendingSelection.clear();
        tree->CatchUp();
        if (info) info->state.ReleaseDead();
        return;
    }
    syncing = true;
    bool changed = !info->state.Dirty().empty();
    std::vector<Node*> expanded, selected;
    if (changed) {
        for (CnrView* v : panes)
            v->ScheduleLayout();
        model->CatchUp(&expanded, &selected);
    }
    for (PRECORDCORE r : info->pendingExpansion)
        if (info->state.IsInserted(r)) expanded.push_back(CnrState::NodeOf(r));
    for (PRECORDCORE r : info->pendingSelection)
        if (info->state.IsInserted(r)) selected.push_back(CnrState::NodeOf(r));
    info->pendingExpansion.clear();
    info->pendingSelection.clear();
    // Many branches opening at once: lay the view out once afterwards, not once per branch.
    if (!changed && expanded.size() > 16)
        for (CnrView* v : panes)
            v->ScheduleLayout();
    ApplyPending(expanded, selected);
    // The views' own lists of rows are rebuilt before freed records are let go, so nothing
    // in them can point at a record that is gone.
    if (info->state.HasDead())
        for (CnrView* v : panes)
            v->RunLayout();
    info->state.ReleaseDead();
    if (columnsToFit) FitColumns(); // new rows, new texts: a sort or a removal leaves the widths
    syncing = false;
}

// Brings expansion and selection of the known records in line with their flags.
void CnrPeer::ApplyPending(const std::vector<Node*>& expanded, const std::vector<Node*>& selected) {
    for (Node* n : expanded) {
        QModelIndex idx = model->IndexOf(n);
        if (idx.isValid())
            panes[0]->setExpanded(idx, (n->Record()->flRecordAttr & CRA_EXPANDED) != 0);
    }
    QItemSelectionModel* sel = panes[0]->selectionModel();
    for (Node* n : selected) {
        QModelIndex idx = model->IndexOf(n);
        if (!idx.isValid()) continue;
        bool on = (n->Record()->flRecordAttr & CRA_SELECTED) != 0;
        auto how = (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                   QItemSelectionModel::Rows;
        sel->select(idx, how);
        if (on) sel->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    }
}

void CnrPeer::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (syncing || !info) return;
    std::vector<PRECORDCORE> lost, gained;
    for (const QModelIndex& idx : deselected.indexes())
        if (Node* n = model->NodeAt(idx); n && idx.column() == 0 && !n->dead && n->inserted)
            lost.push_back(n->Record());
    for (const QModelIndex& idx : selected.indexes())
        if (Node* n = model->NodeAt(idx); n && idx.column() == 0 && !n->dead && n->inserted)
            gained.push_back(n->Record());
    Container_UserSelection(info, lost, gained);
}

void CnrPeer::Reconfigure(bool rebuild) {
    if (!info) return;
    ULONG attr = info->state.Info().flWindowAttr;
    bool details = (attr & CV_DETAIL) != 0;
    if (!details) {
        if (!treeMode) {
            // Leaving the details view: its model lets go of every record.
            syncing = true;
            model->Clear();
            syncing = false;
            treeMode = true;
        }
        info->state.SetMirrored(false);
        info->state.ReleaseDead();
        const bool focused = splitter->isAncestorOf(QApplication::focusWidget());
        splitter->hide();
        tree->show();
        setFocusProxy(tree);
        if (focused) tree->setFocus();
        tree->ApplyAttributes();
        tree->CatchUp();
        return;
    }
    if (treeMode) {
        treeMode = false;
        rebuild = true;
        info->state.SetMirrored(true);
        const bool focused = tree->hasFocus();
        tree->hide();
        splitter->show();
        setFocusProxy(panes[0]);
        if (focused) panes[0]->setFocus();
    }
    if (rebuild || details == model->TreeMode()) {
        CatchUpNow(); // what the view knows must be current before it starts over
        syncing = true;
        std::vector<Node*> expanded, selected;
        model->Rebuild(&expanded, &selected);
        ApplyPending(expanded, selected);
        syncing = false;
        columnsToFit = true;
        ScheduleCatchUp(); // new columns fit their titles even before any record comes
    }
    for (CnrView* v : panes) {
        v->setRootIsDecorated(!details);
        v->setItemsExpandable(!details);
        v->setHeaderHidden(!details || !(attr & CA_DETAILSVIEWTITLES));
        v->SetTreeLines(!details && (attr & CA_TREELINE));
        int icon = !details && (attr & CV_ICON) ? 32 : 0;
        v->setIconSize(QSize(icon, icon));
        // A tree is as wide as its longest name and scrolls sideways; details columns fit
        // their content when it changes and may then be sized by the user.
        v->header()->setStretchLastSection(false);
        v->header()->setSectionResizeMode(details ? QHeaderView::Interactive
                                                  : QHeaderView::ResizeToContents);
    }
    const int columns = model->columnCount({});
    const int lastLeft = details ? info->state.LastLeftColumn() : -1;
    const bool split =
        details && lastLeft >= 0 && lastLeft + 1 < columns && info->state.Info().xVertSplitbar >= 0;
    for (int c = 0; c < columns; ++c) {
        PFIELDINFO f = model->FieldAt(c);
        bool invisible = f && (f->flData & CFA_INVISIBLE);
        panes[0]->setColumnHidden(c, invisible || (split && c > lastLeft));
        panes[1]->setColumnHidden(c, invisible || c <= lastLeft);
    }
    panes[1]->setVisible(split);
    panes[0]->setVerticalScrollBarPolicy(split ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    MatchHeaders();
    ApplySplitbar();
    for (CnrView* v : panes)
        v->viewport()->update();
}

void CnrPeer::ApplySplitbar() {
    if (!info || !panes[1]->isVisibleTo(this)) return;
    int total = splitter->width() - splitter->handleWidth();
    if (total <= 0) return;
    int x = std::clamp<int>(info->state.Info().xVertSplitbar, 0, total);
    splitter->setSizes({x, total - x});
}

void CnrPeer::Invalidate() {
    if (!info) return;
    if (treeMode) {
        tree->viewport()->update();
        return;
    }
    int columns = model->columnCount({});
    emit model->headerDataChanged(Qt::Horizontal, 0, columns - 1);
    for (CnrView* v : panes)
        v->viewport()->update();
    columnsToFit = true;
    ScheduleCatchUp();
}

void CnrPeer::FitColumns() {
    columnsToFit = false;
    if (model->TreeMode()) return;
    for (CnrView* v : panes)
        for (int c = 0; c < model->columnCount({}); ++c)
            if (!v->isColumnHidden(c)) v->resizeColumnToContents(c);
    MatchHeaders();
}

// Both headers take the height of the taller, so the rows of the two panes line up.
void CnrPeer::MatchHeaders() {
    int h = 0;
    for (CnrView* v : panes) {
        v->header()->setMinimumHeight(0);
        h = std::max(h, v->header()->sizeHint().height());
    }
    for (CnrView* v : panes)
        v->header()->setMinimumHeight(h);
}

void CnrPeer::ApplyFont(const QFont& font) {
    setFont(font);
    tree->ApplyFont(font);
    for (CnrView* v : panes) {
        v->setFont(font);
        v->header()->setFont(font);
    }
    if (info) info->state.SetLineSpacing(LineSpacing());
    columnsToFit = true;
    FitColumns();
}

LONG CnrPeer::LineSpacing() const {
    if (treeMode) return tree->LineSpacing();
    QStyleOptionViewItem opt;
    opt.initFrom(panes[0]);
    opt.font = panes[0]->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.text = QStringLiteral("Xg");
    QSize icon = panes[0]->iconSize();
    if (icon.height() > 0) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.decorationSize = icon;
    }
    QSize s = panes[0]->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), panes[0]);
    return s.height();
}

PRECORDCORE CnrPeer::RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after) {
    if (treeMode) return tree->RecordFromRect(rect.translated(-tree->pos()), partial, after);
    CatchUpNow();
    CnrView* v = panes[0];
    v->RunLayout();
    QRect r(v->viewport()->mapFrom(this, rect.topLeft()), rect.size());
    r = r.intersected(v->viewport()->rect());
    if (r.isEmpty()) return nullptr;
    Node* afterNode = after ? CnrState::NodeOf(after) : nullptr;
    bool passed = afterNode == nullptr;
    for (QModelIndex idx = v->indexAt(QPoint(0, r.top())); idx.isValid();
         idx = v->indexBelow(idx)) {
        // In the tree a record is where its icon and text are; in the details view its row.
        QRect row = v->visualRect(idx);
        if (row.top() > r.bottom()) break;
        if (!model->TreeMode()) {
            row.setLeft(0);
            row.setRight(v->viewport()->width());
        }
        bool hit = partial ? row.intersects(r) : r.contains(row);
        Node* n = model->NodeAt(idx);
        if (!passed) {
            if (n == afterNode) passed = true;
            continue;
        }
        if (hit && n && !n->dead) return n->Record();
    }
    return nullptr;
}

void CnrPeer::OnHeaderClicked(int pane, int column) {
    // A slow second click on the same title starts editing it.
    qint64 now = NowMs();
    bool again = pane == lastHeaderPane && column == lastHeaderColumn &&
                 now - lastHeaderClick > QApplication::doubleClickInterval();
    lastHeaderPane = pane;
    lastHeaderColumn = column;
    lastHeaderClick = now;
    if (again) OpenTitleEditor(pane, column);
}

void CnrPeer::OpenTitleEditor(int pane, int column) {
    if (!info || info->edit.active) return;
    PFIELDINFO f = model->FieldAt(column);
    if (!f || !Container_CanEdit(info, nullptr, f)) return;
    QHeaderView* header = panes[pane]->header();
    auto* editor = new TitleEditor(this, header->viewport());
    QPointer<TitleEditor> guard(editor);
    if (!Container_BeginEdit(info, nullptr, f, editor, [guard]() {
            if (guard) guard->Finish(true);
        })) {
        delete editor;
        return;
    }
    editor->setFont(header->font());
    editor->setPlainText(TextOf(static_cast<PCSZ>(f->pTitleData)));
    editor->setGeometry(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                        header->height());
    editor->selectAll();
    editor->show();
    editor->setFocus();
}

void CnrPeer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tree->setGeometry(rect());
    splitter->setGeometry(rect());
    ApplySplitbar();
}

bool CnrPeer::eventFilter(QObject* watched, QEvent* event) {
    // Catch up before painting, so a view never draws what the state no longer holds.
    if (event->type() == QEvent::Paint && info && !syncing &&
        (queued || !info->state.Dirty().empty()))
        CatchUpNow();
    return QWidget::eventFilter(watched, event);
}

} // namespace pmcnr
