// The list box (WC_LISTBOX): its items as plain data, the messages, and a Qt list view that
// catches up with the items on the next turn of the event loop (or before the user's input
// reaches it), so that thousands of items inserted one by one reach the view in one go.
//
// What this list box does not do:
//  - no multiple or extended selection, no owner drawing (WM_DRAWITEM, WM_MEASUREITEM), no
//    horizontal scrolling (a long text is cut with an ellipsis), no sorting styles;
//  - no LM_DELETEITEM, LM_SETITEMTEXT, LM_SEARCHSTRING, LM_SETTOPINDEX, LM_INSERTMULTITEMS;
//  - no notifications but LN_SELECT and LN_ENTER.
#include "platform/pmi.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Messages change the items in ListBoxInfo at once and only set a due flag on the view, which
// brings its row count, first column width and selection up to date later in CatchUpNow. The
// window's instance owns the ListBoxInfo; model and view hold weak references, so painting and
// input must cope with it being gone. A selection made by the user travels the other way, from the
// view into the ListBoxInfo and on to the owner as LN_SELECT. Because the rows known to Qt may lag
// behind the items, code that starts from a row checks it against the items first.
struct Item {
    std::string text; // bytes of the code page
    ULONG handle = 0;
    HPOINTER icon = 0;
    // Where the mark starts and how long it is, both in bytes of text and stored unchecked;
    // readers clamp them to the text. A length of 0 means no mark.
    USHORT offMark = 0, cbMark = 0;
};

class ListBoxView;

struct ListBoxInfo {
    HWND hwnd = 0;
    std::vector<Item> items;
    // Index into items or LIT_NONE. It is current even while the view still shows an older
    // selection, so queries answer from here.
    LONG selected = LIT_NONE;
    // Not owned. Null when the window was made without a peer and again after WM_DESTROY, so it is
    // tested before each use.
    ListBoxView* view = nullptr;
};

MRESULT ListBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The window procedure serves as the type check: static_pointer_cast verifies nothing, so an
// instance belonging to another class must be turned away before it. The caller gets a share in
// the ownership, which keeps the items alive even if the window goes meanwhile.
std::shared_ptr<ListBoxInfo> InfoOf(HWND hwnd) {
    pmi::Window* w = pmi::Find(hwnd);
    if (!w || !w->instance || !w->cls || w->cls->proc != ListBoxWndProc) return nullptr;
    return std::static_pointer_cast<ListBoxInfo>(w->instance);
}

// ---- The view ---------------------------------------------------------------------------------

// The model shows as many rows as the view has been told of. The view draws the items
// itself; the model gives their texts to screen readers only (a text for Qt's own views
// would also give the list Qt's type-ahead).
class ListModel : public QAbstractListModel {
  public:
    ListModel(std::weak_ptr<ListBoxInfo> info, QObject* parent)
        : QAbstractListModel(parent), info_(std::move(info)) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    QVariant data(const QModelIndex& index, int role) const override;
    // Kept apart from items.size() because Qt requires row changes to be announced between begin
    // and end calls, while messages change the items at once. Only CatchUpNow moves it.
    int rows = 0;
    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::dataChanged;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endResetModel;

  private:
    std::weak_ptr<ListBoxInfo> info_;
};

// An item's text as it is drawn: the first column before the first tab, the rest after it
// (tabs there as blanks), and where the mark stands in the rest.
struct ShownItem {
    QString first, rest;
    bool hasFirst = false;
    // Half-open range counted in characters, not bytes; equal ends mean that there is no mark.
    int markFrom = 0, markTo = 0; // in rest
};

// For "ab\tcdef" with offMark 4 and cbMark 2, the tab is at 2 and the rest starts at byte 3. The
// mark covers bytes 4 to 6, which become characters 1 to 3 of "cdef", that is "de".
ShownItem ShowItem(const Item& item) {
    ShownItem s;
    const size_t tab = item.text.find('\t');
    size_t offRest = 0;
    if (tab != std::string::npos) {
        s.hasFirst = true;
        s.first = pmi::ToShown(item.text.data(), tab);
        offRest = tab + 1;
    }
    s.rest = pmi::ToShown(item.text.data() + offRest, item.text.size() - offRest);
    // One character replaces one, so positions counted in the unreplaced bytes still fit.
    s.rest.replace(u'\t', u' ');
    // A mark that begins in the first column loses that part, and one that runs past the end is
    // cut there. If nothing remains, from is not below to and the range stays empty.
    const size_t from = std::max<size_t>(item.offMark, offRest);
    const size_t to = std::min<size_t>(size_t(item.offMark) + item.cbMark, item.text.size());
    if (item.cbMark && from < to) { // bytes to the characters shown (UTF-8)
        const char* rest = item.text.data() + offRest;
        s.markFrom = static_cast<int>(pmi::ShownLength(rest, from - offRest));
        s.markTo = static_cast<int>(pmi::ShownLength(rest, to - offRest));
    }
    return s;
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    const auto info = info_.lock();
    // The items may already be fewer than the rows Qt knows of, for instance after LM_DELETEALL
    // and before the catch-up, so the row is checked against the items themselves.
    if (role != Qt::AccessibleTextRole || !info || index.row() < 0 ||
        index.row() >= static_cast<int>(info->items.size()))
        return {};
    const ShownItem s = ShowItem(info->items[static_cast<size_t>(index.row())]);
    return s.hasFirst ? s.first + QStringLiteral(": ") + s.rest : s.rest;
}

constexpr int kIconSize = 16;
constexpr int kPad = 4;

// The highlighter of a found text: amber behind dark ink on a light view, a deep amber behind
// the view's own light ink on a dark one.
std::pair<QColor, QColor> MarkColors(const QPalette& pal) {
    // Lightness runs from 0 to 255, so 128 splits it in half: a white base takes the first pair, a
    // black one the second.
    const QColor base = pal.color(QPalette::Base);
    if (base.lightness() >= 128) return {QColor(255, 226, 128), QColor(Qt::black)};
    return {QColor(120, 92, 0), pal.color(QPalette::Text)};
}

class ItemDelegate : public QStyledItemDelegate {
  public:
    ItemDelegate(ListBoxView* view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The same height for each row, with or without an icon, as setUniformItemSizes promises Qt. A
    // font 14 high gives max(16, 14) + 4 = 20, one 19 high gives 23.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), std::max(kIconSize, option.fontMetrics.height()) + kPad};
    }

  private:
    // Loads and scales a picture once per handle, since paint asks for it on each redraw. A null
    // pixmap is stored too, so a handle without a picture is not looked up again.
    QPixmap Icon(HPOINTER hptr) const {
        auto it = icons_.find(hptr);
        if (it == icons_.end()) {
            QPixmap pm = pmi::PixmapFromPointer(hptr);
            if (!pm.isNull())
                pm = pm.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            it = icons_.emplace(hptr, pm).first;
        }
        return it->second;
    }
    ListBoxView* view_;
    mutable std::map<HPOINTER, QPixmap> icons_;
};

class ListBoxView : public QListView {
  public:
    ListBoxView(std::shared_ptr<ListBoxInfo> info, QWidget* parent)
        : QListView(parent), info_(info), model_(new ListModel(info, this)) {
        setModel(model_);
        setItemDelegate(new ItemDelegate(this, this));
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextElideMode(Qt::ElideRight);
        // Must follow setModel, which gives the view a new selection model; a connection made
        // earlier would listen to the old one.
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) { OnUserSelect(current); });
        connect(this, &QListView::doubleClicked, this, [this] { Enter(); });
    }

    std::shared_ptr<ListBoxInfo> Info() const { return info_.lock(); }
    // The padding on both sides is included, and the column never takes more than half of the
    // view. A widest text of 60 gives 68, but in a viewport 100 wide the answer is 50.
    int FirstColumnWidth() const {
        return std::min(firstWidth_ + 2 * kPad, viewport()->width() / 2);
    }

    // One posted call serves a whole run of changes. If CatchUpNow runs before it arrives, queued_
    // is already false and the call does nothing. With the view as its context, Qt drops the call
    // when the view is destroyed.
    void ScheduleCatchUp() {
        if (queued_) return;
        queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (queued_) CatchUpNow();
            },
            Qt::QueuedConnection);
    }

    // Rows come first, then widths, then the selection, because an index for a newly added row is
    // valid only once the model has that row. syncing_ stops both a nested catch-up and
    // OnUserSelect from taking these changes for the user's.
    void CatchUpNow() {
        queued_ = false;
        auto info = info_.lock();
        if (!info || syncing_) return;
        syncing_ = true;
        const int count = static_cast<int>(info->items.size());
        // The count alone can't reveal a change: three items deleted and three others inserted
        // leave it equal, hence resetDue_. Without a reset, items were only added at the end, so
        // announcing the tail is enough.
        if (resetDue_ || count < model_->rows) {
            model_->beginResetModel();
            model_->rows = count;
            firstWidth_ = 0;
            measured_ = 0;
            model_->endResetModel();
        } else if (count > model_->rows) {
            model_->beginInsertRows(QModelIndex(), model_->rows, count - 1);
            model_->rows = count;
            model_->endInsertRows();
        }
        resetDue_ = false;
        Measure(*info);
        if (dataDue_ && count) viewport()->update();
        dataDue_ = false;
        if (selectionDue_) {
            selectionDue_ = false;
            if (info->selected >= 0 && info->selected < count) {
                const QModelIndex index = model_->index(info->selected);
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                scrollTo(index);
            } else {
                selectionModel()->clear();
            }
        }
        syncing_ = false;
    }

    // A model reset also empties Qt's selection, so the selection has to be set again afterwards.
    void NoteReset() { resetDue_ = true, selectionDue_ = true, ScheduleCatchUp(); }
    void NoteData() { dataDue_ = true, ScheduleCatchUp(); }
    void NoteSelection() { selectionDue_ = true, ScheduleCatchUp(); }
    void Detach() { info_.reset(); }

  protected:
    // Catching up before a key is handled lets an arrow key start from the row the program
    // selected last, and move among the rows that exist now.
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Paint:
            CatchUpNow();
            break;
        default:
            break;
        }
        return QListView::event(e);
    }
    void paintEvent(QPaintEvent* e) override {
        CatchUpNow();
        QListView::paintEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The key ends here and does not reach QListView.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            Enter();
            return;
        }
        QListView::keyPressEvent(e);
    }
    void keyboardSearch(const QString&) override {} // the texts are not for typing ahead

  private:
    // The widest first column of the items not measured yet.
    void Measure(const ListBoxInfo& info) {
        const QFontMetrics fm(font());
        for (; measured_ < info.items.size(); ++measured_) {
            const std::string& text = info.items[measured_].text;
            const size_t tab = text.find('\t');
            if (tab == std::string::npos) continue;
            firstWidth_ =
                std::max(firstWidth_, fm.horizontalAdvance(pmi::ToShown(text.data(), tab)));
        }
    }

    // Changes made by CatchUpNow are ignored, as ListBox_SelectItem has already told the owner
    // about them. The new row is stored before the notification, so an owner that queries the
    // selection in its handler gets the new one.
    void OnUserSelect(const QModelIndex& current) {
        auto info = info_.lock();
        if (!info || syncing_) return;
        const LONG row = current.isValid() ? current.row() : LIT_NONE;
        if (row == info->selected) return;
        info->selected = row;
        pmi::NotifyOwner(info->hwnd, LN_SELECT, MPFROMHWND(info->hwnd));
    }

    // Reached by Return, Enter and a double click; without a selection the owner hears nothing.
    void Enter() {
        auto info = info_.lock();
        if (info && info->selected != LIT_NONE)
            pmi::NotifyOwner(info->hwnd, LN_ENTER, MPFROMHWND(info->hwnd));
    }

    // Weak, so that a view outliving its window doesn't keep the items; after Detach or the end of
    // the window lock() gives null and the handlers return early.
    std::weak_ptr<ListBoxInfo> info_;
    ListModel* model_;
    bool queued_ = false, syncing_ = false;
    bool resetDue_ = false, dataDue_ = false, selectionDue_ = false;
    int firstWidth_ = 0;
    size_t measured_ = 0;
};

// Draws a text from x on, cut with an ellipsis where it would pass right; answers the x after
// it.
int DrawPiece(QPainter* p, const QFont& font, const QString& text, int x, int right,
              const QRect& row) {
    // Handing back x unchanged lets the caller chain pieces without testing for empty ones or for
    // a full row.
    if (text.isEmpty() || x >= right) return x;
    const QFontMetrics fm(font);
    QString shown = text;
    int width = fm.horizontalAdvance(text);
    if (x + width > right) {
        shown = fm.elidedText(text, Qt::ElideRight, right - x);
        width = fm.horizontalAdvance(shown);
    }
    p->setFont(font);
    p->drawText(QRect(x, row.top(), width + 1, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                shown);
    return x + width;
}

void ItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    auto info = view_->Info();
    // Qt may still ask for a row whose item has been removed.
    if (!info || index.row() >= static_cast<int>(info->items.size())) return;
    const Item& item = info->items[static_cast<size_t>(index.row())];
    const ShownItem s = ShowItem(item);
    p->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    if (selected) p->fillRect(option.rect, pal.brush(QPalette::Highlight));
    const QColor ink = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
    p->setPen(ink);
    const QRect row = option.rect;
    int x = row.left() + kPad;
    const int right = row.right() - kPad;
    if (item.icon) {
        const QPixmap pm = Icon(item.icon);
        p->drawPixmap(x, row.top() + (row.height() - kIconSize) / 2, pm);
        x += kIconSize + kPad;
    }
    const QFont font = option.font;
    if (s.hasFirst) {
        const int column = view_->FirstColumnWidth();
        // The right limit leaves out the column's padding, so the text gets the measured width and
        // a gap stays before the rest. With a column of 68 the text has 60.
        DrawPiece(p, font, s.first, x, std::min(right, x + column - 2 * kPad), row);
        x += column;
    }
    QFont bold = font;
    bold.setBold(true);
    // The mark stays in sight: what stands before it gives way from the left when both do
    // not fit, keeping at most half of the room.
    QString before = s.rest.left(s.markFrom);
    // With room 200, a mark of 60 and 180 before it, the sum is too wide, so the text before is
    // cut to min(140, 100) = 100. With room 50 the first value is -10 and the limit becomes 0. The
    // mark is measured in bold, as it is drawn.
    if (s.markTo > s.markFrom) {
        const QFontMetrics fm(font);
        const int markWidth =
            QFontMetrics(bold).horizontalAdvance(s.rest.mid(s.markFrom, s.markTo - s.markFrom));
        const int room = right - x;
        if (fm.horizontalAdvance(before) + markWidth > room)
            before = fm.elidedText(before, Qt::ElideLeft,
                                   std::max(0, std::min(room - markWidth, room / 2)));
    }
    x = DrawPiece(p, font, before, x, right, row);
    if (s.markTo > s.markFrom && x < right) {
        const QString mark = s.rest.mid(s.markFrom, s.markTo - s.markFrom);
        const int width = std::min(QFontMetrics(bold).horizontalAdvance(mark), right - x);
        const QRect back(x, row.top() + 1, width, row.height() - 2);
        // On a selected row the mark is told apart by its bold face alone, keeping the selection's
        // colours.
        if (!selected) {
            const auto [markBack, markInk] = MarkColors(option.palette);
            p->fillRect(back, markBack);
            p->setPen(markInk);
        }
        x = DrawPiece(p, bold, mark, x, right, row);
        p->setPen(ink);
    }
    // Without a mark the text is split at markFrom, so this piece and the one before it still make
    // up the whole rest.
    DrawPiece(p, font, s.rest.mid(s.markTo > s.markFrom ? s.markTo : s.markFrom), x, right, row);
    p->restore();
}

// ---- Messages ---------------------------------------------------------------------------------

void Notify(const ListBoxInfo& info, USHORT code) {
    pmi::NotifyOwner(info.hwnd, code, MPFROMHWND(info.hwnd));
}

// LIT_NONE is negative and therefore refused; callers that accept it test for it beforehand.
bool ValidIndex(const ListBoxInfo& info, LONG index) {
    return index >= 0 && static_cast<size_t>(index) < info.items.size();
}

// An index past the end appends: 10 in a list of 3 becomes 3. LIT_END is tested before the check
// for negative values, which would refuse it.
LONG ListBox_InsertItem(ListBoxInfo& info, LONG index, PCSZ pszText) {
    if (!pszText) return LIT_ERROR;
    const LONG count = static_cast<LONG>(info.items.size());
    if (index == LIT_END || index > count) index = count;
    if (index < 0) return LIT_ERROR;
    info.items.insert(info.items.begin() + index, Item{pszText});
    // The selection stays on the same item, not the same number: with 1 selected, an insertion at
    // 0 makes it 2. LIT_NONE lies below any valid index and is left alone. The owner is not
    // notified.
    if (info.selected >= index) info.selected++;
    if (info.view) {
        // An appended item shows in the row count, but one put in between shifts rows the view
        // already has, which calls for a reset.
        if (index == count)
            info.view->ScheduleCatchUp();
        else
            info.view->NoteReset();
    }
    return index;
}

// The selection is dropped without LN_SELECT.
void ListBox_DeleteAll(ListBoxInfo& info) {
    info.items.clear();
    info.selected = LIT_NONE;
    if (info.view) info.view->NoteReset();
}

// Deselecting an item that isn't selected changes nothing yet answers TRUE; FALSE is for an
// invalid index only. LIT_NONE clears the selection whatever fSelect says. The owner is told last,
// when both the data and the view's due flag are set, and only if the selection really changed.
BOOL ListBox_SelectItem(ListBoxInfo& info, LONG index, bool fSelect) {
    if (index != LIT_NONE && !ValidIndex(info, index)) return FALSE;
    const LONG was = info.selected;
    if (index == LIT_NONE)
        info.selected = LIT_NONE;
    else if (fSelect)
        info.selected = index;
    else if (info.selected == index)
        info.selected = LIT_NONE;
    if (info.view) info.view->NoteSelection();
    if (info.selected != was) Notify(info, LN_SELECT);
    return TRUE;
}

// cchMax counts bytes including the closing zero: "hello" with 4 gives "hel" and the answer 3. A
// refused call answers 0 and leaves the buffer untouched.
LONG ListBox_QueryItemText(const ListBoxInfo& info, LONG index, LONG cchMax, PSZ psz) {
    if (!ValidIndex(info, index) || !psz || cchMax <= 0) return 0;
    const std::string& text = info.items[static_cast<size_t>(index)].text;
    const size_t cch = std::min(text.size(), static_cast<size_t>(cchMax - 1));
    std::memcpy(psz, text.data(), cch);
    psz[cch] = '\0';
    return static_cast<LONG>(cch);
}

// For changes that affect neither the number of items nor their texts: the view then needs only a
// repaint, and the measured column width stays valid.
template <typename F> BOOL ChangeItem(ListBoxInfo& info, LONG index, F change) {
    if (!ValidIndex(info, index)) return FALSE;
    change(info.items[static_cast<size_t>(index)]);
    if (info.view) info.view->NoteData();
    return TRUE;
}

MRESULT ListBoxWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        // When MakeListBoxPeer has already set the instance it must stay, since the view refers to
        // that one.
        if (pmi::Window* w = pmi::Find(hwnd); w && !w->instance) { // no view: the items alone
            auto info = std::make_shared<ListBoxInfo>();
            info->hwnd = hwnd;
            w->instance = info;
        }
        return 0;
    }
    auto info = InfoOf(hwnd); // held while the message runs: the owner may destroy the window
    if (!info) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    const LONG index = static_cast<LONG>(LONGFROMMP(mp1));
    switch (msg) {
    case WM_DESTROY:
        // Both directions are cut: the view may live on but finds no items, and later messages no
        // longer reach the view.
        if (info->view) info->view->Detach();
        info->view = nullptr;
        break;
    case LM_QUERYITEMCOUNT:
        return MRFROMLONG(static_cast<ULONG>(info->items.size()));
    case LM_INSERTITEM:
        return MRFROMLONG(ListBox_InsertItem(*info, index, static_cast<PCSZ>(PVOIDFROMMP(mp2))));
    case LM_DELETEALL:
        ListBox_DeleteAll(*info);
        return MRFROMLONG(TRUE);
    case LM_SELECTITEM:
        return MRFROMLONG(ListBox_SelectItem(*info, index, LONGFROMMP(mp2) != 0));
    case LM_QUERYSELECTION:
        return MRFROMLONG(info->selected);
    case LM_QUERYITEMTEXTLENGTH:
        return MRFROMLONG(
            ValidIndex(*info, index)
                ? static_cast<LONG>(info->items[static_cast<size_t>(index)].text.size())
                : LIT_ERROR);
    case LM_QUERYITEMTEXT:
        // Here mp1 carries two values, the item in its low half and the buffer size in its high
        // half, so index, read from the whole of mp1, can't be used. The signed cast lets
        // ValidIndex refuse a negative item.
        return MRFROMLONG(ListBox_QueryItemText(*info, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                                                SHORT2FROMMP(mp1),
                                                static_cast<PSZ>(PVOIDFROMMP(mp2))));
    case LM_SETITEMHANDLE:
        return MRFROMLONG(ChangeItem(*info, index, [&](Item& i) { i.handle = LONGFROMMP(mp2); }));
    case LM_QUERYITEMHANDLE:
        // 0 stands both for an invalid index and for an item whose handle was never set.
        return MRFROMLONG(ValidIndex(*info, index) ? info->items[static_cast<size_t>(index)].handle
                                                   : 0);
    case LM_SETITEMICON:
        return MRFROMLONG(ChangeItem(*info, index, [&](Item& i) { i.icon = LONGFROMMP(mp2); }));
    case LM_SETITEMMARK:
        // Start and length are taken as they come; ShowItem and RecodeListBox fit them to the
        // text.
        return MRFROMLONG(ChangeItem(*info, index, [&](Item& i) {
            i.offMark = SHORT1FROMMP(mp2);
            i.cbMark = SHORT2FROMMP(mp2);
        }));
    case WM_PAINT:
        return 0; // the view draws itself
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

QWidget* MakeListBoxPeer(pmi::Window& w, QWidget* parent) {
    auto info = std::make_shared<ListBoxInfo>();
    info->hwnd = w.hwnd;
    // This is the lasting owner: the view keeps weak references only, so without it the items
    // would vanish when this function returns.
    w.instance = info;
    auto* view = new ListBoxView(info, parent);
    // Without WS_TABSTOP the list still takes the focus by a click, but the Tab key passes it by.
    view->setFocusPolicy((w.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    info->view = view;
    return view;
}

} // namespace

namespace {

// Each item in the new page, its mark kept on the same characters.
void RecodeListBox(pmi::Window& w, ULONG cpFrom, ULONG cpTo) {
    auto info = InfoOf(w.hwnd);
    if (!info) return;
    for (Item& item : info->items) {
        const size_t from = std::min<size_t>(item.offMark, item.text.size());
        const size_t to = std::min<size_t>(from + item.cbMark, item.text.size());
        std::string before = item.text.substr(0, from), mark = item.text.substr(from, to - from),
                    after = item.text.substr(to);
        // The pieces are copies, so a failure in one of them leaves the item's text and mark as
        // they were, and the loop goes on with the next item.
        if (!pmi::RecodeText(cpFrom, cpTo, &before) || !pmi::RecodeText(cpFrom, cpTo, &mark) ||
            !pmi::RecodeText(cpFrom, cpTo, &after))
            continue;
        // The mark's fields are 16 bits wide; a larger value would be cut off and point elsewhere.
        if (before.size() > 0xFFFF || mark.size() > 0xFFFF) continue;
        item.offMark = static_cast<USHORT>(before.size());
        item.cbMark = static_cast<USHORT>(mark.size());
        item.text = before + mark + after;
    }
    // The number of items is unchanged, so only a reset makes the view measure the first column
    // again.
    if (info->view) info->view->NoteReset();
}

} // namespace

void PmRegisterListBoxClass() {
    pmi::WindowClass cls;
    cls.name = WC_LISTBOX;
    cls.proc = ListBoxWndProc;
    cls.makePeer = MakeListBoxPeer;
    cls.recode = RecodeListBox;
    pmi::RegisterSystemClass(cls);
}

// For a caller that needs the view current without waiting for the event loop. A window of another
// class, or a list without a view, is ignored.
void PmListBoxCatchUp(HWND hwndList) {
    if (auto info = InfoOf(hwndList); info && info->view) info->view->CatchUpNow();
}
