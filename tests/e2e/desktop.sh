#!/usr/bin/env bash
# Desktop conventions in the real program under Xvfb with a window manager, from the
# keyboard: a document of two pages and a page with one long line opens; Ctrl+Up in the tree
# moves the second page above the first and the main window's title gains its "*"; Ctrl+Z
# moves it back, Ctrl+Up again and File > Save keep it there and take the "*" away; the long
# page opened with View > Word wrap wraps at the window's edge; with a third window open,
# Ctrl+F6 and Ctrl+Shift+F6 go round them, each taking the keyboard. After a restart without a
# document, the File menu lists the document, and the desktop's recently-used list holds it.
# Screenshots: BUILD/screenshots/desktop-unsaved.png (the "*" and the moved page),
# desktop-wrap.png (the wrapped line), desktop-cycle.png (three windows) and
# desktop-recent.png (the File menu).
set -euo pipefail
prog=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/program_display.sh"
start_own_xvfb
make_work
start_wm
unset PMTAVELIN_HELP_PATH
tvl="$build/tools/tvl"
close="$build/tests/e2e_program_close_helper"
out="$build/screenshots"
mkdir -p "$out"
rm -f "$out"/desktop-*.png
doc="$work/notes.TVL"

fail() {
  echo "FAIL: $*"
  import -window root "$out/desktop-fail.png" 2>/dev/null || true
  [ -s "$work/run.log" ] && { echo "--- run.log"; cat "$work/run.log"; }
  exit 1
}

long=$(printf 'word%.0s ' $(seq 1 120))
cat >"$work/notes.json" <<EOF
{"format": "pm-tavelin-document", "formatVersion": 1, "nodes": [
{"level": 0, "kind": "document", "name": "Notes"},
{"level": 1, "kind": "page", "name": "First", "text": "one"},
{"level": 1, "kind": "page", "name": "Second", "text": "two"},
{"level": 1, "kind": "page", "name": "Long", "text": "$long"}
]}
EOF
"$tvl" import json "$work/notes.json" "$doc" >/dev/null || fail "tvl import made no document"
order() { "$tvl" dump "$doc" | grep -o 'page "[A-Za-z]*"' | tr '\n' ' '; }
[ "$(order)" = 'page "First" page "Second" page "Long" ' ] || fail "unexpected order: $(order)"
cp "$doc" "$work/original.TVL"

"$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - Notes$') || fail "no main window"
focus "$win"
click --window "$win" 150 33 # the tree window has the keyboard

keys Down Down # "Second"
keys ctrl+Up
find_window '^\*PM Tavelin - Notes$' >/dev/null || fail "no \"*\" in the title after Ctrl+Up"
import -window root "$out/desktop-unsaved.png"
keys ctrl+z
keys alt+f s
wait_until "the title without its \"*\"" _e2e_shown '^PM Tavelin - Notes$' ||
  fail "the \"*\" stayed after Save"
cmp -s "$doc" "$work/original.TVL" && fail "Save wrote nothing"
[ "$(order)" = 'page "First" page "Second" page "Long" ' ] || fail "Ctrl+Z did not move it back: $(order)"
keys ctrl+Up
find_window '^\*PM Tavelin - Notes$' >/dev/null || fail "no \"*\" after the second Ctrl+Up"
keys alt+f s
wait_until "the title without its \"*\"" _e2e_shown '^PM Tavelin - Notes$' ||
  fail "the \"*\" stayed after the second Save"
[ "$(order)" = 'page "Second" page "First" page "Long" ' ] || fail "Ctrl+Up did not move it up: $(order)"

# The long page, wrapped.
# (Node windows live inside the main window: the page window is no window of the desktop's.)
keys End Return
keys alt+v w
import -window root "$out/desktop-wrap.png"
grep -q '^wordwrap=1$' "$XDG_CONFIG_HOME/pmtavelin/settings" || fail "word wrap not in the settings"

# Three windows: the tree, "Long" and "First". Ctrl+F6 goes round them in the order they
# were opened; each takes the keyboard, as the letters typed into the two pages show.
keys ctrl+F6 # back to the tree
keys Up Return # "First" opens, with the keyboard
keys ctrl+F6 ctrl+F6 # the tree, then "Long"
type_text Z
keys ctrl+F6 # "First"
type_text Y
import -window root "$out/desktop-cycle.png"
keys ctrl+shift+F6 ctrl+shift+F6 # "Long", then the tree
keys alt+f s
wait_until "the title without its \"*\"" _e2e_shown '^PM Tavelin - Notes$' ||
  fail "the \"*\" stayed after saving the typing"
"$tvl" export text "$doc" >"$work/text.txt" 2>/dev/null || true
grep -Eq '^ *Yone' "$work/text.txt" || fail "Y did not reach First: $(cat "$work/text.txt")"
grep -Eq '^ *Zword' "$work/text.txt" || fail "Z did not reach Long: $(cat "$work/text.txt")"

"$close" "$win"
wait_exit_unless "$pid" '^PM Tavelin$' || fail "the program did not end after its document was saved"
pid=

# A new run: File lists the document.
"$prog" >"$work/run2.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - \?$') || fail "no main window at the second start"
focus "$win"
keys alt+f
import -window root "$out/desktop-recent.png"
keys Escape
grep -qx "recent=$doc" "$XDG_CONFIG_HOME/pmtavelin/settings" || fail "the document is not in the settings"
grep -q "href=\"file://$work/notes.TVL\"" "$XDG_DATA_HOME/recently-used.xbel" ||
  fail "the document is not in the desktop's recently used list"
keys alt+f 1
find_window '^PM Tavelin - Notes$' >/dev/null || fail "File > 1 did not open the document"
"$close" "$win"
wait_exit_unless "$pid" '^PM Tavelin$' || fail "the program did not end"
pid=
echo "desktop: the \"*\", Ctrl+Up with its Undo, word wrap and the recent documents work"
