#!/usr/bin/env bash
# The real program under Xvfb, driven through its menus with the keyboard as a user would:
#  1. started without a document ("PM Tavelin - ?"): F1 on a highlighted menu item shows its
#     help, a node of every kind is added, the
#     document is saved through File > Save as and the file dialog, one more node is added,
#     and the window is closed; the save question is answered Yes;
#  2. started with that document ("PM Tavelin - #0"): a list is added, File > Save writes it,
#     and closing asks nothing.
# Each time the file read back (tvl dump) holds the nodes the program showed.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/household.tvl"

# The outline of a document as tvl reads it back: kind and name, indented by level.
outline() {
  "$tvl" dump "$1" | sed -E 's/ size=.*//'
}

# ---- 1. Without a document -----------------------------------------------------------------
"$prog" >"$work/run1.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no window titled \"PM Tavelin - ?\""
echo "run 1: window $win \"$(xdotool getwindowname "$win")\""
focus "$win"

# F1 on the highlighted File > Open item shows its help panel; Esc puts the help away.
keys alt+f Down F1
help=$(find_window '^PM Tavelin Help - Open$') || fail "F1 on File > Open showed no help on Open"
echo "help: \"$(xdotool getwindowname "$help")\""
focus "$help"
keys Escape
window_gone '^PM Tavelin Help - Open$'
focus "$win"
keys Escape Escape

# Add > Book, Chapter, Section, Page, Address book, To-Do list, List (the tree's menu bar).
for letter in b c s p a t l; do
  keys alt+a "$letter"
done

# File > Save as... (the second item with "a" after "Save ~as..." is "~About...").
keys alt+f Down Down Down Return
dlg=$(find_window '^Save as$') || fail "no Save as dialog"
focus "$dlg"
keys ctrl+a
type_text "$doc"
keys Return
wait_until "Save as to write $doc" test -s "$doc" || fail "Save as wrote no file"
"$tvl" check "$doc" || fail "the saved file does not check"

# One more page, then close the window: the save question, answered Yes (its first button).
focus "$win"
keys alt+a p
"$close" "$win"
box=$(find_window '^PM Tavelin$') || fail "no save question"
focus "$box"
keys Return
wait_exit "$pid" || fail "the program ended with an error"
pid=

expected='document "#0"
  book "#1"
  chapter "#2"
  section "#3"
  page "#4"
  address book "#5"
  to-do list "#6"
  list "#7"
  page "#8"'
got=$(outline "$doc")
[ "$got" = "$expected" ] || fail "run 1 wrote
$got
expected
$expected"
echo "run 1: saved"
echo "$got"

# ---- 2. With the document ----------------------------------------------------------------------
"$prog" "$doc" >"$work/run2.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - #0$') || fail "no window titled \"PM Tavelin - #0\""
echo "run 2: window $win \"$(xdotool getwindowname "$win")\""
focus "$win"
keys alt+a l
keys alt+f s # File > Save: no dialog, the document has its file
"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=
got=$(outline "$doc")
expected="$expected
  list \"#9\""
[ "$got" = "$expected" ] || fail "run 2 wrote
$got
expected
$expected"
echo "run 2: saved, with the new list last"
echo "program: ok"
