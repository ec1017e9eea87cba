#!/usr/bin/env bash
# Download size and install time against an NSIS installer (makensis from
# Debian's nsis package, SetCompressor /SOLID lzma, one section writing the
# same files), made side by side from the same files:
#   demo      the demo plug-in, its 32-bit build
#   demo-x2   its 32-bit and 64-bit builds (files/x86/, files/x64/; NSIS
#             writes the build for the running Windows, as x64.nsh does it)
#   stand-in  ucrtbase.dll of Wine's 32-bit PE DLLs (package libwine:i386),
#             stripped of its symbols: real x86 code of a plug-in's size
#   60 MB     54 MiB of noise and 6 MiB of text: mostly incompressible
# Prints both sizes, their ratio and xz -9e of the files for reference; for
# demo, demo-x2 and stand-in also the size of an NSIS installer with our
# features (Modern UI 2 pages, our twelve languages, an uninstaller and an
# Apps entry; make_peer) and our ratio to it, and a line per case saying
# whether that installer installs and its uninstaller removes under Wine;
# then the unattended install time of the 60 MB file for both, interleaved,
# as a ratio of medians, and the installer's peak working set with either token
# (bench/download/peak_memory.cpp). Figures only.
# Run inside a test bed: scripts/testbed-run.sh bash bench/download/bench_download.sh build
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stub=$build/bin/installer-stub.exe
packer=$build/bin/packer.exe
make_case() { # name, files... (a file given as x86:path or x64:path is that machine's build)
    local name=$1; shift
    mkdir -p "$work/$name/maker/files"
    cp "$build/maker/default/profile.ini" "$work/$name/maker/"
    local f builds=()
    for f in "$@"; do
        case "$f" in
        x86:* | x64:*)
            mkdir -p "$work/$name/maker/files/${f%%:*}"
            cp "${f#*:}" "$work/$name/maker/files/${f%%:*}/"
            builds+=("$work/$name/maker/files/${f%%:*}/$(basename "${f#*:}")")
            ;;
        *) cp "$f" "$work/$name/maker/files/" ;;
        esac
    done
    # The default profile's component key must be in a file name.
    for f in "$work/$name/maker/files/"*; do
        [ -f "$f" ] || continue
        case "$(basename "$f")" in *Glimora*) ;; *) mv "$f" "$work/$name/maker/files/Glimora$(basename "$f")";; esac
    done
    wine "$packer" "$stub" "$(winepath -w "$work/$name/maker")" "$(winepath -w "$work/$name/ours.exe")" \
        > "$work/$name/packer.txt" 2>&1
    {
        echo 'SetCompressor /SOLID lzma'
        [ ${#builds[@]} -eq 0 ] || echo '!include x64.nsh'
        echo "OutFile \"$work/$name/nsis.exe\""
        echo 'InstallDir "$TEMP\bench"'
        echo 'RequestExecutionLevel user'
        echo 'Section'
        echo 'SetOutPath "$INSTDIR"'
        for f in "$work/$name/maker/files/"*; do [ -f "$f" ] && echo "File \"$f\""; done
        if [ ${#builds[@]} -gt 0 ]; then
            echo '${If} ${RunningX64}'
            echo "File \"${builds[1]}\""
            echo '${Else}'
            echo "File \"${builds[0]}\""
            echo '${EndIf}'
        fi
        echo 'SectionEnd'
    } > "$work/$name/bench.nsi"
    makensis -V1 "$work/$name/bench.nsi" >/dev/null
    local raw xz ours nsis
    local all
    mapfile -t all < <(find "$work/$name/maker/files" -type f | sort)
    raw=$(cat "${all[@]}" | wc -c)
    xz=0
    for f in "${all[@]}"; do xz=$((xz + $(xz -9e -c "$f" | wc -c))); done
    ours=$(stat -c %s "$work/$name/ours.exe")
    nsis=$(stat -c %s "$work/$name/nsis.exe")
    printf '%-9s files %11s  xz -9e %11s  ours %11s  NSIS %11s  ratio %.2f\n' "$name" "$raw" "$xz" "$ours" "$nsis" \
        "$(echo "$ours / $nsis" | bc -l)"
}

# The NSIS installer with what ours has beside writing the files, made from
# the same case folder: Modern UI 2 (a directory page, the install-files
# page, a finish page; the uninstaller's confirm and progress pages), our
# twelve languages (MUI picks the one of the user's UI language), an
# uninstaller in its own folder as ours keeps it, and an Apps entry under
# HKCU. Prints its size and our ratio to it under the case's row.
make_peer() { # name
    local dir=$work/$1 key="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick bench $1"
    local f lang names=()
    {
        echo 'Unicode true'
        echo 'SetCompressor /SOLID lzma'
        echo '!include MUI2.nsh'
        [ -d "$dir/maker/files/x86" ] && echo '!include x64.nsh'
        echo 'Name "Swirlen Glimora demo"'
        echo "OutFile \"$dir/nsis-full.exe\""
        echo 'InstallDir "$TEMP\bench"'
        echo 'RequestExecutionLevel user'
        echo '!define UNINSTDIR "$LOCALAPPDATA\Programs\Tarnwick\Swirlen Glimora demo"'
        echo "!define APPSKEY \"$key\""
        echo '!insertmacro MUI_PAGE_DIRECTORY'
        echo '!insertmacro MUI_PAGE_INSTFILES'
        echo '!insertmacro MUI_PAGE_FINISH'
        echo '!insertmacro MUI_UNPAGE_CONFIRM'
        echo '!insertmacro MUI_UNPAGE_INSTFILES'
        for lang in English German French Spanish Italian PortugueseBR Dutch Polish Russian Japanese SimpChinese Korean; do
            echo "!insertmacro MUI_LANGUAGE \"$lang\""
        done
        echo 'Section'
        echo 'SetOutPath "$INSTDIR"'
        for f in "$dir/maker/files/"*; do
            [ -f "$f" ] || continue
            echo "File \"$f\""
            names+=("$(basename "$f")")
        done
        if [ -d "$dir/maker/files/x86" ]; then
            echo '${If} ${RunningX64}'
            for f in "$dir/maker/files/x64/"*; do
                echo "File \"$f\""
                [ -e "$dir/maker/files/x86/$(basename "$f")" ] || names+=("$(basename "$f")")
            done
            echo '${Else}'
            for f in "$dir/maker/files/x86/"*; do echo "File \"$f\""; names+=("$(basename "$f")"); done
            echo '${EndIf}'
        fi
        echo 'CreateDirectory "${UNINSTDIR}"'
        echo 'WriteUninstaller "${UNINSTDIR}\uninstall.exe"'
        echo 'WriteRegStr HKCU "${APPSKEY}" "DisplayName" "Swirlen Glimora demo"'
        echo 'WriteRegStr HKCU "${APPSKEY}" "UninstallString" "$\"${UNINSTDIR}\uninstall.exe$\""'
        echo 'WriteRegStr HKCU "${APPSKEY}" "DisplayVersion" "1.0.0.0"'
        echo 'WriteRegStr HKCU "${APPSKEY}" "Publisher" "Tarnwick Plugins"'
        echo 'WriteRegStr HKCU "${APPSKEY}" "InstallLocation" "$INSTDIR"'
        echo 'SectionEnd'
        # The uninstaller's $INSTDIR is its own folder; the plug-in folder
        # is the one the install recorded.
        echo 'Section "Uninstall"'
        echo 'ReadRegStr $0 HKCU "${APPSKEY}" "InstallLocation"'
        echo 'StrCmp $0 "" gone'
        for f in "${names[@]}"; do echo "Delete \"\$0\\$f\""; done
        echo 'gone:'
        echo 'Delete "$INSTDIR\uninstall.exe"'
        echo 'RMDir "$INSTDIR"'
        echo 'DeleteRegKey HKCU "${APPSKEY}"'
        echo 'SectionEnd'
    } > "$dir/full.nsi"
    makensis -V1 "$dir/full.nsi" >/dev/null
    local ours full
    ours=$(stat -c %s "$dir/ours.exe")
    full=$(stat -c %s "$dir/nsis-full.exe")
    printf '%-9s NSIS with the same features %11s  ratio %.2f\n' "" "$full" "$(echo "$ours / $full" | bc -l)"
}

# Installs the feature-equal NSIS installer unattended, checks the files
# (the build for the running Windows where there are two) and the Apps
# entry, then removes it with its uninstaller and checks that both are gone.
# One line; a failed check says which and does not stop the benchmark.
check_peer() { # name
    local name=$1 dir=$work/$1 key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick bench $1"
    local target=$dir/nsis-target uninst problems=() f want=() v
    rm -rf "$target"
    wine "$dir/nsis-full.exe" /S "/D=$(winepath -w "$target")" >/dev/null 2>&1 || problems+=("installer exit code $?")
    for f in "$dir/maker/files/"*; do [ -f "$f" ] && want+=("$f"); done
    if [ -d "$dir/maker/files/x86" ]; then
        if [ "${WINEARCH:-win64}" = win64 ]; then want+=("$dir/maker/files/x64/"*); else want+=("$dir/maker/files/x86/"*); fi
    fi
    for f in "${want[@]}"; do
        cmp -s "$f" "$target/$(basename "$f")" || problems+=("$(basename "$f") not written as carried")
    done
    for v in DisplayName UninstallString DisplayVersion Publisher; do
        wine reg query "$key" /v "$v" >/dev/null 2>&1 || problems+=("Apps entry lacks $v")
    done
    uninst=$(wine reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *"\(.*\)"$/\1/p')
    local installs=yes removes=no
    [ ${#problems[@]} -eq 0 ] || installs="no (${problems[*]})"
    if [ -n "$uninst" ]; then
        # _?= runs the uninstaller in place, so that it can be waited for
        # (without it, it copies itself away and returns at once); it must
        # stand unquoted at the end of the command line, which a batch file
        # gives it (wine would quote an argument holding spaces).
        printf '@"%s" /S _?=%s\r\n' "$uninst" "${uninst%\\*}" > "$dir/uninstall.bat"
        wine cmd /c "$(winepath -w "$dir/uninstall.bat")" >/dev/null 2>&1 || true
        removes=yes
        for f in "${want[@]}"; do [ ! -e "$target/$(basename "$f")" ] || removes="no (files left)"; done
        ! wine reg query "$key" >/dev/null 2>&1 || removes="no (Apps entry left)"
    fi
    echo "feature-equal NSIS $name installs: $installs; its uninstaller removes files and Apps entry: $removes"
}

cp "$build/bin/SwirlenGlimoraDemo.8bf" "$work/SwirlenGlimoraDemo.8bf"
mkdir -p "$work/x64"
cp "$build/bin/x64/SwirlenGlimoraDemo.8bf" "$work/x64/SwirlenGlimoraDemo.8bf"
i686-w64-mingw32-strip -s -o "$work/ucrtbase.dll" /usr/lib/i386-linux-gnu/wine/i386-windows/ucrtbase.dll
python3 - "$work/Big.dat" <<'PY'
import random, sys
r = random.Random(19)
with open(sys.argv[1], "wb") as out:
    out.write(r.randbytes(54 << 20))
    words = [b"swirl", b"glimmer", b"layer", b"filter", b"light", b"editor"]
    text = bytearray()
    while len(text) < (6 << 20):
        text += r.choice(words) + b" "
    out.write(bytes(text[:6 << 20]))
PY
echo "sizes in bytes (the stand-in: ucrtbase.dll stripped, $(stat -c %s "$work/ucrtbase.dll") bytes)"
make_case demo "$work/SwirlenGlimoraDemo.8bf"
make_peer demo
make_case demo-x2 "x86:$work/SwirlenGlimoraDemo.8bf" "x64:$work/x64/SwirlenGlimoraDemo.8bf"
make_peer demo-x2
make_case stand-in "$work/ucrtbase.dll"
make_peer stand-in
make_case 60MB "$work/Big.dat"
grep -h "packer:" "$work"/*/packer.txt | sed 's/^/  /'
for name in demo demo-x2 stand-in; do check_peer "$name"; done

# Install times of the 60 MB case, interleaved; peak working set of ours.
cat > "$work/time.py" <<'PY'
import subprocess, sys, time, os, statistics, shutil
ours, nsis, target, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
t = {"ours": [], "nsis": []}
for i in range(runs):
    for name, cmd in (("ours", ["wine", ours, "/S", "/D=" + target + "\\ours"]),
                      ("nsis", ["wine", nsis, "/S", "/D=" + target + "\\nsis"])):
        start = time.monotonic()
        subprocess.run(cmd, check=False)
        t[name].append(time.monotonic() - start)
o, n = statistics.median(t["ours"]), statistics.median(t["nsis"])
print(f"60 MB unattended install, median of {runs}: ours {o:.2f} s, NSIS {n:.2f} s, ratio {o / n:.2f}")
PY
python3 "$work/time.py" "$work/60MB/ours.exe" "$work/60MB/nsis.exe" "$(winepath -w "$work")" "$runs"

# Peak working set of our installer, run unattended with the administrator
# token Wine gives every process and with the limited token of a standard
# user; the demo installer's run is the floor (Wine itself and the
# installer's code), so the 60 MB run's excess over it is what the file costs.
# The demo installer with both builds, so that it installs in either prefix.
peak="$build/bin/peak_memory.exe"
for token in administrator limited; do
    option=""
    [ "$token" = limited ] && option="--limited"
    for name in demo-x2 60MB; do
        rm -rf "$work/mem"
        printf 'peak memory, %-13s token, %-4s: ' "$token" "$name"
        # The paths hold no spaces: the command line needs no quotes.
        wine "$peak" $option "$(winepath -w "$work/$name/ours.exe")" /S "/D=$(winepath -w "$work/mem")" | tr -d '\r'
    done
done
