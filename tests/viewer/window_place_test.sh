#!/usr/bin/env bash
# The main window's place in a real X window with no window manager: the
# first window is three quarters of the 1920 x 1080 screen at its corner,
# so an 800 x 600 image shows at its own size; a window moved and sized,
# then left with Q, comes back there; a maximized one covers the screen;
# Ctrl+Q leaves too; a place off the screen is ignored.
#
#   window_place_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

xvfb_screen=1920x1080x24
source "$(dirname "$0")/xvfb_session.sh" "$@"

convert -size 800x600 xc:'#FF0000' -type TrueColor BMP3:"$work/red.bmp"
shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"
values=$XDG_CONFIG_HOME/glimmerbox/registry/software/generic/glimmerbox/.values

# start_viewer [FILE]: the viewer started, with the file if one is named.
start_viewer() {
  local title='^Glimmerbox$'
  if [ $# -gt 0 ]; then
    "$viewer" "$1" &
    title="^$(basename "$1" | sed 's/\./\\./g') - Glimmerbox\$"
  else
    "$viewer" &
  fi
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n 1) ||
    fail "no window titled '$title'"
}

# Waits (up to 10 s) until the window is W x H at (X, Y).
expect_geometry() {
  local want="$1 $2 $3 $4" tries=0 got
  while :; do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    got="$WIDTH $HEIGHT $X $Y"
    [ "$got" = "$want" ] && return 0
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "window at '$got' (w h x y), expected '$want'"
    sleep 0.1
  done
}

leave_with() {
  xdotool windowfocus --sync "$window"
  xdotool key "$1"
  timeout 10 tail --pid="$pid" -f /dev/null || fail "$1 did not end the viewer"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ $status -eq 0 ] || fail "exit status $status after $1"
}

# The stored value of five little-endian 32-bit fields.
placement_hex() {
  local out= field
  for field in "$@"; do
    out+=$(printf '%02x,%02x,%02x,%02x,' $((field & 255)) $((field >> 8 & 255)) $((field >> 16 & 255)) \
      $((field >> 24 & 255)))
  done
  echo "${out%,}"
}

store_placement() {
  sed -i '/^"window_placement"=/d' "$values"
  echo "\"window_placement\"=hex:$(placement_hex "$@")" >>"$values"
}

# First start: the default place and size, the image at its own size.
start_viewer "$work/red.bmp"
expect_geometry 1440 810 0 0
wait_for_image 800 600
echo "first start: 1440x810 at (0,0), the 800x600 image at its own size"

# Moved and sized, left with Q: kept, and taken at the next start.
xdotool windowsize "$window" 500 400
xdotool windowmove "$window" 100 80
expect_geometry 500 400 100 80
leave_with q
grep -qx "\"window_placement\"=hex:$(placement_hex 1 100 80 600 480)" "$values" ||
  fail "stored: $(grep window_placement "$values" || echo nothing)"
start_viewer
expect_geometry 500 400 100 80
echo "next start: 500x400 at (100,80)"
leave_with ctrl+q

# Maximized: the whole screen (no panels, so all of it is the work area).
store_placement 3 100 80 600 480
start_viewer
expect_geometry 1920 1080 0 0
echo "maximized: 1920x1080 at (0,0)"
leave_with ctrl+q
grep -qx "\"window_placement\"=hex:$(placement_hex 3 100 80 600 480)" "$values" || fail "maximized not kept"

# Off the screen: the default place again.
store_placement 1 5000 3000 5400 3300
start_viewer
expect_geometry 1440 810 0 0
echo "off the screen: the default place"
leave_with q
echo PASS
