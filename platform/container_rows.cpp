// The container views' rows, selection, keys and direct editor (container_rows.h).
#include "platform/container_rows.h"
#include "platform/container_access.h"
#include "platform/pmi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace pmcnr {

// Starts its clock on the first call and returns milliseconds since then, so a value means
// something only compared with another one; Search subtracts two of them to measure the pause
// between keystrokes.
qint64 NowMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

CnrRowView::CnrRowView(CnrInfo* i, QWidget* parent) : QAbstractScrollArea(parent), info(i) {
    setFocusPolicy(Qt::StrongFocus);
}

// The event filter comes off before the editor is hidden, so the loss of focus that hiding causes
// does not come back into eventFilter as a wish to keep the text. No edit is committed here.
void CnrRowView::Detach() {
    editTimer.stop();
    if (editor) {
        editor->removeEventFilter(this);
        editor->hide();
        editor->deleteLater();
    }
    // A null info is the mark of a detached view: from here on Live answers null for every Ref and
    // EnsureRows builds nothing.
    info = nullptr;
    rows.clear();
    cursorSeen = anchor = pressed = editCandidate = edited = Ref{};
}

// ---- Rows ---------------------------------------------------------------------------------

bool CnrRowView::EnsureRows() {
    if (!info) {
        rows.clear();
        return false;
    }
    if (!shown) return false;
    if (builtSerial == info->state.LayoutSerial()) return false;
    // On wrap-around 0 is skipped, because build and range.build hold 0 before anything was built
    // and no real row may carry that stamp.
    if (++build == 0) build = 1;
    ++builds;
    // The serial is taken before BuildRows, so a change that arrives while the rows are being
    // built still differs from it and leads to another build.
    builtSerial = info->state.LayoutSerial();
    // Kept aside now, because Cursor() below overwrites cursorRow as soon as it finds that the
    // cursored record changed.
    const long cursorWas = cursorRow;
    rows.clear();
    BuildRows();
    // A cursor whose record went stays in its row, on the record that took the row.
    Node* c = Cursor();
    // With the cursor in row 9 and only 7 rows left, min(9, 6) puts it on row 6, the last one. A
    // cursored record that merely sits in a closed branch is not null and stays the cursor, with
    // cursorRow -1.
    if (!c && cursorWas >= 0 && !rows.empty()) {
        c = rows[std::min<size_t>(static_cast<size_t>(cursorWas), rows.size() - 1)].node;
        // cursorSeen is set together with the state, otherwise the next Cursor() would take this
        // for a move by the program.
        info->state.SetCursored(c);
        cursorSeen = anchor = RefTo(c);
    }
    cursorRow = RowOf(c);
    AccessRowsChanged(this);
    return true;
}

// The stamp is written before the push, when rows.size() is still the index the new row will get.
// RowOf relies on the pair of viewRow and viewBuild.
void CnrRowView::AddRow(Node* node, ULONG depth) {
    node->viewRow = static_cast<ULONG>(rows.size());
    node->viewBuild = build;
    rows.push_back({node, depth});
}

// Finds the row without a search by checking the record's own stamp: an older build, a row past
// the end or a row that holds another node all give -1. It reads the node, so a pointer held
// across changes must go through the Ref overload, which asks Live first.
long CnrRowView::RowOf(const Node* node) const {
    if (!node || node->viewBuild != build || node->viewRow >= rows.size()) return -1;
    return rows[node->viewRow].node == node ? static_cast<long>(node->viewRow) : -1;
}

Node* CnrRowView::Live(const Ref& ref) const {
    if (!info || !ref.node) return nullptr;
    if (!info->state.IsInserted(ref.node->Record()) || ref.node->serial != ref.serial)
        return nullptr;
    return ref.node;
}

long CnrRowView::RowOf(const Ref& ref) const {
    return RowOf(Live(ref));
}

std::vector<CnrRowView::ShownRow> CnrRowView::ShownRows() const {
    std::vector<ShownRow> out;
    if (!info || builtSerial != info->state.LayoutSerial()) return out; // not caught up
    out.reserve(rows.size());
    for (const Row& r : rows)
        out.push_back({r.node->Record(), r.depth});
    return out;
}

// ---- Selection ------------------------------------------------------------------------------

bool CnrRowView::Extended() const {
    // Extended selection is what remains when neither style bit is set; a detached view answers
    // false.
    return info && !(info->state.Style() & (CCS_SINGLESEL | CCS_MULTIPLESEL));
}

bool CnrRowView::Selected(const Node* node) const {
    return node && (const_cast<Node*>(node)->Record()->flRecordAttr & CRA_SELECTED);
}

// Noting the node in cursorSeen at once keeps Cursor() from treating the user's own move as one by
// the program. With anchorToo false the anchor stays behind, which is how a Shift range grows from
// a fixed end.
void CnrRowView::SetCursor(Node* node, bool anchorToo) {
    if (info) info->state.SetCursored(node);
    cursorSeen = RefTo(node);
    cursorRow = RowOf(node);
    if (anchorToo) anchor = cursorSeen;
    AccessCursorMoved(this);
    Redraw();
}

// More than a getter: it compares the state's cursor with the one last seen and, on a difference,
// moves the anchor and cursorRow along. Call it before relying on either.
Node* CnrRowView::Cursor() {
    Node* c = info ? info->state.Cursored() : nullptr;
    if (c != cursorSeen.node || (c && c->serial != cursorSeen.serial)) {
        // Moved by a message (a record the program selected): ranges start there now.
        cursorSeen = RefTo(c);
        anchor = cursorSeen;
        cursorRow = RowOf(c);
        CursorMovedByProgram();
        AccessCursorMoved(this);
    }
    return c;
}

void CnrRowView::RevealCursorIfAsked() {
    if (!info || !info->revealCursor) return;
    // Cleared before scrolling, so each request brings the cursor into sight once and the user may
    // scroll away afterwards.
    info->revealCursor = false;
    EnsureVisible(RowOf(Cursor()));
}

// The container changes the emphasis and tells the owner; the owner may do anything then,
// even destroy the container, so nothing of this view is trusted afterwards but `info`.
void CnrRowView::Apply(const std::vector<PRECORDCORE>& lose, const std::vector<PRECORDCORE>& gain) {
    // With nothing to lose or gain the owner is not told at all, so selecting what is already
    // selected stays silent.
    if (!info || (lose.empty() && gain.empty())) return;
    QPointer<CnrRowView> self(this);
    Container_UserEmphasis(info, lose, gain);
    if (self) Redraw();
}

// Collects only the differences: the other selected records lose the emphasis, and the node gains
// it only if it lacked it. The list is walked to its end before Apply changes the selection it
// describes.
void CnrRowView::SelectOnly(Node* node) {
    if (!info || !node) return;
    std::vector<PRECORDCORE> lose, gain;
    lose.reserve(info->state.SelectedCount());
    for (Node* s = info->state.FirstInSelectionList(); s; s = s->selNext)
        if (s != node) lose.push_back(s->Record());
    if (!Selected(node)) gain.push_back(node->Record());
    const Ref ref = RefTo(node);
    Apply(lose, gain);
    node = Live(ref); // the owner may have removed it meanwhile
    // Remembers the single record as a range of one row, so that a following Shift move need only
    // work out the difference. This holds only if the owner left the rows as they were and this
    // record as the sole selected one.
    if (node && !EnsureRows() && Selected(node) && info->state.SelectedCount() == 1) {
        range.build = build;
        range.selectionSerial = info->state.SelectionSerial();
        range.lo = range.hi = RowOf(node);
    }
}

void CnrRowView::Toggle(Node* node) {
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
void CnrRowView::SelectRange(long from, long to, bool keepOthers) {
    if (!info) return;
    const long count = Count();
    if (count == 0) return;
    from = std::clamp(from, 0L, count - 1);
    to = std::clamp(to, 0L, count - 1);
    const long lo = std::min(from, to), hi = std::max(from, to);
    std::vector<PRECORDCORE> lose, gain;
    // The remembered range counts only if the rows were not rebuilt and the selection serial has
    // not moved since; the initial lo 0, hi -1 fails the last test. Going from rows 2 to 8 to rows
    // 2 to 5 then drops just 6, 7 and 8 and gains nothing.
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
            // A selected record in a closed branch has row -1, which is below any lo, so it loses
            // its selection too.
            long row = RowOf(s);
            if (row < lo || row > hi) lose.push_back(s->Record());
        }
    }
    const long step = to >= from ? 1 : -1;
    // The end test stands after the work, so both ends are included and from == to still handles
    // its one row. From 7 to 4 the order is 7, 6, 5, 4.
    for (long i = from;; i += step) {
        Node* n = rows[static_cast<size_t>(i)].node;
        if (!Selected(n)) gain.push_back(n->Record());
        if (i == to) break;
    }
    Apply(lose, gain);
    // With keepOthers the selection may hold more than these rows, so it is not remembered as a
    // range.
    if (info && !keepOthers) {
        range.build = build;
        range.selectionSerial = info->state.SelectionSerial();
        range.lo = lo;
        range.hi = hi;
    }
}

void CnrRowView::SelectAll() {
    if (!info || rows.empty()) return;
    Node* cursorNode = Cursor();
    std::vector<PRECORDCORE> none, gain;
    // Records in closed branches can be selected without being rows, so the count may exceed
    // rows.size(); the min keeps the unsigned subtraction from wrapping. With 5 rows and 8
    // selected it reserves 0.
    gain.reserve(rows.size() - std::min<size_t>(rows.size(), info->state.SelectedCount()));
    for (const Row& r : rows)
        if (!Selected(r.node) && r.node != cursorNode) gain.push_back(r.node->Record());
    // The cursor's record was left out of the loop and comes last, so the owner hears of it after
    // all the others.
    if (cursorNode && !Selected(cursorNode)) gain.push_back(cursorNode->Record());
    Apply(none, gain);
    // Equal counts mean that no record outside the rows is selected as well; otherwise the
    // selection is more than the range from 0 to the last row.
    if (info && info->state.SelectedCount() == rows.size()) {
        range.build = build;
        range.selectionSerial = info->state.SelectionSerial();
        range.lo = 0;
        range.hi = Count() - 1;
    }
}

// Moves the cursor and selects as the style and modifiers demand. Callers may pass a row out of
// range: Up on the first row gives -1 and stays at 0, and a page past the end lands on the last
// row.
void CnrRowView::MoveTo(long row, Qt::KeyboardModifiers mods) {
    const long count = Count();
    if (!info || count == 0) return;
    row = std::clamp(row, 0L, count - 1);
    Node* target = rows[static_cast<size_t>(row)].node;
    const Ref targetRef = RefTo(target);
    Cursor(); // a cursor the program moved brings the anchor along
    QPointer<CnrRowView> self(this);
    if (Extended() && (mods & Qt::ShiftModifier)) {
        long from = RowOf(anchor);
        if (from < 0) { // no anchor in sight: the range starts at the cursor
            from = RowOf(Cursor()) >= 0 ? RowOf(Cursor()) : row;
            anchor = RefTo(rows[static_cast<size_t>(from)].node);
        }
        // The cursor moves before the selection changes, so it is already on the target when the
        // owner is told. The anchor must stay, as it is the other end of the range.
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
    // The row is looked up again through the Ref, since a rebuild may have renumbered it. If the
    // record went, EnsureVisible gets -1 and has to cope with it.
    EnsureVisible(RowOf(targetRef));
}

// Unlike MoveTo it does not clamp, so row must be a valid index. Ctrl also differs: with the keys
// it moves the cursor alone, while a click toggles the record in extended selection.
void CnrRowView::ClickSelect(long row, Qt::KeyboardModifiers mods) {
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

// ---- Keys ------------------------------------------------------------------------------------

// Type-ahead: the next row whose text begins with the typed text, from the cursor on.
bool CnrRowView::Search(const QString& typed) {
    const qint64 now = NowMs();
    // The pause is measured from the last keystroke, not the first, so a long name can be typed
    // steadily. Until a pause clears it, a text that matched nothing keeps growing.
    if (now - searchTime > QApplication::keyboardInputInterval()) searchText.clear();
    searchTime = now;
    searchText += typed;
    // A character the code page lacks is in no name: nothing is found, and nothing is lost
    // (a '?' for it would find names that hold a question mark).
    std::string prefix;
    if (!pmi::FromUnicodeExact(searchText, &prefix)) return false;
    const long count = Count();
    if (prefix.empty() || count == 0) return false;
    // Without a cursor row start is -1, and both ways of choosing from below then begin at row 0.
    long start = RowOf(Cursor());
    // A fresh search starts behind the cursor; a longer prefix may still match the cursor.
    long from = searchText.size() == typed.size() ? start + 1 : std::max(0L, start);
    // Visits each row once, wrapping at the end. With 6 rows and the cursor in row 4, a fresh
    // search tries 5, 0, 1, 2, 3 and finally 4, so typing one letter again after a pause steps
    // through the names that begin with it.
    for (long k = 0; k < count; ++k) {
        long i = (from + k) % count;
        const char* text = SearchText(rows[static_cast<size_t>(i)].node);
        if (text && strncasecmp(text, prefix.c_str(), prefix.size()) == 0) {
            MoveTo(i, Qt::NoModifier);
            return true;
        }
    }
    return false;
}

bool CnrRowView::CommonKey(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const long count = Count();
    Node* cursorNode = Cursor();
    const long cur = RowOf(cursorNode);
    // From here such a cursor counts as none: Enter reports a null record, Space does nothing, and
    // the arrow and page keys go to row 0.
    if (cur < 0 && cursorNode) cursorNode = nullptr; // in a closed branch
    const bool noRow = cur < 0;
    long target = -1;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Container_NotifyEnter(info, cursorNode ? cursorNode->Record() : nullptr, true);
        return true;
    case Qt::Key_F2:
        if (mods != Qt::NoModifier) return false;
        StartEdit(cursorNode, cursorNode ? FieldToEdit(cursorNode) : CurrentField());
        return true;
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
        // A page keeps one row in common with the last: with PageRows() 10, row 20 goes to 11. The
        // max makes the key move by at least one row in a very low window.
        target = noRow ? 0 : cur - std::max(1, PageRows() - 1);
        break;
    case Qt::Key_PageDown:
        target = noRow ? 0 : cur + std::max(1, PageRows() - 1);
        break;
    case Qt::Key_Space:
        if (!cursorNode) return true;
        if (mods & Qt::ControlModifier || (info->state.Style() & CCS_MULTIPLESEL))
            Toggle(cursorNode);
        else
            SelectOnly(cursorNode);
        return true;
    case Qt::Key_A:
        // A plain A falls through and is typed text for the search; Ctrl+A with single selection
        // falls through as well and is reported as not handled.
        if (mods == Qt::ControlModifier && !(info->state.Style() & CCS_SINGLESEL)) {
            SelectAll();
            return true;
        }
        [[fallthrough]];
    default: {
        const QString typed = e->text();
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !typed.isEmpty() && typed.at(0).isPrint() && typed.at(0) != QLatin1Char(' ')) {
            // The key counts as handled even when no row matches, so a failed search does not pass
            // the character on.
            Search(typed);
            return true;
        }
        searchText.clear();
        return false;
    }
    }
    searchText.clear(); // a text typed after a move is a new search
    if (count > 0) MoveTo(target, mods);
    return true;
}

// ---- The mouse -------------------------------------------------------------------------------

void CnrRowView::ForgetPress() {
    editTimer.stop();
    searchText.clear();
    dragging = false;
    slowClick = false;
    pressed = Ref{};
}

void CnrRowView::PressItem(long row, Qt::KeyboardModifiers mods, const QPoint& pos,
                           PFIELDINFO field) {
    Node* node = rows[static_cast<size_t>(row)].node;
    // This must be worked out before ClickSelect, which makes the node cursored and usually
    // selected; asked afterwards, a first click would look like a second one.
    slowClick = mods == Qt::NoModifier && node == Cursor() && Selected(node);
    pressed = RefTo(node);
    pressPos = pos;
    editCandidateField = field;
    ClickSelect(row, mods);
}

void CnrRowView::DragFrom(const QPoint& pos, QWidget* where) {
    if (!info || dragging) return;
    Node* node = Live(pressed);
    if (!node) return;
    if ((pos - pressPos).manhattanLength() < QApplication::startDragDistance()) return;
    // Set before the owner is asked and left set whatever it answers, so further moves of the same
    // press return at once until ForgetPress.
    dragging = true;
    slowClick = false;
    // Where the drag began, in the container's PM coordinates (origin lower left).
    QWidget* area = parentWidget() ? parentWidget() : this;
    const QPoint at = where->mapTo(area, pressPos);
    const Ref ref = RefTo(node);
    // Qt counts y from the top and PM from the bottom: in an area 200 high, y 0 becomes 199 and y
    // 199 becomes 0.
    if (!Container_NotifyInitDrag(info, node->Record(), at.x(), area->height() - 1 - at.y()))
        return;
    if (Node* still = Live(ref)) CarryDrag(still, pos);
}

// The edit waits for the double-click interval, because the release may belong to the first half
// of a double click; DoubleClickOn then stops the timer.
void CnrRowView::ReleaseItem() {
    if (slowClick && !dragging && Live(pressed)) {
        editCandidate = pressed;
        editTimer.start(QApplication::doubleClickInterval(), this);
    }
    slowClick = false;
}

void CnrRowView::DoubleClickOn(Node* node) {
    editTimer.stop();
    slowClick = false;
    if (info) Container_NotifyEnter(info, node ? node->Record() : nullptr, false);
}

void CnrRowView::ContextMenuOn(Node* node, bool selectAlone) {
    if (!info) return;
    if (selectAlone) {
        // SelectOnly tells the owner, who may remove the record; Live then turns it into null and
        // the menu is reported for no record.
        const Ref ref = RefTo(node);
        SelectOnly(node);
        if (!info) return;
        node = Live(ref);
    }
    Container_NotifyContextMenu(info, node ? node->Record() : nullptr);
}

void CnrRowView::timerEvent(QTimerEvent* e) {
    if (e->timerId() != editTimer.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    editTimer.stop();
    Node* node = Live(editCandidate);
    editCandidate = Ref{};
    // Checked again after the wait: the edit opens only if the record still exists and is still
    // the selected cursor.
    if (node && node == Cursor() && Selected(node)) StartEdit(node, editCandidateField);
}

// ---- Direct editing ----------------------------------------------------------------------------

void CnrRowView::StartEdit(Node* node, PFIELDINFO field) {
    if (!info || !node || editor || info->edit.active) return;
    EnsureRows();
    const long row = RowOf(node);
    if (row < 0 || !Container_CanEdit(info, node->Record(), field)) return;
    EnsureVisible(row);
    QWidget* parent = EditorParent(field);
    if (!parent) return;
    auto* line = new QLineEdit(parent);
    pmi::MarkInPlaceEditor(line);
    // A screen reader calls the editor after the cell's column (its title on one line).
    if (field && field->pTitleData) {
        const auto* title = static_cast<PCSZ>(field->pTitleData);
        line->setAccessibleName(pmi::ToUnicode(title, std::strlen(title)).replace(u'\n', u' '));
    }
    QPointer<CnrRowView> self(this);
    QPointer<QLineEdit> guard(line);
    // The comparison with self->editor ties this callback to its own editor, so calling it late
    // cannot end a newer edit.
    auto closeKeeping = [self, guard] {
        if (self && guard && self->editor == guard) self->FinishEdit(true);
    };
    // The members are set before Container_BeginEdit, because the owner may end the edit during
    // that call and closeKeeping acts only on the current editor.
    editor = line;
    edited = RefTo(node);
    editedField = field;
    auto shownText = [guard] { return guard ? guard->text() : QString(); };
    if (!Container_BeginEdit(info, node->Record(), field, line, closeKeeping, shownText)) {
        editor = nullptr;
        edited = Ref{};
        delete line;
        return;
    }
    if (!self || !guard || !info || editor != line) return; // the owner ended it at once
    line->setFont(font());
    line->setText(EditText(node, field));
    line->selectAll();
    line->installEventFilter(this);
    PlaceEditor();
    line->show();
    line->setFocus();
}

// Looks the row up anew on each call, so the editor follows its record when rows are renumbered or
// scrolled. A record without a row, or an empty rectangle, hides it; a later call with a visible
// cell shows it again.
void CnrRowView::PlaceEditor() {
    if (!editor) return;
    const long row = RowOf(Live(edited));
    const QRect r = row < 0 ? QRect() : EditorRect(row, editedField);
    if (r.isEmpty()) {
        editor->hide();
        return;
    }
    editor->setGeometry(r);
    if (!editor->isVisible() && editor->parentWidget()) editor->show();
}

void CnrRowView::CheckEditor() {
    if (editor && !Live(edited))
        FinishEdit(false); // its record went: nothing to take the text into
    else if (editor && RowOf(edited) < 0)
        FinishEdit(true); // its branch closed
}

void CnrRowView::FinishEdit(bool keep) {
    QLineEdit* line = editor;
    if (!line) return;
    // Cleared first, so that a nested call, from the owner or from the focus lost by hiding, finds
    // no editor and returns. The text and the focus state are read before the line is hidden.
    editor = nullptr;
    const QString text = line->text();
    line->removeEventFilter(this);
    const bool hadFocus = line->hasFocus();
    line->hide();
    // Deleted later, not here, because eventFilter calls this while the line edit's own key event
    // is still being delivered, and Container_EndEdit below still takes the pointer.
    line->deleteLater();
    edited = Ref{};
    editedField = nullptr;
    QPointer<CnrRowView> self(this);
    // The text is committed before the edit is ended. Either call may reach the owner, hence the
    // checks of self and info between the steps.
    if (info && keep) Container_CommitEditText(info, text);
    if (self && info) Container_EndEdit(info, line);
    if (!self) return;
    if (hadFocus) setFocus();
    Redraw();
}

bool CnrRowView::eventFilter(QObject* watched, QEvent* event) {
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
                [self = QPointer<CnrRowView>(this), guard = QPointer<QObject>(watched)] {
                    // By the time this queued call runs, the edit may have ended, another editor
                    // may be open, or the focus may be back; in each case the text is left alone.
                    if (self && guard && self->editor == guard && !self->editor->hasFocus())
                        self->FinishEdit(true);
                },
                Qt::QueuedConnection);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace pmcnr
