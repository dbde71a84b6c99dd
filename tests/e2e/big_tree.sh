#!/usr/bin/env bash
# A document of a million nodes under Xvfb, every branch open: the program opens it, selects
# every row with Shift+End, deletes a book of 100,000 pages from the keyboard, saves and
# closes. Each step has a bound that only a slide back to minutes would break (Shift+End alone
# used to take three); the file then holds every node but the book's.
#   BIG_TREE_NODES=N changes the size (the book is a tenth of it); a build with the sanitizers
#   takes 200,000, as it runs several times slower and larger.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/big.tvl"
nodes=1000000
grep -q '^TAVELIN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && nodes=200000
nodes=${BIG_TREE_NODES:-$nodes}
big=$((nodes / 10))
bound=120 # seconds for any one step

fail() {
  echo "FAIL: $*"
  [ -s "$work/run.log" ] && { echo "--- log"; tail -20 "$work/run.log"; }
  exit 1
}

# Waits until the program is idle (wait_idle); says how long the step took since `start`, or
# fails after the bound.
settle() {
  local what=$1
  E2E_TIMEOUT=$bound wait_idle "$what took over $bound s"
  kill -0 "$pid" 2>/dev/null || fail "$what: the program ended"
  awk -v s="$start" -v n="$E2E_IDLE_SINCE" -v w="$what" 'BEGIN { printf "%s: %.1f s\n", w, n - s }'
}

"$build/tests/e2e_big_tree_helper" "$doc" "$nodes" "$big" || fail "the document was not written"
total=$(("$tvl" check "$doc" || true) | sed -nE 's/.*sound, ([0-9]+) nodes.*/\1/p')
[ "$total" = $((nodes + 1 + big)) ] || fail "the generated document has ${total:-no} nodes"
echo "document: $total nodes, $(($(stat -c %s "$doc") / 1048576)) MB"

"$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin') || fail "no main window"
start=$EPOCHREALTIME
settle "open until idle"
[ "$(xdotool getwindowname "$win")" = "PM Tavelin - Node 0" ] ||
  fail "the main window says '$(xdotool getwindowname "$win")'"
focus "$win"

# One step: the keys as a user types them, then until the program is idle again.
step() {
  local what=$1
  shift
  start=$EPOCHREALTIME
  xdotool key --clearmodifiers --delay 60 "$@"
  settle "$what"
}

step "Shift+End over every row" shift+End
step "to the big book" End Left # its last page, then the book
step "Delete of the big book" alt+e e # Edit > Delete
before=$(stat -c %Y "$doc")
sleep 1 # a new modification time
step "Save" alt+f Down Down Return # File > Save
[ "$(stat -c %Y "$doc")" != "$before" ] || fail "Save did not write the file"

"$close" "$win"
start=$EPOCHREALTIME
E2E_TIMEOUT=$bound wait_exit "$pid" || fail "the program ended with an error"
pid=
awk -v s="$start" -v n="$EPOCHREALTIME" 'BEGIN { printf "Close: %.1f s\n", n - s }'

left=$("$tvl" check "$doc" | sed -nE 's/.*sound, ([0-9]+) nodes.*/\1/p')
[ "$left" = $((nodes)) ] || fail "the saved document has ${left:-no} nodes, expected $nodes"
"$tvl" dump "$doc" | grep -q '"Big book"' && fail "the big book is still in the file"
echo "big_tree: ok"
