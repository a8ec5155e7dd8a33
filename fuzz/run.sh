#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UBSan, libFuzzer) and
# runs each of them for SECONDS, all targets side by side.
#   bash fuzz/run.sh SECONDS [TARGET...]
# TARGET: decode, encode, gdi_dib, viewer_bmp, layout_agree, colour_source,
#   animation (default: all seven).
# FUZZ_WORKERS: processes in all (default: the cores less one, at most 8),
#   shared out among the targets; each target runs in libFuzzer's fork mode
#   with that many workers and goes on past a crash.
# Corpora, crash inputs and logs go to $GLIMMERBOX_FUZZ_WORK (default
# build-fuzz/fuzz-work): corpus/TARGET, artifacts/TARGET, logs/TARGET.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERBOX_FUZZ_BUILD:-$root/build-fuzz}"
work="${GLIMMERBOX_FUZZ_WORK:-$build/fuzz-work}"
pngsuite="${GLIMMERBOX_PNGSUITE_DIR:-$root/tests/data/pngsuite}"

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: bash fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds="$1"
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(decode encode gdi_dib viewer_bmp layout_agree colour_source animation); fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DGLIMMERBOX_FUZZ=ON -DGLIMMERBOX_TESTS=OFF \
  -DGLIMMERBOX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_targets=(fuzz_seeds)
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j"$(nproc)" --target "${build_targets[@]}"

mkdir -p "$work"
rm -rf "$work/seeds"
"$build/fuzz/fuzz_seeds" "$work/seeds" "$pngsuite"

cores=$(nproc)
total="${FUZZ_WORKERS:-$(( cores > 1 ? cores - 1 : 1 ))}"
if [ -z "${FUZZ_WORKERS:-}" ] && [ "$total" -gt 8 ]; then total=8; fi
per_target=$(( total / ${#targets[@]} ))
if [ "$per_target" -lt 1 ]; then per_target=1; fi

# A huge allocation request gives null, as the C library does, instead of
# stopping the run; code that then uses the null still crashes.
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

run_target() {
  local t="$1" dict="$root/fuzz/bmp.dict" max_len=4096
  if [ "$t" = decode ]; then dict="$root/fuzz/png.dict"; max_len=8192; fi
  if [ "$t" = colour_source ]; then dict="$root/fuzz/colour.dict"; max_len=8192; fi
  if [ "$t" = animation ]; then dict="$root/fuzz/png.dict"; max_len=8192; fi
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t" "$work/logs"
  (cd "$work/logs" && "$build/fuzz/fuzz_$t" "$work/corpus/$t" "$work/seeds/$t" \
      -fork="$per_target" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
      -max_total_time="$seconds" -max_len="$max_len" -dict="$dict" -timeout=20 -rss_limit_mb=2560 \
      -artifact_prefix="$work/artifacts/$t/" -print_final_stats=1 >"$work/logs/$t.log" 2>&1) || true
}

echo "fuzzing ${targets[*]} for ${seconds}s, $per_target worker(s) each"
for t in "${targets[@]}"; do run_target "$t" & done
wait
# Workers stopped at the end (or by a crash) leave their temporary files.
rm -f /tmp/glimmerbox-fuzz-*.tmp

# The fork-mode status lines start with "#<executions>:".
echo
printf '%-12s %14s %8s %s\n' target executions corpus "crash/timeout/oom inputs"
for t in "${targets[@]}"; do
  log="$work/logs/$t.log"
  execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  corpus=$(find "$work/corpus/$t" -type f | wc -l)
  found=$(find "$work/artifacts/$t" -type f | wc -l)
  printf '%-12s %14s %8s %s\n' "$t" "${execs:-?}" "$corpus" "$found"
done
if find "$work/artifacts" -type f | grep -q .; then
  echo
  echo "inputs kept (minimise with: fuzz_TARGET -minimize_crash=1 -runs=10000 FILE):"
  find "$work/artifacts" -type f | sort
fi
