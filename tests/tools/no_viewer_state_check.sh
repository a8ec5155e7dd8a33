#!/usr/bin/env bash
# The command-line converter links none of the viewer's state: it defines
# neither the state record `viewer` nor a function that works on it (the
# settings, the image on display, its properties and text). The viewer
# program must show them, so that the check itself is known to see symbols.
#
#   no_viewer_state_check.sh TAVLIN GLIMMERBOX
set -euo pipefail
tool=$1 program=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v nm >/dev/null || fail "nm is missing (package binutils)"

# The names of the functions and variables a binary defines, without
# parameter lists.
defined() { nm -C --defined-only "$1" | sed -E 's/^[0-9a-f]* +[A-Za-z] +//; s/\(.*//'; }
pattern='^(viewer|free_image|record_bmp_properties|record_png_properties|image_width|image_height|build_info_text|set_default_settings|load_settings|save_settings|keep_placement|kept_placement)$'

symbols=$(defined "$tool")
grep -qx 'main' <<<"$symbols" || fail "$tool has no symbols to look at"
found=$(grep -E "$pattern" <<<"$symbols" || true)
[ -z "$found" ] || fail "$tool defines the viewer's state: $(echo "$found" | paste -sd ' ')"
grep -qx 'viewer' <<<"$(defined "$program")" || fail "the check finds no state record even in $program"
echo "PASS: no viewer state in $tool"
