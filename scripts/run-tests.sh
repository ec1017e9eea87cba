#!/usr/bin/env bash
# Sets up the machine, builds, and runs the tests under Wine and Xvfb, one
# test bed after the other, each in its own fresh prefix:
#   win64        the whole suite in a 64-bit prefix, where the 32-bit
#                installer runs under WoW64 with the registry redirection of
#                64-bit Windows (what users have);
#   win32        the whole suite again in a 32-bit prefix (one registry view;
#                it has found faults of its own);
#   win64-cp932  the tests labelled "codepage" under the Japanese ANSI code
#                page 932 (the two runs above use the Western 1252).
# TESTBED_RUNS chooses and orders them (default "win64 win32 win64-cp932").
# A failing run does not stop the next one; the summary names every run that
# failed and the exit code is non-zero then. Extra arguments go to every
# ctest call, e.g. -R discovery.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
build_start=$SECONDS
BUILD_DIR="$build" "$root/scripts/build.sh"
build_seconds=$((SECONDS - build_start))

logs=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-run-tests.XXXXXX")
trap 'rm -rf "$logs"' EXIT

summary=()
total_passed=0
total_failed=0
any_failed=0

# run_bed NAME ARCH CODEPAGE CTEST-ARGUMENTS...
run_bed() {
    local name=$1 arch=$2 codepage=$3
    shift 3
    local log="$logs/$name.log" start=$SECONDS rc=0
    echo "=== test bed $name: $arch prefix, code page $codepage, ctest $*"
    # A subshell per test bed: its EXIT trap takes the bed down however the
    # run ends, and nothing of one bed's environment leaks into the next.
    (
        . "$root/scripts/testbed.sh"
        trap testbed_stop EXIT
        export TARN_CODEPAGE=$codepage
        testbed_start "$arch" || exit 90
        cd "$build" || exit 91
        ctest --output-on-failure "$@"
    ) 2>&1 | tee "$log" || rc=${PIPESTATUS[0]}
    local seconds=$((SECONDS - start))

    # CTest's closing line: "97% tests passed, 1 tests failed out of 30".
    local line passed=0 failed=0 total=0 result
    line=$(tr -d '\r' <"$log" | grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' | tail -n 1 || true)
    if [ -n "$line" ]; then
        failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed.*/\1/')
        total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
        passed=$((total - failed))
    fi
    if [ "$rc" -eq 90 ]; then
        result="FAILED: the test bed did not start"
    elif [ "$rc" -ne 0 ]; then
        if [ -n "$line" ]; then
            result="FAILED: $failed of $total tests failed"
        else
            result="FAILED: ctest ended with $rc"
        fi
    elif [ -z "$line" ]; then
        result="passed: no test selected"
    else
        result="passed: $total test$([ "$total" -eq 1 ] || echo s)"
    fi
    [ "$rc" -eq 0 ] || any_failed=1
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    [ "$rc" -eq 0 ] || [ -n "$line" ] || total_failed=$((total_failed + 1))
    summary+=("$(printf '%-12s %s prefix, code page %-4s  %4d s  %s' "$name" "$arch" "$codepage" "$seconds" "$result")")
}

for run in ${TESTBED_RUNS:-win64 win32 win64-cp932}; do
    case "$run" in
    win64) run_bed win64 win64 1252 "$@" ;;
    win32) run_bed win32 win32 1252 "$@" ;;
    win64-cp932) run_bed win64-cp932 win64 932 -L codepage "$@" ;;
    win32-cp932) run_bed win32-cp932 win32 932 -L codepage "$@" ;;
    *)
        echo "run-tests: unknown test bed '$run' (win64, win32, win64-cp932, win32-cp932)" >&2
        exit 2
        ;;
    esac
done

echo
echo "=== summary (build ${build_seconds} s)"
for line in "${summary[@]}"; do
    echo "$line"
done
echo "tests: $total_passed passed, $total_failed failed"
exit "$any_failed"
