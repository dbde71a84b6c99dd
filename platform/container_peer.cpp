// The container's Qt peer: which view shows the records, and catching up with the state.
#include "platform/container_peer.h"

#include <QApplication>

namespace pmcnr {

// Both views exist for the peer's whole life and share one info; switching modes only changes
// which is visible and holds the focus proxy.
CnrPeer::CnrPeer(CnrInfo* i, QWidget* parent) : QWidget(parent), info(i) {
    tree = new CnrTreeView(info, this);
    details = new CnrDetailsView(info, this);
    details->SetShown(false);
    details->hide();
    setFocusProxy(tree); // the keyboard focus given to the container goes to its view
    Reconfigure(true);
}

CnrRowView* CnrPeer::Shown() const {
    return treeMode ? static_cast<CnrRowView*>(tree) : static_cast<CnrRowView*>(details);
}

// Clearing info turns later catch-ups, reconfigurations and invalidations into no-ops, including a
// catch-up already queued.
void CnrPeer::Detach() {
    if (!info) return;
    tree->Detach();
    details->Detach();
    info = nullptr;
}

// Any number of calls before the event loop runs give one catch-up, because queued stays true
// until CatchUpNow clears it.
void CnrPeer::ScheduleCatchUp() {
    if (queued || !info) return;
    queued = true;
    QMetaObject::invokeMethod(this, "CatchUpQueued", Qt::QueuedConnection);
}

void CnrPeer::CatchUpQueued() {
    // A direct CatchUpNow may have done the work since this call was posted; queued is then false
    // and nothing is repeated.
    if (queued) CatchUpNow();
}

void CnrPeer::CatchUpNow() {
    // Cleared before the work, so that a change made during the catch-up can schedule another.
    queued = false;
    if (!info) return;
    if (treeMode)
        tree->CatchUp();
    else
        details->CatchUp();
}

void CnrPeer::Reconfigure(bool newColumns) {
    if (!info) return;
    const bool wantDetails = (info->state.Info().flWindowAttr & CV_DETAIL) != 0;
    // The two flags are opposites, so equality means the wrong view is up: CV_DETAIL set (true)
    // while treeMode is still true calls for a switch.
    if (wantDetails == treeMode) {
        // The other view takes over, and the keyboard with it.
        CnrRowView* from = Shown();
        CnrRowView* to =
            wantDetails ? static_cast<CnrRowView*>(details) : static_cast<CnrRowView*>(tree);
        // Read before from is hidden, since hiding a widget takes the focus away from it.
        const bool focused = from->isAncestorOf(QApplication::focusWidget()) || from->hasFocus();
        from->FinishEdit(true);
        // Ending the edit may have led to Detach, so info is tested again.
        if (!info) return;
        treeMode = !wantDetails;
        from->SetShown(false);
        from->hide();
        to->SetShown(true);
        to->setGeometry(rect());
        to->show();
        setFocusProxy(to);
        if (focused) to->setFocus();
        // Catch-ups and invalidations reach only the view shown, so the columns may be out of date
        // after a spell hidden.
        newColumns = true;
    }
    if (treeMode) {
        tree->ApplyAttributes();
        tree->CatchUp();
        return;
    }
    details->Reconfigure(newColumns);
    ScheduleCatchUp();
}

void CnrPeer::Invalidate() {
    if (!info) return;
    if (treeMode) {
        tree->viewport()->update();
        return;
    }
    details->Invalidate();
    ScheduleCatchUp();
}

void CnrPeer::ApplyFont(const QFont& font) {
    setFont(font);
    tree->ApplyFont(font);
    details->ApplyFont(font);
    // Both views take the font, but the state records the row spacing of the one shown.
    if (info) info->state.SetLineSpacing(LineSpacing());
}

LONG CnrPeer::LineSpacing() const {
    return treeMode ? tree->LineSpacing() : details->LineSpacing();
}

PRECORDCORE CnrPeer::RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after) {
    // The tree wants its own coordinates, hence the shift by its position; the details view takes
    // the rectangle in the peer's.
    if (treeMode) return tree->RecordFromRect(rect.translated(-tree->pos()), partial, after);
    return details->RecordFromRect(rect, partial, after);
}

void CnrPeer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tree->setGeometry(rect());
    details->setGeometry(rect());
}

} // namespace pmcnr
