#!/usr/bin/env bash
# Installs the build with `cmake --install` under a DESTDIR whose name holds a blank and checks
# what a user gets: both programs, their manual pages (naming the folders they were installed
# in), the news and licence, the shell completions and the samples in the usual places, and
# the installed viewer showing the installed sample in a pseudo-terminal (the end-to-end
# viewer tests, pointed at the installed copy).
#
#   install_test.sh BUILD-FOLDER E2E-TESTS-BINARY
set -euo pipefail
build=${1:?build folder}
e2e=${2:?e2e test binary}
top=$(cd "$(dirname "$0")/../.." && pwd)

scratch=$(mktemp -d /tmp/orlimba-install-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The prefix the build was configured for, which its manual pages name.
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
destdir="$scratch/dest dir"
prefix=$destdir$configured
DESTDIR=$destdir cmake --install "$build" >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  echo "FAILED: DESTDIR='$destdir' cmake --install" >&2
  exit 1
}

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
  "$prefix/bin/orlimba-scramble" --help | grep -q '^Usage: orlimba-scramble' ||
    fail "the installed orlimba-scramble does not run"
fi

for page in orlimba orlimba-scramble; do
  file="$prefix/share/man/man1/$page.1"
  if [ ! -f "$file" ]; then
    fail "no manual page $file"
    continue
  fi
  # The page names where the samples and the licence are, under the configured prefix.
  folders=("$configured/share/doc/orlimbascope")
  [ "$page" = orlimba ] && folders+=("$configured/share/orlimba/samples")
  for folder in "${folders[@]}"; do
    grep -qF "$folder" "$file" || fail "$page.1 does not name $folder"
  done
  if grep -n '@[A-Z_]*@' "$file" >&2; then fail "$page.1 has a name left unconfigured"; fi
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

# orlimba-pager, the pager alternative's name, runs the viewer where it is installed.
pager="$prefix/bin/orlimba-pager"
[ -x "$pager" ] || fail "no $pager"
grep -qF "exec '$configured/bin/orlimba' --linux" "$pager" 2>/dev/null ||
  fail "$pager does not run $configured/bin/orlimba --linux"

# Installed under another prefix than the configured one, the pages name where they are.
other="$scratch/other prefix"
cmake --install "$build" --prefix "$other" >"$scratch/other.log" 2>&1 || fail "cmake --install --prefix '$other'"
grep -qF "$other/share/orlimba/samples" "$other/share/man/man1/orlimba.1" ||
  fail "orlimba.1 installed under '$other' does not name its samples there"
grep -qF "$configured/share" "$other/share/man/man1/orlimba.1" &&
  fail "orlimba.1 installed under '$other' names the configured prefix $configured"
# It is the Linux mode (which copies its input when standard output is not a terminal, where
# the default mode would call -S a usage error).
[ "$(printf 'a line\n' | "$other/bin/orlimba-pager" -S 2>&1)" = "a line" ] ||
  fail "orlimba-pager installed under '$other' does not start the Linux mode there"

doc="$prefix/share/doc/orlimbascope"
cmp -s "$top/LICENSE" "$doc/LICENSE" || fail "$doc/LICENSE is not the licence"
grep -q "^1\.[0-9]" "$doc/NEWS" 2>/dev/null || fail "$doc/NEWS names no release"
for command in orlimba orlimba-scramble; do
  cmp -s "$top/completions/orlimba.bash" "$prefix/share/bash-completion/completions/$command" ||
    fail "no bash completion for $command in $prefix/share/bash-completion/completions"
done
zsh=$(sed -n 's/^ORLIMBA_ZSH_COMPLETIONS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ $zsh == /* ]] && zsh=$destdir$zsh || zsh=$prefix/$zsh
[ -f "$zsh/_orlimba" ] || fail "no zsh completion in $zsh"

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
echo "installed into '$prefix' and checked: programs, manual pages, samples, the viewer in a pty"
