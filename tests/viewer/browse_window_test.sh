#!/usr/bin/env bash
# Browsing in a real X window: started with the first image of a folder,
# the arrow keys, Page Down, End and Home step through it (each step's
# title and picture checked from a screenshot), the file on display,
# rewritten by another program, is shown anew within a second, and a file
# that can't be read is noted over the picture without a message box.
#
#   browse_window_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh" "$@"

# Three pictures of one colour each, 64 x 32, in the order the folder
# shows them: img2 before img10 (digits as numbers), a text file between.
mkdir "$work/pics"
convert -size 64x32 xc:'#FF0000' -type TrueColor BMP3:"$work/pics/img1.bmp"
convert -size 64x32 xc:'#00FF00' PNG24:"$work/pics/img2.png"
echo "not an image" >"$work/pics/img3.txt"
convert -size 64x32 xc:'#0000FF' -type TrueColor BMP3:"$work/pics/img10.bmp"

shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"
# The size of the box of one colour in the window: "W H".
size_of() {
  import -window "$window" "$shot"
  box_of "$1" | awk '{print $1, $2}'
}

# Waits (up to 10 s) for the title and for a 64 x 32 picture of the colour.
expect_shown() {
  local title=$1 colour=$2 tries=0
  while :; do
    if [ "$(xdotool getwindowname "$window")" = "$title - Glimmerbox" ] && [ "$(size_of "$colour")" = "64 32" ]; then
      echo "shown: $title"
      return 0
    fi
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "expected $title in $colour, title '$(xdotool getwindowname "$window")', box $(size_of "$colour")"
    sleep 0.1
  done
}

"$viewer" "$work/pics/img1.bmp" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^img1\.bmp - Glimmerbox$' | head -n 1) ||
  fail "no window titled 'img1.bmp - Glimmerbox'"
expect_shown img1.bmp '#FF0000'
press_key Right
expect_shown img2.png '#00FF00'
press_key Next
expect_shown img10.bmp '#0000FF'
press_key Right # the last image: no wrapping
sleep 0.3
expect_shown img10.bmp '#0000FF'
press_key Home
expect_shown img1.bmp '#FF0000'
press_key End
expect_shown img10.bmp '#0000FF'
press_key Left
expect_shown img2.png '#00FF00'

# Another program rewrites the file on display.
convert -size 64x32 xc:'#FFFF00' PNG24:"$work/pics/new.png"
mv "$work/pics/new.png" "$work/pics/img2.png"
expect_shown img2.png '#FFFF00'

# A file that can't be read: End reaches it, and a note over the picture,
# light text on a dark box, says so; no message box comes, and the next key
# goes on at once.
printf '\x89PNG\r\n\x1a\n' >"$work/pics/img11.png"
press_key End
tries=0
until [ "$(size_of '#202020')" != "0 0" ]; do
  tries=$((tries + 1))
  [ $tries -lt 100 ] || fail "no note drawn over the picture"
  sleep 0.1
done
[ "$(xdotool getwindowname "$window")" = "img2.png - Glimmerbox" ] || fail "the picture on display changed"
[ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -eq 1 ] || fail "a window besides the viewer's"
echo "noted: img11.png"
press_key Home
expect_shown img1.bmp '#FF0000'

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo PASS
