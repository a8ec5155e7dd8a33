#!/usr/bin/env bash
# The Windows legs: glimmerbox.exe and tavlin.exe built for x86_64 and i686
# with MinGW-w64, their tests run under Wine, and the zips and the setup
# programs made (and tested: tests/windows/installer_test.sh).
#
#   scripts/test-win32.sh [NATIVE_BUILD]
#
# NATIVE_BUILD is a Linux build of this tree (default build-test); PngSuite
# must decode on Windows as its tests/windows/pngsuite-digest.txt says. The
# legs build in NATIVE_BUILD-win64 and NATIVE_BUILD-win32, the Windows
# dependencies go to build-win32-deps (GLIMMERBOX_WIN32_DEPS sets another
# folder). When the 32-bit Wine can't be installed, the i686 leg is built
# but not run, and the script says so and fails at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:-$root/build-test}" && pwd)
deps="${GLIMMERBOX_WIN32_DEPS:-$root/build-win32-deps}"
jobs="${GLIMMERBOX_JOBS:-$(nproc)}"
digest="$native/tests/windows/pngsuite-digest.txt"
[ -f "$digest" ] || { echo "test-win32: no $digest: build $native first" >&2; exit 1; }

start=$SECONDS
deps_status=0
bash "$root/scripts/deps-win32.sh" "$deps" || deps_status=$?
if [ "$deps_status" -ne 0 ] && [ "$deps_status" -ne 3 ]; then
  echo "test-win32: the Windows dependencies could not be prepared" >&2
  exit 1
fi
echo "test-win32: dependencies ready in $((SECONDS - start)) s" >&2

status=0
failures=()
for leg in x86_64:win64 i686:win32; do
  arch=${leg%%:*} name=${leg##*:}
  build="$native-$name"
  leg_start=$SECONDS
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-$arch.cmake" \
    -DGLIMMERBOX_WIN32_DEPS="$deps" -DGLIMMERBOX_NATIVE_PNGSUITE_DIGEST="$digest" -DGLIMMERBOX_TESTS=ON >/dev/null
  cmake --build "$build" -j"$jobs"
  if [ "$arch" = i686 ] && [ "$deps_status" -eq 3 ]; then
    failures+=("the i686 leg was built but not tested: the 32-bit Wine (wine32:i386) could not be installed")
    continue
  fi
  if ! (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600); then
    failures+=("the $arch leg's tests failed (in $build)")
  fi
  echo "test-win32: the $arch leg took $((SECONDS - leg_start)) s; its packages:" \
    "$(ls "$build"/package/*.zip "$build"/package/*-setup.exe 2>/dev/null | tr '\n' ' ' || echo none)" >&2
done

echo "test-win32: both Windows legs took $((SECONDS - start)) s" >&2
for failure in "${failures[@]}"; do
  echo "FAILED: $failure" >&2
  status=1
done
exit $status
