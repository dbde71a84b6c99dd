// The container's Qt peer: the tree view (container_tree.h) for CV_TREE and the details view
// (container_details.h) for CV_DETAIL, one of them shown.
//
// Neither follows every change of the state: both draw from the records themselves and catch
// up once on the next turn of the event loop (or before painting, or before a query that
// needs the drawn view), building their rows again when links, order or expansion changed.
#pragma once

#include "platform/container.h"
#include "platform/container_details.h"
#include "platform/container_tree.h"

#include <QWidget>

namespace pmcnr {

class CnrPeer : public QWidget {
    Q_OBJECT
  public:
    CnrPeer(CnrInfo* info, QWidget* parent);

    CnrInfo* Info() const { return info; }
    CnrTreeView* Tree() const { return tree; }
    CnrDetailsView* Details() const { return details; }
    bool TreeMode() const { return treeMode; }
    CnrRowView* Shown() const;

    void Detach();
    // The state changed: catch up on the next turn of the event loop.
    void ScheduleCatchUp();
    // Catch up now, and lay the views out.
    void CatchUpNow();
    // Window attributes, columns (newColumns) or the split changed.
    void Reconfigure(bool newColumns);
    void ApplyFont(const QFont& font);
    LONG LineSpacing() const;
    // The records' texts or the titles changed: draw them anew, refit the columns.
    void Invalidate();
    // The first record, in item order, that the rectangle touches (Qt coordinates of this
    // widget); after = continue behind that record.
    PRECORDCORE RecordFromRect(const QRect& rect, bool partial, PRECORDCORE after);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private slots:
    void CatchUpQueued();

  private:
    CnrInfo* info;
    CnrTreeView* tree;
    CnrDetailsView* details;
    bool treeMode = true;
    bool queued = false;
};

} // namespace pmcnr
