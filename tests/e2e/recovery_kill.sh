#!/usr/bin/env bash
# The program killed with kill -9 at 20 random moments while a user types into a page and
# adds nodes, under Xvfb with a window manager. Every following start offers the recovery
# copy and takes it with Yes; each copy (checked with tvl) holds every change made up to 30
# seconds before its kill; at the end the recovered document is saved over the original and
# holds them all, and a normal close leaves no recovery copy and no lock behind.
#   ROUNDS (20) and LONGEST (35, the longest seconds between a start and its kill) may be
#   set for a quicker run by hand.
source "$(dirname "$0")/lib/setup.sh" "$@"
start_wm
wm=$E2E_WM_PID
rounds=${ROUNDS:-20}
longest=${LONGEST:-35}
doc="$work/doc.TVL"
recovery="$XDG_STATE_HOME/pmtavelin/recovery"
changes="$work/changes" # one a line: seconds, round, what ("node" or "word"), its token
journals=0 # rounds whose copy was a journal over the file
: >"$changes"

fail() {
  echo "FAIL: $*"
  import -window root "$shots/recovery_kill-fail.png" 2>/dev/null || true
  cp "$work/before-kill.png" "$shots/recovery_kill-fail-before-kill.png" 2>/dev/null || true
  for log in "$work"/run*.log; do [ -s "$log" ] && { echo "--- $log"; tail -20 "$log"; }; done
  exit 1
}
stop_all() {
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  kill "$wm" 2>/dev/null || true
  stop_work
}
trap stop_all EXIT

now() { date +%s.%N; }
windows_of() { xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null || true; }
main_window() { windows_of '^\*?PM Tavelin - Notes$' | head -1; } # "*": changes unsaved
# The recovery question: a second window titled "PM Tavelin" beside the main window, which
# has no document yet. Yes, with its key.
take_recovery() {
  local i box=
  for i in $(seq 1 100); do
    [ "$(windows_of '^PM Tavelin$' | wc -l)" -ge 2 ] && break
    sleep 0.2
  done
  [ "$(windows_of '^PM Tavelin$' | wc -l)" -ge 2 ] || fail "round $1: the start offered no recovery"
  box=$(for w in $(windows_of '^PM Tavelin$'); do
    echo "$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p') $w"
  done | sort -n | head -1 | cut -d' ' -f2)
  [ "$1" = 2 ] && import -window root "$shots/recovery_kill-question.png"
  xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" || true
  sleep 0.2
  keys y
}
start() {
  "$prog" "$doc" >"$work/run$1.log" 2>&1 &
  pid=$!
  [ "$1" -gt 1 ] && take_recovery "$1"
  local i
  for i in $(seq 1 100); do [ -n "$(main_window)" ] && break; sleep 0.2; done
  win=$(main_window)
  [ -n "$win" ] || fail "round $1: no main window with the document"
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  sleep 0.5
}
# The title bars of the tree window (the left third) and of the page window (opened at its
# default place, the middle half), just below the main window's menu bar.
tree_window() { xdotool mousemove --window "$win" 60 36 click 1; sleep 0.3; }
page_window() {
  local w
  w=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  xdotool mousemove --window "$win" $((w / 2)) 36 click 1
  sleep 0.3
}
type_word() {
  page_window
  type_text "$1 "
}
add_node() {
  tree_window
  keys Home
  keys alt+a p
  keys End F2
  type_text "$1"
  keys Return
}
# Whether a change is in a document file (its outline read once into $1.dump).
holds() {
  [ -s "$1.dump" ] || "$tvl" dump "$1" >"$1.dump"
  case $2 in
    node) grep -q "page \"[^\"]*$3" "$1.dump" ;;
    word) LC_ALL=C grep -aq "$3" "$1" ;;
  esac
}

printf '# Notes\n\n## Typing\n\nStart.\n' >"$work/notes.md"
"$tvl" import markdown "$work/notes.md" "$doc" >/dev/null

for r in $(seq 1 "$rounds"); do
  start "$r"
  if [ "$r" = 1 ]; then
    keys Down Return # the book "Typing", opened in its page window
    sleep 0.8
  fi
  span=$((5 + RANDOM % (longest - 4)))
  t0=$(date +%s)
  k=0
  while [ $(($(date +%s) - t0)) -lt "$span" ]; do
    k=$((k + 1))
    if [ $((RANDOM % 3)) = 0 ]; then
      add_node "n${r}x$k"
      echo "$(now) $r node n${r}x$k" >>"$changes"
    else
      type_word "w${r}x$k"
      echo "$(now) $r word w${r}x$k" >>"$changes"
    fi
    # Now and then the user pauses, about as long as a copy waits for; in the first round at
    # once and for longer, so that the next start has a copy to offer.
    if [ "$r" = 1 ] && [ "$k" = 1 ]; then
      sleep 5
    elif [ $((RANDOM % 5)) = 0 ]; then
      sleep $((2 + RANDOM % 3))
    fi
  done
  import -window root "$work/before-kill.png" 2>/dev/null || true
  killed=$(now)
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  infos=("$recovery"/*.info)
  [ "${#infos[@]}" = 1 ] && [ -f "${infos[0]}" ] || fail "round $r: recovery copies: ${infos[*]}"
  # The document the copy gives (its journal replayed on the file), as this round left it;
  # the next start takes it.
  copy="$work/copy.$r"
  "$build/tests/e2e_recovery_kill_helper" "$recovery" "$copy" ||
    fail "round $r: the copy does not recover: $(ls -l "$recovery")"
  "$tvl" check "$copy" >/dev/null || fail "round $r: the copy does not check"
  ls "$recovery"/*.jnl >/dev/null 2>&1 && journals=$((journals + 1))
  # This round's changes made 30 seconds or more before the kill are in the copy, and so is
  # every change an earlier copy held; the newer ones are lost with the kill.
  oldest_missing=0
  while read -r t round what token; do
    if holds "$copy" "$what" "$token"; then
      echo "$what $token" >>"$work/kept.$r"
      continue
    fi
    [ "$round" = "$r" ] || continue
    age=$(awk -v a="$killed" -v b="$t" 'BEGIN { printf "%.1f", a - b }')
    awk -v a="$age" 'BEGIN { exit !(a >= 30) }' &&
      fail "round $r: $what $token, made ${age}s before the kill, is not in the copy"
    awk -v a="$age" -v b="$oldest_missing" 'BEGIN { exit !(a > b) }' && oldest_missing=$age
  done <"$changes"
  if [ "$r" -gt 1 ] && [ -s "$work/kept.$((r - 1))" ]; then
    lost=$(grep -vxF -f "$work/kept.$r" "$work/kept.$((r - 1))" || true)
    [ -z "$lost" ] || fail "round $r: the copy lost what the one before held: $lost"
  fi
  touch "$work/kept.$r"
  printf 'round %2d: killed after %2d s of typing and adding, %2d changes, the oldest lost %4.1f s old\n' \
    "$r" "$span" "$(awk -v r="$r" '$2 == r' "$changes" | wc -l)" "$oldest_missing"
done

# ---- The last start: recovered, saved over the original, closed ---------------------------
start $((rounds + 1))
xdotool mousemove --window "$win" 20 12 click 1 # File
sleep 0.4
keys s # Save
for _ in $(seq 1 50); do [ -z "$(ls -A "$recovery")" ] && break; sleep 0.2; done
[ -z "$(ls -A "$recovery")" ] || fail "the save left the recovery copy: $(ls -A "$recovery")"
"$tvl" check "$doc" >/dev/null || fail "the saved document does not check"
rm -f "$doc.dump"
while read -r what token; do
  holds "$doc" "$what" "$token" || fail "the saved document lacks $what $token of the last copy"
done <"$work/kept.$rounds"
"$close" "$win"
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "the program asked something at closing after the save"
wait "$pid" 2>/dev/null || true
pid=
[ ! -e "$work/.~lock.doc.TVL#" ] || fail "the lock stayed after the close"
echo "saved: the $(wc -l <"$work/kept.$rounds") of $(wc -l <"$changes") changes that the copies kept"
[ "$journals" -gt 0 ] || fail "no round left a journal: every copy was whole"
echo "rounds with a journal: $journals of $rounds"
echo "recovery kill: ok"
