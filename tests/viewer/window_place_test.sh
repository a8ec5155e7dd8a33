#!/usr/bin/env bash
# The main window's place in a real X window with no window manager: the
# first window is three quarters of the 1024 x 768 screen at its corner; a
# window moved and sized, then left with Q, comes back there; a maximized
# one covers the screen; Ctrl+Q leaves too; a place off the screen is
# ignored.
#
#   window_place_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh" "$@"

values=$XDG_CONFIG_HOME/glimmerbox/registry/software/generic/glimmerbox/.values

start_viewer() {
  "$viewer" &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Glimmerbox$' | head -n 1) ||
    fail "no window titled 'Glimmerbox'"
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

# First start: the default place and size.
start_viewer
expect_geometry 768 576 0 0
echo "first start: 768x576 at (0,0)"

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
expect_geometry 1024 768 0 0
echo "maximized: 1024x768 at (0,0)"
leave_with ctrl+q
grep -qx "\"window_placement\"=hex:$(placement_hex 3 100 80 600 480)" "$values" || fail "maximized not kept"

# Off the screen: the default place again.
store_placement 1 3000 3000 3400 3300
start_viewer
expect_geometry 768 576 0 0
echo "off the screen: the default place"
leave_with q
echo PASS
