#!/usr/bin/env bash
# Installs what is missing, builds, and opens the viewer on the bundled sample.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$top/samples"
exec "$top/build/orlimba" "${1:-welcome.txt}"
