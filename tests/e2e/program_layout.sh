#!/usr/bin/env bash
# The real program under Xvfb, as a user meets it in the first minutes:
#  1. F10 opens the tree window's first menu (Add) with its first item lit: Return adds a
#     book; Alt pressed alone does the same, and Down Return adds a chapter;
#  2. the main window made much shorter than the tree window keeps the tree window's title
#     bar inside, right below the main menu bar: a double click there maximizes the tree
#     window;
#  3. File > Save as writes the document: it holds the two nodes, and the tree window's
#     placement says it was maximized.
# Screenshots of the main window large and small are kept in BUILD/screenshots.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/layout.tvl"
rm -f "$shots"/layout-*.png

"$prog" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
focus "$win"

# 1. The tree window is active: F10 and Alt open its Add menu, not the main window's File.
keys F10
keys Return
keys alt
keys Down Return
import -window root "$shots/layout-large.png"

# 2. Much shorter than the tree window (and narrower): the title bar stays in reach.
xdotool windowsize --sync "$win" 520 170 || true
wait_idle
import -window root "$shots/layout-small.png"
eval "$(xdotool getwindowgeometry --shell "$win")"
# Below the main menu bar, on the tree window's title (border 4, title about 22 pixels).
click $((X + 120)) $((Y + 36)) 1 2
import -window root "$shots/layout-small-tree-maximized.png"

# 3. Save as, from the keyboard.
keys alt+f Down Down Down Return
dlg=$(find_window '^Save as$') || fail "no Save as dialog"
focus "$dlg"
keys ctrl+a
type_text "$doc"
keys Return
wait_until "Save as to write $doc" test -s "$doc" || fail "Save as wrote no file"

outline=$("$tvl" dump "$doc" | sed -E 's/ size=.*//')
echo "$outline"
expected='document "#0"
  book "#1"
  chapter "#2"'
[ "$outline" = "$expected" ] || fail "F10 and Alt did not add a book and a chapter:
$outline"

# The tree window's placement in the header: fl (u32) at 45; SWP_MAXIMIZE is 0x800.
read -r fl _ <<<"$(od -An -t u4 -j 45 -N 8 "$doc")"
echo "tree placement flags: $fl"
(((fl & 0x800) != 0)) || fail "the tree window's title bar was out of reach: not maximized"

focus "$win"
"$close" "$win"
status=0
wait_exit_unless "$pid" '^PM Tavelin$' || status=$?
[ "$status" -ne 2 ] || fail "the saved document still asked on closing"
[ "$status" -eq 0 ] || fail "the program ended with an error"
pid=
echo "program_layout: ok ($shots/layout-*.png)"
