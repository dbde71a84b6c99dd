#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test the program.
# Does nothing when everything is there. Uses sudo when not run as root.
set -euo pipefail

# What configuring the default preset and building the program and tvl need (--build checks
# only these); the rest is for the tests, benchmarks, fuzzing and packaging.
build_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev
  fonts-dejavu-core
  libexpat1-dev libcmark-dev nlohmann-json3-dev zlib1g-dev
)
packages=("${build_packages[@]}"
  libbenchmark-dev
  xvfb xauth x11-utils x11-xkb-utils x11-xserver-utils xdotool xclip imagemagick openbox
  clang libclang-rt-14-dev
  dpkg-dev file lintian man-db desktop-file-utils
  python3 python3-markdown python3-icalendar python3-vobject
  dbus-daemon at-spi2-core python3-pyatspi qt6ct
  syncthing
)
if [ "${1:-}" = --build ]; then packages=("${build_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: these Debian packages are missing and I am not root and have no sudo:" >&2
  echo "  ${missing[*]}" >&2
  echo "install-deps: install them as root (apt-get install ${missing[*]}) and run again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another program may be installing: wait for the package manager's lock a while.
"${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=120 update -qq
"${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=120 install -y -qq --no-install-recommends "${missing[@]}"
