#!/usr/bin/env bash
# expect_reported.sh EXPECTED-EXIT PATTERN FORBIDDEN COMMAND...
# Runs COMMAND (run_gtest.sh with a program that dies on purpose) and passes
# only when COMMAND ends with EXPECTED-EXIT ("nonzero": any code but 0),
# prints a line matching the extended regular expression PATTERN (the test
# bed saw the failure and said which one) and no line matching FORBIDDEN
# ("-": no such check).
set -u
expected=$1
pattern=$2
forbidden=$3
shift 3
output=$(mktemp "${TMPDIR:-/tmp}/expect_reported.XXXXXX")
trap 'rm -f "$output"' EXIT
"$@" >"$output" 2>&1
rc=$?
cat "$output"
if [ "$expected" = nonzero ]; then
    [ "$rc" -ne 0 ] || { echo "expect_reported: the run was reported passed (exit code 0)"; exit 1; }
elif [ "$rc" -ne "$expected" ]; then
    echo "expect_reported: exit code $rc, expected $expected"
    exit 1
fi
if ! tr -d '\r' <"$output" | grep -a -q -E "$pattern"; then
    echo "expect_reported: no line matches: $pattern"
    exit 1
fi
if [ "$forbidden" != - ] && tr -d '\r' <"$output" | grep -a -q -E "$forbidden"; then
    echo "expect_reported: a line matches what must not be there: $forbidden"
    exit 1
fi
echo "expect_reported: reported as expected (exit code $rc)"
