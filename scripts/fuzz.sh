#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on the seeds the tests make.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
shopt -s nullglob
ran=0
for target in "$dir"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  if [ -d "fuzz/seeds/${name#fuzz_}" ]; then cp fuzz/seeds/"${name#fuzz_}"/* "$corpus"/ 2>/dev/null || true; fi
  echo "fuzz: $name for ${seconds}s"
  QT_QPA_PLATFORM=offscreen "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
  rm -rf "$corpus"
  ran=$((ran + 1))
done
echo "fuzz: $ran targets ran clean"
