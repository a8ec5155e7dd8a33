#!/usr/bin/env bash
# glimmerbox.exe under Wine in Xvfb, driven with xdotool as a user would:
# started with a PNG (named with backslashes) and with a BMP (named with
# slashes), each time the title and the picture on screen checked pixel for
# pixel; I opens Image Information, Help > About opens About, F12 saves the
# image as PNG (its pixels compared with those on display), File > Open
# opens another file, the keys step through the folder, F11 and Escape go
# to full screen and back, Ctrl+R and Ctrl+Shift+R turn the picture, and
# File > Exit ends the program with status 0.
# Started as Explorer starts it, with no console, --help shows its text in
# a message box (launch_detached.cpp).
#
#   viewer_wine_test.sh GLIMMERBOX_EXE TAVLIN_EXE LAUNCH_DETACHED_EXE WINEPREFIX WORK_DIR PNG_FILE
#
# PNG_FILE is opaque; what the viewer must show of it is what tavlin.exe
# decodes with the viewer's default options (gamma correction on).
# Exit status 77 (skipped) when a tool is missing.
set -euo pipefail

exe=$1 tavlin=$2 launcher=$3 prefix=$4 work=$5 png_source=$6
if [ "${7:-}" != --inside ]; then
  for tool in wine xvfb-run xdotool import convert compare; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/deps-win32.sh installs it)"
      exit 77
    fi
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@" --inside
fi

rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/wine_session.sh"
wine_session "$prefix" "$work/prefix"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "-- $*"; }

margin='rgb(240,230,240)'
cp "$png_source" "$work/picture.png"
convert "$work/picture.png" -type TrueColor BMP3:"$work/picture.bmp"
wine "$tavlin" decode "$work/picture.png" "$work/decoded.bmp" --gamma >/dev/null
convert "$work/decoded.bmp" "$work/decoded.png"
read -r image_w image_h < <(identify -format '%w %h\n' "$work/picture.png")
win_path() { winepath -w "$1" 2>/dev/null; }

# The settings start from their defaults.
wine reg delete 'HKCU\Software\Generic\Glimmerbox' /f >/dev/null 2>&1 || true

shot=$work/shot.png

# start_viewer NAME TITLE: starts the viewer with that file name.
start_viewer() {
  wine "$exe" "$1" &
  pid=$!
  window=$(wait_window "$2") || true
  [ -n "$window" ] || fail "no window titled '$2'"
}

step "start with a PNG named with backslashes"
start_viewer "$(win_path "$work/picture.png")" 'picture\.png - Glimmerbox'
check_picture "$window" "$work/decoded.png"

step "I opens Image Information"
press "$window" i
info=$(wait_window 'Image Information') || true
[ -n "$info" ] || fail "I opened no Image Information"
press "$info" Return
wait_gone 'Image Information'

step "Help > About"
press "$window" alt+h a
about=$(wait_window 'About') || true
[ -n "$about" ] || fail "Help > About opened nothing"
press "$about" Return
wait_gone 'About'

step "F12 saves the image as PNG"
press "$window" F12
save=$(wait_window 'Save As PNG') || true
[ -n "$save" ] || fail "F12 opened no Save As PNG dialog"
type_into "$save" "$(win_path "$work")\\saved.png"
press "$save" Return
wait_gone 'Save As PNG'
for _ in $(seq 50); do [ -s "$work/saved.png" ] && break; sleep 0.2; done
[ -s "$work/saved.png" ] || fail "nothing was saved"
[ "$(compare -metric AE "$work/saved.png" "$work/decoded.png" null: 2>&1)" = 0 ] ||
  fail "the saved PNG's pixels differ from those on display"
[ "$(xdotool getwindowname "$window")" = "picture.png - Glimmerbox" ] || fail "the title changed on saving"

step "File > Open a BMP"
press "$window" alt+f o
open=$(wait_window 'Open PNG file') || true
[ -n "$open" ] || fail "File > Open opened no dialog"
type_into "$open" "$(win_path "$work/picture.bmp")"
press "$open" Return
wait_gone 'Open PNG file'
for _ in $(seq 50); do
  [ "$(xdotool getwindowname "$window")" = "picture.bmp - Glimmerbox" ] && break
  sleep 0.2
done
[ "$(xdotool getwindowname "$window")" = "picture.bmp - Glimmerbox" ] ||
  fail "after File > Open the title is '$(xdotool getwindowname "$window")'"
check_picture "$window" "$work/picture.bmp"

step "File > Exit"
exit_viewer

step "start with a BMP named with slashes"
start_viewer "$work/picture.bmp" 'picture\.bmp - Glimmerbox'
check_picture "$window" "$work/picture.bmp"

# The folder's images by name: decoded.bmp, decoded.png, drawn.png,
# picture.bmp, picture.png, saved.png, shot.png.
step "the keys step through the folder"
expect_title() {
  for _ in $(seq 50); do
    [ "$(xdotool getwindowname "$window")" = "$1 - Glimmerbox" ] && return 0
    sleep 0.2
  done
  fail "expected the title '$1 - Glimmerbox', not '$(xdotool getwindowname "$window")'"
}
press "$window" Right
expect_title picture.png
press "$window" Home
expect_title decoded.bmp
press "$window" Left # the first: no wrapping
sleep 0.5
expect_title decoded.bmp
press "$window" Next
expect_title decoded.png
press "$window" End
expect_title shot.png
press "$window" Prior BackSpace
expect_title picture.png
check_picture "$window" "$work/decoded.png"

step "F11 covers the screen, Escape gives the window back"
read -r before < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
press "$window" F11
for _ in $(seq 50); do
  [ "$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')" = 1024x768 ] && break
  sleep 0.2
done
[ "$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')" = 1024x768 ] ||
  fail "F11: the window is $(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}'), not the screen"
press "$window" Escape
for _ in $(seq 50); do
  [ "$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')" = "$before" ] && break
  sleep 0.2
done
[ "$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')" = "$before" ] ||
  fail "Escape: the window is not $before again"

step "Ctrl+R turns the picture a quarter clockwise, Ctrl+Shift+R back"
convert "$work/decoded.png" -rotate 90 "$work/turned.png"
press "$window" ctrl+r
check_picture "$window" "$work/turned.png"
press "$window" ctrl+shift+r
check_picture "$window" "$work/decoded.png"
exit_viewer

step "--help without a console shows a message box"
wine "$launcher" "$exe" --help &
pid=$!
box=$(wait_window 'Glimmerbox') || true
[ -n "$box" ] || fail "--help without a console showed no message box"
press "$box" Return
timeout 20 tail --pid="$pid" -f /dev/null || fail "the message box did not end the program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "--help in a message box ended with status $status"

echo "the viewer passed under Wine"
