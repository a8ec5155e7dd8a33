#!/usr/bin/env bash
# tavlin's batch conversion against the number of processors, and against
# ImageMagick's mogrify on the same files in the same run: FILES generated
# photo-like 1000 x 750 BMP files (24 bits) encoded to PNG, and those PNG
# files decoded back to BMP, with -j 1 and with the default -j (one worker
# per processor tavlin may run on).
#   bash bench/tavlin_batch.sh [FILES [RUNS]]      (default 200 files, 3 runs)
# Builds tavlin in Release in build-perf (GLIMMERBOX_BENCH_BUILD for another
# folder; BUILD_JOBS for the build's parallelism; TMPDIR for where the files
# go). Each figure is the fastest of RUNS runs, the one least disturbed by
# the rest of the machine. MB/s counts the BMP files' bytes both ways. The goal: the default -j at least 0.8 x processors
# x the -j 1 throughput, and faster than mogrify.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERBOX_BENCH_BUILD:-$root/build-perf}"
count="${1:-200}"
runs="${2:-3}"
processors=$(nproc)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-$processors}" --target tavlin_cli >/dev/null
tavlin="$build/tools/tavlin"
command -v mogrify >/dev/null || { echo "mogrify not found: scripts/deps.sh installs imagemagick" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavlin-batch-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bmp"

# The viewer benchmark's photo generator, a different seed per file.
python3 - "$root/bench/viewer" "$work/bmp" "$count" "$processors" <<'PYTHON'
import multiprocessing, os, sys
sys.path.insert(0, sys.argv[1])
import make_images

folder, count, workers = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def make(index):
    rows = make_images.photo_rows(1000, 750, 3, 100 + index)
    path = os.path.join(folder, "photo%03d.bmp" % index)
    make_images.write_bmp(path, 1000, 750, 24, [make_images.pad(r) for r in rows])

with multiprocessing.Pool(workers) as pool:
    pool.map(make, range(count))
PYTHON

bmp_bytes=$(du -cb "$work"/bmp/*.bmp | tail -1 | cut -f1)
now() { date +%s.%N; }

# run NAME OUTPUT COMMAND...: the fastest of the runs of the command, each
# into an empty folder OUTPUT, and its files/s and MB/s.
declare -A seconds
run() {
    local name=$1 output=$2
    shift 2
    local best="" start end took
    for _ in $(seq "$runs"); do
        rm -rf "$output"
        mkdir -p "$output"
        start=$(now)
        "$@" >/dev/null 2>"$work/last.err" || { cat "$work/last.err" >&2; exit 1; }
        end=$(now)
        took=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
    done
    seconds[$name]=$best
    printf '%-28s %7.2f s %8.1f files/s %8.1f MB/s\n' "$name" "$best" \
        "$(echo "$count / $best" | bc -l)" "$(echo "$bmp_bytes / 1000000 / $best" | bc -l)"
}

echo "$count files of 1000 x 750 x 24 bits, $((bmp_bytes / 1000000)) MB of BMP; $processors processors;" \
     "fastest of $runs runs; load $(cut -d' ' -f1-3 /proc/loadavg)"
run "encode, tavlin -j 1" "$work/png1" "$tavlin" encode -j 1 -o "$work/png1" "$work"/bmp/*.bmp
run "encode, tavlin -j $processors" "$work/pngN" "$tavlin" encode -o "$work/pngN" "$work"/bmp/*.bmp
run "encode, mogrify" "$work/pngM" mogrify -path "$work/pngM" -format png "$work"/bmp/*.bmp
run "decode, tavlin -j 1" "$work/back1" "$tavlin" decode -j 1 -o "$work/back1" "$work"/png1/*.png
run "decode, tavlin -j $processors" "$work/backN" "$tavlin" decode -o "$work/backN" "$work"/png1/*.png
run "decode, mogrify" "$work/backM" mogrify -path "$work/backM" -format bmp "$work"/png1/*.png

cmp -s <(cd "$work/png1" && cat ./*.png | sha256sum) <(cd "$work/pngN" && cat ./*.png | sha256sum) ||
    { echo "the PNG files differ between -j 1 and -j $processors" >&2; exit 1; }

# check WAY: scaling from -j 1 against 0.8 x processors, and against mogrify.
check() {
    local way=$1 one=${seconds["$1, tavlin -j 1"]} all=${seconds["$1, tavlin -j $processors"]}
    local magick=${seconds["$1, mogrify"]}
    local scaling goal
    scaling=$(echo "$one / $all" | bc -l)
    goal=$(echo "0.8 * $processors" | bc -l)
    printf '%s: -j %d is %.1f x -j 1 (goal %.1f: %s); %.1f x mogrify (goal > 1: %s)\n' "$way" "$processors" \
        "$scaling" "$goal" "$([ "$(echo "$scaling >= $goal" | bc)" = 1 ] && echo met || echo missed)" \
        "$(echo "$magick / $all" | bc -l)" "$([ "$(echo "$magick > $all" | bc)" = 1 ] && echo met || echo missed)"
}
check encode
check decode
