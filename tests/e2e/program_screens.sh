#!/usr/bin/env bash
# Screenshots of the main window with a tree of every node kind, in icon view and in text
# view, with the Statistics dialog shown. They are kept in BUILD/screenshots.
set -euo pipefail
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/program_display.sh"
start_own_xvfb
out="$build/screenshots"
mkdir -p "$out"
rm -f "$out"/main-*.png "$out"/help.png
# The helper is not beside the help library; the built program is.
PMTAVELIN_HELP_PATH="$build" "$build/tests/e2e_program_screens_helper" "$out"
for shot in main-icons main-text help; do
  [ -s "$out/$shot.png" ] || { echo "FAIL: no $shot.png"; exit 1; }
  colors=$(identify -format '%k' "$out/$shot.png")
  size=$(identify -format '%wx%h' "$out/$shot.png")
  echo "$shot.png: $size, $colors distinct colours"
  [ "$colors" -gt 16 ] || { echo "FAIL: $shot.png is blank"; exit 1; }
done
cmp -s "$out/main-icons.png" "$out/main-text.png" && { echo "FAIL: the views look the same"; exit 1; }
echo "program screens: ok ($out)"
