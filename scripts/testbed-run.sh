#!/usr/bin/env bash
# Runs one command inside a private test bed (fresh WINEPREFIX, Xvfb, a
# persistent wineserver) and takes the test bed down afterwards.
# Example: scripts/testbed-run.sh ctest --test-dir build -R payload
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/testbed.sh"
trap testbed_stop EXIT
testbed_start
"$@"
