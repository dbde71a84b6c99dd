#!/usr/bin/env bash
# Builds the program and its command-line tool tvl, and starts the program; arguments go to
# the program (an optional document path).
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what building and running need is checked; the package manager is asked (and its lock
# taken) only when something of it is missing.
scripts/install-deps.sh --build
cmake --preset default >/dev/null
cmake --build --preset default --target pmtavelin tvl
exec build/default/pmtavelin "$@"
