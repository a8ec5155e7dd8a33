# Sourced by the Windows tests that drive programs under Wine in Xvfb with
# xdotool (viewer_wine_test.sh, installer_test.sh, animation_wine_test.sh); they define fail first.

# wine_session SHARED_PREFIX PREFIX: a Wine session of its own in PREFIX, a
# copy of the shared prefix (a Wine session's desktop keeps the display of
# its first program): linked files, and registry files of its own (Wine
# rewrites those); then the environment for it (wine_env.sh).
wine_session() {
  local shared=$1 prefix=$2 hive
  cp -al "$shared" "$prefix"
  for hive in "$prefix"/*.reg; do
    cp --remove-destination "$shared/$(basename "$hive")" "$hive"
  done
  . "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh" "$prefix"
}

# wait_window TITLE: the id of the visible window of that title (60 s at most:
# a first start in a fresh prefix is slow).
wait_window() {
  timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
# wait_gone TITLE: until no visible window has that title (10 s at most).
wait_gone() {
  local tries=0
  while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "the window '$1' is still there"
    sleep 0.1
  done
}
# press WINDOW KEY...: keys typed into that window, as from the keyboard.
press() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.2
  xdotool key --delay 60 "$@"
}
# exit_viewer: File > Exit in the viewer's $window, and the program (the
# background job $pid, emptied then) ends with status 0.
exit_viewer() {
  press "$window" alt+f x
  local status=0
  timeout 20 tail --pid="$pid" -f /dev/null || fail "the viewer is still running after File > Exit"
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the viewer ended with status $status"
}
type_into() {
  local window=$1
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.2
  xdotool type --delay 30 "$2"
}

. "$(dirname "${BASH_SOURCE[0]}")/../viewer/screen_box.sh"

# check_picture WINDOW EXPECTED: the image, image_w by image_h pixels, is
# drawn centred in the client area (the box of the margins' colour $margin)
# at its own size, every pixel as in EXPECTED; screenshots go to $shot and
# the crop to $work/drawn.png.
check_picture() {
  local window=$1 expected=$2 tries=0 client_w client_h client_x client_y x y
  while :; do
    import -window "$window" "$shot"
    read -r client_w client_h client_x client_y < <(box_of "$margin")
    x=$((client_x + (client_w - image_w) / 2))
    y=$((client_y + (client_h - image_h) / 2))
    convert "$shot" -crop "${image_w}x${image_h}+$x+$y" +repage "$work/drawn.png"
    if [ "$(compare -metric AE "$work/drawn.png" "$expected" null: 2>&1)" = 0 ]; then
      return 0
    fi
    tries=$((tries + 1))
    [ $tries -lt 50 ] || fail "the picture on screen (client ${client_w}x${client_h}+$client_x+$client_y) differs from $expected"
    sleep 0.2
  done
}
