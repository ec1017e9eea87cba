# Source this file. testbed_start gives the caller a private Wine world: a new
# WINEPREFIX in a temporary folder, an Xvfb display on a free number and a
# persistent wineserver. testbed_stop takes all of it down again; call it from
# an EXIT trap so that it runs when a test fails too.

testbed_start() {
    TESTBED_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-testbed.XXXXXX")
    export WINEPREFIX="$TESTBED_DIR/prefix"
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts in a fresh prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

    if [ -z "${TESTBED_USE_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
        local n=90
        while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$TESTBED_DIR/xvfb.log" 2>&1 &
        TESTBED_XVFB_PID=$!
        export DISPLAY=":$n"
        local i
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
    fi

    # The persistent server comes first, so that the prefix's own background
    # processes (services, explorer) are started here with their output in a
    # log, not later by a test whose output pipe they would then hold open.
    wineserver -p >/dev/null 2>&1 &
    sleep 0.2
    wineboot -i >"$TESTBED_DIR/wineboot.log" 2>&1 || true
    # A crash must end the process at once with its exception code, not wait
    # behind Wine's crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$TESTBED_DIR/wineboot.log" 2>&1 || true
}

testbed_stop() {
    [ -n "${TESTBED_DIR:-}" ] || return 0
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${TESTBED_XVFB_PID:-}" ]; then
        kill "$TESTBED_XVFB_PID" 2>/dev/null || true
        wait "$TESTBED_XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$TESTBED_DIR"
    unset TESTBED_DIR TESTBED_XVFB_PID
}
