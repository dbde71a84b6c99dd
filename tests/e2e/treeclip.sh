#!/usr/bin/env bash
# Subtrees between two running copies of the program, under Xvfb, from the keyboard.
# Copy A holds a document with a book and below it a node of every kind, each with content,
# and a page whose window opens with the document; copy B starts with a new document.
# Each round: Edit > Copy of the book in A; Edit > Paste in B under its root, which brings the
# page's window back in B; Edit > Copy of the pasted book in B; the two blocks must hold the
# same subtree byte for byte (but for what the reopened window renews: its access and write
# stamps and the window handles in its placement); Edit > Delete takes it down in B again.
# TREECLIP_ROUNDS rounds (1000 unless set), and at the end the desktop's plain text is the
# subtree's outline.
source "$(dirname "$0")/lib/setup.sh" "$@"
rounds=${TREECLIP_ROUNDS:-1000}
pids=()
mkdir -p "$work/clip"
helper="$build/tests/e2e_treeclip_helper"

fail() {
  echo "FAIL: $*"
  for log in "$work"/a.log "$work"/b.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -20 "$log"; }
  done
  import -window root "$build/treeclip-failure.png" 2>/dev/null && echo "screen: $build/treeclip-failure.png"
  exit 1
}

# One xdotool run of steps: keys as a fast typist types them (the program takes them in
# order), a click on the title bar of the tree window inside a main window (it becomes the
# active frame there; a node window opened or reopened takes the keyboard), pauses.
steps() {
  xdotool "$@"
}
tree_click() { # the arguments for steps
  echo mousemove --window "$1" 150 33 click 1 sleep 0.05
}
# Waits until the watcher has seen N blocks in all (looking every 20 ms: a round takes a
# fraction of a second).
wait_blocks() {
  local n end=$((SECONDS + E2E_TIMEOUT))
  while [ "$SECONDS" -lt "$end" ]; do
    n=0
    [ -e "$work/clip/count" ] && read -r n <"$work/clip/count"
    [ "$n" -ge "$1" ] && return 0
    sleep 0.02
  done
  return 1
}

"$helper" doc "$work/a.TVL"
"$helper" watch "$work/clip" &
pids+=($!)
wait_for_file "$work/clip/ready"
"$prog" "$work/a.TVL" >"$work/a.log" 2>&1 &
pids+=($!)
winA=$(find_window '^\*?PM Tavelin - Root$') || fail "copy A shows no main window"
# B's new document in the code page of A's, so that a pasted block is byte for byte the one copied.
"$prog" --codepage 437 >"$work/b.log" 2>&1 &
pids+=($!)
winB=$(find_window '^\*?PM Tavelin - \?$') || fail "copy B shows no main window"
xdotool windowmove "$winA" 0 0 windowsize "$winA" 640 1000
xdotool windowmove "$winB" 640 0 windowsize "$winB" 640 1000
wait_idle

# The book in A: the node below the root.
k="key --clearmodifiers --delay 12"
steps windowfocus --sync "$winA" $(tree_click "$winA") $k Down

start=$(date +%s)
for r in $(seq 1 "$rounds"); do
  steps windowfocus --sync "$winA" $(tree_click "$winA") $k alt+e c
  wait_blocks $((2 * r - 1)) || fail "round $r: Copy in A put no block on the clipboard"
  # Paste in B; once B has done it (the menu's command comes after the keys typed before it
  # were taken in), Copy of the pasted book.
  steps windowfocus --sync "$winB" $(tree_click "$winB") $k Home space alt+e p
  E2E_IDLE_LOOKS=2 wait_idle
  steps $(tree_click "$winB") $k Down alt+e c
  wait_blocks $((2 * r)) || fail "round $r: Copy of the pasted book in B put no block on the clipboard"
  result=$(cat "$work/clip/result.$((2 * r))")
  [ "$result" = same ] || fail "round $r: the subtree pasted in B is not the one copied in A: $result"
  rm -f "$work/clip/result.$((2 * r))"
  steps $k alt+e e
  [ $((r % 100)) -eq 0 ] && echo "round $r: same ($(($(date +%s) - start)) s)"
done

"$helper" text "$work/text"
grep -q '^    Ann Bell		555 0100		1 Main St		2001-04-03$' "$work/text" ||
  fail "the desktop's text is not the subtree's outline: $(head -c 400 "$work/text")"
grep -q '^    über$' "$work/text" || fail "the outline's text is not UTF-8 from code page 437"

for p in "${pids[@]:1}"; do kill -0 "$p" || fail "a copy of the program ended early"; done
echo "treeclip: $rounds rounds between two copies, the same subtree each time"
