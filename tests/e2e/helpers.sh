#!/usr/bin/env bash
# The shared steps of the end-to-end scripts (lib/), against a plain X client (xev) on the
# private Xvfb:
#  - type_text delivers every character, letters beyond ASCII and capitals among them, with
#    no change of the keyboard map while the keys are on their way; typed a second time, the
#    same letters need no new keys;
#  - wait_idle returns only once a busy process the script started is done, and
#    E2E_IDLE_SKIP leaves one out;
#  - once start_wm returns, openbox frames a window that maps, and focus gives it the keyboard.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/program_display.sh"
start_own_xvfb
make_work
fail() {
  echo "FAIL: $*"
  exit 1
}

# What xev saw: the text of each key press, and the keyboard map changes, in order.
seen() {
  awk '/^KeyPress event/ { press = 1 } /^KeyRelease event/ { press = 0 }
       /^MappingNotify event/ { printf "<map>" }
       press && /XLookupString gives [1-9]/ { sub(/.*bytes: \([0-9a-f ]*\) "/, ""); sub(/"$/, ""); printf "%s", $0 }' \
    "$work/xev.log"
}

xev -event keyboard >"$work/xev.log" 2>&1 &
xev_pid=$!
win=$(find_window '^Event Tester$') || fail "xev shows no window"
focus "$win"

text='Grüße aus Köln, Ärger über Maße – 5 € ½ naïve'
type_text "$text"
type_text ' Ärger'
wait_until "xev to show the typed text" test -s "$work/xev.log"
got=$(seen)
want="${text} Ärger"
# The keys for the letters are added before the first of them is pressed, never between.
[ "${got//<map>/}" = "$want" ] || fail "typed '$want', xev saw '${got//<map>/}'"
[[ $(sed -E 's/^(<map>)+//' <<<"$got") != *'<map>'* ]] ||
  fail "the keyboard map changed between the keys: $got"
echo "type_text: '$want' arrived whole"

# A process that keeps a processor busy until a file shows up.
busy_until() { while [ ! -e "$1" ]; do :; done; }

busy_until "$work/stop1" &
busy_pid=$!
(sleep 1 && touch "$work/stop1") &
wait_idle
[ -e "$work/stop1" ] && ! kill -0 "$busy_pid" 2>/dev/null ||
  fail "wait_idle returned while a busy child was running"
echo "wait_idle: waited for the busy child"

busy_until "$work/stop2" &
busy_pid=$!
E2E_IDLE_SKIP=$busy_pid wait_idle
kill -0 "$busy_pid" 2>/dev/null || fail "the skipped busy child ended by itself"
touch "$work/stop2"
wait "$busy_pid"
echo "wait_idle: E2E_IDLE_SKIP left the busy child out"
kill "$xev_pid"

_framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; }
start_wm
xev -name 'Framed tester' -event keyboard >"$work/xev2.log" 2>&1 &
win=$(find_window '^Framed tester$') || fail "xev shows no window under openbox"
wait_until "openbox to frame the window" _framed "$win" || fail "openbox did not frame the window"
focus "$win"
type_text 'ö'
wait_until "xev to show the key" grep -q 'XLookupString gives 2 bytes: (c3 b6) "ö"' "$work/xev2.log" ||
  fail "the window under openbox did not get the key"
echo "start_wm: openbox frames a new window, and focus gives it the keyboard"
echo "helpers: ok"
