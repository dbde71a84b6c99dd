#!/usr/bin/env bash
# Searching a page of the real program under Xvfb with the keyboard, as a user would: a page
# is added, opened and given a long text by Import; Ctrl+Home, Ctrl+F, a word typed, Enter:
# the first occurrence (far down the page) is selected and scrolled into view; Ctrl+N
# selects the next one, written in capitals; a further Ctrl+N says "Text not found.". A
# second Ctrl+F starts with the last word. Closing the page closes its Search dialogs. The
# screenshots of the found word are kept in BUILD/screenshots/search*.png.
source "$(dirname "$0")/lib/setup.sh" "$@"
out=$shots
rm -f "$out"/search*.png

on_fail() {
  import -window root "$out/search-fail.png" 2>/dev/null
}

# The selection of the page window, through the clipboard.
page_selection() {
  focus "$win"
  clip_set ''
  keys ctrl+Insert
  clip_get
}

# Lines 1 to 300; "Needle" on line 150 and "NEEDLE" on line 280, far below the first screen.
text="$work/haystack.txt"
for i in $(seq 1 300); do
  case $i in
    150) printf 'Line %d: here is the Needle in the hay\n' "$i" ;;
    280) printf 'Line %d: and a second NEEDLE, in capitals\n' "$i" ;;
    *) printf 'Line %d: hay, straw and more hay\n' "$i" ;;
  esac
done >"$text"

"$prog" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
focus "$win"
keys alt+a p     # Add > Page
keys Down Return # open it
keys ctrl+i
dlg=$(find_window '^Import$') || fail "Ctrl+I showed no Import dialog"
focus "$dlg"
keys ctrl+a
type_text "$text"
keys Return
window_gone '^Import$'
focus "$win"
keys ctrl+Home
import -window root "$work/before.png"

# ---- Ctrl+F, a word, Enter ------------------------------------------------------------------
keys ctrl+f
search=$(find_window '^Search$') || fail "Ctrl+F showed no Search dialog"
wait_idle # the dialog takes the keyboard itself
type_text needle
keys Return
import -window root "$out/search.png"
xdotool search --onlyvisible --name '^Search$' >/dev/null || fail "the dialog went away after Find"
[ "$(page_selection)" = "Needle" ] || fail "Find selected \"$(clip_get)\", not the first Needle"
cmp -s "$work/before.png" "$out/search.png" && fail "the screen did not change: nothing in view"
echo "Ctrl+F needle Enter: \"Needle\" on line 150 selected"

# ---- Ctrl+N: the next one, then none --------------------------------------------------------
keys ctrl+n
import -window root "$out/search-next.png"
[ "$(page_selection)" = "NEEDLE" ] || fail "Ctrl+N selected \"$(clip_get)\", not NEEDLE"
echo "Ctrl+N: \"NEEDLE\" on line 280 selected"
keys ctrl+n
box=$(find_window '^PM Tavelin$') || fail "a search past the last one said nothing"
import -window root "$out/search-notfound.png"
focus "$box"
keys Return
window_gone '^PM Tavelin$'
[ "$(page_selection)" = "NEEDLE" ] || fail "after \"Text not found.\" the selection is \"$(clip_get)\""
echo "Ctrl+N again: \"Text not found.\", NEEDLE still selected"

# ---- A second dialog starts with the last word; Esc ends it ---------------------------------
keys ctrl+f
wait_windows '^Search$' 2 || fail "no second Search dialog"
wait_idle
clip_set ''
keys ctrl+c # the field's text, which stands selected
[ "$(clip_get)" = "needle" ] || fail "the second dialog starts with \"$(clip_get)\""
keys Escape
wait_windows '^Search$' 1 || fail "Esc did not end the dialog"
echo "a second Search dialog starts with \"needle\"; Esc ends it"

# ---- Closing the page closes its dialog -----------------------------------------------------
focus "$win"
keys ctrl+F4
box=$(find_window '^PM Tavelin$') || fail "closing the imported page asked nothing"
focus "$box"
keys Return # Yes: store the text into the node
window_gone '^Search$' || fail "the Search dialog outlived its page"
echo "closing the page closed its Search dialog"

"$close" "$win"
box=$(find_window '^PM Tavelin$') || fail "closing the program asked no save question"
focus "$box"
keys n # No: the document is not saved
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "search: ok"
