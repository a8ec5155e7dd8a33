#!/usr/bin/env bash
# The clipboard on a real X server: a program of ours copies a bitmap, and
# xclip, as any other program would, lists the offered targets and pastes
# the PNG and the BMP, which must hold the bitmap's pixels and bytes.
#   clipboard_x11.sh HELPER
# Prints "SKIPPED: ..." and succeeds when xvfb-run or xclip is missing.
set -euo pipefail
helper=$1

if [ -z "${GLIMMERBOX_UNDER_X:-}" ]; then
  for tool in xvfb-run xclip; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool is not installed"
      exit 0
    fi
  done
  GLIMMERBOX_UNDER_X=1 exec xvfb-run -a bash "$0" "$@"
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The helper says "ready" once the bitmap is on the clipboard.
coproc SERVER { QT_QPA_PLATFORM=xcb exec "$helper" serve 2>"$work/server.log"; }
server_pid=$SERVER_PID
if ! read -r -t 30 line <&"${SERVER[0]}" || [ "$line" != "ready" ]; then
  echo "the helper did not put the bitmap on the clipboard:" >&2
  cat "$work/server.log" >&2
  exit 1
fi

targets=$(timeout 30 xclip -selection clipboard -t TARGETS -o)
echo "targets offered: $(echo "$targets" | tr '\n' ' ')"
png_line=$(echo "$targets" | grep -n -x 'image/png' | cut -d: -f1 || true)
bmp_line=$(echo "$targets" | grep -n -x 'image/bmp' | cut -d: -f1 || true)
if [ -z "$png_line" ] || [ -z "$bmp_line" ] || [ "$png_line" -gt "$bmp_line" ]; then
  echo "image/png must be offered, and before image/bmp" >&2
  exit 1
fi
first_image=$(echo "$targets" | grep '^image/' | head -n 1)
if [ "$first_image" != "image/png" ]; then
  echo "the first image type offered is $first_image, not image/png" >&2
  exit 1
fi

timeout 30 xclip -selection clipboard -t image/png -o >"$work/pasted.png"
timeout 30 xclip -selection clipboard -t image/bmp -o >"$work/pasted.bmp"
"$helper" check "$work/pasted.png" "$work/pasted.bmp"
