#!/usr/bin/env bash
# Animated PNGs, measured (never as tests): the library's frame preparation
# and the cost before the first frame (animation_bench, Google Benchmark),
# then the viewer playing on its real timers, offscreen: every frame's
# lateness over 100 loops (goal: within one 10 ms tick) and a 1920 x 1080
# animation of 30 frames at 30 a second (its rate, and the user-interface
# thread's processor time per frame).
#   bash bench/viewer/animation.sh [SECONDS]   (default 10: the rate's run)
# Builds in Release in $GLIMMERBOX_BENCH_BUILD (default build-perf).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
seconds="${1:-10}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target animation_bench animation_play_bench

"$build/bench/animation_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
export QT_QPA_PLATFORM=offscreen
echo
"$build/bench/viewer/animation_play_bench" drift 100
"$build/bench/viewer/animation_play_bench" rate "$seconds"
