#!/usr/bin/env bash
# The Pixel Inspector's and the Image Details dialog's goals, measured
# offscreen (never as tests): the inspector's text changed after a mouse
# move under 5 ms (a 3000 x 2000 16-bit RGBA PNG), the Image Details dialog
# of a PNG of 10,000 text chunks open under 100 ms.
#   bash bench/viewer/inspector.sh [RUNS]     (default 50)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with bench/run.sh); the images are written into its bench-inspector folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
runs="${1:-50}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target inspector_bench -j4 >/dev/null
mkdir -p "$build/bench-inspector"
QT_QPA_PLATFORM=offscreen "$build/bench/viewer/inspector_bench" "$build/bench-inspector" "$runs"
