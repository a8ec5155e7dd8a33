#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each program ends with its
# comparison lines (tavlin / plain libpng ratios, paint times against 5 ms,
# turn times against 60 ms, thumbnails against the full decode).
#   bash bench/run.sh [REPETITIONS]     (default 5; medians are compared)
# Extra Google Benchmark options can go in BENCH_ARGS, e.g.
#   BENCH_ARGS=--benchmark_filter=decode bash bench/run.sh 3
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
repetitions="${1:-5}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLIMMERBOX_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tavlin_bench gdi_bench turn_bench animation_bench
cmake --build "$build" -j"$(nproc)" --target tavlin_bench gdi_bench turn_bench thumbnail_bench

args=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
      --benchmark_report_aggregates_only=true)
if [ "$repetitions" -le 1 ]; then args=(); fi
# shellcheck disable=SC2086
"$build/bench/tavlin_bench" "${args[@]}" ${BENCH_ARGS:-}
# shellcheck disable=SC2086
"$build/bench/gdi_bench" "${args[@]}" ${BENCH_ARGS:-}
# shellcheck disable=SC2086
"$build/bench/turn_bench" "${args[@]}" ${BENCH_ARGS:-}
# shellcheck disable=SC2086
"$build/bench/animation_bench" "${args[@]}" ${BENCH_ARGS:-}
"$build/bench/thumbnail_bench" "${args[@]}" ${BENCH_ARGS:-}
