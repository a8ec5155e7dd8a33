#!/usr/bin/env bash
# Builds the Debian package glimmerbox_VERSION_amd64.deb: a release build with
# Debian's hardening flags in build-deb (or GLIMMERBOX_DEB_BUILD), packed by
# cpack. Progress goes to standard error; the package's path to standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERBOX_DEB_BUILD:-$root/build-deb}"
bash "$root/scripts/deps.sh" --package

cd "$root"
build=$(realpath -m "$build")
# Debian's flags, and the build folder named in debugging data as "build", so
# that any folder makes the same package.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
map="-ffile-prefix-map=$build=build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS $map" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS $map" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DGLIMMERBOX_TESTS=OFF -DGLIMMERBOX_BENCH=OFF >&2
cmake --build "$build" -j"${GLIMMERBOX_DEB_JOBS:-$(nproc)}" >&2
rm -f "$build"/glimmerbox_*.deb
# The files' times in the package are those of the last commit.
if epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi
(cd "$build" && cpack -G DEB >&2)
ls "$build"/glimmerbox_*.deb
