#!/usr/bin/env bash
# Builds the program for /usr with Debian's hardening flags and makes the Debian package:
# build/package/pmtavelin_VERSION_ARCH.deb (install it with `apt-get install ./FILE.deb`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The compiler and linker flags Debian builds its own packages with.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build --preset package -j "${JOBS:-$(nproc)}"
rm -f build/package/pmtavelin_*.deb
(cd build/package && cpack -G DEB)
ls build/package/pmtavelin_*.deb
