#!/usr/bin/env bash
# The performance bench: installs what is missing, builds in release mode into build-bench/,
# then runs its parts, each of which prints its table. Without a part name it runs the
# summary, which says it all in one run (a few minutes):
#   summary  orlimba beside less -R, 5 runs in turns, median [min-max]: CPU and bytes per
#            key (Down, Up, PgDn, PgUp, End, Home, n) at 80x25 and 200x60 on text, git log
#            -p and man bash, wrapped and chopped; start-up and peak memory on a small file
#            in both modes; the line count of 1 GiB beside wc -l (bench/summary_bench)
# and by name the detailed parts:
#   pc     orlimba and less side by side in the same 80x25 terminal, key by key
#          (bench/terminal_bench)
#   pager  the same for orlimba --linux, at 80x25 and at 200x60 (terminal_bench --linux)
#   linux  orlimba --linux and less: the 1 GiB file, made once into build-bench/bench-cache/,
#          bytes per key on ordinary text at 80x25 and 200x60, a slow pipe, the filter,
#          follow, and the 1 GiB file and yes through a pipe (bench/linux_bench)
#   micro  the in-process micro-benchmarks
#   zeros  the load of 300 lines and 1 GiB of zero bytes, beside cat (bench/zero_load_bench.sh)
#   all    every part, the summary first
#
#   bash scripts/bench.sh [ARGS]                       the summary, ARGS to it (--help)
#   bash scripts/bench.sh PART [ARGS]                  that part alone, ARGS to it (--help)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build-bench"
part=summary
case ${1:-} in summary | pc | pager | linux | micro | zeros | all) part=$1 && shift ;; esac
"$top/scripts/install-deps.sh" bench
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORLIMBA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target orlimba terminal_bench linux_bench micro_bench \
  summary_bench
runs() { [ "$part" = all ] || [ "$part" = "$1" ]; }
if runs summary; then
  echo
  "$dir/bench/summary_bench" "$@"
fi
[ "$part" = all ] && set --
if runs pc; then
  echo
  "$dir/bench/terminal_bench" "$@"
fi
if runs pager; then
  echo
  "$dir/bench/terminal_bench" --linux "$@"
  echo
  "$dir/bench/terminal_bench" --linux --size 200x60 "$@"
fi
[ "$part" = all ] && set --
if runs linux; then
  echo
  "$dir/bench/linux_bench" "$@"
fi
if runs micro; then
  echo
  "$dir/bench/micro_bench" --benchmark_min_time=0.2 "$@"
fi
if runs zeros; then
  echo
  bash "$top/bench/zero_load_bench.sh" "$dir/orlimba" "$dir/zero-load"
fi
