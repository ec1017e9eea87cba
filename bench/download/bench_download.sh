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
# Prints both sizes, their ratio and xz -9e of the files for reference, then
# the unattended install time of the 60 MB file for both, interleaved, as a
# ratio of medians, and the installer's peak working set with either token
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
make_case demo-x2 "x86:$work/SwirlenGlimoraDemo.8bf" "x64:$work/x64/SwirlenGlimoraDemo.8bf"
make_case stand-in "$work/ucrtbase.dll"
make_case 60MB "$work/Big.dat"
grep -h "packer:" "$work"/*/packer.txt | sed 's/^/  /'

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
