// Window placement records: where a node window (or the main or tree window's frame) stands.
// A record is a NodeData of which hwndFrame, swpWindow and cbContent are used; only a record
// with content (cbContent not 0) carries a stored placement.
#pragma once

#include "document/node.h"

// Fills swpWindow from the frame; a minimized or maximized frame stores its restore
// rectangle, and fl keeps the minimized or maximized bit.
void CapturePlacement(NodeData* pRecord);

// Does a stored placement fit inside a parent placed at parent (x, y relative to the parent,
// the parent's own place relative to its parent)? Its width and height are above 0, some of
// it lies inside the parent (a frame a smaller main window pushed down reaches below the lower
// edge), its right edge is at most px + pcx and its top edge at most py + pcy, and the parent
// has a height; and each of x, y, cx and cy on its own stays within the size of the screen
// (or of the parent, where that is larger), so that no part of a crafted file's numbers can
// overflow the toolkit's geometry even where their sums look sound. Computed in 64 bits.
bool PlacementFits(const SWP& swp, const SWP& parent);

// Would the placement fit (as PlacementFits says) a parent as large as the screen, or as the
// parent where that is larger? So does a window saved in a larger main window than the one it
// is read into.
bool PlacementFitsScreen(const SWP& swp, const SWP& parent);

// Positions, sizes and shows the frame at its stored placement when that fits inside a parent
// as large as the screen (PlacementFitsScreen), else in the parent's middle half (the result is
// kept in swpWindow). A stored placement that reaches past the parent, or whose title bar lies
// outside it, is pushed into reach (PmKeepTitleInReach): the frame keeps it as the place it was
// given, which a save stores again.
// A frame inside a window (not on the desktop) that goes to that default place steps right and
// down by CASCADE_STEP from each other frame there whose top left corner it would cover
// exactly, as long as it stays inside.
void ApplyPlacement(NodeData* pRecord);

// How far cascaded windows stand from each other, right and down.
#define CASCADE_STEP 24
