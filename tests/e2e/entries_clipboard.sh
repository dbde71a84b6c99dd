#!/usr/bin/env bash
# Two running copies of the program under Xvfb, driven from the keyboard as a user would:
#  1. the first opens a document whose address book window opens with it (a dozen entries);
#     the fourth entry is selected (Home, Down, Down, Down) and a screenshot shows the book
#     with both panes and the split bar; the entry is copied (Ctrl+Insert);
#  2. the second opens a document with an empty address book, opens the book from the tree
#     (Down, Enter), pastes (Shift+Insert) and is closed, answering Yes to the save question.
# The second document then holds the copied entry with all its texts and its date, and the
# first copy, which changed nothing, closes without a question.
source "$(dirname "$0")/lib/setup.sh" "$@"
pids=()
helper="$build/tests/e2e_entries_helper"

"$helper" full "$work/a.tvl" || fail "could not make the first document"
"$helper" empty "$work/b.tvl" || fail "could not make the second document"

# ---- 1. The first copy: the book with its dozen entries, the fourth one copied -----------------
"$prog" "$work/a.tvl" >"$work/runa.log" 2>&1 &
pida=$!
pids+=("$pida")
wina=$(find_window '^\*?PM Tavelin - #0$') || fail "the first copy shows no main window"
focus "$wina"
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
wait_windows '^\*?PM Tavelin - #0$' 2 || fail "the second copy shows no main window"
winb=$(xdotool search --onlyvisible --name '^\*?PM Tavelin - #0$' | grep -vx "$wina" | head -1)
focus "$winb"
keys Down Return
keys shift+Insert
"$close" "$winb"
box=$(find_window '^PM Tavelin$') || fail "the second copy did not ask to save"
focus "$box"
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
status=0
wait_exit_unless "$pida" '^PM Tavelin$' || status=$?
[ "$status" -ne 2 ] || fail "the first copy asked on closing"
[ "$status" -eq 0 ] || fail "the first copy ended with an error"
pids=()
echo "entries between two copies: ok ($shots/addrbook.png)"
