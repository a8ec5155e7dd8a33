#!/usr/bin/env bash
# Start-up next to other viewers, in a real X server (Xvfb, no window
# manager), on bench/viewer/run.sh's generated images: the 4000 x 3000 RGBA
# and RGB PNGs, the same photograph as a 24-bit BMP, and a 640 x 480 PNG.
# Every program is timed alike from outside by map_timer, nine rounds each
# (two more to warm up): from the fork to the map of its window, and to the
# last drawing on the screen before it has been still for 400 ms (the
# DAMAGE extension). The programs: our viewer as installed (glimmerbox),
# the bare window of our platform (bare_window: it closes after its first
# paint, so its map is what counts), and the other viewers where they are
# installed (gpicview, feh; one that is missing is skipped, and this script
# installs nothing).
#   bash bench/viewer/peers.sh [ROUNDS]     (default 9)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with the other benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
map_timer="$build/bench/viewer/map_timer"
kinds="rgba rgb bmp24 small"
declare -A kind_file=([rgba]=photo_rgba.png [rgb]=photo.png [bmp24]=photo24.bmp [small]=small.png)
peers="gpicview feh"
screen="2560x1600x24"

if [ "${1:-}" = --inside-xvfb ]; then
  work=$2 rounds=$3 images=$4
  for kind in $kinds; do
    file="$images/${kind_file[$kind]}"
    "$map_timer" "bare.$kind" "$rounds" "$build/bench/viewer/bare_window"
    "$map_timer" "glimmerbox.$kind" "$rounds" "$build/viewer/glimmerbox" "$file"
    for peer in $peers; do
      if command -v "$peer" >/dev/null; then "$map_timer" "$peer.$kind" "$rounds" "$peer" "$file"; fi
    done
  done >>"$work/results"
  exit 0
fi

rounds="${1:-9}"
for tool in xvfb-run python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/viewer/peers.sh: $tool is missing (bash scripts/deps.sh installs it)" >&2
    exit 1
  fi
done
for peer in $peers; do
  command -v "$peer" >/dev/null || echo "bench/viewer/peers.sh: $peer is not installed: skipped" >&2
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target glimmerbox tavlin_cli bare_window make_png_images map_timer
. "$root/bench/viewer/photo_images.sh"
if [ ! -s "$images/photo_rgba.png" ]; then
  "$build/bench/viewer/make_png_images" "$images"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings of our own and of the peers (each writes its own at exit).
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
: >"$work/results"
xvfb-run -a -s "-screen 0 $screen" bash "$0" --inside-xvfb "$work" "$rounds" "$images"

awk -v rounds="$rounds" -v kinds="$kinds" -v programs="bare glimmerbox $peers" '
  { v[$1] = $2 }
  END {
    printf "\nStart-up seen from outside (xcb, Xvfb without a window manager): %d rounds each,\n", rounds
    printf "median (fastest-slowest), ms, from the fork to the map of the window and to its last\n"
    printf "drawing before 400 ms of stillness; bare: the bare window of our platform (map only)\n"
    printf "  %-6s %-11s %23s %23s %9s\n", "image", "program", "map", "drawn", "/ ours"
    n = split(kinds, ks, " "); m = split(programs, ps, " ")
    for (i = 1; i <= n; i++) {
      ours = v["glimmerbox." ks[i] ".drawn.median"]
      for (j = 1; j <= m; j++) {
        p = ps[j] "." ks[i]
        if (!((p ".map.median") in v)) continue
        drawn = ps[j] == "bare" ? sprintf("%23s", "-") : sprintf("%7.1f (%6.1f-%6.1f)", v[p ".drawn.median"],
                v[p ".drawn.min"], v[p ".drawn.max"])
        ratio = ps[j] == "bare" ? "" : sprintf("%9.2f", v[p ".drawn.median"] / ours)
        printf "  %-6s %-11s %7.1f (%6.1f-%6.1f) %s %s\n", ks[i], ps[j], v[p ".map.median"], v[p ".map.min"],
               v[p ".map.max"], drawn, ratio
      }
    }
  }' "$work/results"
