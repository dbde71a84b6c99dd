#!/usr/bin/env bash
# What another program or a kill leaves of a document file, met by the real program under
# Xvfb with a window manager, and by tvl:
#  - the file replaced from outside by one that is no document, or cut short: activated again,
#    the program asks "Read it again?", Yes gives an error that says why, and the document
#    stays, named and whole (its outline unchanged, it closes without a question);
#  - saves in place (the file has a second link) of a document of some megabytes, killed with
#    kill -9 at moments through the write, by the program (File > Save) and by tvl resave: each
#    kill leaves the old file, or the new one, or a copy of the old one beside it, and a start
#    of the program on a file that a kill left changed offers that copy back.
# Screenshots: BUILD/screenshots/cut_saves-reload.png (the error) and cut_saves-offer.png.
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

fail() {
  echo "FAIL: $*"
  import -window root "$out/cut_saves-fail.png" 2>/dev/null || true
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log"; tail -20 "$log"; }; done
  exit 1
}
other=
stop_all() {
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null || true
  [ -n "$other" ] && kill -9 "$other" 2>/dev/null || true
  stop_work
}
trap stop_all EXIT

doc="$work/notes.TVL"
printf '# One\n\nFirst.\n\n# Two\n\nSecond.\n' >"$work/notes.md"
"$tvl" import markdown "$work/notes.md" "$doc" >/dev/null
"$tvl" dump "$doc" | cut -d' ' -f1-2 >"$work/outline"
cp "$doc" "$work/orig"

# ---- Read it again? over a file that cannot be read --------------------------------------
"$prog" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - notes$') || fail "the document did not open"
# A second copy of the program, with a new document: activating it and then the first one
# makes the first one the active program again.
"$prog" >"$work/other.log" 2>&1 &
other=$!
otherwin=$(find_window '^PM Tavelin - \?$') || fail "the second copy did not start"

for what in junk cut; do
  if [ "$what" = junk ]; then
    printf 'not a document at all' >"$work/new"
  else
    head -c 200 "$work/orig" >"$work/new"
  fi
  mv "$work/new" "$doc"
  focus "$otherwin"
  xdotool windowactivate --sync "$otherwin" 2>/dev/null || true
  wait_idle
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  wait_idle
  wait_windows '^PM Tavelin$' 1 || fail "$what: no question to read the file again"
  keys y
  box=$(find_window '^PM Tavelin ERROR$') || fail "$what: Yes gave no error"
  [ "$what" = cut ] && import -window root "$out/cut_saves-reload.png"
  focus "$box"
  keys Return
  window_gone '^PM Tavelin ERROR$'
  [ -n "$(xdotool search --onlyvisible --name '^PM Tavelin - notes$')" ] ||
    fail "$what: the document is gone from the main window's title"
  rm -f "$work/kept"
done
# The document in hand is whole: saved over the cut file (Save asks first, since another
# program changed it), it gives the outline it was opened with.
focus "$win"
xdotool mousemove --window "$win" 20 12 click 1 # File
wait_idle
keys s # Save
q=$(find_window '^PM Tavelin$') || fail "Save did not ask before replacing the changed file"
focus "$q"
keys y
sound() { "$tvl" check "$doc" >/dev/null 2>&1; }
wait_until "the document saved over the cut file" sound
"$tvl" dump "$doc" | cut -d' ' -f1-2 | cmp -s - "$work/outline" || fail "the outline changed"
"$close" "$win"
wait_exit "$pid" || fail "the program did not end after the close"
pid=
kill "$other" 2>/dev/null || true
wait "$other" 2>/dev/null || true
other=
echo "read again: a file that is no document and a cut one were refused, the document stayed"

# ---- Saves in place killed ---------------------------------------------------------------
# A document of about 40 MB in one page, so that its writing takes a while.
big="$work/big.TVL"
awk 'BEGIN { print "# Big\n"; for (i = 0; i < 600000; i++) printf "line %d of a long page of text\n", i }' \
  >"$work/big.md"
"$tvl" import markdown "$work/big.md" "$big" >/dev/null
ln "$big" "$work/big.link" # a second link: saves write in place
cp "$big" "$work/big.old"
copies() { ls -A "$work" | grep -c '^\.tvlcopy-[0-9a-f]*$' || true; }
# After a kill: the old file whole, or a whole new one, or a copy of the old one beside it.
judge() {
  local c
  if cmp -s "$big" "$work/big.old"; then echo old; return; fi
  c=$(ls -A "$work" | grep '^\.tvlcopy-[0-9a-f]*$' | head -1 || true)
  if [ -n "$c" ] && cmp -s "$work/$c" "$work/big.old"; then echo copy; return; fi
  "$tvl" check "$big" >/dev/null 2>&1 && ! cmp -s "$big" "$work/big.old" && { echo new; return; }
  echo lost
}
restore() {
  cat "$work/big.old" >"$big" # in place: the second link stays
  rm -f "$work"/.tvlcopy-* "$work"/.~lock.* "$work"/*"(before a save cut short"*
  rm -rf "$XDG_STATE_HOME/pmtavelin/recovery"
}

# The next start of the program on a file a kill left changed offers the copy; Yes takes it,
# modified, under the file's name. Tried on the first such file.
offered=
offer_back() {
  [ -n "$offered" ] && return
  offered=1
  "$prog" "$big" >"$work/offer.log" 2>&1 &
  pid=$!
  # The question: a second window titled "PM Tavelin" beside the main window, which has no
  # document yet; the smaller one.
  wait_windows '^PM Tavelin$' 2 || fail "the start after a cut save offered nothing"
  q=$(for w in $(xdotool search --onlyvisible --name '^PM Tavelin$'); do
    echo "$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p') $w"
  done | sort -n | head -1 | cut -d' ' -f2)
  import -window root "$out/cut_saves-offer.png"
  focus "$q"
  keys y
  find_window '^[*]?PM Tavelin - Big$' >/dev/null || fail "Yes did not open the copy"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

declare -A seen=()
for r in $(seq 1 12); do
  delay=$(awk -v r="$r" 'BEGIN { printf "%.3f", 0.02 * r }')
  "$tvl" resave "$work/big.old" "$big" >/dev/null 2>&1 &
  t=$!
  sleep "$delay"
  kill -9 "$t" 2>/dev/null || true
  wait "$t" 2>/dev/null || true
  v=$(judge)
  [ "$v" = lost ] && fail "tvl resave killed after ${delay}s: neither the old file nor the new one nor a copy"
  seen[tvl-$v]=1
  [ "$v" = copy ] && offer_back
  restore
done

for r in $(seq 1 8); do
  "$prog" "$big" >"$work/save$r.log" 2>&1 &
  pid=$!
  win=$(find_window '^[*]?PM Tavelin - Big$') || fail "round $r: the big document did not open"
  focus "$win"
  xdotool mousemove --window "$win" 20 12 click 1 # File
  wait_idle
  xdotool key s # Save
  sleep "$(awk -v r="$r" 'BEGIN { printf "%.2f", 0.015 * r }')"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  v=$(judge)
  [ "$v" = lost ] && fail "the program killed while saving (round $r): nothing whole left"
  seen[program-$v]=1
  [ "$v" = copy ] && offer_back
  restore
done
echo "kills seen: ${!seen[*]}"
[ -n "$offered" ] || echo "note: no kill fell inside a write this run, so no copy was offered"
echo "cut saves: ok"
