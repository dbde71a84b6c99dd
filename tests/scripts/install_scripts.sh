#!/usr/bin/env bash
# scripts/install-deps.sh and scripts/run.sh on a fake machine: dpkg-query, apt-get, id and
# cmake are stand-ins on PATH that say what is installed, log what they are asked and fail
# when told to (as apt-get does while another program holds the package manager's lock). No
# package manager is touched.
#   install_scripts.sh SOURCE-DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tree/scripts" "$work/tree/build/default"
log="$work/log"

fail() {
  echo "FAIL: $*"
  [ -s "$log" ] && { echo "--- what the stand-ins were asked"; cat "$log"; }
  exit 1
}

# Installed is every package but those named in FAKE_MISSING.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
p=${!#}
echo "dpkg-query $p" >>"$FAKE_LOG"
for m in $FAKE_MISSING; do
  [ "$m" = "$p" ] && { echo "dpkg-query: no packages found matching $p" >&2; exit 1; }
done
printf 'install ok installed'
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
[ "${FAKE_APT_RC:-0}" -eq 0 ] || echo "E: Could not get lock /var/lib/dpkg/lock-frontend" >&2
exit "${FAKE_APT_RC:-0}"
STUB
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >>"$FAKE_LOG"
STUB
cat >"$work/tree/build/default/pmtavelin" <<'STUB'
#!/usr/bin/env bash
echo "pmtavelin $*" >>"$FAKE_LOG"
STUB
chmod +x "$work/bin/"* "$work/tree/build/default/pmtavelin"
cp "$src/scripts/install-deps.sh" "$src/scripts/run.sh" "$work/tree/scripts/"
export PATH="$work/bin:$PATH" FAKE_LOG="$log"

# Runs a script with the packages named missing and apt-get's exit status; sets status.
run() {
  local missing=$1 apt_rc=$2
  shift 2
  : >"$log"
  status=0
  FAKE_MISSING=$missing FAKE_APT_RC=$apt_rc "$@" >"$work/out" 2>&1 || status=$?
}
asked() { grep -q -- "$1" "$log"; }

# ---- install-deps.sh -----------------------------------------------------------------------------
deps="$work/tree/scripts/install-deps.sh"

run "" 0 "$deps"
[ "$status" -eq 0 ] || fail "with everything installed install-deps.sh ended with $status"
asked '^apt-get' && fail "with everything installed install-deps.sh asked apt-get"

# Only what the tests need is missing, and the lock is held: building needs nothing of it.
run "xvfb openbox" 100 "$deps" --build
[ "$status" -eq 0 ] || fail "--build with only test packages missing ended with $status: $(cat "$work/out")"
asked '^apt-get' && fail "--build asked apt-get although nothing building needs is missing"
asked '^dpkg-query xvfb' && fail "--build looked at the test packages"
asked '^dpkg-query zlib1g-dev' || fail "--build did not look at what building needs"

run "xvfb openbox" 0 "$deps"
[ "$status" -eq 0 ] || fail "installing the test packages ended with $status"
asked '^apt-get .*DPkg::Lock::Timeout=120 update' || fail "apt-get update was not asked to wait for the lock"
grep '^apt-get .* install ' "$log" | grep -q 'DPkg::Lock::Timeout=120.* xvfb openbox$' ||
  fail "apt-get was not asked to install just the missing xvfb openbox"

# A package building needs is missing and the lock stays held: the script fails and says so.
run "zlib1g-dev" 100 "$deps" --build
[ "$status" -ne 0 ] || fail "--build succeeded although apt-get could not install zlib1g-dev"
grep -q 'zlib1g-dev' "$work/out" || fail "the failure does not name the missing package: $(cat "$work/out")"

# ---- run.sh ----------------------------------------------------------------------------------------
run "xvfb" 100 "$work/tree/scripts/run.sh" notes.TVL
[ "$status" -eq 0 ] || fail "run.sh ended with $status: $(cat "$work/out")"
expected="cmake --preset default
cmake --build --preset default --target pmtavelin tvl
pmtavelin notes.TVL"
[ "$(grep -v '^dpkg-query' "$log")" = "$expected" ] ||
  fail "run.sh did not configure, build pmtavelin and tvl and start the program with its arguments"

run "cmake" 100 "$work/tree/scripts/run.sh"
[ "$status" -ne 0 ] || fail "run.sh went on although cmake could not be installed"
asked '^cmake' && fail "run.sh ran cmake after install-deps.sh failed"
echo "install scripts: ok"
