#!/usr/bin/env bash
# The tree's highlight under Xvfb, with the mouse: it always shows the current node, one node
# at a time, and empty space opens nothing.
#  - a click on a node highlights it alone;
#  - a right click on another node moves the highlight there (the menu is for that node);
#  - a click on empty space leaves the highlight where it was;
#  - a double click on empty space opens no node window; one on a node opens that node.
# The highlight is read from screenshots (the rows drawn in the selection colour), and which
# nodes were opened from the saved file.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/selection.tvl"

# On a failure the screen and the saved file go to $SHOTS when it names a folder.
fail() {
  if [ -n "${SHOTS:-}" ]; then
    import -window root "$SHOTS/tree_selection-fail.png" || true
    cp "$doc" "$SHOTS/tree_selection-fail.tvl" 2>/dev/null || true
  fi
  echo "FAIL: $*"
  [ -s "$work/run.log" ] && { echo "--- log"; cat "$work/run.log"; }
  exit 1
}

# The highlighted rows: blobs of the selection colour about a row high, "x y w h" each,
# top to bottom (the active title bars share the colour but are lower). The colour is the
# desktop style's selection colour (Fusion's unless HIGHLIGHT says otherwise).
highlight=${HIGHLIGHT:-#308cc6}
bands() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -fill black +opaque "$highlight" -fill white -opaque "$highlight" \
    -define connected-components:verbose=true -connected-components 8 null: |
    awk '/srgb\(255,255,255\)/ { split($2, g, /[x+]/); if (g[2] >= 24 && g[2] <= 60 && g[1] > 30) print g[3], g[4], g[1], g[2] }' |
    sort -k2 -n
}
# The row a band stands in, counted from the root's row.
row_of() { echo $((($2 - y0 + rowh / 2) / rowh)); }
expect_rows() {
  local want=$1 what=$2 got
  got=$(bands | while read -r x y w h; do row_of "$x" "$y"; done | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$want" ] || fail "$what: highlighted rows '$got', expected '$want'"
  echo "ok: $what (row $got)"
}
# The middle of a child's name in row k (the children stand one indentation right of the root).
node_x() { echo $((x0 + 20 + 30)); }
node_y() { echo $((y0 + $1 * rowh + h0 / 2)); }
save_as() {
  keys alt+f Down Down Down Return
  local dlg
  dlg=$(find_window '^Save as$') || fail "no Save as dialog"
  focus "$dlg"
  keys ctrl+a
  type_text "$doc"
  keys Return
  wait_until "Save as to write $doc" test -s "$doc" || fail "Save as wrote no file"
  focus "$win"
}
# The nodes that were opened: opening a node window stamps the node's access time.
opened() { "$tvl" dump "$doc" | grep -v 'accessed=-' | sed -E 's/^ *[a-z]+ "([^"]*)".*/\1/' | tr '\n' ' '; }

"$prog" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
focus "$win"
for _ in 1 2 3; do keys alt+a b; done # the books #1, #2, #3 under the root

read -r x0 y0 w0 h0 < <(bands | head -1) || true
[ -n "${h0:-}" ] || fail "the new document's root is not highlighted"
rowh=$((h0 + 2))
echo "root highlighted at $x0,$y0 (${w0}x$h0)"
expect_rows "0" "a new document highlights its root"

# A click that starts nothing else: the next one is no double click.
click_alone() {
  click "$@"
  pause_double_click
}

click_alone "$(node_x)" "$(node_y 1)"
expect_rows "1" "a click highlights #1 alone"

click_alone "$(node_x)" "$(node_y 3)" 3
keys Escape # the tree's context menu
expect_rows "3" "a right click moves the highlight to #3"

click_alone "$(node_x)" "$(node_y 6)"
expect_rows "3" "a click on empty space leaves the highlight"

click_alone "$(node_x)" "$(node_y 6)" 1 2
expect_rows "3" "a double click on empty space leaves the highlight"
save_as
[ -z "$(opened)" ] || fail "a double click on empty space opened: $(opened)"
echo "ok: a double click on empty space opens nothing"

click_alone "$(node_x)" "$(node_y 1)" 1 2
# Back to the tree window (a click on the root), whose menu bar has no File of its own.
click_alone $((x0 + w0 / 2)) "$(node_y 0)"
keys alt+f Down Down Return # File > Save
[ "$(opened)" = "#1 " ] || fail "a double click on #1 opened '$(opened)'"
echo "ok: a double click on a node opens it"

"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "tree_selection: ok"
