#!/usr/bin/env bash
# Remakes samples/secret.prv, the private sample, from the text below. Its password is
# DEMO, as the README says: a sample's password is meant to be known.
#   tools/make-samples.sh [path of orlimba-scramble]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$top/build/tools/orlimba-scramble}
if [ ! -x "$tool" ]; then
  cmake -S "$top" -B "$top/build" >/dev/null
  cmake --build "$top/build" --target orlimba-scramble -j 6
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(umask 077 && printf 'DEMO\n' >"$work/password")
cat >"$work/secret.txt" <<'TEXT'
This is SECRET.PRV, the private sample of Orlimbascope.

You can read it because you typed its password. With any other
password the viewer shows the same number of lines full of other
bytes, and no error: the password is never checked, only used.

Private files are written by orlimba-scramble:

    orlimba-scramble notes.txt notes.prv

It asks for a password of four characters (digits, letters and
blanks; letters count as capitals) on the terminal without echo,
and writes one scrambled record for every line of the text.

The scrambling keeps casual readers out. It is not encryption.
TEXT
"$tool" --force --password-file "$work/password" "$work/secret.txt" "$top/samples/secret.prv"
echo "wrote $top/samples/secret.prv"
