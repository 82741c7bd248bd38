#!/usr/bin/env bash
# Each program's --help, its manual page and its bash completion name the same options; the
# help begins with "Usage:" and ends with the exit statuses; the completion gives file names
# where a name goes.
#
#   check_options.sh ORLIMBA ORLIMBA-SCRAMBLE MAN-FOLDER BASH-COMPLETION
set -euo pipefail
orlimba=$(realpath "${1:?orlimba}") scramble=$(realpath "${2:?orlimba-scramble}")
man=$(realpath "${3:?folder of the pages}") bash_completion=$(realpath "${4:?bash completion}")

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# The options of --help: the long name of each indented line that begins with one, or with
# a letter and then the long name ("  -S, --chop-long-lines").
help_options() { "$1" --help | sed -n 's/^  \(-[A-Za-z], \)\{0,1\}\(--[A-Za-z-]*\).*/\2/p' | sort; }
# The options of the page: the long names in the tag of each .TP paragraph in OPTIONS.
page_options() {
  awk '/^\.SH/ { inside = ($2 == "OPTIONS") } inside && tag { print } { tag = /^\.TP/ }' "$1" |
    sed 's/\\-/-/g; s/\\f[BIRP]//g; s/"//g' | grep -o -- '--[A-Za-z-]*' | sort
}
# What the completion offers for WORDS..., the last one being completed; an option offered
# with each of its values (--colours=pc, --colours=terminal) counts once, by its name.
completion() {  # completion FUNCTION WORDS...
  local function=$1
  shift
  bash -c 'source "$1"; shift; function=$1; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
           "$function"; printf "%s\n" "${COMPREPLY[@]}"' - "$bash_completion" "$function" "$@" |
    sed 's/^\(--[a-z-]*\)=.*/\1/' | sort -u
}

for program in "$orlimba" "$scramble"; do
  name=$(basename "$program")
  function=_${name//-/_}
  help=$("$program" --help)
  [[ $(head -n 1 <<<"$help") == "Usage: $name "* ]] || fail "$name --help does not begin with 'Usage: $name'"
  [[ $(tail -n 1 <<<"$help") == "Exit status: "* ]] || fail "$name --help does not end with its exit statuses"
  helped=$(help_options "$program")
  [ -n "$helped" ] || fail "$name --help names no options"
  paged=$(page_options "$man/$name.1")
  [ "$helped" = "$paged" ] ||
    fail "$name: --help and $name.1 differ:" "$(diff <(echo "$helped") <(echo "$paged") | grep '^[<>]')"
  completed=$(completion "$function" "$name" -)
  [ "$helped" = "$completed" ] ||
    fail "$name: --help and the completion differ:" "$(diff <(echo "$helped") <(echo "$completed") | grep '^[<>]')"
done

# Where a name goes, file names, also those that begin with dashes.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch notes.txt ./--notes.txt
while IFS='|' read -r function words expected; do
  read -ra words <<<"$words"
  [ "${words[-1]}" = '""' ] && words[-1]=
  got=$(completion "$function" "${words[@]}" | tr '\n' ' ')
  [ "$got" = "$expected " ] || fail "completing '${words[*]}' gives '$got', not '$expected'"
done <<'CASES'
_orlimba|orlimba no|notes.txt
_orlimba|orlimba --linux no|notes.txt
_orlimba|orlimba -- --n|--notes.txt
_orlimba|orlimba notes.txt --|--notes.txt
_orlimba|orlimba --l|--linux
_orlimba_scramble|orlimba-scramble --f|--force
_orlimba_scramble|orlimba-scramble --password-file --n|--notes.txt
_orlimba_scramble|orlimba-scramble --force notes.txt --f|--force
_orlimba_scramble|orlimba-scramble -- --n|--notes.txt
CASES

if [ "$failures" -ne 0 ]; then
  echo "$failures checks of the documented options failed" >&2
  exit 1
fi
echo "help, manual pages and completions agree on every option"
