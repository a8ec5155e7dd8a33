#!/usr/bin/env bash
# The viewer's own goals, measured (never as tests), offscreen and in a real
# X server (Xvfb), on generated images:
#   - launch to first paint (glimmerbox_first_paint: the viewer with the
#     testing seam's paint hook, which closes it after its first paint of an
#     image), nine rounds each, for a 4000 x 3000 RGBA PNG with partial
#     alpha, the same photograph as an RGB PNG and as a 24-bit BMP, and a
#     640 x 480 PNG, next to two floors timed in the same run: plain_decode,
#     plain libpng's decode of the file into memory (a BMP read whole), and
#     bare_window, a window of our platform that paints nothing and closes
#     after its first paint. Goals: RGBA at most 1.10 x its decode floor, RGB
#     at most 1.05 x, the BMP and the small PNG at most the bare window
#     + 10 %; the slowest of the nine rounds at most 1.3 x the fastest; and,
#     as before, the RGB PNG within decode_png_file's own time + 100 ms, the
#     BMP within a plain read of the file + 100 ms;
#   - peak memory while showing an image: the bitmap's block + at most 40 MB
#     (24-, 8-, 16-bit and RLE8 BMPs and the PNGs, next to an 8 x 8 image);
#   - a repaint fitted into a 1920 x 1080 client area: at most 5 ms.
#   bash bench/viewer/run.sh [RUNS]     (default 10: the runs of the medians
#                                        of decode_png_file and repaints)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf, shared
# with bench/run.sh); the images are kept in its bench-viewer-images folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
images="$build/bench-viewer-images"
first_paint="$build/bench/viewer/glimmerbox_first_paint"
plain_decode="$build/bench/viewer/plain_decode"
bare_window="$build/bench/viewer/bare_window"
launch_timer="$build/bench/viewer/launch_timer"
launch_rounds=9
# The launch table's images: name, file, what it is.
launch_kinds="rgba rgb bmp24 small"
declare -A launch_file=([rgba]=photo_rgba.png [rgb]=photo.png [bmp24]=photo24.bmp [small]=small.png)
screen="2560x1600x24"
mb=1000000

# ---- Measuring, on one Qt platform; results as "name value" lines ----

# The launch table: each image's decode floor (plain_decode, to its exit),
# the bare window and the launch (to the first paint, and to the exit),
# launch_timer's launch_rounds rounds each, one after the other for each
# image so that a change in the machine's load meets all three alike.
launch_times() {
  local kind file
  for kind in $launch_kinds; do
    file="$images/${launch_file[$kind]}"
    "$launch_timer" "$platform.floor.$kind" "$launch_rounds" "$plain_decode" "$file"
    "$launch_timer" "$platform.window.$kind" "$launch_rounds" "$bare_window"
    "$launch_timer" "$platform.launch.$kind" "$launch_rounds" "$first_paint" "$file"
  done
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
  launch_times
  for kind in tiny24 photo24 photo8 photo16 photo_rle8; do peak_rss "$kind" "$images/$kind.bmp"; done
  peak_rss photo_png "$images/photo.png"
  peak_rss photo_rgba "$images/photo_rgba.png"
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
cmake --build "$build" -j"$(nproc)" --target glimmerbox_first_paint tavlin_cli viewer_bench plain_decode \
  bare_window launch_timer make_png_images

. "$root/bench/viewer/photo_images.sh"
if [ ! -s "$images/photo_rgba.png" ]; then
  "$build/bench/viewer/make_png_images" "$images"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Settings of our own (the viewer writes them at exit), and a quiet Qt.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

{
  for kind in rgba rgb small; do
    "$build/bench/viewer/viewer_bench" decode "$images/${launch_file[$kind]}" "$runs" |
      awk -v k="$kind" '$1 == "decode_median_ms" { print "decode." k " " $2 }'
  done
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-json "$work/read.json" \
    "cat '$images/photo24.bmp'" >/dev/null
  echo "read $(json_median "$work/read.json")"
  measure_platform offscreen
} >"$work/results"
xvfb-run -a -s "-screen 0 $screen" bash "$0" --inside-xvfb "$work" "$runs"

# ---- The report ----

block_size() { # the bitmap's block: the BMP file less its 14-byte header
  case $1 in
    photo_png | photo_rgba) echo $((40 + 4000 * 3 * 3000)) ;; # composited: 24 bits
    *) echo $(($(stat -c %s "$images/$1.bmp") - 14)) ;;
  esac
}

{
  for kind in tiny24 photo24 photo8 photo16 photo_rle8 photo_png photo_rgba; do
    echo "block.$kind $(block_size "$kind")"
  done
  cat "$work/results"
} | awk -v mb="$mb" -v rounds="$launch_rounds" '
  { v[$1] = $2; if ($1 ~ /^decode\./) dn[substr($1, 8)] = 1 }
  function verdict(ok) { return ok ? "holds" : "MISSED" }
  END {
    printf "\nLaunch to first paint: %d rounds each, median (fastest-slowest), ms\n", rounds
    printf "  floors of the same run: decode, plain libpng decoding the file into memory (a BMP read\n"
    printf "  whole), to its exit; window, a bare window of our platform to its first paint. tavlin:\n"
    printf "  decode_png_file alone, in-process. exit: the launch to the exit of the viewer after that paint\n"
    printf "  %-9s %-6s %6s %6s %6s %19s %5s %5s %-11s %-6s %7s %-6s %6s\n", "platform", "image", "decode",
           "window", "tavlin", "launch", "/dec", "/win", "goal", "", "max/min", "steady", "exit"
    split("rgba rgb bmp24 small", kinds, " ")
    for (i = 1; i <= 2; i++) {
      p = i == 1 ? "offscreen" : "xcb"
      for (k = 1; k <= 4; k++) {
        n = kinds[k]; dec = v[p ".floor." n ".exit.median"]; win = v[p ".window." n ".paint.median"]
        l = v[p ".launch." n ".paint.median"]; lo = v[p ".launch." n ".paint.min"]
        hi = v[p ".launch." n ".paint.max"]
        if (n == "rgba") { goal = "<= 1.10 dec"; ok = l <= 1.10 * dec }
        else if (n == "rgb") { goal = "<= 1.05 dec"; ok = l <= 1.05 * dec }
        else { goal = "<= 1.10 win"; ok = l <= 1.10 * win }
        tav = (n in dn) ? sprintf("%6.1f", v["decode." n]) : sprintf("%6s", "-")
        printf "  %-9s %-6s %6.1f %6.1f %s %6.1f (%5.1f-%5.1f) %5.2f %5.2f %-11s %-6s %7.2f %-6s %6.1f\n", p, n,
               dec, win, tav, l, lo, hi, l / dec, l / win, goal, verdict(ok), hi / lo, verdict(hi <= 1.3 * lo),
               v[p ".launch." n ".exit.median"]
      }
    }
    printf "  goals: RGBA launch <= 1.10 x its decode floor, RGB <= 1.05 x, BMP and 640x480 PNG <= the bare\n"
    printf "  window + 10 %%; steady: slowest <= 1.3 x fastest. Also, launch to exit against the in-process\n"
    printf "  figures:\n"
    for (i = 1; i <= 2; i++) {
      p = i == 1 ? "offscreen" : "xcb"
      png = v[p ".launch.rgb.exit.median"]; bmp = v[p ".launch.bmp24.exit.median"]
      printf "  %-9s RGB PNG %7.1f <= decode_png_file %.1f + 100: %s    BMP %6.1f <= cat %.1f + 100: %s\n", p,
             png, v["decode.rgb"], verdict(png <= v["decode.rgb"] + 100), bmp, v["read"],
             verdict(bmp <= v["read"] + 100)
    }
    printf "\nPeak memory, exit after the first paint (MB = 10^6 bytes)\n"
    printf "  %-10s %-11s %9s %9s %9s %12s %9s\n", "platform", "image", "block", "peak RSS", "over blk",
           "over base+blk", "goal 40"
    split("photo24 photo8 photo16 photo_rle8 photo_png photo_rgba", kinds, " ")
    for (i = 1; i <= 2; i++) {
      p = i == 1 ? "offscreen" : "xcb"
      base = v[p ".rss.tiny24"]
      printf "  %-10s %-11s %9s %9.1f %9s %12s   (baseline)\n", p, "8x8 24-bit", "", base / mb, "", ""
      for (k = 1; k <= 6; k++) {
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
