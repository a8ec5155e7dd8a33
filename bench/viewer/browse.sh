#!/usr/bin/env bash
# The browsing goals, measured (never as tests), offscreen, on generated
# 4000 x 3000 PNG images, each figure next to the same run's plain decode:
#   - a step to an image decoded ahead: key to paint at most 20 ms;
#   - a step to one not decoded ahead: its decode + at most 30 ms (the
#     decode timed in the same process just after each step);
#   - a step back to the image just left: as fast as one decoded ahead
#     (at most 20 ms);
#   - a step back while the worker decoding ahead walks 6,000 files that
#     are no images: no wait for the walk (at most 20 ms for a small image);
#   - a burst of five Next presses 80 ms apart: the last image painted at
#     most 30 ms after the last press and that image's decode (the ones
#     passed over cancelled);
#   - a first step in a folder of 10,000 files: the decode + at most 50 ms
#     (likewise; the median of nine starts);
#   - a repaint while zoomed (every step from 1/16 to 32, 1920 x 1080):
#     at most 5 ms; a drag's move (its repaint and Qt's update of the
#     window) keeps up with the pointer: within a frame of a 60 Hz display;
#   - peak memory while browsing: three image blocks (the one on display,
#     the one decoded ahead, the one just left) + at most 40 MB over the
#     window's own baseline.
#   bash bench/viewer/browse.sh [RUNS]     (default 20; medians are compared)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with bench/run.sh); the images are kept in its bench-browse folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
data="$build/bench-browse"
runs="${1:-20}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-6}" --target tavlin_cli viewer_bench browse_bench

. "$root/bench/viewer/photo_images.sh"

# Five photographs (hard links to one file), six for the burst, and a
# folder of 10,000 files: two photographs first, then 9,998 small images.
if [ ! -d "$data/walk" ]; then
  mkdir -p "$data/walk"
  "$build/tools/tavlin" encode "$images/tiny24.bmp" "$data/walk/a.png"
  ln -f "$data/walk/a.png" "$data/walk/b.png"
  (cd "$data/walk" && seq -w 0 5999 | sed 's/^/c/' | xargs touch)
fi
if [ ! -d "$data/six" ]; then
  mkdir -p "$data/six"
  for i in 1 2 3 4 5 6; do ln -f "$images/photo.png" "$data/six/photo$i.png"; done
fi
if [ ! -d "$data/large" ]; then
  mkdir -p "$data/five" "$data/large"
  for i in 1 2 3 4 5; do ln -f "$images/photo.png" "$data/five/photo$i.png"; done
  "$build/tools/tavlin" encode "$images/tiny24.bmp" "$data/tiny.png"
  ln -f "$images/photo.png" "$data/large/img00000.png"
  ln -f "$images/photo.png" "$data/large/img00001.png"
  for i in $(seq -w 2 9999); do ln -f "$data/tiny.png" "$data/large/img0$i.png"; done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

{
  "$build/bench/viewer/viewer_bench" decode "$images/photo.png" "$runs" |
    awk '$1 == "decode_median_ms" { print "decode " $2 }'
  "$build/bench/viewer/browse_bench" steps "$data/five" "$runs" | awk '{ print $1, $2 }'
  "$build/bench/viewer/browse_bench" walk-back "$data/walk" "$runs" | awk '{ print $1, $2 }'
  "$build/bench/viewer/browse_bench" burst "$data/six" "$((runs < 10 ? runs : 10))" | awk '{ print $1, $2 }'
  for _ in 1 2 3 4 5 6 7 8 9; do "$build/bench/viewer/browse_bench" first-step "$data/large"; done |
    awk '$1 == "first_step_over_decode_ms" { print $2 }' | sort -n | awk 'NR == 5 { print "first_step_over_median_ms", $1 }'
  "$build/bench/viewer/browse_bench" zoom "$images/photo.png" "$runs" | awk '{ print $1, $2 }'
} >"$work/results"

awk '
  { v[$1] = $2 }
  function verdict(ok) { return ok ? "holds" : "MISSED" }
  END {
    d = v["decode"]; mb = 1000000
    printf "\nBrowsing 4000x3000 PNGs offscreen (medians, ms)\n"
    printf "  plain decode_png_file                 %8.1f\n", d
    printf "  step to an image decoded ahead        %8.1f   goal 20          %s\n",
           v["step_preloaded_median_ms"], verdict(v["step_preloaded_median_ms"] <= 20)
    b = v["beside_decode_median_ms"]
    printf "  step to one not decoded ahead         %8.1f   its decode in the same run %.1f: over by %.1f, goal 30   %s\n",
           v["step_not_preloaded_median_ms"], b, v["step_not_preloaded_median_ms"] - b,
           verdict(v["step_not_preloaded_median_ms"] - b <= 30)
    printf "  step back to the image just left      %8.1f   goal 20          %s\n",
           v["step_back_median_ms"], verdict(v["step_back_median_ms"] <= 20)
    bo = v["burst_median_ms"] - 320 - b
    printf "  five Next presses 80 ms apart, to the last paint %8.1f   over the last press (320) and its decode by %.1f, goal 30   %s\n",
           v["burst_median_ms"], bo, verdict(bo <= 30)
    printf "  step back while the worker walks 6,000 other files %8.1f   goal 20   %s\n",
           v["walk_back_median_ms"], verdict(v["walk_back_median_ms"] <= 20)
    printf "  first step in 10,000 files, over its decode %8.1f   goal 50   %s\n",
           v["first_step_over_median_ms"], verdict(v["first_step_over_median_ms"] <= 50)
    printf "  zoomed repaint, worst zoom step       %8.2f   goal 5           %s\n",
           v["zoomed_paint_worst_median_ms"], verdict(v["zoomed_paint_worst_median_ms"] <= 5)
    printf "  a drag move at zoom 2, with Qt update %8.2f   within a 60 Hz frame (16.7)   %s\n",
           v["drag_move_median_ms"], verdict(v["drag_move_median_ms"] <= 16.7)
    over = v["peak_rss_bytes"] - v["baseline_rss_bytes"] - 2 * v["block_bytes"]
    printf "\nPeak memory while stepping (MB = 10^6 bytes)\n"
    printf "  one block %.1f, baseline with one image %.1f, peak %.1f\n", v["block_bytes"] / mb,
           v["baseline_rss_bytes"] / mb, v["peak_rss_bytes"] / mb
    printf "  peak over the baseline (one image) and two more blocks: %.1f   goal 40   %s\n",
           over / mb, verdict(over <= 40 * mb)
  }' "$work/results"
