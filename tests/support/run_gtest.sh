#!/usr/bin/env bash
# run_gtest.sh RESULT-FILE EMULATOR PROGRAM [ARGUMENTS...]
#
# Runs one GoogleTest program through the emulator (Wine) and passes only
# when the program ran to its end: exit code 0, its XML result written and
# complete with every test passed, and no crash reported by Wine.
#
# The exit code alone cannot be trusted under Wine. A stack overflow that
# runs out of stack again while Wine starts the crash debugger is ended by
# Wine as an unrecoverable fault of the thread, with thread exit code 1 and
# no exception code; the process then ends with the code of whichever of its
# threads ends last, and 0 has been seen. GoogleTest writes its XML result
# only once every test has run, so a program that died on the way has none.
set -u
result=$1
shift
program=$2

mkdir -p "$(dirname "$result")"
rm -f "$result"
output=$(mktemp "${TMPDIR:-/tmp}/run_gtest.XXXXXX")
trap 'rm -f "$output"' EXIT

# Wine sees the host's root as drive Z:.
windows_result="Z:${result//\//\\}"
"$@" "--gtest_output=xml:$windows_result" 2>&1 | tee "$output"
rc=${PIPESTATUS[0]}

name=$(basename "$program")

crash=$(tr -d '\r' <"$output" | grep -a -m 1 -E '^wine: Unhandled|starting debugger' || true)
if [ -n "$crash" ]; then
    echo "run_gtest: $name crashed (exit code $rc): $crash"
    [ "$rc" -ne 0 ] && exit "$rc"
    exit 70
fi
if [ "$rc" -ne 0 ]; then
    echo "run_gtest: $name ended with exit code $rc"
    exit "$rc"
fi
if [ ! -s "$result" ]; then
    echo "run_gtest: $name ended with exit code 0 but wrote no result: it stopped before its tests finished"
    exit 71
fi
header=$(grep -a -m 1 -o '<testsuites [^>]*>' "$result" || true)
if [ -z "$header" ] || ! grep -a -q '</testsuites>' "$result"; then
    echo "run_gtest: $name wrote an incomplete result ($result)"
    exit 72
fi
attribute() {
    echo "$header" | sed -n -E "s/.* $1=\"([0-9]+)\".*/\1/p"
}
failures=$(attribute failures)
errors=$(attribute errors)
if [ "${failures:-x}" != 0 ] || [ "${errors:-x}" != 0 ]; then
    echo "run_gtest: $name exited with 0 but its result counts ${failures:-?} failures and ${errors:-?} errors"
    exit 73
fi
exit 0
