#!/bin/bash
# Benchmarks of the installer against the platform's own limits, each measured side by
# side with a reference in the same run. Prints the raw figures and the ratios.
#   bench/run.sh            every row (builds what it needs first)
#   bench/run.sh 4 5        only the rows named
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
"$root/tools/configure-and-build.sh" >/dev/null
"$root/tests/harness/start.sh" "$build" >/dev/null
trap '"$root/tests/harness/stop.sh" "$build"; rm -rf "$scratch"' EXIT
source "$build/test-env.sh"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
scratch=$(mktemp -d /tmp/elvara-bench.XXXXXX)
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
best_of_3() { # command... -> best wall time in ms
    local best=999999999 t
    for _ in 1 2 3; do
        t=$(now_ms); "$@" >/dev/null 2>&1; t=$(( $(now_ms) - t ))
        (( t < best )) && best=$t
    done
    echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rows=("$@")
wanted() { [[ ${#rows[@]} -eq 0 || " ${rows[*]} " == *" $1 "* ]]; }

# The 64 MiB variant: the shipped payload filled up to 64 MiB with a representative
# mix made from what the machine has: x86-64 DLLs and text in one file (Wine's PE
# modules, the documents' licences), audio-like 16-bit stereo (tones, their harmonics
# and noise) in the other.
contents=$build/generated/package-contents
shipped=$(du -sb --apparent-size "$contents" | cut -f1)
if wanted 1 || wanted 2 || wanted 3 || wanted 7 || wanted 8 || wanted 9; then
filler=$(( (67108864 - shipped) / 2 ))
# head ends each cat early: the pipe's SIGPIPE is expected there.
{ cat /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*.dll | head -c $((filler * 3 / 4)) || true
  cat /usr/share/common-licenses/* /usr/share/doc/*/copyright 2>/dev/null | head -c $((filler / 4)) || true; } >"$scratch/a.bin"
python3 - "$scratch/b.bin" "$filler" <<'PY'
import array, math, random, sys
random.seed(7)
samples = int(sys.argv[2]) // 2
out = array.array("h")
phase = [0.0, 0.0, 0.0]
note = 0
for start in range(0, samples, 4096):
    if start % (1 << 17) == 0:
        note = random.choice([220.0, 261.6, 329.6, 392.0, 440.0, 523.3])
    for i in range(min(4096, samples - start)):
        t = (start + i) / 44100.0
        v = 0.5 * math.sin(2 * math.pi * note * t) + 0.2 * math.sin(4 * math.pi * note * t)
        v += 0.1 * math.sin(6 * math.pi * note * t) + random.uniform(-0.02, 0.02)
        out.append(int(v * 20000 * math.exp(-((start + i) % (1 << 17)) / 60000.0)))
open(sys.argv[1], "wb").write(out.tobytes())
PY
"$build/host-tools/package_writer" --payload "$root/resources/payload" --output "$scratch/large.pkg" \
    --with "VST3/ElvaraSound.vst3/Contents/x86_64-win/ElvaraSound.vst3=$contents/VST3/ElvaraSound.vst3/Contents/x86_64-win/ElvaraSound.vst3" \
    --with "Product/Uninstall.exe=$contents/Product/Uninstall.exe" \
    --with "Product/Samples.bin=$scratch/a.bin" --with "VST3/ElvaraSound.vst3/Contents/Resources/Impulses.bin=$scratch/b.bin"
large_exe=$scratch/ElvaraSoundLarge.exe
cp "$build/ElvaraSoundLivewireSetup.exe" "$large_exe"
"$wine" "$build/tests/replace_resource.exe" "$(winpath "$large_exe")" "$(winpath "$scratch/large.pkg")"
package_bytes=$(stat -c %s "$scratch/large.pkg")
decoded_bytes=$((shipped + 2 * filler))
fi

echo "ElvaraSound setup benchmarks ($(date -u +%Y-%m-%d), $(nproc) cores, Wine $(wine --version 2>/dev/null | cut -d- -f2))"
echo

# 1. Verification throughput: the whole --verify-only (both digests, every frame decoded)
# against BCryptHash of the decoded bytes on one core.
if wanted 1; then
    cat "$scratch/a.bin" "$scratch/b.bin" >"$scratch/decoded.bin"
    (cd "$contents" && find . -type f -print0 | sort -z | xargs -0 cat) >>"$scratch/decoded.bin"
    verify_ms=$(best_of_3 "$wine" "$large_exe" --verify-only)
    hash_ms=$(best_of_3 "$wine" "$build/bench/bench_hash_reference.exe" "$(winpath "$scratch/decoded.bin")")
    # Throughput is the work's: each program's start and exit under Wine (ours printing its
    # version, the reference hashing an empty file) is measured alike and taken off.
    : >"$scratch/empty.bin"
    verify_start_ms=$(best_of_3 "$wine" "$large_exe" --version)
    hash_start_ms=$(best_of_3 "$wine" "$build/bench/bench_hash_reference.exe" "$(winpath "$scratch/empty.bin")")
    echo "1. verification of $((decoded_bytes / 1048576)) MiB decoded ($((package_bytes / 1048576)) MiB stored): --verify-only ${verify_ms} ms," \
         "BCryptHash of the decoded bytes on one core ${hash_ms} ms; starting and ending each program ${verify_start_ms} and" \
         "${hash_start_ms} ms; throughput ratio $(ratio $((hash_ms - hash_start_ms)) $((verify_ms - verify_start_ms)))" \
         "(whole processes $(ratio "$hash_ms" "$verify_ms")) (target >= 3)"
fi

# 2. Installation: the transaction against plain CreateFileW / WriteFile / FlushFileBuffers.
if wanted 2; then
    read -r install_ms reference_ms < <("$wine" "$build/bench/bench_install.exe" "$(winpath "$scratch/large.pkg")" \
        "$(winpath "$scratch/install")" | tr -d '\r')
    echo "2. installation of the same package: installPackage ${install_ms} ms, plain writes ${reference_ms} ms;" \
         "ratio $(ratio "$install_ms" "$reference_ms") (target <= 1.25)"
fi

# 3. Memory: peak private commit of the verification; the package is never copied. Read
# from the process by the launcher; where the platform does not report it for another
# process (Wine), the peak of the process's anonymous (private) memory is sampled instead.
if wanted 3; then
    peak=$("$wine" "$build/bench/bench_launch.exe" "$(winpath "$large_exe")" --verify-only | tr -d '\r' | tail -1)
    source_of_peak="GetProcessMemoryInfo"
    if [[ ${peak:-0} -eq 0 ]]; then
        "$wine" "$large_exe" --verify-only >/dev/null 2>&1 &
        pid=$!
        peak_kb=0
        for _ in $(seq 1 4000); do
            kb=$(awk '/^RssAnon:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || break
            [[ -z $kb ]] && break
            (( kb > peak_kb )) && peak_kb=$kb
        done
        peak=$((peak_kb * 1024))
        source_of_peak="sampled private (anonymous) memory of the process"
    fi
    echo "3. peak private memory of --verify-only: $(awk -v b="$peak" 'BEGIN { printf "%.1f", b / 1048576 }') MiB" \
         "for a $((package_bytes / 1048576)) MiB package ($source_of_peak; target < 16 MiB)"
fi

# 4. Start-up: from process start until the first painted frame of that process's window
# is on the screen.
first_frame_ms() { # exe
    local start id="" rgb pid
    start=$(now_ms)
    "$wine" "$1" >/dev/null 2>&1 &
    pid=$!
    while true; do
        id=${id:-$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)}
        if [[ -n $id ]]; then
            rgb=$(import -window "$id" -crop 1x1+612+521 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' || true)
            [[ -n $rgb && $((16#${rgb:1:2})) -gt 150 ]] && break
        fi
        (( $(now_ms) - start > 30000 )) && break
    done
    echo $(( $(now_ms) - start ))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sleep 0.5
}
if wanted 4; then
    setup_start=999999; minimal_start=999999
    for _ in 1 2 3; do
        t=$(first_frame_ms "$build/ElvaraSoundLivewireSetup.exe"); (( t < setup_start )) && setup_start=$t
        t=$(first_frame_ms "$build/bench/bench_minimal_d2d.exe"); (( t < minimal_start )) && minimal_start=$t
    done
    echo "4. start-up to the first painted frame: wizard ${setup_start} ms, minimal Direct2D window ${minimal_start} ms;" \
         "ratio $(ratio "$setup_start" "$minimal_start") (target <= 1.3)"
fi

# 5. Idle cost: CPU time of the wizard resting on the Welcome page for 10 s, read from the
# process that this run started (not any process of that name), and beside it the
# wineserver of this prefix, which serves that process's calls.
if wanted 5; then
    "$wine" "$build/ElvaraSoundLivewireSetup.exe" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break; sleep 0.1; done
    sleep 2
    xdotool mousemove 1270 1010
    server_pid=""
    for candidate in $(pgrep -x wineserver; pgrep -x wineserver64); do
        tr '\0' '\n' <"/proc/$candidate/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && server_pid=$candidate
    done
    ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
    percent() { awk -v t="$1" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t * 100 / hz / 10 }'; }
    before=$(ticks "$pid"); server_before=$(ticks "${server_pid:-0}")
    sleep 10
    after=$(ticks "$pid"); server_after=$(ticks "${server_pid:-0}")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "5. idle on the Welcome page for 10 s: $(( (after - before) * 1000 / $(getconf CLK_TCK) )) ms of CPU," \
         "$(percent $((after - before))) % of one core (target < 1 %); its wineserver $(percent $((server_after - server_before))) %"
fi

# 6. Size: the executable without its package.
if wanted 6; then
    exe_bytes=$(stat -c %s "$build/ElvaraSoundLivewireSetup.exe")
    shipped_package=$(stat -c %s "$build/generated/setup.pkg")
    stub=$((exe_bytes - shipped_package))
    echo "6. size: executable $exe_bytes bytes = stub $stub bytes ($(awk -v b=$stub 'BEGIN { printf "%.2f", b / 1048576 }') MiB," \
         "target <= 1.25 MiB) + package $shipped_package bytes"
fi

# Fresh installs: nothing of either installer left between rounds.
program_files=$WINEPREFIX/drive_c/Program\ Files
remove_installation() {
    rm -rf "$program_files/Common Files/VST3/ElvaraSound.vst3" "$program_files/ElvaraSound" \
        "$program_files"/ElvaraSound.*-* "$program_files/Common Files/VST3"/ElvaraSound.vst3.*
    "$wine" reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ElvaraSound-Livewire' /f /reg:64 \
        >/dev/null 2>&1 || true
}
# Each round starts from a clean page cache: the previous round's files are removed and
# written back first, so no round pays for another installer's unflushed writes.
timed_ms() { # command... -> wall time in ms of one run after a fresh start
    remove_installation
    sync
    local t
    t=$(now_ms); "$@" >/dev/null 2>&1; echo $(( $(now_ms) - t ))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# 7. Peer: our silent install of the 64 MiB package against an NSIS 3 installer of the
# same files (no compression, CRC check on, the same uninstall entry) with /S, rounds
# alternating A B A B. Ours checks SHA-256 of every file and flushes every file; NSIS
# checks a CRC32 and flushes nothing.
make_peer() { # name compression-line
    product_constant() { sed -n "s/^inline constexpr std::string_view $1 = \"\(.*\)\";$/\1/p" "$build/generated/base/product.h"; }
    sed -e "s|@COMPRESSION@|$2|" -e "s|@CONTENTS@|$contents|g" -e "s|@FILLER_A@|$scratch/a.bin|" -e "s|@FILLER_B@|$scratch/b.bin|" \
        -e "s|@OUTPUT@|$scratch/$1.exe|" -e "s|@NAME@|$(product_constant name)|g" \
        -e "s|@VERSION@|$(product_constant version)|" -e "s|@PUBLISHER@|$(product_constant publisher)|" \
        "$root/bench/peer.nsi.in" >"$scratch/$1.nsi"
    makensis -V1 "$scratch/$1.nsi" >/dev/null
}
if wanted 7 || wanted 9; then
    make_peer PeerSetup "SetCompress off"
    make_peer PeerLzma "SetCompressor /SOLID lzma"
fi
if wanted 9; then make_peer PeerZlib "SetCompressor zlib"; fi
if wanted 7; then
    ours=(); peer=(); lzma=()
    for _ in 1 2 3 4 5; do
        ours+=("$(timed_ms "$wine" "$large_exe" --quiet)")
        peer+=("$(timed_ms "$wine" "$scratch/PeerSetup.exe" /S)")
        lzma+=("$(timed_ms "$wine" "$scratch/PeerLzma.exe" /S)")
    done
    ours_ms=$(median "${ours[@]}"); peer_ms=$(median "${peer[@]}"); lzma_ms=$(median "${lzma[@]}")
    echo "7. silent install of $((decoded_bytes / 1048576)) MiB: ours --quiet ${ours_ms} ms (rounds ${ours[*]}), NSIS uncompressed /S ${peer_ms} ms" \
         "(rounds ${peer[*]}), NSIS solid LZMA /S ${lzma_ms} ms (rounds ${lzma[*]}); median ratios" \
         "$(ratio "$ours_ms" "$peer_ms") (target <= 1.0) and $(ratio "$ours_ms" "$lzma_ms") (target <= 0.5)"
fi

# 9. Package size on the representative mix: ours (zstd frames) against NSIS's solid LZMA
# and zlib installers of the same files, each without its program (the uncompressed
# NSIS installer's size minus the payload is its program).
if wanted 9; then
    nsis_stub=$(( $(stat -c %s "$scratch/PeerSetup.exe") - decoded_bytes ))
    lzma_bytes=$(( $(stat -c %s "$scratch/PeerLzma.exe") - nsis_stub ))
    zlib_bytes=$(( $(stat -c %s "$scratch/PeerZlib.exe") - nsis_stub ))
    echo "9. package of $((decoded_bytes / 1048576)) MiB: ours $package_bytes bytes, $(ratio "$package_bytes" "$decoded_bytes") of the payload" \
         "(target <= 0.60); NSIS solid LZMA $(ratio "$lzma_bytes" "$decoded_bytes"), NSIS zlib $(ratio "$zlib_bytes" "$decoded_bytes")"
fi

# 8. Scale: silent installs of about 1, 8 and 64 MiB, so that the fixed cost and the cost
# per MiB can be read off.
if wanted 8; then
    scale_row=""
    for mib in 1 8 64; do
        if [[ $mib -eq 64 ]]; then
            exe=$large_exe
        else
            each=$(( (mib * 1048576 - shipped) / 2 ))
            (( each < 0 )) && each=0
            head -c "$each" /dev/urandom >"$scratch/a$mib.bin"
            head -c "$each" /dev/urandom >"$scratch/b$mib.bin"
            "$build/host-tools/package_writer" --payload "$root/resources/payload" --output "$scratch/scale$mib.pkg" \
                --with "VST3/ElvaraSound.vst3/Contents/x86_64-win/ElvaraSound.vst3=$contents/VST3/ElvaraSound.vst3/Contents/x86_64-win/ElvaraSound.vst3" \
                --with "Product/Uninstall.exe=$contents/Product/Uninstall.exe" \
                --with "Product/Samples.bin=$scratch/a$mib.bin" \
                --with "VST3/ElvaraSound.vst3/Contents/Resources/Impulses.bin=$scratch/b$mib.bin" >/dev/null
            exe=$scratch/ElvaraSoundScale$mib.exe
            cp "$build/ElvaraSoundLivewireSetup.exe" "$exe"
            "$wine" "$build/tests/replace_resource.exe" "$(winpath "$exe")" "$(winpath "$scratch/scale$mib.pkg")"
        fi
        runs=()
        for _ in 1 2 3; do runs+=("$(timed_ms "$wine" "$exe" --quiet)"); done
        scale_row+="${mib} MiB $(median "${runs[@]}") ms, "
    done
    remove_installation
    echo "8. silent install by package size (median of 3): ${scale_row%, }"
fi
