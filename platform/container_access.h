// What the container's views tell screen readers: the tree view as a tree of its rows (each
// row's name, depth, selection, expansion and whether it has the cursor), the details view
// as a table of its column titles and cells. The items are made when a reader asks for them
// and live in Qt's accessibility cache; an item whose record went or left the rows reads as
// invalid.
#pragma once

namespace pmcnr {

class CnrRowView;

// Registers the views' interfaces with Qt; once, when the application starts.
void InstallContainerAccessibility();
// The cursor (or the details view's current column) moved: tells a screen reader of the item
// that is current now, on the next turn of the event loop. Nothing while no reader listens.
void AccessCursorMoved(CnrRowView* view);
// The user opened or closed the record's branch: a reader hears of it, and hears of the
// current item again when it is that record.
struct Node;
void AccessExpandedChanged(CnrRowView* view, Node* node);
// The rows were built anew: the items a reader holds may stand elsewhere now.
void AccessRowsChanged(CnrRowView* view);

} // namespace pmcnr
