#!/usr/bin/env bash
# Every place the PC viewer raises a numbered error, with the address its report shows:
# the file's name picks the segment, and the offset is the line of the raise, or the offset
# pinned with raiseErrorAt. A raise that moves changes a report the PC has always shown, so
# this list only changes when the PC's reports do.
#   bash tests/reports/check_raise_sites.sh SOURCE_DIR
set -euo pipefail
cd "$1"
expected="tests/reports/raise_sites.txt"
found=$(
  grep -rnE 'raiseErrorAt\(|raiseError\(|__LINE__|_OFFSET = 0x' pc_viewer --include='*.cpp' --include='*.h' |
    grep -v '^pc_viewer/runtime/raise.h:' |
    while IFS=: read -r file line text; do
      base=${file##*/}
      if [[ $text =~ raiseErrorAt\(\ *([A-Z_0-9]+)\ *,\ *(0x[0-9A-Fa-f]+|[0-9]+) ]]; then
        echo "$base ${BASH_REMATCH[1]} $((BASH_REMATCH[2]))"
      elif [[ $text =~ raiseError\(\ *([A-Za-z_0-9.]+) ]]; then
        echo "$base ${BASH_REMATCH[1]} $line"
      elif [[ $text =~ ([A-Z_]+)_OFFSET\ =\ (0x[0-9A-Fa-f]+) ]]; then
        echo "$base ${BASH_REMATCH[1]} $((BASH_REMATCH[2]))"
      else
        echo "$base __LINE__ $line"
      fi
    done | LC_ALL=C sort
)
if ! diff -u "$expected" <(echo "$found"); then
  echo "check_raise_sites: a raise site moved or changed; pin a moved one with raiseErrorAt at" >&2
  echo "the offset listed in $expected" >&2
  exit 1
fi
echo "check_raise_sites: $(echo "$found" | wc -l) raise sites at their addresses"
