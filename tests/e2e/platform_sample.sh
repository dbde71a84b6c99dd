#!/usr/bin/env bash
# A real top-level frame with a menu bar and a child frame inside its client, under Xvfb:
# the screenshot is not blank, and the idle program uses no CPU.
set -euo pipefail
build=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/xvfb.sh"
start_xvfb
out=$(mktemp -d)
trap 'kill $XVFB_PID 2>/dev/null || true; rm -rf "$out"' EXIT
"$build/tests/e2e_platform_sample_helper" "$out/shot.png" "$out/ready" &
pid=$!
ready_or_ended() { [ -e "$out/ready" ] || ! kill -0 "$pid" 2>/dev/null; }
wait_until "the sample's screenshot" ready_or_ended
if [ ! -e "$out/ready" ]; then
  status=0
  wait "$pid" || status=$?
  echo "FAIL: the sample ended (status $status) without a screenshot"
  exit 1
fi

colors=$(identify -format '%k' "$out/shot.png")
echo "screenshot: $colors distinct colours"
[ "$colors" -gt 8 ] || { echo "FAIL: the screenshot is blank"; exit 1; }

# Once it has settled, three seconds of waiting in its message loop cost it (next to) nothing.
wait_idle
before=$(cpu_ticks "$pid")
sleep 3
after=$(cpu_ticks "$pid")
echo "idle: $((after - before)) clock ticks of CPU in 3 s"
[ $((after - before)) -le 3 ] || { echo "FAIL: the idle program uses CPU"; exit 1; }

kill -TERM "$pid"
wait "$pid"
echo "platform sample: ok"
