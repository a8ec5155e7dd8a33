# What the real-window tests share, sourced by each with its arguments:
#   source xvfb_session.sh GLIMMERBOX [--inside]
# The screen is 1024 x 768 unless the test sets xvfb_screen (WxHxDEPTH)
# before.
# Without --inside the test runs itself again under xvfb-run (exit status
# 77, skipped, when xvfb-run, xdotool or ImageMagick is missing). Inside,
# it gets $viewer, a scratch folder $work (removed at exit, with the viewer
# started as $pid killed), settings of its own, Qt on X, and fail().
viewer=$1
if [ "${2:-}" != --inside ]; then
  for tool in xvfb-run xdotool import convert; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/deps.sh installs it)"
      exit 77
    fi
  done
  exec xvfb-run -a -s "-screen 0 ${xvfb_screen:-1024x768x24}" bash "$0" "$viewer" --inside
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=xcb

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
