#!/usr/bin/env bash
# Builds the Debian packages from the source package (debian/) with dpkg-buildpackage, as a
# distribution does, and checks them:
#  - lintian on the .changes (source, binary and -dbgsym): an error, a warning or a tag not in
#    the table below, which says why each one stays, fails;
#  - the same sources built a second time in another folder (as an unprivileged user when
#    this runs as root; without the tests, to keep it short) give the same .debs;
#  - the programs alone build with -DBUILD_TESTING=OFF where GoogleTest and libvterm cannot
#    be found, and two such builds from the two copies give the same programs;
#  - the binary package's dependencies, files and modes, and its debug symbols;
#  - as root: installed with dpkg, the autopkgtest run against it (the installed viewer in a
#    pseudo-terminal on the installed samples), man finds the pages, and purged again, also
#    when a check fails. An orlimbascope package installed before is replaced and purged.
#
#   bash scripts/test-package.sh [WORK-FOLDER]
# WORK-FOLDER (a new temporary folder unless given) keeps the builds and their logs; a
# temporary one is removed when every check passed. DEB_BUILD_OPTIONS is passed on, with
# parallel=$(nproc) unless it says otherwise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=orlimbascope
SECONDS=0

"$top/scripts/install-deps.sh" test

if [ $# -gt 0 ]; then
  work=$1
  keep_work=true
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/orlimba-package-XXXXXX)
  keep_work=false
fi
work=$(cd "$work" && pwd)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
options=${DEB_BUILD_OPTIONS:-}
[[ $options == *parallel=* ]] || options="$options parallel=$(nproc)"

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
  echo "package: $passed passed, $failed failed, in ${SECONDS} s"
  [ "$failed" -eq 0 ] || { echo "package: the builds and logs are in $work" >&2; return 1; }
  $keep_work || rm -rf "$work"
}

# The sources as they stand: what git tracks and what it would track, without build folders.
copy_sources() {  # copy_sources DESTINATION
  mkdir -p "$1"
  if git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$top" && git ls-files -z --cached --others --exclude-standard |
      xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' copy |
      tar --null -T - -cf -) | tar -C "$1" -xf -
  else
    tar -C "$top" --exclude='./build*' -cf - . | tar -C "$1" -xf -
  fi
}

# build_package FOLDER OPTIONS [ARGUMENT...]: dpkg-buildpackage in FOLDER/orlimbascope-VERSION,
# as the user in $as_user when that is set.
as_user=()
build_package() {
  local folder=$1 build_options=$2
  shift 2
  copy_sources "$folder/$name-$version"
  [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$folder"
  echo "building in $folder (DEB_BUILD_OPTIONS=$build_options${as_user:+, as nobody})"
  if ! (cd "$folder/$name-$version" &&
    "${as_user[@]}" env HOME="$folder" DEB_BUILD_OPTIONS="$build_options" \
      dpkg-buildpackage -us -uc "$@") >"$folder/build.log" 2>&1; then
    tail -n 60 "$folder/build.log" >&2
    echo "FAILED: dpkg-buildpackage in $folder (the whole log: $folder/build.log)" >&2
    exit 1
  fi
}

first=$work/first
build_package "$first" "$options"
changes=$first/${name}_${version}_${arch}.changes
deb=$first/${name}_${version}_${arch}.deb
dbgsym=$first/${name}-dbgsym_${version}_${arch}.deb
for file in "$changes" "$deb" "$dbgsym" "$first/${name}_$version.dsc"; do
  [ -f "$file" ] || { echo "FAILED: dpkg-buildpackage made no $file" >&2; exit 1; }
done
grep -q '^[0-9]*% tests passed, 0 tests failed' "$first/build.log" ||
  check "the first build ran no tests, or some failed" false
# The distribution's flags reach the compiler as they are: no fortify level of the project's.
check "the project's own hardening was added to the distribution's flags" \
  bash -c "! grep -q 'U_FORTIFY_SOURCE' '$first/build.log'"
echo "built $(cd "$first" && ls ./*.deb ./*.dsc ./*.changes | tr '\n' ' ')"

# lintian, at every level, on the source, the binary and the -dbgsym package. An error or a
# warning fails; so does any other tag that is not in this table, which says why each stays.
declare -A lintian_reasons=(
  ["I: $name: hardening-no-fortify-functions [usr/bin/orlimba-scramble]"]="it is built with _FORTIFY_SOURCE=2 and calls __memcpy_chk and __explicit_bzero_chk, which lintian's list does not hold; its one read() has a length known only at run time"
  ["X: $name source: very-long-line-length-in-source-file 606 > 512 [samples/secret.prv:2]"]="secret.prv is the private sample, binary records of scrambled lines rather than text, remade from its text by tools/make-samples.sh"
  ["X: $name source: very-long-line-length-in-source-file 540 > 512 [tests/fuzz/corpus/decompressors/lines-gz:1]"]="lines-gz is a seed of the decompressors' fuzz target, a gzip stream rather than text"
  ["I: $name: package-contains-documentation-outside-usr-share-doc [usr/share/orlimba/samples/welcome.txt]"]="the samples are files to open in the viewer, not its documentation, under a folder name short enough for the viewer's DOS names"
)
lintian_output=$(lintian --display-info --display-experimental --pedantic --fail-on none \
  --tag-display-limit 0 "$changes" 2>"$work/lintian.log") || {
  cat "$work/lintian.log" >&2
  echo "FAILED: lintian did not run" >&2
  exit 1
}
echo "lintian --display-info --display-experimental --pedantic $(basename "$changes"):"
[ -n "$lintian_output" ] || echo "  (no tags)"
lintian_clean=true
while IFS= read -r line; do
  [ -n "$line" ] || continue
  case ${line%%:*} in
    E | W) echo "  $line   <- fails: an error or a warning"; lintian_clean=false ;;
    *)
      if [ -n "${lintian_reasons[$line]+x}" ]; then
        echo "  $line   <- stays: ${lintian_reasons[$line]}"
      else
        echo "  $line   <- fails: not in the table of tags that stay"
        lintian_clean=false
      fi ;;
  esac
done <<<"$lintian_output"
check "lintian reports an error, a warning or an unexplained tag" $lintian_clean

# The same sources in another folder, by another user when this runs as root, give the same
# packages, byte for byte (dpkg-buildpackage takes SOURCE_DATE_EPOCH from debian/changelog).
second=$work/second-build
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 755 "$work"
  if ! "${as_user[@]}" test -x "$work"; then
    echo "test-package: nobody cannot reach $work, so the second build runs as root"
    as_user=()
  fi
fi
build_package "$second" "$options nocheck" -b
as_user=()
echo "sha256 of the two builds:"
same=true
for package in "$deb" "$dbgsym"; do
  other=$second/$(basename "$package")
  sums=$(sha256sum "$package" "$other" 2>&1) || true
  echo "$sums" | sed 's/^/  /'
  [ "$(sha256sum <"$package")" = "$(sha256sum <"$other" 2>/dev/null)" ] || same=false
done
check "the two builds differ (diffoscope shows where)" $same

# Without the tests, the programs need neither GoogleTest nor libvterm: the build looks for
# neither, and builds where pkg-config knows only the other libraries. Built so from each of
# the two copies, in two more folders, with none of the distribution's flags, the programs
# and pages are the same bytes: the project's own maps keep the folders out.
no_tests=$work/no-tests
mkdir -p "$no_tests/pkgconfig"
for pc in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
  for file in "$pc"/*.pc; do
    case $(basename "$file") in vterm.pc | gtest*.pc | gmock*.pc) ;; *) ln -sf "$file" "$no_tests/pkgconfig/" ;; esac
  done 2>/dev/null
done
epoch=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Timestamp)
without_tests() {  # without_tests SOURCES BUILD-FOLDER
  env -u CXXFLAGS -u LDFLAGS SOURCE_DATE_EPOCH="$epoch" PKG_CONFIG_LIBDIR="$no_tests/pkgconfig" \
    cmake -S "$1" -B "$2" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$2.log" 2>&1 &&
    cmake --build "$2" -j "$(nproc)" >>"$2.log" 2>&1 &&
    ! grep -qiE '^(GTest|GMock|VTERM)' "$2/CMakeCache.txt" &&
    "$2/orlimba" --version >/dev/null || { tail -n 30 "$2.log" >&2 && false; }
}
check "-DBUILD_TESTING=OFF without GoogleTest and libvterm" without_tests "$first/$name-$version" "$no_tests/build"
check "-DBUILD_TESTING=OFF without GoogleTest and libvterm, again" \
  without_tests "$second/$name-$version" "$no_tests/another-build-folder"
for file in orlimba tools/orlimba-scramble man/orlimba.1 man/orlimba-scramble.1; do
  check "two plain builds differ in $file" cmp -s "$no_tests/build/$file" "$no_tests/another-build-folder/$file"
done

# Dependencies: what the programs link, as dh_shlibdeps found it: the C and C++ runtimes,
# terminfo, and PCRE2 for the Linux mode's search; and the decompressors' libraries, which
# the viewer loads only when it meets a compressed file.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_on() { grep -qE "(^|, )${1//+/\\+}( \(|,|$)" <<<"$depends"; }
libraries="libc6 libstdc++6 libtinfo6 libpcre2-8-0 zlib1g liblzma5 libzstd1 libbz2-1.0"
for library in $libraries; do
  check "the package does not depend on $library" depends_on "$library"
done

listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $6}' <<<"$listing")
echo "the package installs:"
grep -v '/$' <<<"$contents" | sed 's/^\./  /'
holds() { grep -qxE "$1" <<<"$contents"; }
doc=./usr/share/doc/$name
for file in ./usr/bin/orlimba ./usr/bin/orlimba-scramble ./usr/bin/orlimba-pager \
  './usr/share/man/man1/orlimba\.1\.gz' './usr/share/man/man1/orlimba-scramble\.1\.gz' \
  './usr/share/man/man1/orlimba-pager\.1\.gz' \
  "$doc/copyright" "$doc/changelog\.gz" "$doc/NEWS\.gz" \
  ./usr/share/orlimba/samples/welcome.txt ./usr/share/orlimba/samples/secret.prv \
  ./usr/share/bash-completion/completions/orlimba ./usr/share/bash-completion/completions/orlimba-scramble \
  ./usr/share/zsh/vendor-completions/_orlimba; do
  check "the package lacks $file" holds "$file"
done
check "the package holds the licence twice ($doc/LICENSE beside the copyright file)" \
  bash -c "! grep -q LICENSE <<<'$contents'"
# Owned by root, programs 0755, everything else 0644, folders 0755: nothing set-id (a
# symbolic link's mode is none of these).
unusual=$(awk '$1 ~ /^l/ { if ($2 != "root/root") print; next } $2 != "root/root" ||
  ($1 !~ /^d/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x") ||
  ($1 !~ /^d/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--") ||
  ($1 ~ /^d/ && $1 != "drwxr-xr-x")' <<<"$listing")
check "the package holds files of unusual owner or mode: $unusual" test -z "$unusual"
# The copyright file's licence text (its second "License: Expat" stanza) is LICENSE's.
licence_text=$(awk '/^License: Expat$/ { n++; next } n == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' \
  "$top/debian/copyright")
check "the licence in the copyright file is not LICENSE's" test "$licence_text" = "$(sed -n '5,$p' "$top/LICENSE")"

# The packaged programs are stripped; their debug information is in the -dbgsym package, in
# the file a debugger looks for by build id.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
dpkg-deb -x "$dbgsym" "$unpacked"
for program in orlimba orlimba-scramble; do
  file=$unpacked/usr/bin/$program
  check "$program --version is not the package's version $version" \
    test "$("$file" --version | head -n 1)" = "$program (Orlimbascope) $version"
  check "the packaged $program is not stripped" bash -c "! readelf -S '$file' | grep -qE ' \.(debug_info|symtab) '"
  id=$(readelf -n "$file" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  debug="$unpacked/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  check "no debug information for $program in the -dbgsym package" \
    bash -c "[ -n '$id' ] && readelf -S '$debug' 2>/dev/null | grep -q ' \.debug_info '"
done

if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: not root, so the package is not installed and run (skipped)"
  finish
  exit
fi

if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
  echo "test-package: $name is installed already; it is replaced, and purged at the end"
fi
purge() { dpkg --purge "$name" >/dev/null 2>&1 || echo "test-package: dpkg --purge $name failed" >&2; }
trap purge EXIT
trap 'exit 1' INT TERM HUP
check "dpkg -i $deb" dpkg -i "$deb"
# The pager alternative: there, below less's priority where less has one.
pager_choice() { update-alternatives --query pager 2>/dev/null | grep -qx 'Alternative: /usr/bin/orlimba-pager'; }
check "the package registers no pager alternative" pager_choice
check "/usr/bin/orlimba-pager does not start the Linux mode" \
  bash -c "[ \"\$(printf 'x\\n' | /usr/bin/orlimba-pager -S)\" = x ]"

# The autopkgtest, from the built sources, against the installed package.
autopkgtest_run() {
  mkdir -p "$work/autopkgtest"
  (cd "$first/$name-$version" && AUTOPKGTEST_TMP=$work/autopkgtest DEB_BUILD_OPTIONS="$options" \
    sh debian/tests/installed-viewer) >"$work/autopkgtest.log" 2>&1 ||
    { cat "$work/autopkgtest.log" >&2 && false; }
  tail -n 1 "$work/autopkgtest.log"
}
check "the autopkgtest installed-viewer" autopkgtest_run

if command -v man >/dev/null; then
  found_by_man() { [ "$(man -w "$1" 2>/dev/null)" = "/usr/share/man/man1/$1.1.gz" ]; }
  check "man -w orlimba finds no page" found_by_man orlimba
  check "man -w orlimba-scramble finds no page" found_by_man orlimba-scramble
else
  echo "test-package: man is not installed, so man -w is not checked"
fi

trap - EXIT
check "dpkg --purge $name" dpkg --purge "$name"
check "dpkg --purge left files behind" bash -c "[ ! -e /usr/bin/orlimba ] && [ ! -e /usr/share/doc/$name ]"
check "dpkg --purge left the pager alternative" bash -c "! update-alternatives --query pager 2>/dev/null | grep -q orlimba"
finish
