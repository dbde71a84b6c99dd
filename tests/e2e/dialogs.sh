#!/usr/bin/env bash
# The Statistics dialog inside a main window, the About box and the Edit Date dialog over
# it, on a real display under Xvfb: every text fits its control, the screenshots are not
# blank, Enter ends the About box and Esc the Edit Date dialog. Set TAVELIN_SHOTS to a
# folder to keep the screenshots.
set -euo pipefail
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh" # wait_for_file
source "$here/lib/own_xvfb.sh"
start_own_xvfb
out=${TAVELIN_SHOTS:-$(mktemp -d)}
mkdir -p "$out"
status=0
timeout 240 "$build/tests/e2e_dialogs_helper" "$out" || status=$?
cat "$out/report.txt" 2>/dev/null || true
[ "$status" -eq 0 ] || { echo "FAIL: the dialogs helper ended with $status"; exit 1; }
for shot in stats about editdate; do
  colors=$(identify -format '%k' "$out/$shot.png")
  echo "$shot: $colors distinct colours"
  [ "$colors" -gt 8 ] || { echo "FAIL: the $shot screenshot is blank"; exit 1; }
done
[ -n "${TAVELIN_SHOTS:-}" ] || rm -rf "$out"
echo "dialogs on a display: ok"
