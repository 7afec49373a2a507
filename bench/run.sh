#!/usr/bin/env bash
# Builds and runs benchmarks: bench/run.sh [name ...] (default: all).
# Names are the add_benchmark names without "_bench", e.g. comm_idle.
# BUILD selects the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 --target benchmarks >/dev/null
if [ $# -eq 0 ]; then
  set -- $(cd "$build/bin" && ls *_bench | sed 's/_bench$//')
fi
for name in "$@"; do
  "$build/bin/${name}_bench"
done
