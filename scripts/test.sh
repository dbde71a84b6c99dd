#!/usr/bin/env bash
# Builds everything and runs every test, the long end-to-end tests with a few of their rounds.
# With --long every round of them, with --asan also the sanitizer build, with --fuzz also a
# bounded fuzzing run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

asan=0; fuzz=0; long=OFF
for a in "$@"; do
  case "$a" in
    --asan) asan=1 ;;
    --fuzz) fuzz=1 ;;
    --long) long=ON ;;
    *) echo "usage: scripts/test.sh [--long] [--asan] [--fuzz]" >&2; exit 2 ;;
  esac
done

jobs=$(nproc)
cmake --preset default -DTAVELIN_LONG_TESTS=$long
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

# The benchmarks as a smoke run: small sizes, figures printed, no timing judged here.
for bench in build/default/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "smoke run: $(basename "$bench") 10000"
  QT_QPA_PLATFORM=offscreen "$bench" 10000
done

if [ "$asan" -eq 1 ]; then
  cmake --preset asan -DTAVELIN_LONG_TESTS=$long
  cmake --build --preset asan -j "$jobs"
  ctest --preset asan -j "$jobs"
fi

if [ "$fuzz" -eq 1 ]; then
  cmake --preset fuzz
  cmake --build --preset fuzz -j "$jobs"
  scripts/fuzz.sh build/fuzz
fi
