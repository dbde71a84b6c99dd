#!/usr/bin/env bash
# Export and Import in the real program under Xvfb with a window manager, from the keyboard:
#  1. a document of 10,000 nodes opens; File > Export... to big.html: the progress window
#     shows, and the file written holds the same bytes as tvl export html writes;
#  2. a document with an address book opens; the address book opens with Enter, and its File
#     > Import... of a vCard file adds the file's entries after its own; File > Save of the
#     main window writes them, as tvl export csv reads them back.
#  3. File > Import... of a long vCard file shows the import's progress; Stop there imports
#     nothing and says so, and the document in hand stays; let run, it is the new document.
# Screenshots: BUILD/screenshots/export-progress.png, import-vcard.png, import-progress.png,
# import-stopped.png and import-reading.png.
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
big="$build/tests/e2e_big_tree_helper"
close="$build/tests/e2e_program_close_helper"
out="$build/screenshots"
mkdir -p "$out"

fail() {
  echo "FAIL: $*"
  import -window root "$out/transfer-fail.png" 2>/dev/null || true
  for log in "$work"/run*.log; do [ -s "$log" ] && { echo "--- $log"; cat "$log"; }; done
  exit 1
}
shot() {
  import -window root "$out/$1"
  local colors
  colors=$(identify -format '%k' "$out/$1")
  echo "$1: $colors distinct colours"
  [ "$colors" -gt 8 ] || fail "the screenshot $1 is blank"
}

# ---- 1. Export of 10,000 nodes to HTML ------------------------------------------------------
"$big" "$work/big.TVL" 9999 0 >/dev/null || fail "the big document could not be made"
nodes=$("$tvl" dump "$work/big.TVL" | wc -l)
echo "big.TVL: $nodes lines of tvl dump"
"$prog" "$work/big.TVL" >"$work/run1.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - Node 0$') || fail "the big document did not open"
focus "$win"
keys alt+f e
dlg=$(find_window '^Export$') || fail "File > Export... showed no file dialog"
focus "$dlg"
type_text "$work/big.html"
keys Return
progress=$(find_window '^Exporting$') || fail "no progress window"
wait_until "the export to be written" test -s "$work/big.html" || fail "big.html was not written"
sleep 0.3
shot export-progress.png
"$tvl" export html "$work/big.TVL" "$work/tvl.html" || fail "tvl export html failed"
cmp "$work/big.html" "$work/tvl.html" || fail "the program's export differs from tvl's"
echo "1: $(stat -c %s "$work/big.html") bytes of HTML, the same as tvl export html writes"
focus "$progress"
keys Return # Close
window_gone '^Exporting$'
"$close" "$win"
wait_exit "$pid" || fail "the program did not end"
pid=

# ---- 2. Import of a vCard file into an open address book -------------------------------------
printf 'BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann First\r\nEND:VCARD\r\n' >"$work/book.vcf"
"$tvl" import vcard "$work/book.vcf" "$work/book.TVL" || fail "tvl import could not make book.TVL"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bea Second\r\nTEL:555 0101\r\nEND:VCARD\r\n' >"$work/more.vcf"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carl Third\r\nNOTE:met in May\r\nEND:VCARD\r\n' >>"$work/more.vcf"
"$prog" "$work/book.TVL" >"$work/run2.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - book$') || fail "book.TVL did not open"
focus "$win"
keys Down Return # the address book opens in a window of its own
keys alt+f i
dlg=$(find_window '^Import$') || fail "the address book's File > Import... showed no file dialog"
focus "$dlg"
type_text "$work/more.vcf"
keys Return
window_gone '^Import$'
sleep 0.5
shot import-vcard.png
# The address book's Save stores its entries; closing the program saves the document.
keys alt+f s
"$close" "$win"
box=$(find_window '^PM Tavelin$') || fail "no save question on closing"
focus "$box"
keys Return # Yes
wait_exit "$pid" || fail "the program did not end"
pid=
names=$("$tvl" export csv "$work/book.TVL" | cut -d, -f1 | tr -d '\r' | tail -n +2 | tr '\n' ' ')
[ "$names" = "Ann First Bea Second Carl Third " ] || fail "the address book holds: $names"
"$tvl" export csv "$work/book.TVL" | grep -q '555 0101' || fail "the phone number was not kept"
echo "2: the address book holds $names after Import of more.vcf"

# ---- 3. Import of a long vCard file, stopped and let run ------------------------------------
awk 'BEGIN { for (i = 0; i < 400000; i++)
  printf "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person %d\r\nTEL:555 %07d\r\nNOTE:note %d\r\nEND:VCARD\r\n", i, i, i }' \
  >"$work/many.vcf"
echo "many.vcf: $(stat -c %s "$work/many.vcf") bytes, 400000 cards"
printf '# Notes\n\nkept\n' >"$work/notes.md"
"$tvl" import markdown "$work/notes.md" "$work/notes.TVL" || fail "tvl import could not make notes.TVL"
"$prog" "$work/notes.TVL" >"$work/run3.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - notes$') || fail "notes.TVL did not open"
for run in stop go; do
  focus "$win"
  keys alt+f i
  dlg=$(find_window '^Import$') || fail "File > Import... showed no file dialog"
  focus "$dlg"
  type_text "$work/many.vcf"
  # The keys of the helpers wait until the program is idle, which it is once the import has
  # ended: these are pressed without waiting.
  xdotool key --clearmodifiers Return
  progress=$(find_window '^Importing$') || fail "no progress window for the import"
  if [ $run = stop ]; then
    import -window root "$out/import-progress.png"
    xdotool windowfocus "$progress" 2>/dev/null || true
    xdotool key --clearmodifiers Return # Stop
    box=$(find_window '^PM Tavelin$') || fail "Stop said nothing"
    sleep 0.3
    shot import-stopped.png
    focus "$box"
    keys Return
    window_gone '^PM Tavelin$'
    xdotool search --name '^\*?PM Tavelin - notes$' >/dev/null || fail "the document in hand did not stay"
    echo "3: Stop during the import of many.vcf left notes.TVL open"
  else
    sleep 0.4
    import -window root "$out/import-reading.png"
    window_gone '^Importing$'
    win=$(find_window '^\*?PM Tavelin - many$') || fail "the imported document did not open"
    echo "3: let run, many.vcf became the new document"
  fi
done
"$close" "$win"
box=$(find_window '^PM Tavelin$') || fail "no save question on closing the imported document"
focus "$box"
keys alt+n # No: the imported document is not saved
wait_exit "$pid" || fail "the program did not end"
pid=
