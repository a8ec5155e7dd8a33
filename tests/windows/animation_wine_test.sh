#!/usr/bin/env bash
# An animated PNG in glimmerbox.exe under Wine in Xvfb: its red and blue
# frames (64 x 32, 150 ms each) take turns on the screen, P stops them (a
# second of screenshots all show the one frame), and "." steps to the
# other one.
#
#   animation_wine_test.sh GLIMMERBOX_EXE APNG_FIXTURE_EXE WINEPREFIX WORK_DIR
#
# Exit status 77 (skipped) when a tool is missing.
set -euo pipefail

exe=$1 fixture=$2 prefix=$3 work=$4
if [ "${5:-}" != --inside ]; then
  for tool in wine xvfb-run xdotool import convert; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/deps-win32.sh installs it)"
      exit 77
    fi
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@" --inside
fi

rm -rf "$work" && mkdir -p "$work"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
. "$(dirname "$0")/wine_session.sh"
# A session of its own in a copy of the shared prefix.
wine_session "$prefix" "$work/prefix"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

wine "$fixture" "$(winepath -w "$work/anim.png" 2>/dev/null)" || fail "no animated PNG written"
shot=$work/shot.png

frame_shown() {
  import -window "$window" "$shot"
  read -r rw rh _ _ < <(box_of '#FF0000')
  read -r bw bh _ _ < <(box_of '#0000FF')
  if [ "$rw $rh" = "64 32" ]; then echo red
  elif [ "$bw $bh" = "64 32" ]; then echo blue
  else echo none; fi
}
wait_for_frame() {
  local tries=0
  until [ "$(frame_shown)" = "$1" ]; do
    tries=$((tries + 1))
    [ $tries -lt 300 ] || fail "the $1 frame never came"
    sleep 0.05
  done
}

wine "$exe" "$(winepath -w "$work/anim.png" 2>/dev/null)" &
pid=$!
window=$(wait_window 'anim\.png - Glimmerbox') || true
[ -n "$window" ] || fail "no window titled 'anim.png - Glimmerbox'"
wait_for_frame red
wait_for_frame blue
wait_for_frame red
echo "-- playing: red and blue take turns"

press "$window" p
sleep 0.4
paused=$(frame_shown)
[ "$paused" = red ] || [ "$paused" = blue ] || fail "no frame on screen once paused"
for _ in $(seq 10); do
  sleep 0.1
  [ "$(frame_shown)" = "$paused" ] || fail "the frames went on after P"
done
echo "-- paused on $paused"
press "$window" period
if [ "$paused" = red ]; then wait_for_frame blue; else wait_for_frame red; fi
echo "-- stepped on with ."
echo PASS
