#!/usr/bin/env bash
# Fails when a source file includes a header of a layer that it may not see. Each layer is a
# CMake library whose include folder holds only that layer, linked to the layers below it, so
# the compiler refuses the same includes (tests/layers/CMakeLists.txt shows it); this script
# is the order written out for a reader. The layers, top to bottom, and what each may include
# besides its own folder:
#
#   entry/main.cpp         everything: puts the host machine together and runs one wing
#   entry/linux/           the Linux viewer on the terminal: the pager, the terminal, the
#                          input, the options
#   entry/options/         shared/text: the command line and the environment read
#
#   pc_viewer/ (the PC wing, bottom up; a layer sees every layer below it, not its sibling)
#     app/                 the whole wing: start-up to the exit status
#     view/  load/         errors/ (and load/ files/ shared/private_file/) and below; view/
#                          and load/ not each other
#     errors/  files/      state/ and below; not each other
#     state/               console/ runtime/ shared/look/: the viewer's shared state
#     console/             runtime/: the emulated PC
#     runtime/             seam/: the DOS program's run-time: numbered errors, the string
#                          pool, file 1
#
#   linux_viewer/          shared/text shared/look: the Linux wing, the pager; nothing of the
#                          PC wing
#
#   host/ (Linux behind the seam)
#     terminal/            host/memory/ shared/text/
#     drive/  input/       shared/text/
#     memory/  process/    seam/ (process/: the standard descriptors kept 0, 1 and 2)
#
#   shared/text/           seam/: UTF-8, cell widths, code page 437, text made safe for a message
#   shared/look/           nothing: the PC's look that both wings wear
#   shared/private_file/   nothing: the private file's format, for the reader and the tool
#   seam/                  nothing: the interfaces
#
# testkit/, tests/, tools/ and bench/ sit above all of these.
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$top"

pc="pc_viewer"
declare -A may=(
  [entry/linux]="entry/options host/terminal host/input host/memory linux_viewer shared/text shared/look seam"
  [entry/options]="shared/text seam"
  [$pc/app]="$pc/view $pc/load $pc/errors $pc/files $pc/state $pc/console $pc/runtime shared/look seam"
  [$pc/view]="$pc/errors $pc/state $pc/console $pc/runtime shared/look seam"
  [$pc/load]="$pc/files $pc/errors $pc/state $pc/console $pc/runtime shared/private_file shared/look seam"
  [$pc/errors]="$pc/state $pc/console $pc/runtime shared/look seam"
  [$pc/files]="$pc/state $pc/console $pc/runtime shared/look seam"
  [$pc/state]="$pc/console $pc/runtime shared/look seam"
  [$pc/console]="$pc/runtime seam"
  [$pc/runtime]="seam"
  [linux_viewer]="shared/text shared/look seam"
  [host/terminal]="host/memory shared/text seam"
  [host/drive]="shared/text seam"
  [host/input]="shared/text seam"
  [host/memory]="seam"
  [host/process]="seam"
  [shared/text]="seam"
  [shared/look]=""
  [shared/private_file]=""
  [seam]=""
)

layer_of() {  # the layer a path is in, or nothing for a file outside the product
  case $1 in
    entry/main.cpp) echo "entry/main" ;;
    entry/*/* | pc_viewer/*/* | host/*/* | shared/*/*) local d=${1%/*}; echo "${d%%/*}/$(
      r=${1#*/}; echo "${r%%/*}")" ;;
    linux_viewer/* | seam/*) echo "${1%%/*}" ;;
  esac
}

faults=0
checked=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  [ -n "$from" ] || continue
  [ "$from" = entry/main ] && continue
  [ -n "${may[$from]+x}" ] || { echo "$file is in no layer"; faults=$((faults + 1)); continue; }
  checked=$((checked + 1))
  while IFS= read -r header; do
    to=$(layer_of "$header")
    if [ -z "$to" ] || [ -z "${may[$to]+x}" ]; then
      echo "$file includes $header, which is in no layer"; faults=$((faults + 1)); continue
    fi
    [ "$to" = "$from" ] && continue
    case " ${may[$from]} " in
      *" $to "*) ;;
      *) echo "$file ($from) includes $header ($to), a layer it may not see"; faults=$((faults + 1)) ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find entry pc_viewer linux_viewer host shared seam -name '*.cpp' -o -name '*.h' | sort)

if [ "$checked" -eq 0 ]; then
  echo "no source files found under $top"; exit 1
fi
if [ "$faults" -ne 0 ]; then
  echo "$faults include(s) point up or sideways"; exit 1
fi
echo "the includes of $checked files point down"
