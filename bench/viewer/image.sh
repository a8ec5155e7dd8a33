#!/usr/bin/env bash
# The Image menu's goals, measured (never as tests), offscreen in a
# 1920 x 1080 client area, on the generated 4000 x 3000 images:
#   - a quarter turn of a 24-bit image (Ctrl+R): key to paint at most 60 ms;
#   - peak memory while turning: two image blocks + at most 40 MB (the
#     peak over the baseline with the image up, less the second block);
#   - a move to the trash and the step that follows: at most the step's own
#     time (a step to an image decoded ahead, in the same run) + 20 ms.
#   bash bench/viewer/image.sh [RUNS]     (default 20; medians are compared)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with bench/run.sh); the images are kept in its bench-image folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
data="$build/bench-image"
runs="${1:-20}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-6}" --target tavlin_cli browse_bench

. "$root/bench/viewer/photo_images.sh"

# The turn: the 24-bit bitmap alone in its folder. The trash: a folder of
# hard links to the PNG photograph, made anew for each run, and the trash
# beside it (the same file system), emptied afterwards.
rm -rf "$data"
mkdir -p "$data/alone" "$data/trash-run" "$data/share"
ln -f "$images/photo24.bmp" "$data/alone/photo24.bmp"
for i in $(seq -w 0 $((runs * 2 + 1))); do ln -f "$images/photo.png" "$data/trash-run/photo$i.png"; done

work=$(mktemp -d)
trap 'rm -rf "$work" "$data"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
export XDG_DATA_HOME="$data/share"
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

{
  "$build/bench/viewer/browse_bench" turn "$data/alone/photo24.bmp" "$runs" | awk '{ print $1, $2 }'
  "$build/bench/viewer/browse_bench" trash "$data/trash-run" "$runs" | awk '{ print $1, $2 }'
} >"$work/results"

awk '
  { v[$1] = $2 }
  function verdict(ok) { return ok ? "holds" : "MISSED" }
  END {
    mb = 1000000
    printf "\nThe Image menu on 4000x3000 images offscreen (medians, ms)\n"
    printf "  quarter turn of 24 bits, key to paint %8.1f   goal 60          %s\n",
           v["turn_median_ms"], verdict(v["turn_median_ms"] <= 60)
    s = v["step_preloaded_median_ms"]; t = v["trash_and_step_median_ms"]
    printf "  move to the trash and the next image  %8.1f   a step alone %.1f: over by %.1f, goal 20   %s\n",
           t, s, t - s, verdict(t - s <= 20)
    over = v["peak_rss_bytes"] - v["baseline_rss_bytes"] - v["block_bytes"]
    printf "\nPeak memory while turning (MB = 10^6 bytes)\n"
    printf "  one block %.1f, baseline with the image %.1f, peak %.1f\n", v["block_bytes"] / mb,
           v["baseline_rss_bytes"] / mb, v["peak_rss_bytes"] / mb
    printf "  peak over the baseline (one image) and one more block: %.1f   goal 40   %s\n",
           over / mb, verdict(over <= 40 * mb)
  }' "$work/results"
