#!/usr/bin/env bash
# The thumbnail grid in a real X window: T shows the folder's pictures as
# tiles reduced to fit 128 x 128 pixels, the arrow keys move the selection
# (its coloured box around the tile), Return opens the selected picture in
# the normal display and leaves the grid.
#
#   grid_window_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh" "$@"
export XDG_CACHE_HOME=$work/cache # the thumbnails the grid stores

# Three pictures of one colour each: one reduced across, one as it is, one
# reduced down.
mkdir "$work/pics"
convert -size 400x300 xc:'#FF0000' PNG24:"$work/pics/img1.png"
convert -size 64x32 xc:'#00FF00' -type TrueColor BMP3:"$work/pics/img2.bmp"
convert -size 200x400 xc:'#0000FF' -type TrueColor BMP3:"$work/pics/img3.bmp"

shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"

# Waits (up to 10 s) until the box of the colour is "W H" (and, given, at X).
expect_box() {
  local colour=$1 want=$2 tries=0 box
  while :; do
    import -window "$window" "$shot"
    box=$(box_of "$colour")
    case "$box" in "$want"*) echo "$colour: $box"; return 0 ;; esac
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "the $colour box is $box, expected $want"
    sleep 0.1
  done
}

"$viewer" "$work/pics/img1.png" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^img1\.png - Glimmerbox$' | head -n 1) ||
  fail "no window titled 'img1.png - Glimmerbox'"
press_key t
expect_box '#FF0000' "128 96"
expect_box '#00FF00' "64 32"
expect_box '#0000FF' "64 128"
read -r _ _ blue_x blue_y < <(box_of '#0000FF')

# The selection starts on the image on display; two steps right reach the
# third tile, whose cell the selection's colour fills around the picture.
press_key Right
press_key Right
tries=0
while :; do
  import -window "$window" "$shot"
  read -r sel_w sel_h sel_x sel_y < <(box_of '#0078D7')
  if [ "$sel_w" -gt 64 ] && [ "$sel_x" -le "$blue_x" ] && [ $((sel_x + sel_w)) -ge $((blue_x + 64)) ] &&
    [ "$sel_y" -le "$blue_y" ]; then
    echo "selected: img3.bmp"
    break
  fi
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "the selection is at $sel_w $sel_h $sel_x $sel_y, the third tile at $blue_x $blue_y"
  sleep 0.1
done

press_key Return
tries=0
until [ "$(xdotool getwindowname "$window")" = "img3.bmp - Glimmerbox" ]; do
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "title '$(xdotool getwindowname "$window")' after Return"
  sleep 0.1
done
# The normal display: the blue picture alone, larger than its tile.
tries=0
while :; do
  import -window "$window" "$shot"
  read -r w h _ _ < <(box_of '#0000FF')
  [ "$(box_of '#FF0000' | cut -d' ' -f1-2)" = "0 0" ] && [ "$h" -gt 128 ] && break
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "after Return the blue box is ${w}x${h}"
  sleep 0.1
done
echo "opened: img3.bmp ${w}x${h}"
[ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -eq 1 ] || fail "a window besides the viewer's"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo PASS
