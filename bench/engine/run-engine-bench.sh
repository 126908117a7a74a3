#!/usr/bin/env bash
# Playback chain versus FFmpeg's decode alone, for a 10-minute MP3 (192 kbit/s) and a
# 10-minute WMA made here. Prints CPU seconds per minute of audio and the ratios, best of 5
# runs each, the two programs taking turns.
#   ratio     the chain's CPU from bench_engine's own clock (from main, so without its start-up),
#             ffmpeg's as a whole process: the method of the earlier figures
#   marginal  both as whole processes, each minus its run on a 1-second file of the same
#             content: the cost of one more minute of audio, start-up and probing taken out of both
# Usage: bench/engine/run-engine-bench.sh BUILD_DIR   (configured with -DQUELORA_BENCH=ON, Release)
set -euo pipefail
build=${1:?usage: run-engine-bench.sh BUILD_DIR}
cmake --build "$build" --target bench_engine -j2 >/dev/null
bench="$build/bench/engine/bench_engine"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
# Music-like content: two tones with a slow vibrato and some noise, in stereo.
src() { echo "aevalsrc='0.3*sin(2*PI*(220+30*sin(0.5*t))*t)+0.2*sin(2*PI*1760*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*(330+20*sin(0.3*t))*t)+0.2*sin(2*PI*2640*t)+0.05*(random(1)-0.5)':s=44100:d=$1"; }
ff -f lavfi -i "$(src 600)" -c:a libmp3lame -b:a 192k "$work/ten.mp3"
ff -f lavfi -i "$(src 600)" -c:a wmav2 -b:a 128k "$work/ten.wma"
ff -f lavfi -i "$(src 1)" -c:a libmp3lame -b:a 192k "$work/one.mp3"
ff -f lavfi -i "$(src 1)" -c:a wmav2 -b:a 128k "$work/one.wma"

cpu_of() { # CPU seconds (user + system) of a whole command, from bash's times
    local t0
    t0=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1 )
    awk '{print $1 + $2}' <<<"$t0"
}
min() { awk -v a="$1" -v b="$2" 'BEGIN{print (b<a)?b:a}'; }
audio_of() { "$bench" "$1" "$2" 2>/dev/null | awk '{print $1}'; }

printf '%-5s %13s %13s %7s   %16s %16s %8s\n' file "ffmpeg s/min" "chain s/min" ratio \
    "ffmpeg marg s/min" "chain marg s/min" marginal
for f in mp3 wma; do
    ff_long=999 ff_short=999 ch_in=999 ch_long=999 ch_short=999
    for run in 1 2 3 4 5; do
        ff_long=$(min "$ff_long" "$(cpu_of ffmpeg -nostdin -v error -i "$work/ten.$f" -f null -)")
        read -r _ inproc < <("$bench" "$work/ten.$f" "$f" 2>/dev/null)
        ch_in=$(min "$ch_in" "$inproc")
        ch_long=$(min "$ch_long" "$(cpu_of "$bench" "$work/ten.$f" "$f")")
        ff_short=$(min "$ff_short" "$(cpu_of ffmpeg -nostdin -v error -i "$work/one.$f" -f null -)")
        ch_short=$(min "$ch_short" "$(cpu_of "$bench" "$work/one.$f" "$f")")
    done
    long=$(audio_of "$work/ten.$f" "$f")
    short=$(audio_of "$work/one.$f" "$f")
    awk -v f="$f" -v fl="$ff_long" -v fs="$ff_short" -v ci="$ch_in" -v cl="$ch_long" -v cs="$ch_short" \
        -v L="$long" -v S="$short" 'BEGIN{
            m = L / 60; dm = (L - S) / 60
            printf "%-5s %13.4f %13.4f %7.2f   %16.4f %16.4f %8.2f\n", f, fl/m, ci/m, ci/fl,
                   (fl-fs)/dm, (cl-cs)/dm, (cl-cs)/(fl-fs) }'
done
