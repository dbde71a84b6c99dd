#!/usr/bin/env bash
# `cmake --install` puts the program where a Linux desktop finds it: the program and tvl, the
# help library, the desktop entry, the icon, a MIME type for documents (*.TVL, *.tvl and
# files that begin with "VOVUD"), and the manual pages. Installed into a staging folder
# (DESTDIR).
set -euo pipefail
build=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root="$stage$prefix"
fail() { echo "FAIL: $*"; exit 1; }

for f in bin/pmtavelin bin/tvl share/pmtavelin/PMTavlin.hlp share/applications/pmtavelin.desktop \
         share/mime/packages/pmtavelin.xml share/man/man1/pmtavelin.1.gz share/man/man1/tvl.1.gz \
         share/doc/pmtavelin/copyright share/doc/pmtavelin/changelog.gz; do
  [ -s "$root/$f" ] || fail "$f is not installed"
done
for size in 32 48 64 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/pmtavelin.png"
  [ -s "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size} icon has the wrong size"
done
[ -x "$root/bin/pmtavelin" ] || fail "the program is not executable"

desktop="$root/share/applications/pmtavelin.desktop"
grep -qx 'Exec=pmtavelin %f' "$desktop" || fail "the desktop entry does not pass the file"
grep -qx 'Icon=pmtavelin' "$desktop" || fail "the desktop entry names another icon"
grep -qx 'MimeType=application/x-pmtavelin;' "$desktop" || fail "the desktop entry opens no documents"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi

# The MIME database the desktop builds from the package knows both suffixes and the magic.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$root/share/mime"
  # Globs without case-sensitive="true" are kept in lower case and match any case.
  grep -q '^50:application/x-pmtavelin:\*\.tvl$' "$root/share/mime/globs2" || fail "no *.tvl glob"
  grep -q 'x-pmtavelin:\*\.tvl:cs' "$root/share/mime/globs2" && fail "the glob minds the case"
  grep -aq 'VOVUD' "$root/share/mime/magic" || fail "no magic for VOVUD"
  [ -s "$root/share/mime/application/x-pmtavelin.xml" ] || fail "the MIME type is not known"
fi
echo "program install: ok ($(find "$root" -type f | wc -l) files)"
