#!/usr/bin/env bash
# Installs the Debian packages that one job needs, when any is missing:
#   build   the programs alone (the compiler, CMake, make, pkg-config, terminfo, PCRE2,
#           utf8proc, and zlib, liblzma, libzstd and libbz2 for compressed files)
#   test    the tests, the sanitized tests and the Debian package test (its source package's
#           build dependencies), on top of build
#   fuzz    the fuzz targets: clang with libFuzzer and the sanitizers, on top of build
#   bench   the benchmarks (libvterm, Google Benchmark, less as the peer, git and man-db for
#           the documents it pages), on top of build
#   screenshot  the README's picture, on top of test
#
#   bash scripts/install-deps.sh build|test|fuzz|bench|screenshot...
# As root it runs apt-get; otherwise through sudo, and without sudo it says what to run.
set -euo pipefail

build=(cmake g++ make pkg-config libncurses-dev libpcre2-dev libutf8proc-dev zlib1g-dev liblzma-dev
  libzstd-dev libbz2-dev)
# build-essential, debhelper: what the source package (debian/) needs too.
test=("${build[@]}" googletest libgtest-dev libgmock-dev libvterm-dev dpkg-dev lintian man-db strace
  build-essential debhelper gzip xz-utils zstd bzip2)
# libclang-rt-dev is the compiler runtime of the default clang, whichever release that is.
fuzz=("${build[@]}" clang libclang-rt-dev)
bench=("${build[@]}" libvterm-dev libbenchmark-dev less git man-db)
screenshot=("${test[@]}" python3-pil fonts-dejavu-core)

[ $# -gt 0 ] || { echo "usage: $0 build|test|fuzz|bench|screenshot..." >&2; exit 2; }
packages=()
for job in "$@"; do
  case $job in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${test[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    screenshot) packages+=("${screenshot[@]}") ;;
    *) echo "install-deps: no job called '$job' (build, test, fuzz, bench, screenshot)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  case " ${missing[*]} " in *" $p "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
  echo "install-deps: run as root, then run this again:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
