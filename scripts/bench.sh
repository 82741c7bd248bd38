#!/usr/bin/env bash
# The performance bench: installs what is missing, builds in release mode into build-bench/,
# then runs its parts, each of which prints its table:
#   pc     orlimba and less side by side in the same terminal (bench/terminal_bench)
#   linux  orlimba --linux and less: the 1 GiB file, made once into build-bench/bench-cache/,
#          and the bytes per key at 80x25 and 200x60 (bench/linux_bench)
#   micro  the in-process micro-benchmarks
#
#   bash scripts/bench.sh [ARGS]              every part; ARGS go to the pc part, as before
#   bash scripts/bench.sh pc|linux|micro [ARGS]   that part alone, ARGS to it (--help lists them)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build-bench"
part=all
case ${1:-} in pc | linux | micro) part=$1 && shift ;; esac
"$top/scripts/install-deps.sh" bench
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORLIMBA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target orlimba terminal_bench linux_bench micro_bench
if [ "$part" = all ] || [ "$part" = pc ]; then
  echo
  "$dir/bench/terminal_bench" "$@"
fi
if [ "$part" = all ] || [ "$part" = linux ]; then
  echo
  if [ "$part" = linux ]; then "$dir/bench/linux_bench" "$@"; else "$dir/bench/linux_bench"; fi
fi
if [ "$part" = all ] || [ "$part" = micro ]; then
  echo
  if [ "$part" = micro ]; then set -- --benchmark_min_time=0.2 "$@"; else set -- --benchmark_min_time=0.2; fi
  "$dir/bench/micro_bench" "$@"
fi
