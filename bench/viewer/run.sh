#!/usr/bin/env bash
# The viewer's own goals, measured (never as tests), offscreen and in a real
# X server (Xvfb), on generated 4000 x 3000 images:
#   - launch to first paint (glimmerbox_first_paint: the viewer with the
#     testing seam's paint hook, which closes it after its first paint of an
#     image): a PNG within
#     decode_png_file's own time + 100 ms, the same image as a 24-bit BMP
#     within a plain read of the file + 100 ms;
#   - peak memory while showing an image: the bitmap's block + at most 40 MB
#     (24-, 8-, 16-bit and RLE8 BMPs and the PNG, next to an 8 x 8 image);
#   - a repaint fitted into a 1920 x 1080 client area: at most 5 ms.
#   bash bench/viewer/run.sh [RUNS]     (default 10; medians are compared)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with bench/run.sh); the images are kept in its bench-viewer-images folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
images="$build/bench-viewer-images"
first_paint="$build/bench/viewer/glimmerbox_first_paint"
screen="2560x1600x24"
mb=1000000

# ---- Measuring, on one Qt platform; results as "name value" lines ----

# launch_time NAME FILE: the median of hyperfine's runs, in ms.
launch_time() {
  local json="$work/$platform-launch-$1.json"
  hyperfine -N --style none --warmup 2 --runs "$runs" \
    --export-json "$json" "'$first_paint' '$2'" >/dev/null
  echo "$platform.launch.$1 $(json_median "$json")"
}

# peak_rss NAME FILE: the highest resident set of three runs, in bytes.
peak_rss() {
  local kib most=0
  for _ in 1 2 3; do
    kib=$(/usr/bin/time -f %M "$first_paint" "$2" 2>&1 >/dev/null |
          tail -n 1)
    if [ "$kib" -gt "$most" ]; then most=$kib; fi
  done
  echo "$platform.rss.$1 $((most * 1024))"
}

# repaint NAME FILE: the WM_PAINT handler's median, alone and with Qt's
# update of the screen, and what it draws from.
repaint() {
  "$build/bench/viewer/viewer_bench" repaint "$2" "$((runs * 10))" |
    awk -v p="$platform.paint.$1" '
      $1 == "drawn_from" { print p ".from " $2 }
      $1 == "paint_median_ms" { print p " " $2 }
      $1 == "paint_and_flush_median_ms" { print p ".flush " $2 }'
}

measure_platform() {
  platform=$1
  export QT_QPA_PLATFORM=$platform
  launch_time png "$images/photo.png"
  launch_time bmp24 "$images/photo24.bmp"
  for kind in tiny24 photo24 photo8 photo16 photo_rle8; do peak_rss "$kind" "$images/$kind.bmp"; done
  peak_rss photo_png "$images/photo.png"
  for kind in photo24 photo8 photo16 photo_rle8; do repaint "$kind" "$images/$kind.bmp"; done
  repaint photo_png "$images/photo.png"
}

json_median() {
  python3 -c 'import json, sys; print("%.3f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$1"
}

if [ "${1:-}" = --inside-xvfb ]; then
  work=$2 runs=$3
  measure_platform xcb >>"$work/results"
  exit 0
fi

# ---- Building, the images, the reference figures ----

runs="${1:-10}"
for tool in hyperfine xvfb-run /usr/bin/time python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/viewer/run.sh: $tool is missing (bash scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

if ! grep -q '^add_subdirectory(viewer)' "$root/bench/CMakeLists.txt"; then
  echo "bench/viewer/run.sh: bench/CMakeLists.txt does not add bench/viewer (add_subdirectory(viewer))" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target glimmerbox_first_paint tavlin_cli viewer_bench

if [ ! -s "$images/photo.png" ]; then
  echo "Generating the test images in $images" >&2
  python3 "$root/bench/viewer/make_images.py" "$images"
  "$build/tools/tavlin" encode "$images/photo24.bmp" "$images/photo.png"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings of our own (the viewer writes them at exit), and a quiet Qt.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

{
  "$build/bench/viewer/viewer_bench" decode "$images/photo.png" "$runs" |
    awk '$1 == "decode_median_ms" { print "decode " $2 }'
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$work/read.json" \
    "cat '$images/photo24.bmp'" >/dev/null
  echo "read $(json_median "$work/read.json")"
  measure_platform offscreen
} >"$work/results"
xvfb-run -a -s "-screen 0 $screen" bash "$0" --inside-xvfb "$work" "$runs"

# ---- The report ----

block_size() { # the bitmap's block: the BMP file less its 14-byte header
  case $1 in
    photo_png) echo $((40 + 4000 * 3 * 3000)) ;;
    *) echo $(($(stat -c %s "$images/$1.bmp") - 14)) ;;
  esac
}

{
  for kind in tiny24 photo24 photo8 photo16 photo_rle8 photo_png; do echo "block.$kind $(block_size "$kind")"; done
  cat "$work/results"
} | awk -v mb="$mb" '
  { v[$1] = $2 }
  function verdict(ok) { return ok ? "holds" : "MISSED" }
  END {
    printf "\nLaunch to first paint (median of hyperfine runs, ms)\n"
    printf "  decode_png_file alone %8.1f    plain read of the BMP %8.1f\n", v["decode"], v["read"]
    printf "  %-10s %10s %10s %10s %10s\n", "platform", "PNG", "goal", "BMP 24", "goal"
    for (i = 1; i <= 2; i++) {
      p = i == 1 ? "offscreen" : "xcb"
      png = v[p ".launch.png"]; bmp = v[p ".launch.bmp24"]
      printf "  %-10s %10.1f %10s %10.1f %10s\n", p, png, verdict(png <= v["decode"] + 100),
             bmp, verdict(bmp <= v["read"] + 100)
    }
    printf "\nPeak memory, exit after the first paint (MB = 10^6 bytes)\n"
    printf "  %-10s %-11s %9s %9s %9s %12s %9s\n", "platform", "image", "block", "peak RSS", "over blk",
           "over base+blk", "goal 40"
    split("photo24 photo8 photo16 photo_rle8 photo_png", kinds, " ")
    for (i = 1; i <= 2; i++) {
      p = i == 1 ? "offscreen" : "xcb"
      base = v[p ".rss.tiny24"]
      printf "  %-10s %-11s %9s %9.1f %9s %12s   (baseline)\n", p, "8x8 24-bit", "", base / mb, "", ""
      for (k = 1; k <= 5; k++) {
        peak = v[p ".rss." kinds[k]]; block = v["block." kinds[k]]
        printf "  %-10s %-11s %9.1f %9.1f %9.1f %12.1f %9s\n", p, kinds[k], block / mb, peak / mb,
               (peak - block) / mb, (peak - block - base) / mb, verdict(peak - block <= 40 * mb)
      }
    }
    printf "  goal: peak RSS - block <= 40 MB; the last column also leaves out the 8x8 baseline\n"
    printf "\nRepaint of 4000x3000 fitted into 1920x1080 (median, ms; goal 5)\n"
    printf "  %-10s %-11s %-13s %9s %9s %12s\n", "platform", "image", "drawn from", "WM_PAINT", "goal",
           "+ Qt flush"
    for (i = 1; i <= 2; i++) {
      p = i == 1 ? "offscreen" : "xcb"
      for (k = 1; k <= 5; k++) {
        n = p ".paint." kinds[k]
        printf "  %-10s %-11s %-13s %9.2f %9s %12.2f\n", p, kinds[k], v[n ".from"], v[n], verdict(v[n] <= 5),
               v[n ".flush"]
      }
    }
  }'
