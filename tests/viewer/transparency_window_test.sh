#!/usr/bin/env bash
# Show Transparency in a real X window: a 64 x 64 picture, its left half
# fully transparent and its right half opaque red, composited over the
# background at first; View > Show Transparency, reached by Alt+V and T,
# puts the left half over gray squares of 8 x 8 screen pixels, and zoomed
# twice as large they are still 8 x 8 (four times as many under the half).
#
#   transparency_window_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh" "$@"

convert -size 32x64 xc:none xc:'#FF0000' +append PNG32:"$work/half.png"

shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"

# The number of pixels of a colour inside the box W H X Y of the screenshot.
count_in() {
  convert "$shot" -crop "$1x$2+$3+$4" +repage -fill black +opaque "$5" -fill white -opaque "$5" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# Waits (up to 10 s) until the transparent half, left of the red box of
# W x H, holds exactly LIGHT and MID pixels of the two grays.
expect_squares() {
  local w=$1 h=$2 light=$3 mid=$4 tries=0 got
  while :; do
    wait_for_image "$w" "$h"
    got="$(count_in "$w" "$h" $((red_x - w)) "$red_y" '#CCCCCC') $(count_in "$w" "$h" $((red_x - w)) "$red_y" '#999999')"
    [ "$got" = "$light $mid" ] && break
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "expected $light light and $mid mid gray pixels beside the red half, found $got"
    sleep 0.1
  done
  echo "squares: $got beside a ${w}x$h red half"
}

"$viewer" "$work/half.png" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^half\.png - Glimmerbox$' | head -n 1) ||
  fail "no window titled 'half.png - Glimmerbox'"
expect_squares 32 64 0 0 # composited over the background
press_key alt+v
sleep 0.3
xdotool key t
# A 32 x 64 half wherever it stands on the squares: half of it light, half
# mid, when its corner lies on a square's edge; in any case 2048 in all.
tries=0
while :; do
  wait_for_image 32 64
  light=$(count_in 32 64 $((red_x - 32)) "$red_y" '#CCCCCC')
  mid=$(count_in 32 64 $((red_x - 32)) "$red_y" '#999999')
  [ $((light + mid)) -eq 2048 ] && [ "$light" -gt 0 ] && [ "$mid" -gt 0 ] && break
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "the transparent half shows $light light and $mid mid gray pixels, not 2048"
  sleep 0.1
done
echo "squares: $light light, $mid mid gray"
# A row of the half, 32 pixels, crosses squares of 8: 3 or 4 changes of colour.
row=$(convert "$shot" -crop "32x1+$((red_x - 32))+$red_y" +repage -depth 8 txt:- | awk 'NR > 1 { print $3 }')
previous= edges=0
for colour in $row; do
  if [ -n "$previous" ] && [ "$colour" != "$previous" ]; then
    edges=$((edges + 1))
  fi
  previous=$colour
done
[ $edges -ge 3 ] && [ $edges -le 4 ] || fail "a row of the half changes colour $edges times, expected 3 or 4"
press_key ctrl+plus
press_key ctrl+plus # 1.5, then 2
tries=0
while :; do
  wait_for_image 64 128
  light=$(count_in 64 128 $((red_x - 64)) "$red_y" '#CCCCCC')
  mid=$(count_in 64 128 $((red_x - 64)) "$red_y" '#999999')
  [ $((light + mid)) -eq 8192 ] && break
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "zoomed, the transparent half shows $light light and $mid mid gray pixels, not 8192"
  sleep 0.1
done
row=$(convert "$shot" -crop "64x1+$((red_x - 64))+$((red_y + 100))" +repage -depth 8 txt:- | awk 'NR > 1 { print $3 }')
previous= edges=0
for colour in $row; do
  [ -n "$previous" ] && [ "$colour" != "$previous" ] && edges=$((edges + 1))
  previous=$colour
done
[ $edges -ge 7 ] && [ $edges -le 8 ] || fail "zoomed, a row of the half changes colour $edges times, expected 7 or 8"
echo "zoomed: $light light, $mid mid gray, squares still 8 wide"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo PASS
