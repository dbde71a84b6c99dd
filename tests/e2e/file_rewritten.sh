#!/usr/bin/env bash
# The real program under Xvfb, its document written over by another program while it is open:
#  1. `cp other.TVL doc.TVL` over the open document goes through (the program lets the file go
#     once it holds what it still needs), and the window stays;
#  2. File > Save after a change, answering Yes to the question about the changed file, writes
#     every page the user had, with the change;
#  3. a file replaced by a rename (as sync tools do) is saved whole as well.
source "$(dirname "$0")/lib/setup.sh" "$@"
doc="$work/doc.TVL"

shot() { import -window root "$1" 2>/dev/null || true; }
on_fail() { shot "$shots/file_rewritten-fail.png"; }

# A document of 400 pages of about 2 KB each, made from markdown.
make_doc() {
  local md="$work/doc.md" i
  : >"$md"
  for ((i = 1; i <= 400; i++)); do
    printf '# Page %d\n\n' "$i" >>"$md"
    for ((j = 0; j < 30; j++)); do printf 'line %d of page %d, words to fill it up to two kilobytes\n' "$j" "$i"; done >>"$md"
  done
  "$tvl" import markdown "$md" "$1" >/dev/null || fail "the document was not made"
}

printf '# Other\n\nanother program wrote this\n' >"$work/other.md"
"$tvl" import markdown "$work/other.md" "$work/other.TVL" >/dev/null || fail "no other document"

# Opens the document, changes it (a new page as the root's last child) and answers the rest.
open_and_change() {
  "$prog" "$doc" >"$work/run$1.log" 2>&1 &
  pid=$!
  win=$(find_window '^\*?PM Tavelin - ') || fail "no main window"
  focus "$win"
  keys alt+a p
}

# File > Save; the file is no longer the one read, so the program asks: Yes replaces it.
save_over_changed() {
  focus "$win"
  keys alt+f s
  box=$(find_window '^PM Tavelin$') || fail "no question about the changed file"
  focus "$box"
  keys alt+y
  window_gone '^PM Tavelin$'
}

# The saved document holds every page the user had: its text export begins with the original's.
check_saved() {
  wait_until "the save to end" sh -c "[ \$(stat -c %s '$doc') -gt $(stat -c %s "$work/other.TVL") ]" ||
    fail "the document was not saved over the other program's file"
  "$tvl" check "$doc" >/dev/null || fail "the saved file does not check"
  "$tvl" export text "$doc" "$work/saved.txt" || fail "the saved file does not export"
  cmp -s -n "$(stat -c %s "$work/expected.txt")" "$work/expected.txt" "$work/saved.txt" ||
    fail "the saved document lost what the user had: $(cmp "$work/expected.txt" "$work/saved.txt" | head -1)"
  [ "$(grep -c '^  Page ' "$work/saved.txt" || true)" -ge 400 ] || fail "pages are missing"
}

# ---- 1 and 2: cp over the open document, then Save --------------------------------------------
make_doc "$doc"
"$tvl" export text "$doc" "$work/expected.txt" || fail "no export of the document"
open_and_change 1
timeout 60 cp "$work/other.TVL" "$doc" || fail "cp over the open document did not go through"
cmp -s "$work/other.TVL" "$doc" || fail "cp did not write the file"
kill -0 "$pid" || fail "the program ended when its file was written over"
shot "$shots/file_rewritten-after-cp.png"
echo "1: cp went through; the program stays"
save_over_changed
check_saved
echo "2: Save wrote every page the user had"
"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=

# ---- 3: a file replaced by a rename -----------------------------------------------------------
make_doc "$doc"
open_and_change 2
cp "$work/other.TVL" "$work/renamed.TVL"
mv "$work/renamed.TVL" "$doc"
save_over_changed
check_saved
echo "3: a file replaced by a rename was saved whole"
"$close" "$win"
wait_exit "$pid" || fail "the program ended with an error"
pid=
echo "PASS"
