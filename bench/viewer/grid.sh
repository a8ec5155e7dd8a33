#!/usr/bin/env bash
# The thumbnail grid's goals, measured (never as tests), offscreen, on a
# folder of generated photographs (4000 x 3000 PNG and BMP files, hard
# links to one of each) and small images, each figure next to the same
# run's plain decode:
#   - the first screen of tiles (1920 x 1080) on a cold thumbnail cache in
#     at most 1.2 x the time to decode those tiles' files on every core;
#   - every tile of the folder in at most the plain decode of the folder
#     on every core x 1.2;
#   - a warm cache's first screen in under 100 ms;
#   - scrolling: the UI thread under 8 ms a wheel notch (scroll and paint);
#   - peak memory under 150 MB over the window with an empty grid;
#   - feh's thumbnail mode (feh -t) on the same folder, when installed.
#   bash bench/viewer/grid.sh [COUNT]    (default 1000 files)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with bench/run.sh); the folder is kept in its bench-grid-COUNT folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
count="${1:-1000}"
data="$build/bench-grid-$count"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target tavlin_cli grid_bench

. "$root/bench/viewer/photo_images.sh"

# A small image first (the one on display as the grid opens), then the
# photographs, PNG and BMP in turn, with one small image in ten.
if [ ! -d "$data" ]; then
  mkdir -p "$data.part"
  "$build/tools/tavlin" encode "$images/tiny24.bmp" "$data.part/a0000.png"
  for i in $(seq -w 1 $((count - 1))); do
    if [ $((10#$i % 10)) -eq 0 ]; then
      ln "$data.part/a0000.png" "$data.part/p$i.png"
    elif [ $((10#$i % 2)) -eq 0 ]; then
      ln -f "$images/photo.png" "$data.part/p$i.png"
    else
      ln -f "$images/photo24.bmp" "$data.part/p$i.bmp"
    fi
  done
  mv "$data.part" "$data"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

echo "files $(ls "$data" | wc -l)"
"$build/bench/viewer/grid_bench" "$data"

if command -v feh >/dev/null && command -v xvfb-run >/dev/null; then
  # feh makes every thumbnail before it shows its window: its time to the
  # montage written (-O), with its own thumbnail cache (-k) cold, then warm.
  rm -rf "$work/feh-home" && mkdir "$work/feh-home"
  start=$(date +%s.%N)
  HOME="$work/feh-home" xvfb-run -a feh -t -q -k --thumb-width 128 --thumb-height 128 -O "$work/feh.png" "$data" ||
    true
  end=$(date +%s.%N)
  echo "feh_thumbnails_all_ms $(echo "($end - $start) * 1000" | bc -l | cut -d. -f1)"
  start=$(date +%s.%N)
  HOME="$work/feh-home" xvfb-run -a feh -t -q -k --thumb-width 128 --thumb-height 128 -O "$work/feh.png" "$data" ||
    true
  end=$(date +%s.%N)
  echo "feh_thumbnails_all_cached_ms $(echo "($end - $start) * 1000" | bc -l | cut -d. -f1)"
fi
