#!/usr/bin/env bash
# The viewer in a real X window, as a user meets it: started with a file,
# its title and its picture checked from a screenshot (the image centred at
# its own size, the margins in the default background colour), S pressed
# and the image seen stretched, the window closed through File > Exit, and
# the Stretch setting found again at the next start.
#
#   real_window_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh" "$@"

# A 64 x 32 picture of pure red, as a 24-bit BMP.
image_width=64
image_height=32
convert -size ${image_width}x${image_height} xc:'#FF0000' -type TrueColor BMP3:"$work/red.bmp"
margin='rgb(240,230,240)'

shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"

start_viewer() {
  "$viewer" "$work/red.bmp" &
  pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^red\.bmp - Glimmerbox$' | head -n 1) ||
    fail "no window titled 'red.bmp - Glimmerbox'"
  [ "$(xdotool getwindowname "$window")" = "red.bmp - Glimmerbox" ] || fail "wrong title"
}

# The client area is the margins' bounding box (they surround the image).
read_client() {
  read -r client_w client_h client_x client_y < <(box_of "$margin")
  [ "$client_w" -gt "$image_width" ] && [ "$client_h" -gt "$image_height" ] || fail "no margins found"
}

# Every pixel of the client area is the image's red or the margin colour.
expect_only_image_and_margins() {
  local stray
  stray=$(convert "$shot" -crop "${client_w}x${client_h}+${client_x}+${client_y}" +repage \
    -fill black -opaque '#FF0000' -opaque "$margin" -fill white +opaque black -format '%[fx:mean]\n' info:)
  [ "$stray" = 0 ] || fail "client area holds other colours (mean $stray)"
}

# The size compute_display_layout gives a stretched image.
stretched_size() {
  if [ $((client_w * image_height)) -gt $((client_h * image_width)) ]; then
    echo "$((image_width * client_h / image_height)) $client_h"
  else
    echo "$client_w $((image_height * client_w / image_width))"
  fi
}

# The viewer's visible windows: the main window, and a menu while one is open.
visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }

close_through_the_menu() {
  local tries=0
  xdotool windowfocus --sync "$window"
  xdotool key alt+f
  until [ "$(visible_windows)" -ge 2 ]; do # the File menu pops up
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "Alt+F opened no menu"
    sleep 0.05
  done
  xdotool key x
  local status=0
  timeout 10 tail --pid="$pid" -f /dev/null || fail "the viewer did not exit"
  wait "$pid" || status=$?
  pid=
  [ $status -eq 0 ] || fail "exit status $status"
}

# First start: the image at its own size, centred.
start_viewer
wait_for_image $image_width $image_height
read_client
[ $((red_x - client_x)) -eq $(((client_w - image_width) / 2)) ] || fail "not centred horizontally"
[ $((red_y - client_y)) -eq $(((client_h - image_height) / 2)) ] || fail "not centred vertically"
expect_only_image_and_margins
echo "first start: ${image_width}x${image_height} at ($((red_x - client_x)),$((red_y - client_y))) in ${client_w}x${client_h}"

# S stretches it to fit.
xdotool windowfocus --sync "$window"
xdotool key s
read -r want_w want_h < <(stretched_size)
wait_for_image "$want_w" "$want_h"
expect_only_image_and_margins
echo "after S: ${want_w}x${want_h}"
close_through_the_menu

# Next start: Stretch is still on.
start_viewer
wait_for_image "$want_w" "$want_h"
echo "next start: still ${want_w}x${want_h}"
close_through_the_menu
echo PASS
