#!/usr/bin/env bash
# Subtrees and address book entries between two running copies of the program whose documents
# are in different code pages, under Xvfb with a window manager, from the keyboard. Copy A has a
# code page 437 document ("Old": a book "Café" with a page, an address book "Friends" with
# "Dupont, Émile"), copy B a UTF-8 one ("Second": a book "Notes — été" with a page, an address book
# "Received" with "Noël — Zoë"). Nodes are chosen by typing their first letter in the tree.
#  1. B's book pasted into A: A's page lacks "—", so A asks to convert the document; No pastes
#     nothing and says the text cannot be stored;
#  2. A's book pasted into B arrives in UTF-8;
#  3. B's entry pasted into A's address book: asked, No pastes nothing;
#  4. A's entry pasted into B's address book arrives in UTF-8;
#  5. B's book pasted into A again, Yes: A's document becomes UTF-8 and takes the book;
#  6. B's entry pasted into A, now UTF-8, without a question.
# Both saved, the files hold what was shown (tvl and the entries helper read them back), A's
# in code page 1208.
source "$(dirname "$0")/lib/setup.sh" "$@"
start_wm
pids=()
helper="$build/tests/e2e_entries_helper"
a="$work/old.TVL"
b="$work/new.TVL"
on_fail() { import -window root "$shots/codepage_clipboard-fail.png"; }

"$helper" cp437 "$a" || fail "could not make the code page 437 document"
"$helper" utf8 "$b" || fail "could not make the UTF-8 document"
"$prog" "$a" >"$work/run-a.log" 2>&1 &
pids+=($!)
winA=$(find_window '^\*?PM Tavelin - Old$') || fail "copy A shows no main window"
"$prog" "$b" >"$work/run-b.log" 2>&1 &
pids+=($!)
winB=$(find_window '^\*?PM Tavelin - Second$') || fail "copy B shows no main window"
xdotool windowmove "$winA" 0 0 windowsize "$winA" 640 760
xdotool windowmove "$winB" 640 0 windowsize "$winB" 640 760

# A message box of the program (titled "PM Tavelin", an error's "PM Tavelin ERROR"), answered
# with a key; its text is not readable from here, so a screenshot keeps it.
boxes='^PM Tavelin( ERROR)?$'
answer() {
  local box
  box=$(find_window "$boxes") || fail "no question or message: $2"
  import -window root "$shots/codepage_clipboard-$3.png"
  focus "$box"
  keys "$1"
  wait_until "the box $box to go" box_gone "$box" || fail "the box stayed: $2"
}
box_gone() { ! xdotool search --onlyvisible --name "$boxes" 2>/dev/null | grep -qx "$1"; }
no_box() { [ "$(count_windows "$boxes")" -eq 0 ] || fail "a box came: $1"; }
# A node of the tree chosen by the first letter of its name, as the user types it.
tree() {
  focus "$1"
  keys "$2"
}
# The address book chosen by its letter opens inside the main window, and the keyboard is in
# its list then.
open_book() {
  tree "$1" "$2"
  keys Return Home
}

# ---- 1. B's book into A: asked, No -------------------------------------------------------------
tree "$winB" n
keys ctrl+Insert
tree "$winA" Home
keys shift+Insert
answer n "the convert question in A (No)" convert-no
answer Return "that the text cannot be stored" cannot-store

# ---- 2. A's book into B ------------------------------------------------------------------------
tree "$winA" c
keys ctrl+Insert
tree "$winB" Home
keys shift+Insert
no_box "a paste of code page 437 into UTF-8"

# ---- 3. B's entry into A: asked, No ------------------------------------------------------------
open_book "$winB" r
keys ctrl+Insert ctrl+F4
open_book "$winA" f
keys shift+Insert
answer n "the convert question for the entry (No)" entry-no
answer Return "that the entry's text cannot be stored" entry-cannot-store

# ---- 4. A's entry into B -----------------------------------------------------------------------
keys Home ctrl+Insert ctrl+F4 # Friends is unchanged: it closes without a question
no_box "closing the unchanged Friends"
open_book "$winB" r
keys shift+Insert
import -window root "$shots/codepage_clipboard-received.png"
keys ctrl+F4
answer Return "whether to keep the pasted entry (Yes)" received-save

# ---- 5. B's book into A again: Yes converts A ----------------------------------------------------
tree "$winB" n
keys ctrl+Insert
tree "$winA" Home
keys shift+Insert
answer y "the convert question in A (Yes)" convert-yes
no_box "the paste after Yes"

# ---- 6. B's entry into A, now UTF-8 --------------------------------------------------------------
open_book "$winB" r
keys ctrl+Insert ctrl+F4
open_book "$winA" f
keys shift+Insert
no_box "an entry pasted into A after the convert"
import -window root "$shots/codepage_clipboard-friends.png"
keys ctrl+F4
answer Return "whether to keep the pasted entry in A (Yes)" friends-save

# ---- Saved and read back -----------------------------------------------------------------------
touch "$work/before-save"
for w in "$winA" "$winB"; do
  focus "$w"
  keys alt+f s
done
for f in "$a" "$b"; do
  wait_until "File > Save to write $f" test "$f" -nt "$work/before-save" || fail "$f was not saved"
done
for w in "$winA" "$winB"; do "$close" "$w"; done
for p in "${pids[@]}"; do wait_exit "$p" || fail "a copy ended with an error"; done
pids=()

outline() { "$tvl" dump "$1" | sed -E 's/^( *[a-z ]+ "[^"]*").*/\1/'; }
expect() {
  [ "$2" = "$3" ] || fail "$1 holds
$2
expected
$3"
}
expect "$a" "$(outline "$a")" 'document "Old"
  book "Notes — été"
    page "Déjà"
  book "Café"
    page "Crème"
  address book "Friends"'
expect "$b" "$(outline "$b")" 'document "Second"
  book "Café"
    page "Crème"
  book "Notes — été"
    page "Déjà"
  address book "Received"'
expect "$a" "$("$helper" dump "$a")" "book Friends
Dupont, Émile	0033	1 42 55 01		18 rue Cler	Café	2026-02-01
Noël — Zoë	0044	555 0101		1 High St	été — hiver	2026-02-01"
expect "$b" "$("$helper" dump "$b")" "book Received
Noël — Zoë	0044	555 0101		1 High St	été — hiver	2026-02-01
Dupont, Émile	0033	1 42 55 01		18 rue Cler	Café	2026-02-01"
for f in "$a" "$b"; do
  "$tvl" export text "$f" | grep -qx '        brûlée' || fail "$f: the page Crème does not hold brûlée"
  "$tvl" export text "$f" | grep -qx '        5 € — déjà' || fail "$f: the page Déjà does not hold its text"
done
# A's file is UTF-8 now: its header's tree font carries 1208 (the 16 bits at byte 123).
cp=$(od -An -tu2 -j123 -N2 "$a" | tr -d ' ')
[ "$cp" = 1208 ] || fail "A's document was saved in code page $cp"
echo "code pages between two copies: ok ($shots/codepage_clipboard-*.png)"
