#!/usr/bin/env bash
# Builds the program and starts it; arguments go to the program (an optional document path).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target pmtavelin
exec build/default/pmtavelin "$@"
