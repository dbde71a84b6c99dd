#!/usr/bin/env bash
# Two running copies of the program under Xvfb, driven from the keyboard as a user would:
#  1. the first opens a document whose address book window opens with it (a dozen entries);
#     the fourth entry is selected (Home, Down, Down, Down) and a screenshot shows the book
#     with both panes and the split bar; the entry is copied (Ctrl+Insert);
#  2. the second opens a document with an empty address book, opens the book from the tree
#     (Down, Enter), pastes (Shift+Insert) and is closed, answering Yes to the save question.
# The second document then holds the copied entry with all its texts and its date, and the
# first copy, which changed nothing, closes without a question.
set -euo pipefail
prog=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/program_display.sh"
start_own_xvfb

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home"
mkdir -p "$HOME"
helper="$build/tests/e2e_entries_helper"
close="$build/tests/e2e_program_close_helper"
shots="$build/screenshots"
mkdir -p "$shots"

fail() {
  echo "FAIL: $*"
  for log in "$work"/run*.log; do [ -s "$log" ] && { echo "--- $log"; cat "$log"; }; done
  exit 1
}

wait_exit() {
  local i
  for i in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
    sleep 0.2
  done
  fail "a copy did not end"
}

"$helper" full "$work/a.tvl" || fail "could not make the first document"
"$helper" empty "$work/b.tvl" || fail "could not make the second document"

# ---- 1. The first copy: the book with its dozen entries, the fourth one copied -----------------
"$prog" "$work/a.tvl" >"$work/runa.log" 2>&1 &
pida=$!
pids+=("$pida")
wina=$(find_window '^PM Tavelin - #0$') || fail "the first copy shows no main window"
xdotool windowfocus --sync "$wina" || true
sleep 1
keys Home Down Down Down
import -window root "$shots/addrbook.png"
colors=$(identify -format '%k' "$shots/addrbook.png")
echo "addrbook.png: $colors distinct colours"
[ "$colors" -gt 16 ] || fail "the screenshot of the address book is blank"
keys ctrl+Insert

# ---- 2. The second copy: the empty book opened from the tree, the entry pasted -------------------
"$prog" "$work/b.tvl" >"$work/runb.log" 2>&1 &
pidb=$!
pids+=("$pidb")
sleep 0.5
winb=$(xdotool search --onlyvisible --name '^PM Tavelin - #0$' | grep -vx "$wina" | head -1 || true)
for _ in $(seq 1 50); do
  [ -n "$winb" ] && break
  sleep 0.2
  winb=$(xdotool search --onlyvisible --name '^PM Tavelin - #0$' | grep -vx "$wina" | head -1 || true)
done
[ -n "$winb" ] || fail "the second copy shows no main window"
xdotool windowfocus --sync "$winb" || true
sleep 1
keys Down Return
sleep 0.5
keys shift+Insert
"$close" "$winb"
box=$(find_window '^PM Tavelin$') || fail "the second copy did not ask to save"
xdotool windowfocus --sync "$box" || true
keys Return
wait_exit "$pidb" || fail "the second copy ended with an error"

got=$("$helper" dump "$work/b.tvl")
expected=$(printf 'book Received\nDupont, \xc3\x89mile\t0033\t1 42 55 01\t\t18 rue Cler, Paris\tWine club\t2025-05-21')
[ "$got" = "$expected" ] || fail "the second document holds
$got
expected
$expected"
echo "$got"

# The first copy changed nothing: it closes without asking.
"$close" "$wina"
wait_exit "$pida" || fail "the first copy ended with an error"
pids=()
echo "entries between two copies: ok ($shots/addrbook.png)"
