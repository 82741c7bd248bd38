#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install` and checks what a user
# gets: both programs, their compressed manual pages, the copyright file and changelog, and
# the samples in the usual places, and the installed viewer showing the installed sample in
# a pseudo-terminal (the end-to-end viewer tests, pointed at the installed copy).
#
#   install_test.sh BUILD-FOLDER E2E-TESTS-BINARY
set -euo pipefail
build=${1:?build folder}
e2e=${2:?e2e test binary}
top=$(cd "$(dirname "$0")/../.." && pwd)

prefix=$(mktemp -d /tmp/orlimba-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  echo "FAILED: cmake --install" >&2
  exit 1
}
rm -f "$prefix.log"

for program in orlimba orlimba-scramble; do
  file="$prefix/bin/$program"
  if [ ! -x "$file" ]; then
    fail "$file is not an installed program"
    continue
  fi
  if missing=$(ldd "$file" 2>&1 | grep 'not found'); then
    fail "$file needs libraries that are not there: $missing"
  fi
done
if [ -x "$prefix/bin/orlimba-scramble" ]; then
  "$prefix/bin/orlimba-scramble" --help | grep -q '^usage: orlimba-scramble' ||
    fail "the installed orlimba-scramble does not run"
fi

for page in orlimba orlimba-scramble; do
  file="$prefix/share/man/man1/$page.1.gz"
  if [ ! -f "$file" ]; then
    fail "no manual page $file"
    continue
  fi
  if command -v man >/dev/null; then
    found=$(man -M "$prefix/share/man" -w "$page" 2>/dev/null || true)
    [ "$found" = "$file" ] || fail "man -w $page finds '$found', not $file"
    # The page renders without groff warnings, and its NAME line is what whatis shows.
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -A1 '^NAME' | grep -q "^ *$page - " ||
      fail "$page.1 has no NAME line for $page"
  fi
done

doc="$prefix/share/doc/orlimbascope"
[ -f "$doc/copyright" ] || fail "no copyright file $doc/copyright"
grep -q "^License: Expat$" "$doc/copyright" 2>/dev/null || fail "$doc/copyright names no licence"
gzip -t "$doc/changelog.gz" 2>/dev/null || fail "no compressed changelog $doc/changelog.gz"

samples="$prefix/share/orlimba/samples"
for sample in welcome.txt secret.prv; do
  cmp -s "$top/samples/$sample" "$samples/$sample" ||
    fail "$samples/$sample is not the sample $sample"
done

# The viewer tests and the private sample's test against the installed viewer, run from the
# folder that holds the installed samples/ (the temporary prefix's own name is longer than
# DOS allows, so the viewer reaches it as its working directory).
run_viewer_tests() {
  ORLIMBA_UNDER_TEST="$1" ORLIMBA_SAMPLES_UNDER_TEST="$2" "$e2e" --gtest_filter="$3" \
    --gtest_color=no 2>&1
}
docdir="$prefix/share/orlimba"
installed_tests='Viewer.*:PrivateFile.TheSample*'
if output=$(run_viewer_tests "$prefix/bin/orlimba" "$docdir" "$installed_tests"); then
  grep -q '^\[  PASSED  \] [1-9]' <<<"$output" || fail "no viewer test ran: $output"
else
  echo "$output" >&2
  fail "the installed viewer fails the viewer tests"
fi
# The same test must notice a missing sample or program, or it was not looking at them.
first='Viewer.ShowsTheSampleInItsColours'
if run_viewer_tests "$prefix/bin/orlimba" "$prefix/share" "$first" >/dev/null; then
  fail "the viewer tests pass without the installed samples"
fi
if run_viewer_tests "$prefix/bin/missing" "$docdir" "$first" >/dev/null; then
  fail "the viewer tests pass without the installed viewer"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures install checks failed" >&2
  exit 1
fi
echo "installed into $prefix and checked: programs, manual pages, samples, the viewer in a pty"
