#!/usr/bin/env bash
# Builds the Debian package with CPack in the build folder and checks it: its dependencies
# and files; then, as root, installs it with dpkg, runs the installed viewer on the installed
# sample in a pseudo-terminal (the end-to-end viewer tests, pointed at /usr), checks that man
# finds the page, and removes the package again, also when a check fails. An orlimbascope
# package installed before is replaced and removed with it.
#
#   bash scripts/test-package.sh [BUILD-FOLDER]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
name=orlimbascope

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $what" >&2
    failed=$((failed + 1))
  fi
}
finish() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$build"
e2e="$build/tests/e2e_tests"

rm -f "$build"/${name}_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || {
  cat "$build/cpack.log" >&2
  echo "FAILED: cpack -G DEB" >&2
  exit 1
}
debs=("$build"/${name}_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAILED: cpack made no single ${name}_*.deb in $build" >&2
  exit 1
fi
deb=${debs[0]}
echo "built $deb"

# Dependencies: what the programs link, as shlibdeps found it. The scrambling tool links the
# C and C++ runtimes; the viewer links terminfo too, unless it was built with every library
# linked in (the default), when it links nothing at run time.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_on() { grep -qE "(^|, )${1//+/\\+}( \(|,|$)" <<<"$depends"; }
libraries="libc6 libstdc++6"
if readelf -d "$build/orlimba" | grep -q 'NEEDED.*libtinfo'; then
  libraries="$libraries libtinfo6"
else
  check "the viewer built with every library linked in still needs one" \
    bash -c "! readelf -d '$build/orlimba' | grep -q NEEDED"
fi
for library in $libraries; do
  check "the package does not depend on $library" depends_on "$library"
done
check "the package is not called $name" test "$(dpkg-deb -f "$deb" Package)" = "$name"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
holds() { grep -qxE "$1" <<<"$contents"; }
for file in ./usr/bin/orlimba ./usr/bin/orlimba-scramble \
  './usr/share/man/man1/orlimba\.1(\.gz)?' './usr/share/man/man1/orlimba-scramble\.1(\.gz)?' \
  ./usr/share/orlimba/samples/welcome.txt ./usr/share/orlimba/samples/secret.prv; do
  check "the package lacks $file" holds "$file"
done

if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: not root, so the package is not installed and run (skipped)"
  finish
  exit
fi

if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
  echo "test-package: $name is installed already; it is replaced, and removed at the end"
fi
remove() { dpkg -r "$name" >/dev/null 2>&1 || echo "test-package: dpkg -r $name failed" >&2; }
trap remove EXIT
trap 'exit 1' INT TERM HUP
check "dpkg -i $deb" dpkg -i "$deb"

# The viewer tests and the private sample's test against the installed viewer, from the
# folder that holds the installed samples/.
viewer_tests() {
  ORLIMBA_UNDER_TEST=/usr/bin/orlimba ORLIMBA_SAMPLES_UNDER_TEST=/usr/share/orlimba \
    "$e2e" --gtest_filter='Viewer.*:PrivateFile.TheSample*' --gtest_color=no \
    >"$build/package-e2e.log" 2>&1 &&
    grep -q '^\[  PASSED  \] [1-9]' "$build/package-e2e.log" ||
    { cat "$build/package-e2e.log" >&2 && false; }
}
check "the installed viewer on the installed sample" viewer_tests

if command -v man >/dev/null; then
  found_by_man() { [ "$(man -w "$1" 2>/dev/null)" = "/usr/share/man/man1/$1.1" ]; }
  check "man -w orlimba finds no page" found_by_man orlimba
  check "man -w orlimba-scramble finds no page" found_by_man orlimba-scramble
else
  echo "test-package: man is not installed, so man -w is not checked"
fi

trap - EXIT
check "dpkg -r $name" dpkg -r "$name"
check "dpkg -r left /usr/bin/orlimba behind" test ! -e /usr/bin/orlimba
finish
