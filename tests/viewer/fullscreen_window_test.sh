#!/usr/bin/env bash
# Full screen in a real X window with no window manager: F11 and the
# slideshow cover the whole screen with the window (its place and size
# checked, the picture centred on the screen's shot), and Escape gives the
# window back at its own place and size.
#
#   fullscreen_window_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh" "$@"

convert -size 64x32 xc:'#FF0000' -type TrueColor BMP3:"$work/red.bmp"
shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"

# "X Y W H" of the window, from the X server.
geometry_of() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# Waits (up to 5 s) for the window's geometry.
expect_geometry() {
  local tries=0
  while [ "$(geometry_of)" != "$1" ]; do
    tries=$((tries + 1))
    [ $tries -lt 50 ] || fail "expected the window at '$1', it is at '$(geometry_of)'"
    sleep 0.1
  done
  echo "window at $1"
}

# The red picture, 64 x 32, in the middle of the whole screen.
expect_centred_on_screen() {
  import -window root "$shot"
  [ "$(box_of '#FF0000')" = "64 32 480 368" ] || fail "the picture is at '$(box_of '#FF0000')' on the screen"
}

"$viewer" "$work/red.bmp" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^red\.bmp - Glimmerbox$' | head -n 1) ||
  fail "no window titled 'red.bmp - Glimmerbox'"
sleep 0.3
normal=$(geometry_of)
press_key F11
expect_geometry "0 0 1024 768"
expect_centred_on_screen
press_key Escape
expect_geometry "$normal"
press_key F5
expect_geometry "0 0 1024 768"
expect_centred_on_screen
press_key Escape
expect_geometry "$normal"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo PASS
