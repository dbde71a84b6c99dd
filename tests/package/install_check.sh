#!/usr/bin/env bash
# The package on this machine, as a user meets it: installed with apt-get, the program
# started from its desktop entry with a document under a private Xvfb, the manual pages
# found by man, and after apt-get remove no file of the package left behind.
# Installs and removes system-wide, so it runs by hand, as root, and never over an
# installed pmtavelin:   tests/package/install_check.sh build/package/pmtavelin_*.deb
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root: it installs and removes the package"
if dpkg-query -W -f='${Status}' pmtavelin 2>/dev/null | grep -q installed; then
  fail "pmtavelin is installed already; this check installs and removes its own"
fi
source "$here/../e2e/lib/program_display.sh"

work=$(mktemp -d)
installed=0
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ "$installed" -eq 1 ] && DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pmtavelin >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

caches="/usr/share/mime/mime.cache /usr/share/applications/mimeinfo.cache"
caches_before=$(md5sum $caches 2>/dev/null || true)

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install"; }
installed=1
dpkg -L pmtavelin >"$work/files"
echo "installed: $(wc -l <"$work/files") paths"

# What the triggers of shared-mime-info and desktop-file-utils made of the package's files.
[ -f /usr/share/mime/application/x-pmtavelin.xml ] || fail "the MIME database lacks the type"
if [ -f /usr/share/applications/mimeinfo.cache ]; then
  grep -qx 'application/x-pmtavelin=pmtavelin.desktop;' /usr/share/applications/mimeinfo.cache ||
    fail "documents are not opened with pmtavelin.desktop"
fi
man -w tvl >/dev/null || fail "man finds no tvl page"
man -w pmtavelin >/dev/null || fail "man finds no pmtavelin page"
MANWIDTH=80 man tvl 2>/dev/null | grep -q 'check, print and re-save PM Tavelin documents' ||
  fail "man tvl shows another page"

# The program from its desktop entry, on a document whose path has a space.
doc="$work/My notes.TVL"
tvl resave "$src/fuzz/seeds/readdocument/tree.TVL" "$doc" ||
  fail "the installed tvl could not write a document"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/pmtavelin.desktop)
[ "$exec_line" = "pmtavelin %f" ] || fail "the desktop entry runs '$exec_line'"
start_own_xvfb
export HOME="$work/home"
mkdir -p "$HOME"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
fi
program=${exec_line%% *}
"$(command -v "$program")" "$doc" >"$work/run.log" 2>&1 &
pid=$!
win=$(find_window '^PM Tavelin - Root$') || { cat "$work/run.log"; fail "no window for the document"; }
[ "$(readlink "/proc/$pid/exe")" = /usr/bin/pmtavelin ] || fail "another pmtavelin answered"
echo "started from the desktop entry: window \"$(xdotool getwindowname "$win")\""
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pmtavelin >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log"; fail "apt-get remove"; }
installed=0
left=$(while read -r f; do if [ -e "$f" ] && [ ! -d "$f" ]; then echo "$f"; fi; done <"$work/files")
[ -z "$left" ] || fail "left behind: $left"
[ ! -e /usr/share/mime/application/x-pmtavelin.xml ] || fail "the MIME type stayed"
[ "$(md5sum $caches 2>/dev/null || true)" = "$caches_before" ] ||
  fail "the MIME and desktop caches differ from before the install"
echo "removed: no file left; the caches are as before"
