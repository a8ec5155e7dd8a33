# Sourced by the scripts that check the viewer on a real screen.
#
# box_of COLOUR: the bounding box of the pixels of that colour in the
# screenshot "$shot", as "W H X Y". (Every other pixel turns black and a
# black border makes sure the corners are too, since the box is found
# against the corners' colour.)
box_of() {
  local w h x y
  read -r w h x y < <(convert "$shot" -fill black +opaque "$1" -bordercolor black -border 1 \
    -format '%@\n' info: | tr 'x+' '  ')
  echo "$w $h $((x - 1)) $((y - 1))"
}

# wait_for_image W H: waits (up to 10 s) until the red (#FF0000) pixels of
# a screenshot of "$window" in "$shot" make a W x H box, which it leaves in
# red_w, red_h, red_x and red_y.
wait_for_image() {
  local want_w=$1 want_h=$2 tries=0
  while :; do
    import -window "$window" "$shot"
    read -r red_w red_h red_x red_y < <(box_of '#FF0000')
    [ "$red_w $red_h" = "$want_w $want_h" ] && return 0
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "image drawn ${red_w}x${red_h}, expected ${want_w}x${want_h}"
    sleep 0.1
  done
}

# press_key KEY: the key typed into "$window", focused first.
press_key() {
  xdotool windowfocus --sync "$window"
  xdotool key "$1"
}
