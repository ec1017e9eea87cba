#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test under Wine and Xvfb.
# Extra arguments go to ctest, e.g. -R discovery.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh"

. "$root/scripts/testbed.sh"
trap testbed_stop EXIT
testbed_start
cd "$build"
ctest --output-on-failure "$@"
