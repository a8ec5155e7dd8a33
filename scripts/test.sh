#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERBOX_TEST_BUILD:-$root/build-test}"
bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DGLIMMERBOX_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
