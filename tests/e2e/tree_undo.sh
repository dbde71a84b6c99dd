#!/usr/bin/env bash
# Undo in the tree window of the real program under Xvfb, from the keyboard: a document with
# a book "Recipes" and two pages with text, one of them open in its window; Edit > Delete of
# the book takes it and the window away, the Edit menu then offers "Undo Delete "Recipes""
# (a screenshot of it is kept: tree-undo-menu.png in the build folder), Ctrl+Z brings the
# book back with its pages, their text and the open window, Ctrl+Y deletes it again and a
# second Ctrl+Z brings it back once more. File > Save writes it, and the file holds what the
# first one held.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/notes.TVL"

fail() {
  echo "FAIL: $*"
  [ -s "$work/run.log" ] && { echo "--- log"; cat "$work/run.log"; }
  import -window root "$build/tree-undo-failure.png" 2>/dev/null &&
    echo "screen: $build/tree-undo-failure.png"
  exit 1
}

# The document: the page "Soup" was open when it was written, so its window opens with it.
cat >"$work/notes.json" <<'EOF'
{"format": "pm-tavelin-document", "formatVersion": 1, "nodes": [
{"level": 0, "kind": "document", "name": "Notes"},
{"level": 1, "kind": "book", "name": "Recipes", "text": "What we cook."},
{"level": 2, "kind": "page", "name": "Bread", "text": "Flour, water, salt."},
{"level": 2, "kind": "page", "name": "Soup", "text": "Leeks and potatoes.", "state": 4,
 "window": {"fl": 0, "cy": 200, "cx": 300, "y": 300, "x": 400, "hwndInsertBehind": 0,
            "hwnd": 0, "reserved1": 0, "reserved2": 0}},
{"level": 1, "kind": "book", "name": "Garden", "text": "Tomatoes."}
]}
EOF
"$tvl" import json "$work/notes.json" "$doc" >/dev/null || fail "tvl import made no document"
# What the file holds, stamps left out: kind, name, content size, entries, level, flags, window.
outline() { "$tvl" dump "$1" | sed -E 's/ created=.*//'; }
outline "$doc" >"$work/before.txt"
grep -q 'page "Soup" size=19 .*state=0x04' "$work/before.txt" || fail "no open page in $(cat "$work/before.txt")"

"$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - Notes$') || fail "no main window"
focus "$win"
# The page window opened with the document has the keyboard: the tree window takes it back.
click --window "$win" 150 33

keys Down # the book "Recipes"
keys alt+e e
keys alt+e
import -window root "$build/tree-undo-menu.png"
keys Escape Escape

# Saves with File > Save (the main window's: the tree window has no File menu) and waits
# for the file to change.
changed() { [ "$(stat -c %y "$doc")" != "$1" ]; }
save() {
  local written
  written=$(stat -c %y "$doc")
  keys alt+f s
  wait_until "File > Save to write $doc" changed "$written" || fail "File > Save wrote nothing"
}

# Ctrl+Z, and the page window opened again leaves the keyboard with the tree: Ctrl+Y and
# Ctrl+Z are the tree's.
keys ctrl+z
keys ctrl+y
save
outline "$doc" >"$work/deleted.txt"
grep -q '"Recipes"\|"Soup"' "$work/deleted.txt" && fail "Ctrl+Y did not delete the book again: $(cat "$work/deleted.txt")"
grep -q 'book "Garden"' "$work/deleted.txt" || fail "the other book went too: $(cat "$work/deleted.txt")"
keys ctrl+z
save
outline "$doc" >"$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" ||
  fail "after Delete, Ctrl+Z, Ctrl+Y and Ctrl+Z the document is not what it was"
"$tvl" export text "$doc" >"$work/text.txt" 2>/dev/null || true
for t in "What we cook." "Flour, water, salt." "Leeks and potatoes."; do
  grep -qF "$t" "$work/text.txt" || fail "the text \"$t\" is not back: $(cat "$work/text.txt")"
done

"$close" "$win"
status=0
wait_exit_unless "$pid" '^PM Tavelin$' || status=$?
[ "$status" -ne 2 ] || fail "the saved document still asked on closing"
[ "$status" -eq 0 ] || fail "the program ended with an error"
pid=
echo "tree_undo: the book is back with its pages, their text and the open window"
