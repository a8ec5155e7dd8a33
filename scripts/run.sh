#!/usr/bin/env bash
# Installs what is missing, builds and starts the viewer: scripts/run.sh [FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --run-only
cmake -S "$root" -B "$root/build" -DGLIMMERBOX_TESTS=OFF -DGLIMMERBOX_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target glimmerbox
exec "$root/build/viewer/glimmerbox" "$@"
