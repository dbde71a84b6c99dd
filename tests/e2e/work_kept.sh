#!/usr/bin/env bash
# The real program under Xvfb with a window manager, the keyboard only, as a new user goes:
#  1. Add > List, opened with Enter; two rows added (Ctrl+A, F2, typing, Enter); Ctrl+D
#     deletes the second at once and Ctrl+Z brings it back; F2 on the first and a text typed
#     without Enter, then Ctrl+F4: the window asks before it closes, and Yes keeps the text;
#  2. in the tree window Ctrl+Insert copies the list and Ctrl+A (Paste after) pastes it beside
#     itself; Ctrl+Z takes the paste back and Ctrl+Y does it again;
#  3. File > Save as writes the document, which then holds both lists as they were shown.
set -euo pipefail
prog=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/program_display.sh"
start_own_xvfb
start_wm

work=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME"
doc="$work/kept.tvl"
helper="$build/tests/e2e_entries_helper"
close="$build/tests/e2e_program_close_helper"
shots="$build/screenshots"
mkdir -p "$shots"

fail() {
  echo "FAIL: $*"
  [ -s "$work/run.log" ] && cat "$work/run.log"
  exit 1
}

"$prog" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
focus "$win"

# ---- 1. A list: undo, and a cell being typed into when the window closes -----------------------
keys alt+a l
keys End Return
keys ctrl+a F2
type_text "Dune"
keys Return
keys ctrl+a F2
type_text "Emma"
keys Return
keys ctrl+d # Emma goes at once
keys ctrl+z # and comes back
keys Up F2
type_text "Dune, typed"
import -window root "$shots/kept-typing.png"
keys ctrl+F4 # no Enter: the text is still in the cell's editor
box=$(find_window '^PM Tavelin$') || fail "closing the list asked nothing"
import -window root "$shots/kept-question.png"
focus "$box"
keys Return # Yes
window_gone '^PM Tavelin$' || fail "the question stayed"
focus "$win"

# ---- 2. The tree window's clipboard keys and its undo ------------------------------------------
keys ctrl+Insert # Copy the list, the current node
keys ctrl+a      # Paste after: beside it
keys ctrl+z      # taken back
keys ctrl+y      # and done again

# ---- 3. Saved -----------------------------------------------------------------------------------
keys alt+f Down Down Down Return
dlg=$(find_window '^Save as$') || fail "no Save as dialog"
focus "$dlg"
keys ctrl+a
type_text "$doc"
keys Return
wait_until "Save as to write $doc" test -s "$doc" || fail "Save as wrote no file"
focus "$win"
"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=

today=$(date +%Y-%m-%d)
entries=$(printf '%s\n' 'titles	Your 1st\ncolumn title\nhere	Your 2nd\ncolumn title\nhere' \
  "Dune, typed		$today" "Emma		$today")
expected=$(printf '%s\n' "list #1" "$entries" "list #1" "$entries")
got=$("$helper" dump "$doc")
[ "$got" = "$expected" ] || fail "the document holds
$got
expected
$expected"
echo "$got"
echo "work kept: ok ($shots/kept-typing.png, kept-question.png)"
