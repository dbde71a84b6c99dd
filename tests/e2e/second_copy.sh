#!/usr/bin/env bash
# Two running copies of the program on one document, under Xvfb with a window manager, and a
# file that one of them changes while the other has it open:
#  1. the second copy to open the document is asked first (Yes opens it, and the lock file
#     beside the document is its own then);
#  2. a save in one copy followed by a save in the other asks the changed-on-disk question:
#     Cancel writes nothing, Yes replaces the file (whose previous version is the backup);
#  3. the copy that saved earlier and has nothing unsaved offers, when it is activated, to read
#     the file again; No leaves it, Yes reads it;
#  4. both closed normally leave neither a lock file nor a recovery copy; a copy killed with
#     the document open leaves its lock, which the next start takes over without a question;
#  5. a file that another program (tvl) rewrites is offered to be read again on activation.
source "$(dirname "$0")/lib/setup.sh" "$@"
start_wm
wm=$E2E_WM_PID
doc="$work/doc.TVL"
lock="$work/.~lock.doc.TVL#"
declare -A pids=()

fail() {
  echo "FAIL: $*"
  import -window root "$shots/second_copy-fail.png" 2>/dev/null || true
  for log in "$work"/run*.log; do [ -s "$log" ] && { echo "--- $log"; cat "$log"; }; done
  exit 1
}
stop_all() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  kill "$wm" 2>/dev/null || true
  stop_work
}
trap stop_all EXIT

# The visible windows of a copy titled exactly so, one id a line.
windows_of() { xdotool search --all --onlyvisible --pid "${pids[$1]}" --name "$2" 2>/dev/null || true; }
# Waits for the copy to show a message box ("PM Tavelin", beside its main window while that
# is titled "PM Tavelin - ..."), and answers it with a key.
answer() {
  local copy=$1 key=$2 what=$3 i n
  for i in $(seq 1 50); do
    n=$(windows_of "$copy" '^PM Tavelin$' | wc -l)
    [ "$n" -ge "${4:-1}" ] && break
    sleep 0.2
  done
  [ "$n" -ge "${4:-1}" ] || fail "copy $copy did not ask: $what"
  sleep 0.3
  import -window root "$shots/second_copy-$copy-$5.png"
  # The box is the narrower of the windows so titled; the keys go to it.
  local box
  box=$(for w in $(windows_of "$copy" '^PM Tavelin$'); do
    echo "$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p') $w"
  done | sort -n | head -1 | cut -d' ' -f2)
  xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" || true
  sleep 0.2
  keys "$key"
  echo "copy $copy asked $what: answered $key"
}
main_window() { windows_of "$1" '^\*?PM Tavelin - Notes$' | head -1; }
start() {
  "$prog" "$doc" >"$work/run-$1.log" 2>&1 &
  pids[$1]=$!
}
activate() {
  local w
  w=$(main_window "$1")
  [ -n "$w" ] || fail "copy $1 has no main window"
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
  sleep 0.6
}
# File > Save in the main window's menu bar, with the mouse on "File".
save() {
  xdotool mousemove --window "$(main_window "$1")" 20 12 click 1
  sleep 0.4
  keys s
}
# The outline: kind and name a node, default names without their numbers.
dump() { "$tvl" dump "$1" | sed -E 's/^( *[a-z-]+ "[^"]*").*/\1/; s/"#[0-9]+"/"#"/'; }
expect_nodes() {
  local got
  got=$(dump "$1" | tr -s ' ' | tr '\n' '|')
  [ "$got" = "$2" ] || fail "$3: $1 holds $got"
}

printf '# Notes\n\n## One\n\nFirst.\n\n## Two\n\nSecond.\n' >"$work/notes.md"
"$tvl" import markdown "$work/notes.md" "$doc" >/dev/null
original='document "Notes"| book "One"| book "Two"|'
expect_nodes "$doc" "$original" "the document made"

# ---- 1. The second copy is asked ------------------------------------------------------------
start A
find_window '^\*?PM Tavelin - Notes$' >/dev/null || fail "copy A did not open the document"
grep -qx "process=${pids[A]}" "$lock" || fail "the lock is not A's: $(cat "$lock")"
start B
answer B y "whether to open the document open in A" 2 open
for _ in $(seq 1 50); do [ -n "$(main_window B)" ] && break; sleep 0.2; done
[ -n "$(main_window B)" ] || fail "copy B did not open the document after Yes"
grep -qx "process=${pids[B]}" "$lock" || fail "the lock did not go to B: $(cat "$lock")"

# ---- 2. B saves, then A saves: A is asked -----------------------------------------------------
activate B
keys alt+a b
save B
sleep 1
expect_nodes "$doc" "$original book \"#\"|" "B's save"
expect_nodes "$doc~" "$original" "the backup of B's save"

activate A
answer A n "whether to read the file B wrote again" 1 reload-no
keys alt+a c
save A
answer A c "whether to replace the file B changed" 1 replace-cancel
sleep 0.5
expect_nodes "$doc" "$original book \"#\"|" "A's save, cancelled"
save A
answer A y "again whether to replace the file" 1 replace-yes
sleep 1
expect_nodes "$doc" "$original chapter \"#\"|" "A's save"
expect_nodes "$doc~" "$original book \"#\"|" "the backup of A's save"

# ---- 3. B has nothing unsaved: activated, it offers to read the file again -------------------
activate B
answer B y "whether to read the file A wrote again" 1 reload-yes
sleep 0.5
keys alt+a p
save B
sleep 1
[ "$(windows_of B '^PM Tavelin$' | wc -l)" -eq 0 ] || fail "B asked at a save after reading the file again"
expect_nodes "$doc" "$original chapter \"#\"| page \"#\"|" "B's save after reading A's version"

# ---- 4. Closing, and a killed copy's lock --------------------------------------------------------
for c in A B; do
  "$close" "$(main_window $c)"
  for _ in $(seq 1 50); do kill -0 "${pids[$c]}" 2>/dev/null || break; sleep 0.2; done
  kill -0 "${pids[$c]}" 2>/dev/null && fail "copy $c did not end"
  unset "pids[$c]"
done
[ ! -e "$lock" ] || fail "the lock file stayed after both closed"
[ -z "$(ls -A "$XDG_STATE_HOME/pmtavelin/recovery" 2>/dev/null)" ] || fail "a recovery copy stayed"

start C
find_window '^\*?PM Tavelin - Notes$' >/dev/null || fail "copy C did not open the document"
kill -9 "${pids[C]}"
wait "${pids[C]}" 2>/dev/null || true
unset "pids[C]"
grep -q '^process=' "$lock" || fail "a killed copy left no lock"
start D
find_window '^\*?PM Tavelin - Notes$' >/dev/null || fail "copy D did not open the document"
sleep 1
[ "$(windows_of D '^PM Tavelin$' | wc -l)" -eq 0 ] || fail "D asked about the stale lock"
grep -qx "process=${pids[D]}" "$lock" || fail "D did not take the stale lock over: $(cat "$lock")"

# ---- 5. Another program rewrites the file ----------------------------------------------------
"$tvl" resave "$doc~" "$doc" >/dev/null # the version before, written anew
# The user is in another program's window meanwhile (here a PM Tavelin with a new document).
"$prog" >"$work/run-E.log" 2>&1 &
pids[E]=$!
other=$(find_window '^\*?PM Tavelin - \?$') || fail "the other program did not start"
xdotool windowactivate --sync "$other" 2>/dev/null || true
sleep 0.6
activate D
answer D y "whether to read the file tvl wrote again" 1 reload-tvl
sleep 0.5
keys alt+a l
save D
sleep 1
[ "$(windows_of D '^PM Tavelin$' | wc -l)" -eq 0 ] || fail "D asked at a save after reading the file again"
expect_nodes "$doc" "$original chapter \"#\"| list \"#\"|" "D's save after reading tvl's version"
echo "second copy: ok"
