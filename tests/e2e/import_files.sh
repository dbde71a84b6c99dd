#!/usr/bin/env bash
# Import of other programs' files in the real program under Xvfb, from the keyboard:
#  1. File > Import... of a project's README (Markdown) makes a new document; saved with
#     File > Save as..., it holds the README's sections as siblings and children by their
#     heading levels, and the first page keeps the link reference definitions that end it;
#  2. File > Import... of a CherryTree notebook shows the notes naming its bookmarks and its
#     links to other nodes, and Copy puts them on the clipboard.
# Screenshots: BUILD/screenshots/import-readme.png and import-ctd-notes.png.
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
corpus="$here/../tools/data/corpus"
out="$build/screenshots"
mkdir -p "$out"

fail() {
  echo "FAIL: $*"
  import -window root "$out/import-files-fail.png" 2>/dev/null || true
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
import_file() {
  focus "$win"
  keys alt+f i
  dlg=$(find_window '^Import$') || fail "File > Import... showed no file dialog"
  focus "$dlg"
  type_text "$1"
  keys Return
  window_gone '^Import$'
}

printf '# Start\n\nnothing yet\n' >"$work/start.md"
"$tvl" import markdown "$work/start.md" "$work/start.TVL" || fail "tvl import could not make start.TVL"
cp "$corpus/zstd-README.md" "$work/README.md"
cp "$corpus/notebook.ctd" "$work/notebook.ctd"
"$prog" "$work/start.TVL" >"$work/run1.log" 2>&1 &
pid=$!
win=$(find_window '^\*?PM Tavelin - Start$') || fail "start.TVL did not open"

# ---- 1. A README ------------------------------------------------------------------------------
import_file "$work/README.md"
win=$(find_window '^\*?PM Tavelin - README$') || fail "the README did not become the document"
sleep 0.3
shot import-readme.png
focus "$win"
keys alt+f a Return # "a" is About too: it picks Save as first
dlg=$(find_window '^Save as$') || fail "File > Save as... showed no file dialog"
focus "$dlg"
type_text "$work/readme.TVL"
keys Return
window_gone '^Save as$'
wait_for_file "$work/readme.TVL" || fail "readme.TVL was not written"
headings=$("$tvl" export markdown "$work/readme.TVL" | grep '^#' | tr '\n' '|')
want='# README|## Benchmarks|## The case for Small Data compression|### Dictionary compression How To:|'
want+='## Build instructions|### Makefile|### cmake|### Meson|### VCPKG|### Visual Studio (Windows)|'
want+='### Buck|## Testing|## Status|## License|## Contributing|'
[ "$headings" = "$want" ] || fail "the saved README's headings are: $headings"
"$tvl" grep '[OSSFuzzLink]: https://bugs.chromium.org' "$work/readme.TVL" >/dev/null ||
  fail "the link reference definitions ending the README's first section were not kept"
echo "1: README.md imported with 14 sections at their levels, its link references kept"

# ---- 2. A CherryTree notebook and its notes ------------------------------------------------
import_file "$work/notebook.ctd"
notes=$(find_window '^Import notes$') || fail "no notes for the notebook"
sleep 0.3
shot import-ctd-notes.png
focus "$notes"
keys alt+c # Copy
wait_until "the notes on the clipboard" sh -c "xclip -selection clipboard -o 2>/dev/null | grep -q 'the bookmarks of 2 nodes were left out: \"Meetings\", \"Home\"'" ||
  fail "Copy did not put the notes on the clipboard: $(clip_get)"
clip_get | grep -q '"the kitchen" to "Home"' || fail "the link to another node is not named"
keys Return # OK
window_gone '^Import notes$'
find_window '^\*?PM Tavelin - notebook$' >/dev/null || fail "the notebook did not become the document"
echo "2: notebook.ctd imported; its notes name the bookmarks and the link to another node"
win=$(find_window '^\*?PM Tavelin - notebook$')
"$close" "$win"
box=$(find_window '^PM Tavelin$') || fail "no save question on closing the imported notebook"
focus "$box"
keys alt+n # No
wait_exit "$pid" || fail "the program did not end"
pid=
echo "import_files: passed"
