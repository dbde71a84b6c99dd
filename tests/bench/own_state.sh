#!/usr/bin/env bash
# The benchmarks leave the user's recovery copies alone. In a user's state folder
# (XDG_STATE_HOME) lies the recovery copy of a program that did not end properly, as the next
# start of the program would offer it. Every benchmark, run at a small size, comes to its end
# without offering it (a question on a desktop nobody answers would wait for ever), and the
# copy is there as it was, byte for byte, with nothing added beside it and nothing taken.
#   own_state.sh BENCH_DIR TVL
set -euo pipefail
benches=$1
tvl=$2
user=$(mktemp -d)
trap 'rm -rf "$user"' EXIT
export HOME="$user/home" XDG_STATE_HOME="$user/state" QT_QPA_PLATFORM=offscreen
recovery="$XDG_STATE_HOME/pmtavelin/recovery"
mkdir -p "$HOME" "$recovery"

printf '# Notes\n\n## Unsaved\n\nWords typed before the crash.\n' >"$user/notes.md"
"$tvl" import markdown "$user/notes.md" "$recovery/0123456789abcdef.TVL" >/dev/null
printf 'PM Tavelin recovery\npath=%s\nhost=%s\nprocess=1\n' "$HOME/notes.TVL" "$(hostname)" \
  >"$recovery/0123456789abcdef.info"
before=$(cd "$recovery" && ls -la --time-style=+%s.%N . && sha256sum ./*)

ran=0
for bench in "$benches"/bench_*; do
  [ -x "$bench" ] || continue
  name=$(basename "$bench")
  args=(1000)
  [ "$name" = bench_recovery ] && args=(1000 1)
  status=0
  timeout 120 "$bench" "${args[@]}" >"$user/$name.log" 2>&1 </dev/null || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $name ended with status $status$([ "$status" = 124 ] && echo ' (it waited)')"
    tail -20 "$user/$name.log"
    exit 1
  fi
  after=$(cd "$recovery" && ls -la --time-style=+%s.%N . && sha256sum ./*)
  [ "$after" = "$before" ] || {
    echo "FAIL: $name changed the user's recovery folder:"
    diff <(echo "$before") <(echo "$after") || true
    exit 1
  }
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "FAIL: no benchmark in $benches"; exit 1; }
echo "$ran benchmarks ran beside the user's recovery copy and left it alone"
