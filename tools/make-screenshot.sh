#!/usr/bin/env bash
# Remakes docs/screen.png, the README's picture, from a real run: orlimba on
# samples/welcome.txt in an 80 by 25 pseudo-terminal (tools/screen_capture, built on request
# through the end-to-end harness), its cells written to build/screen-cells.json and drawn in
# the PC's colours by tools/render_screen.py.
#
#   bash tools/make-screenshot.sh [BUILD-FOLDER]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/scripts/install-deps.sh" screenshot
cmake -S "$top" -B "$build" -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target orlimba screen_capture

cells="$build/screen-cells.json"
shown=$("$build/tools/screen_capture" "$cells" "$top" "$build/orlimba" samples/welcome.txt)
# A picture of anything but the viewer on the sample would be worse than none.
for expected in "< Orlimbascope >" "Welcome to Orlimbascope" "Esc=Quit"; do
  if ! grep -qF -- "$expected" <<<"$shown"; then
    echo "make-screenshot: the captured screen lacks \"$expected\":" >&2
    echo "$shown" >&2
    exit 1
  fi
done

mkdir -p "$top/docs"
/usr/bin/python3 "$top/tools/render_screen.py" "$cells" "$top/docs/screen.png"
echo "wrote $top/docs/screen.png"
