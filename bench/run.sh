#!/usr/bin/env bash
# Builds and runs benchmarks and prints one table of their figures, with the
# machine they came from.
#
#   bench/run.sh                      every benchmark (about 3 minutes)
#   bench/run.sh program [options]    the program against the simulator
#   bench/run.sh program --minutes 10 the same, connected for 10 minutes
#                                     (the memory-growth run)
#   bench/run.sh comm_idle [seconds]  the idle serial channel
#   bench/run.sh cli_record [seconds] doririvi-cli record against the simulator
#                                     (a minute by default)
#   bench/run.sh cli_speed [runs]     doririvi-cli status, settings get and
#                                     settings apply, start to exit (9 runs)
#   bench/run.sh mqtt [seconds]       doririvi-cli mqtt beside record, through a
#                                     local mosquitto: CPU and frame-to-message
#                                     latency (a minute by default)
#
# Names are the add_benchmark names without "_bench". Arguments after the
# names go to each named benchmark (`program_bench --help` lists its own).
# BUILD selects the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 --target benchmarks >/dev/null

names=()
while [ $# -gt 0 ] && [ -x "$build/bin/${1}_bench" ]; do
  names+=("$1")
  shift
done
if [ ${#names[@]} -eq 0 ]; then
  if [ $# -gt 0 ]; then
    echo "bench/run.sh: no benchmark named '$1'" >&2
    exit 2
  fi
  # The program's figures first; the channel's after.
  names=(program $(cd "$build/bin" && ls *_bench | sed 's/_bench$//' | grep -vx program))
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
mem=$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)
os=$(. /etc/os-release && echo "$PRETTY_NAME")
qt=$(pkg-config --modversion Qt6Core 2>/dev/null || echo "?")
echo "Machine: $(nproc) CPUs ($cpu), $mem RAM, Linux $(uname -r), $os, Qt $qt"
echo "Run: $(date -u '+%Y-%m-%d %H:%M UTC'), load average at start $(cut -d' ' -f1-3 /proc/loadavg)" \
     "(1, 5, 15 min), build type RelWithDebInfo"
echo
echo "| Figure | Value | Goal | How measured |"
echo "|---|---|---|---|"
for name in "${names[@]}"; do
  BENCH_ROWS=1 "$build/bin/${name}_bench" "$@"
done
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
