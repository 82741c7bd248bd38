#!/usr/bin/env bash
# The release as packaged: one version in CMake, debian/changelog, NEWS and --version; the
# Debian package's pager alternative below less's priority, pointing at the name of its own
# that the install makes.
#
#   check_release.sh SOURCE-FOLDER ORLIMBA
set -euo pipefail
top=$(realpath "${1:?source folder}") orlimba=$(realpath "${2:?orlimba}")

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

cmake_version=$(sed -n 's/^project(orlimbascope VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
changelog_version=$(sed -n '1s/^orlimbascope (\([^)]*\)).*/\1/p' "$top/debian/changelog")
news_version=$(grep -m1 -o '^[0-9][0-9.]* ' "$top/NEWS" | tr -d ' ')
shown_version=$("$orlimba" --version | sed -n '1s/^orlimba (Orlimbascope) //p')
[ -n "$cmake_version" ] || fail "no version in CMakeLists.txt's project()"
for other in "debian/changelog:$changelog_version" "NEWS:$news_version" "--version:$shown_version"; do
  [ "${other#*:}" = "$cmake_version" ] ||
    fail "${other%%:*} says '${other#*:}', CMakeLists.txt '$cmake_version'"
done

# less's priority in the pager alternative: this system's where less registered it, else
# Debian's.
less_priority=77
if query=$(update-alternatives --query pager 2>/dev/null); then
  found=$(awk '/^Alternative: .*\/less$/ { getline; print $2 }' <<<"$query")
  [ -n "$found" ] && less_priority=$found
fi
postinst="$top/debian/orlimbascope.postinst"
line=$(grep -E 'update-alternatives --install /usr/bin/pager pager ' "$postinst" || true)
if [ -z "$line" ]; then
  fail "$postinst registers no pager alternative"
else
  read -r _ _ _ _ target priority _ <<<"$line"
  [ "$target" = /usr/bin/orlimba-pager ] || fail "the pager alternative is $target, not /usr/bin/orlimba-pager"
  [ "$priority" -lt "$less_priority" ] ||
    fail "the pager alternative's priority $priority is not below less's $less_priority"
fi
grep -q 'update-alternatives --remove pager /usr/bin/orlimba-pager' "$top/debian/orlimbascope.prerm" ||
  fail "debian/orlimbascope.prerm does not take the pager alternative away"

if [ "$failures" -ne 0 ]; then
  echo "$failures release checks failed" >&2
  exit 1
fi
echo "version $cmake_version everywhere; the pager alternative at $priority, below less's $less_priority"
