#!/usr/bin/env bash
# Show Transparency's goal, measured (never as a test), offscreen: a repaint
# of a 4000 x 3000 RGBA photograph over the checkerboard in a 1920 x 1080
# client area, at every zoom step from 1/16 to 32, at most 5 ms (the worst
# step's median), beside the same repaints of the plain photograph; and a
# drag's move at zoom 2 over the checkerboard, its repaint and Qt's update.
#   bash bench/viewer/transparency.sh [RUNS]     (default 20)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with bench/run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
runs="${1:-20}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target tavlin_cli browse_bench make_png_images

. "$root/bench/viewer/photo_images.sh"
[ -s "$images/photo_rgba.png" ] || "$build/bench/viewer/make_png_images" "$images"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

{
  "$build/bench/viewer/browse_bench" zoom "$images/photo.png" "$runs" | sed 's/^/plain_/' | awk '{ print $1, $2 }'
  "$build/bench/viewer/browse_bench" checker "$images/photo_rgba.png" "$runs" | awk '{ print $1, $2 }'
} >"$work/results"

awk '
  { v[$1] = $2 }
  function verdict(ok) { return ok ? "holds" : "MISSED" }
  END {
    printf "\nRepaints at 1920x1080 offscreen (medians, ms)\n"
    printf "  plain photograph, worst zoom step           %8.2f\n", v["plain_zoomed_paint_worst_median_ms"]
    printf "  RGBA over the checkerboard, worst zoom step %8.2f   goal 5   %s\n",
           v["zoomed_paint_worst_median_ms"], verdict(v["zoomed_paint_worst_median_ms"] <= 5)
    printf "  a drag move at zoom 2 over the checkerboard, with Qt update %8.2f (plain %.2f)\n",
           v["drag_move_median_ms"], v["plain_drag_move_median_ms"]
  }' "$work/results"
