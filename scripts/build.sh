#!/usr/bin/env bash
# Configures and builds everything (installer, tools, tests, benchmarks) into
# ${BUILD_DIR:-build}. Extra arguments go to "cmake --build", e.g. --target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)" "$@"
