#!/usr/bin/env bash
# Playback chain versus FFmpeg's decode alone, for a 10-minute MP3 (190 kbit/s) and a
# 10-minute WMA made here. Prints CPU seconds per minute of audio and the ratio.
# Usage: bench/engine/run-engine-bench.sh BUILD_DIR   (configured with -DQUELORA_BENCH=ON, Release)
set -euo pipefail
build=${1:?usage: run-engine-bench.sh BUILD_DIR}
cmake --build "$build" --target bench_engine -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
# Music-like content: two tones with a slow vibrato and some noise, in stereo.
src="aevalsrc='0.3*sin(2*PI*(220+30*sin(0.5*t))*t)+0.2*sin(2*PI*1760*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*(330+20*sin(0.3*t))*t)+0.2*sin(2*PI*2640*t)+0.05*(random(1)-0.5)':s=44100:d=600"
ff -f lavfi -i "$src" -c:a libmp3lame -b:a 192k "$work/ten.mp3"
ff -f lavfi -i "$src" -c:a wmav2 -b:a 128k "$work/ten.wma"

cpu_of() { # CPU seconds (user + system) of a command, from bash's times
    local t0 t1
    t0=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1 )
    awk '{print $1 + $2}' <<<"$t0"
}

printf '%-6s %14s %14s %7s\n' file "ffmpeg s/min" "chain s/min" ratio
for f in mp3 wma; do
    best_ff=999 best_ch=999
    for run in 1 2 3; do
        c=$(cpu_of ffmpeg -nostdin -v error -i "$work/ten.$f" -f null -)
        best_ff=$(awk -v a="$best_ff" -v b="$c" 'BEGIN{print (b<a)?b:a}')
        read -r audio chain < <("$build/bench/engine/bench_engine" "$work/ten.$f" "$f" 2>/dev/null)
        best_ch=$(awk -v a="$best_ch" -v b="$chain" 'BEGIN{print (b<a)?b:a}')
    done
    minutes=$(awk -v a="$audio" 'BEGIN{print a/60}')
    awk -v f="$f" -v a="$best_ff" -v b="$best_ch" -v m="$minutes" \
        'BEGIN{printf "%-6s %14.4f %14.4f %7.2f\n", f, a/m, b/m, (b/m)/(a/m)}'
done
