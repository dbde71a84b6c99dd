#!/usr/bin/env bash
# The real program under Xvfb, a to-do list and a list made and filled as a user would:
#  1. started without a document: Add > To-Do list, opened with Enter; two tasks added
#     (Ctrl+A) and named (a click on the Task cell, then typing); the first marked done
#     (Enter); its target date set in the Edit Date dialog from the keyboard (2031, Tab, 4,
#     Tab, 30, Enter) and its completion date too, the day stepped with the Up key from 28 to
#     the 29th of February 2028; a screenshot of the list and of the dialog;
#  2. Add > List, opened with Enter; both titles renamed (a double click on the title, one with
#     a line break, Shift+Enter); two rows added, the first text with F2, the second with a
#     click; sorted by column 2; a screenshot; the document saved through File > Save as;
#  3. started again with that document: both windows open with the same entries, and a File >
#     Save writes the same entries back from them.
# The file read back (the entries helper's dump) holds what the windows showed.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/plans.tvl"
helper="$build/tests/e2e_entries_helper"

# A click at a point of the main window (its upper left corner is 0,0). The node windows open
# at their default place in it, so their cells are where they were measured; a window opened
# while another stands there opens a step (24 pixels) right of and below it.
step=24
click_at() {
  click "$((WX + $1))" "$((WY + $2))" "${3:-1}"
}
# A click on a cell of the selected row starts its edit after a moment.
edit_cell() {
  click_at "$1" "$2"
  pause_double_click
  type_text "$3"
  keys Return
}
# A double click on a column title opens its editor.
edit_title() {
  click "$((WX + $1))" "$((WY + $2))" 1 2
}
# Back to the main window after a dialog: Xvfb runs no window manager to do it.
refocus() {
  focus "$win"
}
shot() {
  import -window root "$shots/$1"
  local colors
  colors=$(identify -format '%k' "$shots/$1")
  echo "$1: $colors distinct colours"
  [ "$colors" -gt 8 ] || fail "the screenshot $1 is blank"
}
# The Edit Date dialog for the date Up-count items from the Edit menu's end (1 completion,
# 2 target, 3 entry): the first Up lights the last item, whatever Paste's state.
date_dialog() {
  keys alt+e
  for _ in $(seq 1 "$1"); do keys Up; done
  keys Return
  find_window "^$2\$" >/dev/null || fail "no Edit Date dialog titled \"$2\""
  wait_idle # the dialog takes the keyboard itself
}

# ---- 1. A to-do list ---------------------------------------------------------------------------
"$prog" >"$work/run1.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
eval "$(xdotool getwindowgeometry --shell "$win" | sed -E 's/^(X|Y)=/W\1=/;/^W[XY]=/!d')"
refocus

keys alt+a t
keys End Return
keys ctrl+a ctrl+a Up
edit_cell 545 102 "Pay the rent"
keys Down
edit_cell 545 117 "Buy a bicycle"
keys Up Return # the first task is done

date_dialog 2 "Target Date"
type_text 2031
keys Tab
type_text 4
keys Tab
type_text 30
shot editdate.png
keys Return
window_gone '^Target Date$'
refocus

date_dialog 1 "Completion Date"
type_text 2028
keys Tab
type_text 2
keys Tab
type_text 28
keys Up # 2028 is a leap year: the 29th
keys Return
window_gone '^Completion Date$'
refocus
shot todo.png

# ---- 2. A list -----------------------------------------------------------------------------------
click_at 72 81 # the tree window, on its top node
keys alt+a l
keys End Return
edit_title $((279 + step)) $((86 + step)) # the list window, a step from the to-do list's
type_text "Book"
keys shift+Return
type_text "title"
keys Return
edit_title $((519 + step)) $((86 + step))
type_text "Author"
keys Return
keys ctrl+a F2
type_text "Dune"
keys Return
keys ctrl+a F2
type_text "Emma"
keys Return
keys Up
edit_cell $((509 + step)) $((102 + step)) "Herbert"
keys Down
edit_cell $((509 + step)) $((117 + step)) "Austen"
keys alt+f Up Up Return # Sort by column 2
shot list.png

# File > Save as... from the main window's menu (the tree window has no File menu).
click_at 72 81
keys alt+f Down Down Down Return
dlg=$(find_window '^Save as$') || fail "no Save as dialog"
focus "$dlg"
keys ctrl+a
type_text "$doc"
keys Return
wait_until "Save as to write $doc" test -s "$doc" || fail "Save as wrote no file"
refocus
"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=

today=$(date +%Y-%m-%d)
expected=$(printf '%s\n' \
  "todo #1	window open" \
  "done	Pay the rent	$today	2031-04-30	2028-02-29" \
  "open	Buy a bicycle	$today	0000-00-00	0000-00-00" \
  "list #2	window open" \
  'titles	Book\ntitle	Author' \
  "Emma	Austen	$today" \
  "Dune	Herbert	$today")
got=$("$helper" dump "$doc")
[ "$got" = "$expected" ] || fail "the document holds
$got
expected
$expected"
echo "$got"

# ---- 3. Opened again --------------------------------------------------------------------------------
"$prog" "$doc" >"$work/run2.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - #0$') || fail "no main window with the document"
refocus
shot reopened.png
click_at 72 81
keys alt+f Down Down Return # File > Save: the open windows store what they show
"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=
got=$("$helper" dump "$doc")
[ "$got" = "$expected" ] || fail "saved again from the reopened windows, the document holds
$got
expected
$expected"
echo "to-do list and list: ok ($shots/todo.png, editdate.png, list.png, reopened.png)"
