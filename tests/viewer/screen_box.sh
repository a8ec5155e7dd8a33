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

# press_key KEY: the key typed into "$window", focused first.
press_key() {
  xdotool windowfocus --sync "$window"
  xdotool key "$1"
}
