#!/usr/bin/env bash
# log_link_test.sh WINE INSTALLER
# An unattended run with administrator rights (what Wine's processes have)
# whose /LOG= names a link that a standard user could have planted: a link
# to another file, and a path through a linked folder. Made as Unix symbolic
# links, which is how they reach a program under Wine. The log must not go
# through either, the linked-to files stay as they were, and the install
# goes on. A plain log path is the control: it gets the log.
set -u
wine=$1
installer=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/log-link-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
windows() { local path=$1; echo "Z:${path//\//\\}"; }

failures=0
check() {
    if eval "$2"; then
        echo "ok: $1"
    else
        echo "FAILED: $1"
        failures=$((failures + 1))
    fi
}

printf 'a file of the system%ss\n' "'" >"$work/victim.dll"
cp "$work/victim.dll" "$work/victim.expected"
ln -s "$work/victim.dll" "$work/planted.log"
mkdir "$work/elsewhere"
ln -s "$work/elsewhere" "$work/linked folder"

run() { # run NAME LOG
    local target="$work/target-$1"
    "$wine" "$installer" /S "/LOG=$(windows "$2")" "/D=$(windows "$target")" >"$work/$1.out" 2>&1
    echo $?
}

code=$(run plain "$work/plain.log")
check "plain log: exit code 0 (was $code)" '[ "$code" = 0 ]'
check "plain log: the log is written" 'grep -q "Exit code 0: installed" "$work/plain.log"'

code=$(run link "$work/planted.log")
check "linked log: exit code 0, the install goes on (was $code)" '[ "$code" = 0 ]'
check "linked log: the plug-in is installed" '[ -s "$work/target-link/SwirlenGlimoraDemo.8bf" ]'
check "linked log: the linked-to file is unchanged" 'cmp -s "$work/victim.dll" "$work/victim.expected"'
check "linked log: the link is still a link" '[ -L "$work/planted.log" ]'

code=$(run folder "$work/linked folder/new.log")
check "log in a linked folder: exit code 0 (was $code)" '[ "$code" = 0 ]'
check "log in a linked folder: the plug-in is installed" '[ -s "$work/target-folder/SwirlenGlimoraDemo.8bf" ]'
check "log in a linked folder: nothing is left in the folder linked to" '[ -z "$(ls -A "$work/elsewhere")" ]'

if grep -a -q -E '^wine: Unhandled' "$work"/*.out; then
    echo "FAILED: the installer crashed"
    failures=$((failures + 1))
fi
echo "log_link_test: $failures failed"
[ "$failures" -eq 0 ]
