#!/usr/bin/env bash
# Find in document in the real program under Xvfb with a window manager, used from the
# keyboard as a user would: a document of books, chapters and pages (made by tvl import from
# Markdown) opens; Ctrl+Shift+F in the tree window opens the dialog, a word typed fills the
# results, Enter opens the page of the first one with the word selected and scrolled into
# view, Down and Enter the next one; the words that were selected are read back through the
# clipboard. A screenshot of the dialog with its results is kept in
# BUILD/screenshots/finddoc.png.
source "$(dirname "$0")/lib/setup.sh" "$@"
start_wm
out=$shots
rm -f "$out/finddoc.png"

fail() {
  echo "FAIL: $*"
  import -window root "$work/fail.png" 2>/dev/null && cp "$work/fail.png" "$out/finddoc-fail.png"
  [ -s "$work/run.log" ] && { echo "--- run.log"; cat "$work/run.log"; }
  exit 1
}

# Recipes / Baking / Bread holds the word far down its text (it comes to the middle of the
# page's view), Cake near its top; Garden / Spring has it in CAPITALS.
{
  printf '# Recipes\n\n## Baking\n\n### Bread\n\n'
  for i in $(seq 1 120); do printf 'Line %d of kneading and waiting.\n' "$i"; done
  printf 'Mix 500 g of quetzal flour with water.\n'
  for i in $(seq 1 60); do printf 'Then bake line %d.\n' "$i"; done
  printf '\n'
  printf '### Cake\n\nFold the quetzal in gently.\n\n'
  printf '# Garden\n\n## Spring\n\nSow the QUETZAL seeds in March.\n'
} >"$work/notes.md"
doc="$work/notes.TVL"
"$tvl" import markdown "$work/notes.md" "$doc" || fail "tvl import could not make the document"
[ "$("$tvl" grep -i quetzal "$doc" | wc -l)" -eq 3 ] || fail "tvl grep does not find the three lines"

"$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - notes$') || fail "the document did not open"
focus "$win"

keys ctrl+shift+f
dlg=$(find_window '^Find in document$') || fail "Ctrl+Shift+F opened no Find in document dialog"
focus "$dlg"
type_text --delay 80 quetzal
import -window root "$out/finddoc.png"
colors=$(identify -format '%k' "$out/finddoc.png")
[ "$colors" -gt 16 ] || fail "finddoc.png is blank"

# Enter: the first result, the bread page, with the word selected. The dialog keeps the
# keyboard; the main window, activated, gives it to the page, whose selection Ctrl+Insert copies.
keys Return
import -window root "$work/opened.png"
cp "$work/opened.png" "$out/finddoc-opened.png"
focus "$win"
clip_set none
keys ctrl+Insert
[ "$(clip_get)" = "quetzal" ] || fail "Enter did not open the page with the word selected: '$(clip_get)'"

# Back in the dialog: Down to the second result (the cake), Enter.
focus "$dlg"
keys Tab Tab Tab # from the field past the two check boxes to the results
keys Down Return
focus "$win"
clip_set none
keys ctrl+Insert
[ "$(clip_get)" = "quetzal" ] || fail "the second result did not show its word: '$(clip_get)'"

# Esc puts the dialog away; the program closes without a save question: nothing changed.
focus "$dlg"
keys Escape
window_gone '^Find in document$' || fail "Esc left the dialog open"
"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "finddoc: ok ($out/finddoc.png)"
