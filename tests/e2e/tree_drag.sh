#!/usr/bin/env bash
# Dragging branches in the tree window under Xvfb with a window manager, with the mouse as a
# user drags (button 1 pressed, moved, let go):
#  - "Third" dragged onto "First" goes under it; Ctrl+Z puts it back;
#  - "Second" dragged with Ctrl held to the lower edge of "Third" is copied after it;
#  - a drag ended with Esc before letting go changes nothing.
# The order is read with tvl dump after File > Save. Screenshots: BUILD/screenshots/
# tree_drag-onto.png (the frame round the node dropped onto), tree_drag-between.png (the line
# between two nodes, copying) and tree_drag-moved.png (after the first drop).
source "$(dirname "$0")/lib/setup.sh" "$@"
start_wm
doc="$work/drag.TVL"
rm -f "$shots"/tree_drag-*.png
on_fail() { import -window root "$shots/tree_drag-fail.png"; }

cat >"$work/drag.json" <<EOF
{"format": "pm-tavelin-document", "formatVersion": 1, "nodes": [
{"level": 0, "kind": "document", "name": "Notes"},
{"level": 1, "kind": "page", "name": "First", "text": "one"},
{"level": 1, "kind": "page", "name": "Second", "text": "two"},
{"level": 1, "kind": "page", "name": "Third", "text": "three"}
]}
EOF
"$tvl" import json "$work/drag.json" "$doc" >/dev/null || fail "tvl import made no document"
# The pages with their levels: "1 First 1 Second ..." (the root is level 0).
tree() { "$tvl" dump "$doc" | sed -nE 's/^ *page "([^"]*)".* level=([0-9]+) .*/\2 \1/p' | tr '\n' ' '; }
save() {
  keys alt+f s
  wait_until "the title without its \"*\"" _e2e_shown '^PM Tavelin - Notes$' || fail "Save left the \"*\""
}
before=$(tree)
[ "$before" = "1 First 1 Second 1 Third " ] || fail "unexpected tree: $before"

"$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - Notes$') || fail "no main window"
focus "$win"
click --window "$win" 150 33 # the tree window has the keyboard
keys Home                     # the root, highlighted

# Where the rows are: the root's highlight, in the style's selection colour.
highlight=${HIGHLIGHT:-#308cc6}
import -window root "$work/shot.png"
read -r x0 y0 w0 h0 < <(convert "$work/shot.png" -fill black +opaque "$highlight" -fill white \
  -opaque "$highlight" -define connected-components:verbose=true -connected-components 8 null: |
  awk '/srgb\(255,255,255\)/ { split($2, g, /[x+]/); if (g[2] >= 24 && g[2] <= 60 && g[1] > 20) print g[3], g[4], g[1], g[2] }' |
  sort -k2 -n | head -1) || true
[ -n "${h0:-}" ] || fail "the root is not highlighted"
rowh=$((h0 + 2))
echo "root at $x0,$y0 (${w0}x$h0), rows $rowh high"
row_top() { echo $((y0 - 1 + $1 * rowh)); }
node_x=$((x0 + 20 + 25))
mid() { echo $(($(row_top "$1") + rowh / 2)); }

# Presses on a row's name and moves, in steps, to a point; the button stays held.
drag_to() {
  local from=$1 y=$2 at
  xdotool mousemove "$node_x" "$(mid "$from")" mousedown 1
  for at in 3 6 10; do xdotool mousemove "$node_x" $(($(mid "$from") - at)); sleep 0.05; done
  xdotool mousemove "$node_x" "$y"
  sleep 0.1
  xdotool mousemove "$((node_x + 2))" "$y"
  wait_idle
}
drop() {
  xdotool mouseup 1
  wait_idle
}

# "Third" onto "First".
drag_to 3 "$(mid 1)"
import -window root "$shots/tree_drag-onto.png"
drop
find_window '^\*PM Tavelin - Notes$' >/dev/null || fail "no \"*\" after the drop"
import -window root "$shots/tree_drag-moved.png"
save
[ "$(tree)" = "1 First 2 Third 1 Second " ] || fail "Third did not go under First: $(tree)"
echo "ok: a node dragged onto another goes under it"

keys ctrl+z
save
[ "$(tree)" = "$before" ] || fail "Ctrl+Z did not take the drop back: $(tree)"
echo "ok: Ctrl+Z takes the drop back"

# "Second", with Ctrl, to the lower edge of "Third": copied after it.
drag_to 2 $(($(row_top 3) + rowh - 2))
xdotool keydown ctrl
sleep 0.2
wait_idle
import -window root "$shots/tree_drag-between.png"
drop
xdotool keyup ctrl
save
[ "$(tree)" = "1 First 1 Second 1 Third 1 Second " ] || fail "Ctrl did not copy Second after Third: $(tree)"
echo "ok: with Ctrl the node is copied between two others"

# Esc before letting go: nothing moves.
drag_to 1 "$(mid 3)"
xdotool key Escape # (keys would clear the held button with the modifiers)
wait_idle
drop
keys alt+f
keys Escape Escape
_e2e_shown '^\*PM Tavelin - Notes$' && fail "a drag ended with Esc marked the document"
[ "$(tree)" = "1 First 1 Second 1 Third 1 Second " ] || fail "Esc did not end the drag: $(tree)"
echo "ok: Esc ends a drag without a change"

"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "tree_drag: ok"
