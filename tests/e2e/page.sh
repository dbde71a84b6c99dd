#!/usr/bin/env bash
# The page window of the real program under Xvfb, used with the keyboard as a user would:
#  1. in a new document of code page 437, a page is added and opened from the tree, text with
#     accented letters is typed (each on a key of its own, as on a German keyboard), Ctrl+S
#     stores it; a text copied in another program (xclip) is pasted converted to the code
#     page, and one holding the euro sign asks to convert the document, and No refuses it
#     with its message;
#     closing the program asks the save question, Yes saves the document through Save as;
#  2. started with that document, the page window is open again with its text (Ctrl+A,
#     Ctrl+C hand it to xclip), a long text file is imported with Ctrl+I, and a screenshot of
#     it beside the tree is kept in BUILD/screenshots/page.png.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/notes.tvl"
out=$shots
rm -f "$out/page.png"

on_fail() {
  import -window root "$work/fail.png" 2>/dev/null && cp "$work/fail.png" "$out/page-fail.png"
  [ -f "$doc" ] && cp "$doc" "$out/page-fail.tvl"
}

# The bytes of code page 437 that the page should hold.
typed='Grüße aus Köln'
typed_cp=$'Gr\x81\xe1e aus K\x94ln'
second='Viel Ärger über Maße'
second_cp=$'Viel \x8erger \x81ber Ma\xe1e'
pasted='naïve café'
pasted_cp=$'na\x8bve caf\x82'

# ---- 1. A new page -------------------------------------------------------------------------
"$prog" --codepage 437 >"$work/run1.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - \?$') || fail "no main window"
focus "$win"
keys alt+a p     # Add > Page, under the root
keys Down Return # the page, opened with Enter
type_text "$typed"
keys Return
type_text "$second"
keys ctrl+s # Save: into the node
keys Return
clip_set "$pasted"
keys ctrl+v

clip_set 'costs 5 €'
keys shift+Insert
box=$(find_window '^PM Tavelin$') || fail "a paste with the euro sign asked no convert question"
focus "$box"
keys Return # No, the default: the document stays in code page 437
window_gone '^PM Tavelin$'
box=$(find_window '^PM Tavelin ERROR$') || fail "a paste with the euro sign was not refused"
import -window root "$work/refused.png"
focus "$box"
keys Return
window_gone '^PM Tavelin ERROR$'
focus "$win"

"$close" "$win"
box=$(find_window '^PM Tavelin$') || fail "closing asked no save question"
focus "$box"
keys Return # Yes
dlg=$(find_window '^Save as$') || fail "Yes showed no Save as dialog"
focus "$dlg"
keys ctrl+a
type_text "$doc"
keys Return
wait_exit "$pid" || fail "the program ended with an error"
pid=

"$tvl" check "$doc" >/dev/null || fail "the saved file does not check"
dump=$("$tvl" dump "$doc")
echo "$dump"
grep -q 'page "#1" .*state=0x04' <<<"$dump" || fail "the page was not saved as open"
for line in "$typed_cp" "$second_cp" "$pasted_cp"; do
  LC_ALL=C grep -aqF "$line" "$doc" || fail "the file does not hold the line \"$line\""
done
LC_ALL=C grep -aq 'costs' "$doc" && fail "the refused paste reached the file"
echo "run 1: typed, pasted and saved"

# ---- 2. The document again -------------------------------------------------------------------
"$prog" "$doc" >"$work/run2.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - #0$') || fail "the document did not open"
focus "$win"
keys ctrl+a ctrl+c # in the page window, which has the keyboard again
shown=$(clip_get)
[ "$shown" = "$typed"$'\n'"$second"$'\n'"$pasted" ] ||
  fail "the page came back with: $(printf '%s' "$shown" | od -c | head -5)"
echo "run 2: the page window is back with its text"

long="$work/long.txt"
for i in $(seq 1 400); do
  printf 'Zeile %d: Grüße aus Köln, ½ Preis für Ärger – %s\r\n' "$i" "$(printf '%*s' $((i % 40)) '' | tr ' ' '=')"
done | iconv -f UTF-8 -t CP437//TRANSLIT >"$long"
keys ctrl+End Return
keys ctrl+i
dlg=$(find_window '^Import$') || fail "Ctrl+I showed no Import dialog"
focus "$dlg"
keys ctrl+a
type_text "$long"
keys Return
window_gone '^Import$'
focus "$win"
import -window root "$out/page.png"
colors=$(identify -format '%k' "$out/page.png")
[ "$colors" -gt 16 ] || fail "page.png is blank"

keys ctrl+s
"$close" "$win"
box=$(find_window '^PM Tavelin$') || fail "closing after the import asked nothing"
focus "$box"
keys Return # Yes: File > Save, the document has its file
wait_exit "$pid" || fail "the program ended with an error"
pid=
LC_ALL=C grep -aqF $'Zeile 400: Gr\x81\xe1e aus K\x94ln' "$doc" || fail "the imported text is not in the file"
LC_ALL=C grep -aqF -e $'- =\r' "$doc" && fail "the CR LF line ends were kept"
echo "run 2: imported and saved ($out/page.png)"
echo "page: ok"
