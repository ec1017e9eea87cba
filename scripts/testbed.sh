# Source this file. testbed_start ARCH gives the caller a private Wine world:
# a new WINEPREFIX of the given architecture in a temporary folder, an Xvfb
# display on a free number and a persistent wineserver. testbed_stop takes all
# of it down again; call it from an EXIT trap so that it runs when a test
# fails too.
#
# ARCH is win32 or win64 (without it: $WINEARCH, else win64) and is always
# passed on as WINEARCH: a new prefix made without it is 64-bit or 32-bit
# depending on which Wine packages happen to be installed. In a win64 prefix
# the 32-bit installer runs under WoW64, with the registry redirection of
# 64-bit Windows.
#
# The ANSI code page that Wine gives its programs follows the Unix locale.
# TARN_CODEPAGE chooses it for the whole test bed: 1252 (Western, the
# default) or 932 (Japanese). The locale is compiled with localedef into the
# test bed's own folder and used through LOCPATH and LC_ALL, so nothing
# outside the test bed changes. TARN_CODEPAGE stays exported, so that a test
# program can check GetACP() against it.

testbed_locale_for() {
    case "$1" in
    1252) echo en_US ;;
    932) echo ja_JP ;;
    *) return 1 ;;
    esac
}

testbed_start() {
    local arch=${1:-${WINEARCH:-win64}}
    case "$arch" in
    win32 | win64) ;;
    *)
        echo "testbed: prefix architecture must be win32 or win64, not '$arch'" >&2
        return 1
        ;;
    esac
    if [ "$arch" = win64 ] && [ ! -x /usr/lib/wine/wine64 ]; then
        echo "testbed: a win64 prefix needs the wine64 package (scripts/setup.sh installs it)" >&2
        return 1
    fi
    export TARN_CODEPAGE=${TARN_CODEPAGE:-1252}
    local locale
    if ! locale=$(testbed_locale_for "$TARN_CODEPAGE"); then
        echo "testbed: code page '$TARN_CODEPAGE' is not one of 1252, 932" >&2
        return 1
    fi

    TESTBED_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-testbed.XXXXXX")
    TESTBED_ARCH=$arch
    export WINEARCH=$arch
    export WINEPREFIX="$TESTBED_DIR/prefix"
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts in a fresh prefix. No crash
    # debugger: with winedbg attached, a crashed program's exit code is
    # sometimes 0 (it depends on when the debugger catches the thread);
    # without it Wine ends the process at once with the exception code
    # (its low byte, as Unix exit codes go: 5 for an access violation).
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

    # Before anything of Wine starts, so that the server, the prefix's own
    # processes and every test see the same locale.
    mkdir -p "$TESTBED_DIR/locale"
    if ! localedef -i "$locale" -f UTF-8 "$TESTBED_DIR/locale/$locale.UTF-8" >"$TESTBED_DIR/localedef.log" 2>&1; then
        echo "testbed: localedef could not compile $locale.UTF-8 (is the locales package installed?):" >&2
        cat "$TESTBED_DIR/localedef.log" >&2
        return 1
    fi
    export LOCPATH="$TESTBED_DIR/locale"
    # The shell itself cannot load it and would warn; the programs it starts can.
    { export LC_ALL="$locale.UTF-8"; } 2>/dev/null

    if [ -z "${TESTBED_USE_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
        # Other test beds may pick the same free number at the same moment;
        # the Xvfb that loses exits, and this bed must then not use the
        # winner's display (its windows and screen reads would mix with
        # another bed's, and vanish with it).
        local n=90 i tries
        for tries in $(seq 1 20); do
            while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
            Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$TESTBED_DIR/xvfb.log" 2>&1 &
            TESTBED_XVFB_PID=$!
            for i in $(seq 1 100); do
                [ -e "/tmp/.X11-unix/X$n" ] && break
                kill -0 "$TESTBED_XVFB_PID" 2>/dev/null || break
                sleep 0.1
            done
            sleep 0.2
            if kill -0 "$TESTBED_XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] &&
                [ "$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' ')" = "$TESTBED_XVFB_PID" ]; then
                break
            fi
            kill "$TESTBED_XVFB_PID" 2>/dev/null || true
            wait "$TESTBED_XVFB_PID" 2>/dev/null || true
            unset TESTBED_XVFB_PID
            n=$((n + 1))
        done
        if [ -z "${TESTBED_XVFB_PID:-}" ]; then
            echo "testbed: could not start Xvfb; see $TESTBED_DIR/xvfb.log" >&2
            return 1
        fi
        export DISPLAY=":$n"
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

    # The prefix must be what was asked for; a run in the wrong one would
    # pass or fail for the wrong reasons.
    local made=win32
    [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] && made=win64
    if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ] || [ "$made" != "$arch" ]; then
        echo "testbed: asked for a $arch prefix, wineboot made ${made} in $WINEPREFIX; see $TESTBED_DIR/wineboot.log" >&2
        return 1
    fi
    # Wine ends the prefix's own processes (services, explorer) a moment
    # after the last program has ended, and the next window program starts
    # them again: about 2.5 s for every test program run after a pause, and
    # they would hold that program's output pipe. A console program that
    # waits on a pipe for the whole life of the bed keeps them running.
    mkfifo "$TESTBED_DIR/resident"
    wine cmd.exe /q <"$TESTBED_DIR/resident" >>"$TESTBED_DIR/resident.log" 2>&1 &
    exec {TESTBED_RESIDENT_FD}>"$TESTBED_DIR/resident"

    # Read through a file: a Wine process started inside $(...) could leave
    # a helper behind that holds the pipe open.
    local acp
    wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP >"$TESTBED_DIR/acp.txt" 2>&1 || true
    acp=$(tr -d '\r' <"$TESTBED_DIR/acp.txt" | awk '$1 == "ACP" { print $3 }')
    if [ "$acp" != "$TARN_CODEPAGE" ]; then
        echo "testbed: asked for code page $TARN_CODEPAGE, the prefix has '${acp}' (locale $LC_ALL)" >&2
        return 1
    fi
}

testbed_stop() {
    [ -n "${TESTBED_DIR:-}" ] || return 0
    if [ -n "${TESTBED_RESIDENT_FD:-}" ]; then
        exec {TESTBED_RESIDENT_FD}>&-
        unset TESTBED_RESIDENT_FD
    fi
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${TESTBED_XVFB_PID:-}" ]; then
        kill "$TESTBED_XVFB_PID" 2>/dev/null || true
        wait "$TESTBED_XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$TESTBED_DIR"
    unset TESTBED_DIR TESTBED_XVFB_PID TESTBED_ARCH
}
