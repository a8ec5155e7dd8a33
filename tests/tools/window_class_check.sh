#!/usr/bin/env bash
# Starts the viewer on a virtual X display and checks that its main window's
# WM_CLASS is the StartupWMClass of the desktop entry, by which an X11
# desktop ties the window to the entry (and shows the entry's icon for it).
#   window_class_check.sh GLIMMERBOX DESKTOP_ENTRY    (run under xvfb-run)
set -euo pipefail
program=$1
entry=$2
want=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$want" ] || { echo "no StartupWMClass in $entry"; exit 1; }

settings=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$settings"' EXIT
XDG_CONFIG_HOME=$settings QT_QPA_PLATFORM=xcb "$program" &
pid=$!

window=""
for _ in $(seq 1 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Glimmerbox": \(/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the main window never appeared"; exit 1; }

classes=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
echo "WM_CLASS: $classes; StartupWMClass: $want"
case "$classes" in
  *"\"$want\""*) exit 0 ;;
  *) exit 1 ;;
esac
