#!/usr/bin/env bash
# The performance bench: installs what is missing, builds in release mode into build-bench/,
# then runs its parts, each of which prints its table:
#   pc     orlimba and less side by side in the same 80x25 terminal, key by key
#          (bench/terminal_bench)
#   pager  the same for orlimba --linux, at 80x25 and at 200x60 (terminal_bench --linux)
#   linux  orlimba --linux and less: the 1 GiB file, made once into build-bench/bench-cache/,
#          bytes per key on ordinary text at 80x25 and 200x60, a slow pipe, the filter and
#          follow (bench/linux_bench)
#   micro  the in-process micro-benchmarks
#   zeros  the load of 300 lines and 1 GiB of zero bytes, beside cat (bench/zero_load_bench.sh)
#
#   bash scripts/bench.sh [ARGS]                      every part; ARGS go to pc and pager
#   bash scripts/bench.sh pc|pager|linux|micro|zeros [ARGS]  that part alone, ARGS to it (--help)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build-bench"
part=all
case ${1:-} in pc | pager | linux | micro | zeros) part=$1 && shift ;; esac
"$top/scripts/install-deps.sh" bench
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORLIMBA_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target orlimba terminal_bench linux_bench micro_bench
runs() { [ "$part" = all ] || [ "$part" = "$1" ]; }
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
