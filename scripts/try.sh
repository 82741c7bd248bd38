#!/usr/bin/env bash
# The first command: installs only what building the programs needs, builds the programs
# alone (no tests) into build-try/, and opens the viewer on the bundled sample.
#   bash scripts/try.sh [welcome.txt|secret.prv]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build-try"
"$top/scripts/install-deps.sh" build
cmake -S "$top" -B "$dir" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target orlimba orlimba-scramble
cd "$top/samples"
exec "$dir/orlimba" "${1:-welcome.txt}"
