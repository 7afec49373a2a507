#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Exits non-zero when a fuzzer finds a crash or a failed check; the crashing
# input is kept in the artifact directory printed at the end.
#   scripts/fuzz.sh [build-dir]    (default build-fuzz)
# LINK_SECONDS / ENCODER_SECONDS override the run times (45 s / 15 s).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-fuzz}
link_seconds=${LINK_SECONDS:-45}
encoder_seconds=${ENCODER_SECONDS:-15}

bash scripts/install-deps.sh clang

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORIRIVI_FUZZ=ON >/dev/null
cmake --build "$build" -j 2 --target fuzz_link fuzz_encoder

# The fuzzers add what they find to their corpus: work on a copy so the seeds
# in the repository stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$root/$build/fuzz-artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"

status=0
run() { # name seconds max_len
    local name=$1 seconds=$2 max_len=$3
    mkdir -p "$work/$name"
    cp "tests/fuzz/corpus_$name"/* "$work/$name"/
    echo "fuzz: $name for ${seconds}s"
    if ! "$build/bin/fuzz_$name" "$work/$name" \
        -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$artifacts/$name-" -print_final_stats=1 \
        >"$work/$name.log" 2>&1; then
        status=1
        echo "fuzz: $name FAILED" >&2
        # The report is at the end; the progress lines before it are noise.
        grep -v -E '^#[0-9]+' "$work/$name.log" | tail -n 200 >&2
    else
        grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$work/$name.log" || true
    fi
}
run link "$link_seconds" 2048
run encoder "$encoder_seconds" 300

if [ $status -ne 0 ]; then
    echo "fuzz: crashing inputs in $artifacts (replay: $build/bin/fuzz_<name> <file>)" >&2
fi
exit $status
