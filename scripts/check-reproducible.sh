#!/usr/bin/env bash
# Builds the installer twice, from two clones of the same commit in folders of
# different names and depths, and compares the results byte for byte: the
# stub, both builds of the demo plug-in and the packed installer must be
# identical.
#   scripts/check-reproducible.sh [commit]   (default: HEAD of this clone)
# Exit code 0 when they are identical, 1 when any differs (the differing
# files are named), 2 when a build failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {
  local clone=$1
  git clone -q "$root" "$clone"
  git -C "$clone" checkout -q "$commit"
  cmake -S "$clone" -B "$clone/build" -DCMAKE_TOOLCHAIN_FILE="$clone/cmake/mingw-i686.cmake" \
    -DTARN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$clone/build" -j "$(nproc)" --target installer >"$clone.log" 2>&1 ||
    { tail -20 "$clone.log" >&2; echo "check-reproducible: the build in $clone failed" >&2; exit 2; }
  # The build's own Wine prefix: wait for its server to end before the
  # folder is removed.
  WINEPREFIX="$clone/build/wine-build/prefix" wineserver -w 2>/dev/null || true
}

first=$work/one/installer
second=$work/two/and-a-longer-folder/installer-clone
mkdir -p "$(dirname "$first")" "$(dirname "$second")"
build "$first"
build "$second"

status=0
for file in installer.exe installer-stub.exe SwirlenGlimoraDemo.8bf x64/SwirlenGlimoraDemo.8bf; do
  if cmp -s "$first/build/bin/$file" "$second/build/bin/$file"; then
    echo "check-reproducible: $file identical ($(stat -c %s "$first/build/bin/$file") bytes)"
  else
    echo "check-reproducible: $file differs between the two builds" >&2
    status=1
  fi
done
exit $status
