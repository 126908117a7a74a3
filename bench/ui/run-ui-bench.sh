#!/usr/bin/env bash
# Start-up to the first painted main window with 10 000 and 100 000 generated songs,
# beside a trivial Qt window's start-up, and the spectrum's CPU cost at 40 fps.
#   bench/ui/run-ui-bench.sh [BUILD_DIR]   (a Release build with -DQUELORA_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build-bench}
BIN="$BUILD/bench/ui/bench_ui"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
RUNS=${RUNS:-5}

median() { sort -n | awk '{a[NR]=$1} END{print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }

setup() { # folder rows
  mkdir -p "$1"
  cp -r data/Skins "$1/Skins"
  printf '[CONFIG]\nSkinPath=Aurora\\\nFirstScaned=1\nVolume=200\nSyncExpect=5\n[FILTER]\nAudioLen=10\nExt=MP3,WAV,WMA\n[AllList]\nvTitle=1\nnTitle=200\nvArtist=1\nnArtist=120\nvAlbum=1\nnAlbum=120\nvLength=1\nnLength=50\nvFilename=1\nnFilename=300\n[Drives]\nC=%s\n' "$1" > "$1/Quelora.ini"
  "$BIN" makelib "$1" "$2"
}

trivial=$(for i in $(seq $RUNS); do "$BIN" trivial; done | median)
echo "trivial Qt window: first paint after ${trivial} ms (median of $RUNS)"
for rows in 10000 100000; do
  d="$work/lib$rows"
  setup "$d" "$rows"
  t=$(for i in $(seq $RUNS); do cp "$d/Quelora.ini" "$d/ini.bak"; "$BIN" startup "$d" 2>/dev/null; cp "$d/ini.bak" "$d/Quelora.ini"; done | median)
  parts=$("$BIN" startup "$d" 2>&1 >/dev/null | grep '^database' || true)
  echo "player, $rows songs: first paint of the main window after ${t} ms (median of $RUNS); ratio to the trivial window $(awk -v a="$t" -v b="$trivial" 'BEGIN{printf "%.1f", a/b}')x"
  echo "  one more run, by phase: $parts"
done
d="$work/lib10000"
read -r draw idle < <("$BIN" spectrum "$d" "${SPECTRUM_SECONDS:-5}" 2>/dev/null)
echo "spectrum at 40 fps: ${draw}% of one core (the same window idle with a 25 ms timer: ${idle}%); drawing alone $(awk -v a="$draw" -v b="$idle" 'BEGIN{printf "%.2f", a-b}')%"
