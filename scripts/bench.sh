#!/usr/bin/env bash
# The performance bench: installs what is missing, builds in release mode into build-bench/,
# drives orlimba and less side by side in the same terminal and prints the table, then runs
# the in-process micro-benchmarks and the load of a file of zero bytes. Arguments go to the
# terminal bench (--runs N, --show-bytes).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build-bench"
"$top/scripts/install-deps.sh" bench
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORLIMBA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target orlimba terminal_bench micro_bench
echo
"$dir/bench/terminal_bench" "$@"
# The Linux viewer against less, in the window of the PC and in a large one.
echo
"$dir/bench/terminal_bench" --linux "$@"
echo
"$dir/bench/terminal_bench" --linux --size 200x60 "$@"
echo
"$dir/bench/micro_bench" --benchmark_min_time=0.2
echo
bash "$top/bench/zero_load_bench.sh" "$dir/orlimba" "$dir/zero-load"
