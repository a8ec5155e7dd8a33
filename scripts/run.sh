#!/usr/bin/env bash
# Installs what is missing, builds the viewer and tavlin, and starts the
# viewer: scripts/run.sh [FILE]. It needs a display (DISPLAY or
# WAYLAND_DISPLAY); without one, say `xvfb-run -a bash scripts/run.sh`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --run-only
cmake -S "$root" -B "$root/build" -DGLIMMERBOX_TESTS=OFF -DGLIMMERBOX_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target glimmerbox tavlin_cli
# --help and --version answer without one.
case "$#:${1:-}" in
  1:--help|1:--version) ;;
  *)
    if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "run: no display found: set DISPLAY (or WAYLAND_DISPLAY), or run it under Xvfb: xvfb-run -a bash scripts/run.sh [FILE]" >&2
      exit 1
    fi ;;
esac
exec "$root/build/viewer/glimmerbox" "$@"
