#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# Linux build's, then the Windows builds' under Wine (scripts/test-win32.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERBOX_TEST_BUILD:-$root/build-test}"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DGLIMMERBOX_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
status=0
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600) || status=1
# Then the same sources as Windows programs, tested under Wine.
bash "$root/scripts/test-win32.sh" "$build" || status=1
exit $status
