#!/usr/bin/env bash
# Turning in a real X window: a 64 x 32 picture, red on the left and blue
# on the right, turned with Ctrl+R (red on top, 32 x 64), Ctrl+R again
# (blue on the left) and Ctrl+Shift+R (red on top again), each checked on a
# screenshot.
#
#   turn_window_test.sh GLIMMERBOX   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh" "$@"

convert -size 32x32 xc:'#FF0000' xc:'#0000FF' +append -type TrueColor BMP3:"$work/halves.bmp"

shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"

# Waits (up to 10 s) until the red and the blue box stand as asked:
# "left" (red left of blue) or "above" (red above blue), each 32 x 32.
expect_halves() {
  local where=$1 tries=0 red blue
  while :; do
    import -window "$window" "$shot"
    read -r rw rh rx ry < <(box_of '#FF0000')
    read -r bw bh bx by < <(box_of '#0000FF')
    red="$rw $rh $rx $ry"
    blue="$bw $bh $bx $by"
    if [ "$rw $rh $bw $bh" = "32 32 32 32" ]; then
      case $where in
      left) [ "$ry" = "$by" ] && [ $((rx + 32)) = "$bx" ] && break ;;
      right) [ "$ry" = "$by" ] && [ $((bx + 32)) = "$rx" ] && break ;;
      above) [ "$rx" = "$bx" ] && [ $((ry + 32)) = "$by" ] && break ;;
      esac
    fi
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "expected red $where of blue, red box $red, blue box $blue"
    sleep 0.1
  done
  echo "shown: red $where, blue beside it"
}

"$viewer" "$work/halves.bmp" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^halves\.bmp - Glimmerbox$' | head -n 1) ||
  fail "no window titled 'halves.bmp - Glimmerbox'"
expect_halves left
press_key ctrl+r
expect_halves above
press_key ctrl+r
expect_halves right
press_key ctrl+shift+r
expect_halves above

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo PASS
