#!/usr/bin/env bash
# Colour management's goals, measured (never as tests), in a real X server
# (Xvfb) whose root window publishes an sRGB display profile (_ICC_PROFILE),
# with Colour Management on (the default), on the 4000 x 3000 photograph:
#   - launch to first paint of the photograph with a Display P3 profile
#     (iCCP), so that the conversion runs: at most 1.10 x the same
#     photograph tagged sRGB (the plain decode), in the same run; and the
#     same for the photograph tagged with cHRM and gAMA as ImageMagick
#     writes it;
#   - a step to the Display P3 photograph decoded ahead: under 20 ms;
#   - peak memory while showing it: no second block (the peak over the
#     sRGB photograph's is reported).
#   bash bench/viewer/colour.sh [RUNS]     (default 10)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with bench/run.sh); the images are kept in its bench-viewer-images folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
bench="$build/bench/viewer"
rounds=9
mb=1000000

if [ "${1:-}" = --inside-xvfb ]; then
  work=$2 runs=$3 images=$4
  export QT_QPA_PLATFORM=xcb
  "$bench/publish_profile" "$images/srgb.icc"
  for kind in srgb p3 chrm; do
    "$bench/launch_timer" "launch.$kind" "$rounds" "$bench/glimmerbox_first_paint" "$images/photo_$kind.png"
    most=0
    for _ in 1 2 3; do
      kib=$(/usr/bin/time -f %M "$bench/glimmerbox_first_paint" "$images/photo_$kind.png" 2>&1 >/dev/null | tail -n 1)
      if [ "$kib" -gt "$most" ]; then most=$kib; fi
    done
    echo "rss.$kind $((most * 1024))"
  done
  "$bench/browse_bench" steps "$work/p3" "$runs" | awk '$1 ~ /^step_preloaded/ { print "p3." $1, $2 }'
  "$bench/browse_bench" steps "$work/srgb" "$runs" | awk '$1 ~ /^step_preloaded/ { print "srgb." $1, $2 }'
  exit 0
fi

runs="${1:-10}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target glimmerbox_first_paint tavlin_cli launch_timer browse_bench \
  make_colour_images publish_profile

. "$root/bench/viewer/photo_images.sh"
if [ ! -s "$images/photo_p3.png" ]; then
  "$bench/make_colour_images" "$images"
fi
ln -f "$images/photo.png" "$images/photo_srgb.png"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
for kind in p3 srgb; do
  mkdir "$work/$kind"
  for i in 1 2 3 4 5; do ln -f "$images/photo_$kind.png" "$work/$kind/photo$i.png"; done
done
xvfb-run -a -s "-screen 0 2560x1600x24" bash "$0" --inside-xvfb "$work" "$runs" "$images" >"$work/results"

awk -v mb="$mb" -v rounds="$rounds" '
  { v[$1] = $2 }
  function verdict(ok) { return ok ? "holds" : "MISSED" }
  END {
    printf "\nColour management in Xvfb, an sRGB display profile published (ms; %d rounds, median (fastest-slowest))\n", rounds
    s = v["launch.srgb.paint.median"]
    printf "  launch, photograph tagged sRGB      %7.1f (%5.1f-%5.1f)\n", s, v["launch.srgb.paint.min"], v["launch.srgb.paint.max"]
    split("p3 chrm", kinds, " ")
    for (k = 1; k <= 2; k++) {
      n = kinds[k]; l = v["launch." n ".paint.median"]
      printf "  launch, photograph with %-11s %7.1f (%5.1f-%5.1f)  %.2f x sRGB, goal 1.10   %s\n",
             n == "p3" ? "Display P3" : "cHRM+gAMA", l, v["launch." n ".paint.min"], v["launch." n ".paint.max"],
             l / s, verdict(l <= 1.10 * s)
    }
    p = v["p3.step_preloaded_median_ms"]
    printf "  step to the Display P3 photograph decoded ahead %.1f (sRGB %.1f), goal 20   %s\n", p,
           v["srgb.step_preloaded_median_ms"], verdict(p < 20)
    printf "\nPeak memory after the first paint (MB = 10^6 bytes)\n"
    printf "  sRGB %.1f, Display P3 %.1f, cHRM+gAMA %.1f; over sRGB: %.1f (a second block: %.1f)   %s\n",
           v["rss.srgb"] / mb, v["rss.p3"] / mb, v["rss.chrm"] / mb, (v["rss.p3"] - v["rss.srgb"]) / mb,
           36000040 / mb, verdict(v["rss.p3"] - v["rss.srgb"] < 36000040 / 2)
  }' "$work/results"
