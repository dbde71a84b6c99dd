#!/usr/bin/env bash
# Two running copies on one desktop clipboard, under Xvfb: a block placed under
# "Wendrake ! Tree" by the first is listed and read byte for byte by the second, which got
# the same format ids although it added the atoms in another order; plain text goes both
# ways as CF_TEXT (code page 437 bytes, LF line ends), and the second copy's text leaves the
# first copy's block in place.
set -euo pipefail
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh" # wait_for_file
source "$here/lib/own_xvfb.sh"
start_own_xvfb
helper="$build/tests/e2e_clipboard_helper"
out=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$out"
}
trap 'cleanup; kill $XVFB_PID 2>/dev/null || true' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$helper" serve "$out" &
pids+=($!)
wait_for_file "$out/a.ready"
"$helper" read "$out" &
pids+=($!)
wait_for_file "$out/b.ready"

cmp -s "$out/a.ids" "$out/b.ids" || fail "format ids differ: $(cat "$out/a.ids") / $(cat "$out/b.ids")"
grep -q '^tree=' "$out/a.ids" || fail "no tree format id"
[ "$(cat "$out/b.has")" = "tree text " ] || fail "HasClipboardFormat in the second copy: '$(cat "$out/b.has")'"
cmp "$out/block.bin" "$out/b.block" || fail "the block read in the second copy differs"
printf 'from A: \x81ber\nline 2\0' | cmp - "$out/b.text" || fail "text from the first copy: $(od -c "$out/b.text" | head -3)"

touch "$out/go-a"
wait_for_file "$out/a.done"
printf 'from B: \x82t\x82\n\0' | cmp - "$out/a.text" || fail "text from the second copy: $(od -c "$out/a.text" | head -3)"
cmp "$out/block.bin" "$out/a.block" || fail "the second copy's text took the block away"
tree=$(sed -n 's/^tree=//p' "$out/a.ids")
[ "$(cat "$out/a.formats")" = "$(printf '1\n%s' "$tree")" ] || fail "formats listed: $(cat "$out/a.formats")"

for p in "${pids[@]}"; do kill -TERM "$p"; done
for p in "${pids[@]}"; do wait "$p" || fail "a copy did not end cleanly"; done
pids=()
echo "clipboard between two copies: ok"
