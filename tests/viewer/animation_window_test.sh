#!/usr/bin/env bash
# An animated PNG in a real X window: red and blue frames (64 x 32, 150 ms
# each) take turns on the screen; P stops them, so that a second of
# screenshots all show the one frame; "." then steps to the other one.
#
#   animation_window_test.sh GLIMMERBOX APNG_FIXTURE   (runs itself again under xvfb-run)
#
# Exit status 77 (skipped) when xvfb-run, xdotool or ImageMagick is missing.
set -euo pipefail

# The fixture writer goes through xvfb-run's second start in the
# environment; that start's second argument is --inside.
if [ "${2:-}" != --inside ]; then export APNG_FIXTURE=$2; fi
source "$(dirname "$0")/xvfb_session.sh" "$1" "${2:-}"
fixture=$APNG_FIXTURE

"$fixture" "$work/anim.png"
shot=$work/shot.png
. "$(dirname "$0")/screen_box.sh"

# The frame on screen: red, blue, or none (not drawn yet).
frame_shown() {
  import -window "$window" "$shot"
  read -r rw rh _ _ < <(box_of '#FF0000')
  read -r bw bh _ _ < <(box_of '#0000FF')
  if [ "$rw $rh" = "64 32" ]; then echo red
  elif [ "$bw $bh" = "64 32" ]; then echo blue
  else echo none; fi
}

# Waits (up to 10 s) until the frame on screen is $1.
wait_for_frame() {
  local tries=0
  until [ "$(frame_shown)" = "$1" ]; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || fail "the $1 frame never came"
    sleep 0.05
  done
}

"$viewer" "$work/anim.png" &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^anim\.png - Glimmerbox$' | head -n 1) ||
  fail "no window titled 'anim.png - Glimmerbox'"
wait_for_frame red
wait_for_frame blue
wait_for_frame red
echo "playing: red and blue take turns"

press_key p
sleep 0.3
paused=$(frame_shown)
[ "$paused" = red ] || [ "$paused" = blue ] || fail "no frame on screen once paused"
for _ in $(seq 10); do
  sleep 0.1
  [ "$(frame_shown)" = "$paused" ] || fail "the frames went on after P"
done
echo "paused on $paused"

press_key period
if [ "$paused" = red ]; then wait_for_frame blue; else wait_for_frame red; fi
echo "stepped on with ."

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo PASS
