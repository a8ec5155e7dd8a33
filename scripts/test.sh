#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in four
# legs, each timed:
#   Linux    build-test       everything, every test
#   ASan     build-test-asan  everything under AddressSanitizer and UBSan
#                             (GLIMMERBOX_SANITIZE), every test but those
#                             in SANITIZER_SKIP
#   TSan     build-test-tsan  the threaded suites (CTest label "threads",
#                             target glimmerbox_threaded_tests) under
#                             ThreadSanitizer (GLIMMERBOX_TSAN)
#   Windows  build-test-win64, build-test-win32: scripts/test-win32.sh,
#                             the Windows builds' tests under Wine
# GLIMMERBOX_TEST_BUILD names another folder for the Linux build (the others
# take its name with -asan, -tsan, -win64 and -win32 after it);
# GLIMMERBOX_JOBS the number of jobs (default: every processor). A failing
# leg doesn't stop the next; the status is 1 when any failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${GLIMMERBOX_TEST_BUILD:-$root/build-test}"
jobs="${GLIMMERBOX_JOBS:-$(nproc)}"
bash "$root/scripts/deps.sh"

# Left out of the sanitizer legs: the Debian package (its release build is
# not sanitized: the Linux leg checks it) and the checks that run no code of
# ours (the Win32 headers compiled by MinGW-w64, the desktop entry and the
# AppStream metadata validated by their tools).
SANITIZER_SKIP='^(debian_package|platform_svc_fidelity_.*|desktop_entry_validates|metainfo_validates)$'

status=0
failures=()
times=()

# run_ctest FOLDER ARGS...: the tests of FOLDER, headless.
run_ctest() {
  local folder=$1
  shift
  (cd "$folder" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 600 "$@")
}

# configure FOLDER OPTIONS...: a build of this tree with its tests.
configure() {
  local folder=$1
  shift
  cmake -S "$root" -B "$folder" -DGLIMMERBOX_TESTS=ON "$@" >/dev/null
}

start=$SECONDS
configure "$build"
cmake --build "$build" -j"$jobs"
run_ctest "$build" || failures+=("Linux: tests failed in $build")
times+=("Linux $((SECONDS - start))")

# Any report ends the program with a failure. Third-party libraries' leaks
# are listed, each with its reason, in tests/sanitizer/lsan.supp.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

start=$SECONDS
configure "$build-asan" -DGLIMMERBOX_SANITIZE=ON -DGLIMMERBOX_BENCH=OFF
cmake --build "$build-asan" -j"$jobs"
run_ctest "$build-asan" -E "$SANITIZER_SKIP" || failures+=("ASan: tests failed in $build-asan")
times+=("ASan $((SECONDS - start))")

start=$SECONDS
configure "$build-tsan" -DGLIMMERBOX_TSAN=ON -DGLIMMERBOX_BENCH=OFF
cmake --build "$build-tsan" -j"$jobs" --target glimmerbox_threaded_tests
run_ctest "$build-tsan" -L threads || failures+=("TSan: tests failed in $build-tsan")
times+=("TSan $((SECONDS - start))")

# Then the same sources as Windows programs, tested under Wine.
start=$SECONDS
bash "$root/scripts/test-win32.sh" "$build" || failures+=("Windows: see scripts/test-win32.sh's report above")
times+=("Windows $((SECONDS - start))")

for leg in "${times[@]}"; do
  echo "test: the ${leg% *} leg took ${leg##* } s" >&2
done
for failure in "${failures[@]}"; do
  echo "FAILED: $failure" >&2
  status=1
done
exit $status
