#!/usr/bin/env bash
# Memory of a 100 000-entry play list loaded from a fresh library (see PlayListBench.cpp).
# Usage: bench/playback/run-playlist-bench.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?usage: run-playlist-bench.sh BUILD_DIR [N]}
cmake --build "$build" --target bench_playlist -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/playback/bench_playlist" "$work" "${2:-100000}"
