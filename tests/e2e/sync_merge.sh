#!/usr/bin/env bash
# One document on two machines kept alike by Syncthing: two Syncthing instances on this machine
# (lib/syncthing.sh) share a folder, and two running copies of the program, A on one side and
# B on the other, each with a home, state folder and trash of its own, have the document open.
#  1. While the sync is cut off, A adds a book and saves, then B adds a chapter and saves.
#  2. The sync resumes: Syncthing keeps B's version (the later) and leaves A's beside it as a
#     .sync-conflict- copy, on both sides.
#  3. Each copy, when activated, offers to merge the conflict copy; A is also asked to merge
#     the file the sync put in place of its own (its document has the first merge unsaved).
#     Both say Yes.
#  4. B saves: its conflict copy goes to B's trash, and the sync takes B's file and the
#     copy's removal to A. A, activated again, merges that file (its changes are unsaved) and
#     saves.
#  5. Both sides end with one file holding both changes, and no conflict copy beside it.
# Skipped (exit 77) where Syncthing is not installed (Debian: syncthing).
if ! command -v syncthing >/dev/null 2>&1; then
  echo "SKIP: syncthing is not installed (Debian package syncthing); the sync test needs it"
  exit 77
fi
source "$(dirname "$0")/lib/setup.sh" "$@"
source "$here/lib/syncthing.sh"
start_wm
wm=$E2E_WM_PID
declare -A pids=()

on_fail() {
  import -window root "$shots/sync_merge-fail.png" 2>/dev/null || true
  local f
  for f in "$work"/st-*.log; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  ls -la "$work/a" "$work/b" 2>/dev/null || true
}
stop_all() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  st_stop
  kill "$wm" 2>/dev/null || true
  stop_work
}
trap stop_all EXIT

st_start "$work" || fail "Syncthing did not start"
export E2E_IDLE_SKIP="$(st_pids)"

# ---- Helpers ----------------------------------------------------------------------------------
windows_of() { xdotool search --all --onlyvisible --pid "${pids[$1]}" --name "$2" 2>/dev/null || true; }
main_window() { windows_of "$1" '^\*?PM Tavelin - Notes$' | head -1; }
boxes_of() { windows_of "$1" '^PM Tavelin$' | wc -l; }
_has_box() { [ "$(boxes_of "$1")" -ge 1 ]; }
_box_gone() { ! windows_of "$1" '^PM Tavelin$' | grep -qx "$2"; }
_has_main() { [ -n "$(main_window "$1")" ]; }
# Each copy is a machine of its own: home, settings, state (base copies) and trash.
start() {
  local side=$1 d="$work/machine-$1"
  mkdir -p "$d/home"
  HOME="$d/home" XDG_STATE_HOME="$d/state" XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/data" \
    "$prog" "$work/${side,,}/doc.TVL" >"$work/run-$side.log" 2>&1 &
  pids[$side]=$!
  wait_until "copy $side to show the document" _has_main "$side" || fail "copy $side did not start"
}
activate() {
  local w
  w=$(main_window "$1")
  [ -n "$w" ] || fail "copy $1 has no main window"
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w" || true
  wait_idle
}
# Waits for the copy's message box, takes a screenshot of it, answers it with a key and waits
# for that box to go (another question may follow at once).
answer() {
  local side=$1 key=$2 what=$3 shot=$4 box
  wait_until "copy $side to ask $what" _has_box "$side" || fail "copy $side did not ask $what"
  wait_idle
  import -window root "$shots/sync_merge-$side-$shot.png"
  # The box is the narrower of the windows so titled; the keys go to it.
  box=$(for w in $(windows_of "$side" '^PM Tavelin$'); do
    echo "$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p') $w"
  done | sort -n | head -1 | cut -d' ' -f2)
  xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" || true
  wait_idle
  keys "$key"
  wait_until "copy $side's question to go" _box_gone "$side" "$box" ||
    fail "copy $side kept asking $what"
  echo "copy $side asked $what: answered $key"
}
# File > Save in the main window's menu bar, with the mouse on "File".
save() {
  click --window "$(main_window "$1")" 20 12
  keys s
}
# The outline: kind and name a node, default names without their numbers.
outline() { "$tvl" dump "$1" | sed -E 's/^( *[a-z-]+ "[^"]*").*/\1/; s/"#[0-9]+"/"#"/' | tr -s ' ' | tr '\n' '|'; }
expect_outline() {
  local got
  got=$(outline "$1")
  [ "$got" = "$2" ] || fail "$3: $1 holds $got"
}
conflicts() { find "$work/$1" -maxdepth 1 -name '*.sync-conflict-*.TVL' -printf '%f\n'; }
_count_conflicts() { [ "$(conflicts "$1" | wc -l)" -eq "$2" ]; }
_same_file() { cmp -s "$work/a/doc.TVL" "$work/b/doc.TVL"; }
_differs_from() { ! cmp -s "$1" "$2"; }
_synced() { _same_file && _count_conflicts a "$1" && _count_conflicts b "$1"; }

# ---- The document on both sides ---------------------------------------------------------------
printf '# Notes\n\n## One\n\nFirst.\n\n## Two\n\nSecond.\n' >"$work/notes.md"
"$tvl" import markdown "$work/notes.md" "$work/a/doc.TVL" >/dev/null
st_scan a
wait_until "the document to reach b" _synced 0 || fail "the document did not reach b"
original='document "Notes"| book "One"| book "Two"|'
start A
start B

# ---- 1. Cut off, both change it ---------------------------------------------------------------
st_pause || fail "the sync could not be paused"
cp "$work/a/doc.TVL" "$work/before.TVL"
activate A
keys alt+a b
save A
wait_until "A's save" _differs_from "$work/a/doc.TVL" "$work/before.TVL" || fail "A did not save"
sleep 1.1 # B's save is the later one, by its time stamp
activate B
keys alt+a c
save B
wait_until "B's save" _differs_from "$work/b/doc.TVL" "$work/before.TVL" || fail "B did not save"
expect_outline "$work/a/doc.TVL" "$original book \"#\"|" "A's save"
expect_outline "$work/b/doc.TVL" "$original chapter \"#\"|" "B's save"
cp "$work/a/doc.TVL" "$work/a-saved.TVL"
st_scan a
st_scan b

# ---- 2. Connected again: one version wins, the other is a conflict copy -----------------------
st_resume || fail "the sync could not resume"
wait_until "the conflict copy on both sides" _synced 1 || fail "Syncthing left no conflict copy on both sides"
copy=$(conflicts a)
[[ $copy == doc.sync-conflict-*-*-*.TVL ]] || fail "the conflict copy is named $copy"
cmp -s "$work/a/$copy" "$work/a-saved.TVL" || fail "the conflict copy is not A's version"
expect_outline "$work/a/doc.TVL" "$original chapter \"#\"|" "the version Syncthing kept"
echo "Syncthing kept B's version and left $copy"

# ---- 3. Each copy offers the merge --------------------------------------------------------------
# (B saved last and is the active program: coming back from A activates it again.)
activate A
answer A y "whether to merge the conflict copy (its own version)" merge
answer A y "whether to merge the file the sync put in place" merge-file
activate B
answer B y "whether to merge the conflict copy" merge

# ---- 4. B saves; the sync takes it to A, which merges it too and saves ------------------------
activate B
save B
wait_until "B's save of the merge" _differs_from "$work/b/doc.TVL" "$work/a/doc.TVL" ||
  fail "B did not save the merge"
expect_outline "$work/b/doc.TVL" "$original book \"#\"| chapter \"#\"|" "B's save of the merge"
[ -z "$(conflicts b)" ] || fail "B's conflict copy stayed after the save: $(conflicts b)"
[ -e "$work/machine-B/data/Trash/files/$copy" ] || fail "B's conflict copy is not in B's trash"
st_scan b
wait_until "B's merge to reach A" _synced 0 || fail "B's merge and the copy's removal did not reach A"
activate A
answer A y "whether to merge the file B's save put in place" merge-again
save A
wait_until "A's save of the merge" _differs_from "$work/a/doc.TVL" "$work/b/doc.TVL" ||
  fail "A did not save the merge"
st_scan a
wait_until "A's merge to reach B" _synced 0 || fail "A's save did not reach B"

# ---- 5. Every change on both sides ----------------------------------------------------------------
# (The order of the two new nodes is the merge's to choose; both sides hold the same file.)
for side in a b; do
  got=$(outline "$work/$side/doc.TVL")
  case $got in
  "$original book \"#\"| chapter \"#\"|" | "$original chapter \"#\"| book \"#\"|") ;;
  *) fail "the end on side $side: the document holds $got" ;;
  esac
done
wait_idle
[ "$(boxes_of A)" -eq 0 ] && [ "$(boxes_of B)" -eq 0 ] || fail "a copy asked something more"
import -window root "$shots/sync_merge-end.png"
echo "sync merge: ok"
