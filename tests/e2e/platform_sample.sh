#!/usr/bin/env bash
# A real top-level frame with a menu bar and a child frame inside its client, under Xvfb:
# the screenshot is not blank, and the idle program uses no CPU.
set -euo pipefail
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh"
start_xvfb
out=$(mktemp -d)
"$build/tests/e2e_platform_sample_helper" "$out/shot.png" "$out/ready" &
pid=$!
wait_for_file "$out/ready"

colors=$(identify -format '%k' "$out/shot.png")
echo "screenshot: $colors distinct colours"
[ "$colors" -gt 8 ] || { echo "FAIL: the screenshot is blank"; exit 1; }

sleep 1
before=$(cpu_ticks "$pid")
sleep 3
after=$(cpu_ticks "$pid")
echo "idle: $((after - before)) clock ticks of CPU in 3 s"
[ $((after - before)) -le 3 ] || { echo "FAIL: the idle program uses CPU"; exit 1; }

kill -TERM "$pid"
wait "$pid"
echo "platform sample: ok"
