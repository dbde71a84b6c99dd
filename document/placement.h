// Window placement records: where a node window (or the main or tree window's frame) stands.
// A record is a NodeData of which hwndFrame, swpWindow and cbContent are used; only a record
// with content (cbContent not 0) carries a stored placement.
#pragma once

#include "document/node.h"

// Fills swpWindow from the frame; a minimized or maximized frame stores its restore
// rectangle, and fl keeps the minimized or maximized bit.
void CapturePlacement(NodeData* pRecord);

// Positions, sizes and shows the frame at its stored placement when that fits inside the
// frame's parent, else in the parent's middle half (the result is kept in swpWindow).
void ApplyPlacement(NodeData* pRecord);
