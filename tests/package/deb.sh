#!/usr/bin/env bash
# `cpack -G DEB` from a build folder gives pmtavelin_VERSION_ARCH.deb: checked here are its
# control fields, its files with their owners and modes, its manual pages and documents,
# the packaged tvl on a document, and lintian's verdict (no errors, no warnings).
set -euo pipefail
build=$1
src=${TAVELIN_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps lintian man; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
done

"${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$work/pmtavelin_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"

# ---- Control fields ------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pmtavelin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
field Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[a-z]+>$' ||
  fail "Maintainer is '$(field Maintainer)'"
# The dependencies are those of the binaries, as dpkg-shlibdeps found them.
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  sed 's/, /\n/g' <<<"$depends" | grep -q "^$lib (>= " || fail "Depends lacks $lib: $depends"
done
description=$(field Description)
[ "$(head -1 <<<"$description")" = \
  "personal organiser: notes, addresses and to-do lists in one tree" ] ||
  fail "the synopsis is '$(head -1 <<<"$description")'"
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "the long description is missing"
# No maintainer scripts: the desktop's caches are refreshed by the triggers of their owners.
members=$(dpkg-deb -I "$deb" | awk '$2 == "bytes," && $4 == "lines" { print $5 }' | sort | xargs)
[ "$members" = "control md5sums" ] || fail "the control archive holds: $members"

# ---- Files ---------------------------------------------------------------------------------
# Every file with its mode, owner and path; directories apart.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/contents"
expected="-rwxr-xr-x root/root ./usr/bin/pmtavelin
-rwxr-xr-x root/root ./usr/bin/tvl
-rw-r--r-- root/root ./usr/share/applications/pmtavelin.desktop
-rw-r--r-- root/root ./usr/share/doc/pmtavelin/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/pmtavelin/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/pmtavelin.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/pmtavelin.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/pmtavelin.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/pmtavelin.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/pmtavelin.png
-rw-r--r-- root/root ./usr/share/man/man1/pmtavelin.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tvl.1.gz
-rw-r--r-- root/root ./usr/share/mime/packages/pmtavelin.xml
-rw-r--r-- root/root ./usr/share/pmtavelin/PMTavlin.hlp"
actual=$(grep -v '^d' "$work/contents" | sort -k3)
[ "$actual" = "$expected" ] || fail "the package holds other files:
$(diff <(echo "$expected") <(echo "$actual") || true)"
odd_dirs=$(grep '^d' "$work/contents" | grep -v '^drwxr-xr-x root/root ' || true)
[ -z "$odd_dirs" ] || fail "directories with other modes or owners: $odd_dirs"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for bin in pmtavelin tvl; do
  file -b "$root/usr/bin/$bin" | grep -q ', stripped' || fail "$bin is not stripped"
done

# The packaged tool works on a document.
printf '# Notes\n\nText.\n\n## Chapter\n\nIn the chapter.\n\n### Section\n\nSection text.\n\n## Page\n\nA page.\n' >"$work/notes.md"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/tvl" import markdown "$work/notes.md" "$work/notes.TVL" ||
  fail "the packaged tvl could not make a document"
out=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/tvl" check "$work/notes.TVL") ||
  fail "the packaged tvl could not check a sound document: $out"
grep -q ': sound, 4 nodes' <<<"$out" || fail "the packaged tvl says: $out"

# ---- Manual pages and documents ------------------------------------------------------------
for page in pmtavelin tvl; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  gzip -t "$gz" || fail "$page.1.gz is not gzip"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page(1) renders with warnings: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$gz" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$page(1) has no $section section"
  done
  grep -q "PM Tavelin $version" <<<"$text" || fail "$page(1) does not name version $version"
done
# Every command in tvl's usage text has its item in tvl(1).
tvl_page=$(zcat "$root/usr/share/man/man1/tvl.1.gz")
commands=$({ "$root/usr/bin/tvl" 2>&1 || true; } | sed -nE 's/^(usage:)? +tvl ([a-z][a-z-]*).*/\2/p' | sort -u)
[ -n "$commands" ] || fail "no commands in tvl's usage text"
for c in $commands; do
  grep -Eq "^\.BI? \"?$c( |\"|$)" <<<"$tvl_page" || fail "tvl(1) does not describe 'tvl $c'"
done

doc="$root/usr/share/doc/pmtavelin"
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not in the machine-readable format"
top=$(zcat "$doc/changelog.gz" | head -1)
[[ "$top" == "pmtavelin ($version) "* ]] || fail "the changelog's newest entry is not $version: $top"

# ---- lintian -------------------------------------------------------------------------------
# Warnings fail as errors do; one that is meant to stay is suppressed here with its reason.
if ! lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  fail "lintian"
fi
echo "package: ok ($(basename "$deb"), $(echo "$actual" | wc -l) files, $(stat -c %s "$deb") bytes)"
