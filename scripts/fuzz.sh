#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 60).
# A crash, a sanitizer report, a leak, a hang or running out of memory fails the run.
#   bash scripts/fuzz.sh 60                 every target for a minute
#   bash scripts/fuzz.sh 3600 fuzz_console  one target for an hour
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
"$top/scripts/install-deps.sh" fuzz
build="$top/build-fuzz"
CXX=clang++ cmake -S "$top" -B "$build" -DORLIMBA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$top"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in "${targets[@]}"; do
  seeds="$top/tests/fuzz/corpus/${t#fuzz_}"
  mkdir -p "$work/$t"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$t"/
  echo "== $t for ${seconds}s"
  status=0
  (cd "$work" && "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 "$work/$t" >"$work/$t.log" 2>&1) || status=$?
  tail -n 40 "$work/$t.log"
  [ "$status" -eq 0 ] || { echo "$t failed (status $status)"; exit 1; }
done
echo "fuzzing: ${#targets[@]} passed, 0 failed"
