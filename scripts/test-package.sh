#!/usr/bin/env bash
# Builds the Debian package with CPack in the build folder and checks it: lintian, its
# dependencies, files, permissions and the debug files beside it; then, as root, installs it with dpkg, runs the installed viewer on the installed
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

"$top/scripts/install-deps.sh" test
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

# lintian, at every level. An error or a warning fails; so does any other tag that is not
# in this table, which says why each one stays.
declare -A lintian_reasons=(
  ["I hardening-no-fortify-functions [usr/bin/orlimba-scramble]"]="it is built with _FORTIFY_SOURCE=2 and calls __memcpy_chk and __explicit_bzero_chk, which lintian's list does not hold; its one read() has a length known only at run time"
  ["I package-contains-documentation-outside-usr-share-doc [usr/share/orlimba/samples/welcome.txt]"]="the samples are files to open in the viewer, not its documentation, under a folder name short enough for the viewer's DOS names"
)
lintian_output=$(lintian --display-info --display-experimental --pedantic --fail-on none \
  --tag-display-limit 0 "$deb" 2>"$build/lintian.log") || {
  cat "$build/lintian.log" >&2
  echo "FAILED: lintian did not run" >&2
  exit 1
}
echo "lintian --display-info --display-experimental --pedantic:"
if [ -z "$lintian_output" ]; then echo "  (no tags)"; fi
lintian_clean=true
while IFS= read -r line; do
  [ -n "$line" ] || continue
  level=${line%%:*}
  key="$level ${line#*: $name: }"
  case $level in
    E | W) echo "  $line   <- fails: an error or a warning"; lintian_clean=false ;;
    *)
      if [ -n "${lintian_reasons[$key]+x}" ]; then
        echo "  $line   <- stays: ${lintian_reasons[$key]}"
      else
        echo "  $line   <- fails: not in the table of tags that stay"
        lintian_clean=false
      fi ;;
  esac
done <<<"$lintian_output"
check "lintian reports an error, a warning or an unexplained tag" $lintian_clean

# Dependencies: what the programs link, as shlibdeps found it. The scrambling tool links the
# C and C++ runtimes; the viewer links terminfo and PCRE2 too, unless it was built with every
# library linked in (ORLIMBA_STATIC), when it links nothing at run time.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_on() { grep -qE "(^|, )${1//+/\\+}( \(|,|$)" <<<"$depends"; }
libraries="libc6 libstdc++6"
if readelf -d "$build/orlimba" | grep -q 'NEEDED.*libtinfo'; then
  libraries="$libraries libtinfo6"
  if readelf -d "$build/orlimba" | grep -q 'NEEDED.*libpcre2-8'; then
    libraries="$libraries libpcre2-8-0"
  fi
else
  check "the viewer built with every library linked in still needs one" \
    bash -c "! readelf -d '$build/orlimba' | grep -q NEEDED"
fi
for library in $libraries; do
  check "the package does not depend on $library" depends_on "$library"
done
check "the package is not called $name" test "$(dpkg-deb -f "$deb" Package)" = "$name"

listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $6}' <<<"$listing")
holds() { grep -qxE "$1" <<<"$contents"; }
for file in ./usr/bin/orlimba ./usr/bin/orlimba-scramble \
  './usr/share/man/man1/orlimba\.1\.gz' './usr/share/man/man1/orlimba-scramble\.1\.gz' \
  ./usr/share/doc/$name/copyright ./usr/share/doc/$name/changelog.gz \
  ./usr/share/orlimba/samples/welcome.txt ./usr/share/orlimba/samples/secret.prv; do
  check "the package lacks $file" holds "$file"
done
# Owned by root, programs 0755, everything else 0644, folders 0755: nothing set-id.
unusual=$(awk '$2 != "root/root" ||
  ($1 !~ /^d/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x") ||
  ($1 !~ /^d/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--") ||
  ($1 ~ /^d/ && $1 != "drwxr-xr-x")' <<<"$listing")
check "the package holds files of unusual owner or mode: $unusual" test -z "$unusual"
# The copyright file's licence text (its second "License: Expat" stanza) is LICENSE's.
licence_text=$(awk '/^License: Expat$/ { n++; next } n == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' \
  "$top/packaging/copyright")
check "the licence in the copyright file is not LICENSE's" test "$licence_text" = "$(sed -n '5,$p' "$top/LICENSE")"

# The packaged programs are stripped; their debug information is in build/debug/, in the
# file a debugger looks for by build id.
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
for program in orlimba orlimba-scramble; do
  file=$unpacked/usr/bin/$program
  check "the packaged $program is not stripped" bash -c "! readelf -S '$file' | grep -qE ' \.(debug_info|symtab) '"
  id=$(readelf -n "$file" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  debug="$build/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  check "no debug information for $program in $debug" bash -c "[ -n '$id' ] && readelf -S '$debug' 2>/dev/null | grep -q ' \.debug_info '"
done
rm -rf "$unpacked"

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
  found_by_man() { [ "$(man -w "$1" 2>/dev/null)" = "/usr/share/man/man1/$1.1.gz" ]; }
  check "man -w orlimba finds no page" found_by_man orlimba
  check "man -w orlimba-scramble finds no page" found_by_man orlimba-scramble
else
  echo "test-package: man is not installed, so man -w is not checked"
fi

trap - EXIT
check "dpkg -r $name" dpkg -r "$name"
check "dpkg -r left /usr/bin/orlimba behind" test ! -e /usr/bin/orlimba
finish
