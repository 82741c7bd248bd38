#!/usr/bin/env bash
# A load that keeps almost nothing: 300 lines, then 1 GiB of zero bytes, which the viewer
# drops. It prints the viewer's time to its end beside cat's time to read the same bytes,
# medians of RUNS runs once the file is in the page cache. It measures; it asserts nothing.
#   zero_load_bench.sh ORLIMBA FOLDER [RUNS]
set -euo pipefail
viewer=$1
folder=$2
runs=${3:-5}
mkdir -p "$folder"
file="$folder/zeros.txt"  # a DOS name: the viewer takes it without --linux
for i in $(seq 300); do printf 'line %d\r\n' "$i"; done >"$file"
truncate -s $(($(stat -c %s "$file") + 1024 * 1024 * 1024)) "$file"
cat "$file" >/dev/null  # once, so that every run reads from memory

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Without a controlling terminal (setsid) the viewer draws nothing and ends at the end of
# standard input, so the time is the load's.
viewer_runs=() cat_runs=()
for _ in $(seq "$runs"); do
  start=$(now)
  status=0
  (cd "$folder" && setsid -w "$viewer" zeros.txt </dev/null >/dev/null 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "zero_load_bench: the viewer ended with status $status" >&2
    exit 1
  fi
  viewer_runs+=($(($(now) - start)))
  start=$(now)
  cat "$file" >/dev/null
  cat_runs+=($(($(now) - start)))
done
ms() { awk '{ printf "%.0f", $1 / 1e6 }'; }
v=$(printf '%s\n' "${viewer_runs[@]}" | median | ms)
c=$(printf '%s\n' "${cat_runs[@]}" | median | ms)
echo "300 lines and 1 GiB of zero bytes, from the page cache (medians of $runs runs):"
printf '  %-34s %8s ms\n' "orlimba, loaded to its end" "$v" "cat, the same bytes read" "$c"
echo "  ratio orlimba / cat: $(awk -v a="$v" -v b="$c" 'BEGIN { printf "%.2f", b ? a / b : 0 }')"
rm -f "$file"
