#!/usr/bin/env bash
# The real program under Xvfb, used from the keyboard only while the tree window is active:
#  - Help > Keys help shows the keys help (the main window's menu says which window asks);
#  - F1 on a highlighted item of the tree's menus, and after that help F1 in the tree window;
#  - Alt+V opens the tree window's View menu, not the main window's, whose menu bar has a
#    View as well: "Hide Icons" (I) switches the tree to names only.
# The document is saved through File > Save as, and the file says what the tree showed.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/keys.tvl"

"$prog" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
focus "$win"

# The tree window has the keyboard from the start; the main window's Help menu still works.
keys alt+h k
help=$(find_window '^PM Tavelin Help - Keys$') || fail "Help > Keys help showed no keys help"
focus "$help"
keys Escape
window_gone '^PM Tavelin Help'
focus "$win"

# F1 on a highlighted item of the tree's menu shows its help; back from the help window the
# tree window is still the active one, so F1 there shows the tree window's help.
keys alt+a Down F1
help=$(find_window '^PM Tavelin Help - Chapter$') || fail "F1 on Add > Chapter showed no help on it"
focus "$help"
keys Escape
window_gone '^PM Tavelin Help'
focus "$win"
keys F1
help=$(find_window '^PM Tavelin Help - The tree window$') ||
  fail "back from help, F1 did not show the tree window's help: $(xdotool search --onlyvisible --name 'Help' getwindowname 2>/dev/null)"
focus "$help"
keys Escape
window_gone '^PM Tavelin Help'
focus "$win"

# Alt+V is the tree's View: its first item hides the icons (the root's icon flag, 0x08).
keys alt+a b
keys alt+v i

keys alt+f Down Down Down Return
dlg=$(find_window '^Save as$') || fail "no Save as dialog"
focus "$dlg"
keys ctrl+a
type_text "$doc"
keys Return
wait_until "Save as to write $doc" test -s "$doc" || fail "Save as wrote no file"

root=$("$tvl" dump "$doc" | head -1)
flags=$(sed -E 's/.* flags=(0x[0-9a-f]+).*/\1/' <<<"$root")
echo "root: $root"
(((flags & 0x08) == 0)) || fail "Alt+V I did not hide the icons (root flags $flags)"
[ "$("$tvl" dump "$doc" | sed -n 2p | sed -E 's/ size=.*//')" = '  book "#1"' ] ||
  fail "the book added from the keyboard is not in the file"

focus "$win"
"$close" "$win"
status=0
wait_exit_unless "$pid" '^PM Tavelin$' || status=$?
[ "$status" -ne 2 ] || fail "the saved document still asked on closing"
[ "$status" -eq 0 ] || fail "the program ended with an error"
pid=
echo "tree_keyboard: ok"
