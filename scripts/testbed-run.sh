#!/usr/bin/env bash
# Runs one command inside a private test bed (fresh WINEPREFIX, Xvfb, a
# persistent wineserver) and takes the test bed down afterwards.
# WINEARCH chooses the prefix (win64, the default, or win32); TARN_CODEPAGE
# the ANSI code page (1252, the default, or 932). Examples:
#   scripts/testbed-run.sh ctest --test-dir build -R payload
#   WINEARCH=win32 TARN_CODEPAGE=932 scripts/testbed-run.sh wine build/bin/discovery_test.exe
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/testbed.sh"
trap testbed_stop EXIT
testbed_start "${WINEARCH:-win64}"
"$@"
