#!/usr/bin/env bash
# The Pixel Inspector in a real X window: a 64 x 32 picture, red on the
# left and blue on the right; Ctrl+I opens the inspector beside the main
# window, and its swatch follows the pointer (red over the red half, blue
# over the blue one, none over the margin or off the window); Ctrl+C in it
# puts its text, with
# the pixel's place and the file's stored values, on the clipboard.
#
#   inspector_window_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool, ImageMagick or xclip is
# missing.
set -euo pipefail

if ! command -v xclip >/dev/null; then
  echo "skipped: xclip is not installed"
  exit 77
fi
# Room beside the main window (which takes three quarters of the width).
xvfb_screen=2000x1000x24
source "$(dirname "$0")/xvfb_session.sh" "$@"

convert -size 32x32 xc:'#FF0000' xc:'#0000FF' +append -type TrueColor BMP3:"$work/halves.bmp"

shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"

# Waits (up to 10 s) until the inspector's screenshot shows a swatch of
# the colour ("none": neither red nor blue).
expect_swatch() {
  local colour=$1 tries=0 w h x y
  while :; do
    import -window "$tool" "$shot"
    if [ "$colour" = none ]; then
      read -r w h x y < <(box_of '#FF0000' 2>/dev/null)
      if [ "$w" = 0 ]; then
        read -r w h x y < <(box_of '#0000FF' 2>/dev/null)
        [ "$w" = 0 ] && break
      fi
    else
      read -r w h x y < <(box_of "$colour")
      [ "$w $h" = "28 28" ] && break
    fi
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "expected the swatch $colour, found a box $w x $h"
    sleep 0.1
  done
  echo "swatch: $colour"
}

"$viewer" "$work/halves.bmp" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^halves\.bmp - Glimmerbox$' | head -n 1) ||
  fail "no window titled 'halves.bmp - Glimmerbox'"
wait_for_image 32 32
left=$red_x
top=$red_y
press_key ctrl+i
tool=$(timeout 20 xdotool search --sync --onlyvisible --name '^Pixel Inspector$' | head -n 1) ||
  fail "no window titled 'Pixel Inspector'"
eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/main_/')"
eval "$(xdotool getwindowgeometry --shell "$tool" | sed 's/^/tool_/')"
[ "$tool_X" -ge $((main_X + main_WIDTH)) ] || [ $((tool_X + tool_WIDTH)) -le "$main_X" ] ||
  fail "the inspector at $tool_X is not beside the main window ($main_X, $main_WIDTH wide)"

xdotool mousemove --window "$window" $((left + 5)) $((top + 7))
expect_swatch '#FF0000'
xdotool mousemove --window "$window" $((left + 40)) $((top + 3))
expect_swatch '#0000FF'
xdotool mousemove --window "$window" $((left + 33)) $((top + 31))
expect_swatch '#0000FF'

xdotool windowfocus --sync "$tool"
xdotool key ctrl+c
tries=0
until copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null) && [[ $copied == *"x 33, y 31"* ]]; do
  tries=$((tries + 1))
  [ $tries -lt 50 ] || fail "the clipboard holds '${copied:-}', not the inspector's text"
  sleep 0.1
done
[[ $copied == *"Stored: blue 255, green 0, red 0"* ]] || fail "copied '$copied'"
[[ $copied == *"On screen: #0000FF"* ]] || fail "copied '$copied'"
echo "copied: $copied"

xdotool mousemove --window "$window" $((left - 3)) $((top + 3))
expect_swatch none
xdotool mousemove --window "$window" $((left + 40)) $((top + 3))
expect_swatch '#0000FF'
xdotool mousemove 1990 990 # off the main window: WM_MOUSELEAVE
expect_swatch none

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo PASS
