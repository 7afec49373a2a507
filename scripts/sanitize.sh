#!/usr/bin/env bash
# The test suite under the sanitizers; any report fails the run.
#   scripts/sanitize.sh asan [build-dir]   whole suite, AddressSanitizer + UBSan
#                                          (default build dir build-asan)
#   scripts/sanitize.sh tsan [build-dir]   threaded tests, ThreadSanitizer
#                                          (default build dir build-tsan)
# The threaded tests are those labelled "threaded" in ctest, plus any whose
# name matches TSAN_REGEX (default below) for tests not yet labelled.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=${1:-}
case "$mode" in
asan)
    build=${2:-build-asan}
    # GCC's -Wmaybe-uninitialized misfires on libstdc++'s <regex> once the
    # sanitizer's checks are inlined; the normal build keeps it.
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -Wno-maybe-uninitialized"
    ;;
tsan)
    build=${2:-build-tsan}
    flags="-fsanitize=thread -fno-omit-frame-pointer -O1"
    ;;
*)
    echo "usage: $0 asan|tsan [build-dir]" >&2
    exit 2
    ;;
esac
jobs=${JOBS:-2}
tsan_regex=${TSAN_REGEX:-'^Rings_Threads\.'}

# Every report also goes to a file, so one from a child process (the
# simulator, the program under an end-to-end test) fails the run even when
# its test does not look at the exit code.
logs=$root/$build/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"
# Set for the build too: gtest_discover_tests runs every test binary once.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$logs/asan
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan
# Leaks inside system libraries only (Qt, fontconfig); never our own code.
export LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:log_path=$logs/tsan

reports() {
    local found=0 f
    for f in "$logs"/*; do
        [ -e "$f" ] || continue
        found=1
        echo "sanitize: report in $f" >&2
        cat "$f" >&2
    done
    return $found
}

# g++ as for the normal build (Qt is built with it); only a fresh build
# directory picks the compiler.
CC=${CC:-gcc} CXX=${CXX:-g++} cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs"

cd "$build"
# A test that hangs under a sanitizer is a failure, not a stuck CI run.
common=(--output-on-failure --no-tests=ignore --timeout 300 -j "$jobs")
if [ "$mode" = asan ]; then
    status=0
    ctest "${common[@]}" || status=1
    reports || status=1
    exit $status
fi
# Labelled tests, then the unlabelled ones that the name picks up; both sets
# run even when the first fails.
total=$( { ctest -N -L threaded; ctest -N -R "$tsan_regex" -LE threaded; } | grep -c '^ *Test *#' || true)
if [ "$total" -eq 0 ]; then
    echo "sanitize: no threaded tests found" >&2
    exit 1
fi
status=0
ctest "${common[@]}" -L threaded || status=1
ctest "${common[@]}" -R "$tsan_regex" -LE threaded || status=1
echo "sanitize: $total threaded tests under ThreadSanitizer"
reports || status=1
exit $status
