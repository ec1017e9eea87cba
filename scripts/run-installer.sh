#!/usr/bin/env bash
# Builds the installer and runs it under Wine.
#
# With a reachable X display ($DISPLAY) the installer opens there, in your own
# Wine prefix, and you use it as a person would.
#
# Without one it runs in a private test bed (fresh prefix, Xvfb): a demo
# editor folder is registered, the installer is driven through one install
# into that folder, and screenshots of the selection screen, the status line,
# the pressed begin button and the completion screen are saved in
# ${OUT_DIR:-out/run-installer}.
#
# The installer's arguments go after the script's, e.g.
#   ./scripts/run-installer.sh /LANG=de
# and TARN_CODEPAGE=932 runs the test bed under a Japanese locale, whose
# user's language is Japanese.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" --target installer installer-driver
installer="$build/bin/installer.exe"
driver="$build/bin/installer-driver.exe"

display_reachable() {
    [ -n "${DISPLAY:-}" ] || return 1
    if command -v xdpyinfo >/dev/null 2>&1; then
        xdpyinfo >/dev/null 2>&1
    fi
}

if display_reachable; then
    echo "run-installer: starting the installer on $DISPLAY"
    WINEDEBUG=${WINEDEBUG:--all} wine "$installer" "$@"
    exit 0
fi

out=${OUT_DIR:-$root/out/run-installer}
mkdir -p "$out"
. "$root/scripts/testbed.sh"
installer_pid=""
cleanup() {
    [ -n "$installer_pid" ] && kill "$installer_pid" 2>/dev/null || true
    testbed_stop
}
trap cleanup EXIT
echo "run-installer: no display; running in a private test bed under Xvfb"
testbed_start

# A demo image editor whose plug-in folder the maker's registry key names; the
# installer offers it with its own sub-folder appended.
editor="$WINEPREFIX/drive_c/Demo Editor/Plug-Ins"
mkdir -p "$editor"
wine reg add 'HKCU\Software\Tarnwick\Demo' /v PluginFolder /t REG_SZ /d 'C:\Demo Editor\Plug-Ins' /f >/dev/null 2>&1

drive() { wine "$driver" "$@"; }
shot() {
    # The whole screen, cut to the installer's client area.
    import -window root "$out/screen.png"
    convert "$out/screen.png" -crop "$geometry" +repage "$out/$1.png"
    rm -f "$out/screen.png"
    echo "  $out/$1.png"
}

wine "$installer" "$@" &
installer_pid=$!
geometry=$(drive wait-window 30000 | tr -d '\r')
echo "run-installer: installer window at $geometry; folder list:"
drive list | tr -d '\r' | sed 's/^/    /'
sleep 1
echo "run-installer: screenshots"
shot 1-selection
drive move 460 280
sleep 0.5
shot 2-status-line
drive press 400 280
sleep 0.5
shot 3-begin-pressed
drive release 400 280
drive wait-completion 30000
sleep 1
drive move 460 280
sleep 0.5
shot 4-completion
drive click 460 280

for _ in $(seq 1 150); do
    kill -0 "$installer_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$installer_pid" 2>/dev/null; then
    echo "run-installer: the installer did not end; stopping it" >&2
    exit 1
fi
status=0
wait "$installer_pid" || status=$?
installer_pid=""
echo "run-installer: the installer ended with exit code $status"

installed="$editor/Tarnwick/SwirlenGlimoraDemo.8bf"
if [ -f "$installed" ]; then
    echo "run-installer: installed C:\\Demo Editor\\Plug-Ins\\Tarnwick\\SwirlenGlimoraDemo.8bf ($(stat -c %s "$installed") bytes)"
else
    echo "run-installer: nothing was installed" >&2
    exit 1
fi
echo "run-installer: screenshots are in $out"
