#!/usr/bin/env bash
# Fails when a source file includes a header of a layer that it may not see. The layers,
# top to bottom, and what each may include besides its own folder:
#
#   app/                 everything of the viewer below it
#   view/  load/         errors/ files/ and below (load/ and view/ do not see each other)
#   errors/  files/      state/ and below (nor these two)
#   state/               console/ runtime/ platform/: the viewer's shared state
#   console/             runtime/ platform/: the emulated PC
#   runtime/             nothing: numbered errors and the end of the program
#   platform/            nothing: the seam
#   pager/               platform/ only: the Linux viewer (--linux), beside the PC's, sharing
#                        nothing of it but the host
#   host/terminal/  host/drive/  host/input/  host/options/   host/text/ and platform/: Linux
#                        behind the seam
#   host/text/           platform/ only: outside text made safe for a message, below all of host/
#   host/memory/         platform/ only: the reserve for the way out when memory runs out
#                        (host/terminal/ lends it to terminfo's reader)
#   host/linux_viewer/   host/ and pager/: the Linux viewer on the terminal, its input copied
#                        through, the look at its first line
#   host/main.cpp        everything: it puts the host machine together and runs the viewer
#
# tests/, tools/ and bench/ sit above all of these.
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top"

declare -A may=(
  [app]="view load errors files state console runtime platform"
  [view]="errors state console runtime platform"
  [load]="files errors state console runtime platform"
  [errors]="state console runtime platform"
  [files]="state console runtime platform"
  [state]="console runtime platform"
  [console]="runtime platform"
  [runtime]=""
  [platform]=""
  [host/terminal]="host/text host/memory platform"
  [host/drive]="host/text platform"
  [host/options]="host/text platform"
  [host/input]="host/text platform"
  [host/text]="platform"
  [host/memory]="platform"
  [pager]="platform"
  [host/linux_viewer]="host/terminal host/input host/options host/text host/memory pager platform"
)

layer_of() {  # the layer a path is in, or nothing for a file outside the product
  case $1 in
    host/main.cpp) echo "host/main" ;;
    host/terminal/*) echo "host/terminal" ;;
    host/drive/*) echo "host/drive" ;;
    host/options/*) echo "host/options" ;;
    host/input/*) echo "host/input" ;;
    host/text/*) echo "host/text" ;;
    host/memory/*) echo "host/memory" ;;
    host/linux_viewer/*) echo "host/linux_viewer" ;;
    */*) local d=${1%%/*}; [ -n "${may[$d]+x}" ] && echo "$d" || true ;;
  esac
}

faults=0
checked=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  [ -n "$from" ] || continue
  [ "$from" = host/main ] && continue
  checked=$((checked + 1))
  while IFS= read -r header; do
    to=$(layer_of "$header")
    if [ -z "$to" ]; then
      echo "$file includes $header, which is in no layer"; faults=$((faults + 1)); continue
    fi
    [ "$to" = "$from" ] && continue
    case " ${may[$from]} " in
      *" $to "*) ;;
      *) echo "$file ($from) includes $header ($to), a layer it may not see"; faults=$((faults + 1)) ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find app view load errors files state console runtime platform pager host \
           -name '*.cpp' -o -name '*.h' | sort)

if [ "$checked" -eq 0 ]; then
  echo "no source files found under $top"; exit 1
fi
if [ "$faults" -ne 0 ]; then
  echo "$faults include(s) point up or sideways"; exit 1
fi
echo "the includes of $checked files point down"
