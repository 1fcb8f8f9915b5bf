#!/usr/bin/env bash
# Configures and builds one target with its tests: build.sh i686 (the product) or build.sh x86_64.
# QV_BUILD_TARGET="NAME..." builds only those CMake targets (for instance QuorvelSetup) and what they need.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# build.sh x86_64 NAME [cmake options] builds into build/x86_64-NAME.
usage() {
  echo "usage: $0 i686|x86_64 [NAME] [CMAKE-OPTION...]" >&2
  echo "  builds into build/ARCH (or build/ARCH-NAME); QV_BUILD_TARGET=\"TARGET...\" builds only those targets" >&2
  exit 2
}
[ $# -gt 0 ] || usage
case $1 in i686 | x86_64) ;; *) usage ;; esac
arch=$1
shift
dir=$arch
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
  dir=$arch-$1
  shift
fi
echo "Configuring build/$dir..."
cmake -S "$root" -B "$root/build/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" -DQV_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$root/build/$dir" ${QV_BUILD_TARGET:+--target $QV_BUILD_TARGET}
