#!/usr/bin/env bash
# Start-up to the first painted main window with 10 000, 100 000 and 300 000 generated songs,
# beside a trivial Qt window's start-up in the same run, with the remembered row first and
# last in the list; the time until the play list has loaded; the memory the loaded play-list
# window adds per row; and the spectrum's CPU cost at 40 fps.
#   bench/ui/run-ui-bench.sh [BUILD_DIR]   (a Release build with -DQUELORA_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build-bench}
BIN="$BUILD/bench/ui/bench_ui"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
RUNS=${RUNS:-5}
SIZES=${SIZES:-10000 100000 300000}

median() { sort -n | awk '{a[NR]=$1} END{print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }
spread() { sort -n | awk '{a[NR]=$1} END{printf "%s-%s", a[1], a[NR]}'; } # lowest-highest

ini() { # folder lastAudio
  printf '[CONFIG]\nSkinPath=Aurora\\\nFirstScaned=1\nVolume=200\nSyncExpect=5\nLastAudio=%s\n[FILTER]\nAudioLen=10\nExt=MP3,WAV,WMA\n[AllList]\nvTitle=1\nnTitle=200\nvArtist=1\nnArtist=120\nvAlbum=1\nnAlbum=120\nvLength=1\nnLength=50\nvFilename=1\nnFilename=300\n[Drives]\nC=%s\n' "$2" "$1" > "$1/Quelora.ini"
}

trivial_runs() { for i in $(seq $RUNS); do "$BIN" trivial 2>/dev/null; done > "$work/trivial"; }

echo "median of $RUNS runs (lowest-highest); the trivial window is timed again beside each library size; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for rows in $SIZES; do
  d="$work/lib$rows"
  mkdir -p "$d"
  cp -r data/Skins "$d/Skins"
  "$BIN" makelib "$d" "$rows"
  for last in 0 $((rows - 1)); do
    trivial_runs
    trivial=$(median < "$work/trivial")
    paint=(); loaded=()
    for i in $(seq $RUNS); do
      ini "$d" "$last"
      read -r p l < <("$BIN" startup "$d" 2>/dev/null)
      paint+=("$p"); loaded+=("$l")
    done
    p=$(printf '%s\n' "${paint[@]}" | median)
    l=$(printf '%s\n' "${loaded[@]}" | median)
    echo "player, $rows songs, remembered row $last: first paint ${p} ms ($(printf '%s\n' "${paint[@]}" | spread)), trivial window ${trivial} ms ($(spread < "$work/trivial")): +$(awk -v a="$p" -v b="$trivial" 'BEGIN{printf "%.3f", (a-b)/1000}') s ($(awk -v a="$p" -v b="$trivial" 'BEGIN{printf "%.1f", a/b}')x); whole list loaded after ${l} ms ($(printf '%s\n' "${loaded[@]}" | spread))"
  done
  ini "$d" 0
  for i in 1 2 3; do "$BIN" listmem "$d" 2>/dev/null; done > "$work/mem"
  mem=$(awk '{print $2}' "$work/mem" | median)
  file=$(awk '{print $3}' "$work/mem" | median)
  echo "  play-list window with its $rows rows loaded and shown: ${mem} B per row (entries, texts, names, the search's folded texts and the view's row layout; of it ${file} B of file pages: code and fonts first touched)"
  parts=$("$BIN" startup "$d" 2>&1 >/dev/null | grep -E '^(phases|first paint|rows)' | tr '\n' ' ' || true)
  echo "  one more run, by phase (wall, GUI-thread CPU, blocking/preempted waits): $parts"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -z "${SKIP_SPECTRUM:-}" ]; then
  d="$work/lib10000"
  [ -d "$d" ] || { mkdir -p "$d"; cp -r data/Skins "$d/Skins"; "$BIN" makelib "$d" 10000; }
  ini "$d" 0
  read -r draw idle < <("$BIN" spectrum "$d" "${SPECTRUM_SECONDS:-5}" 2>/dev/null)
  echo "spectrum at 40 fps: ${draw}% of one core (the same window idle with a 25 ms timer: ${idle}%); drawing alone $(awk -v a="$draw" -v b="$idle" 'BEGIN{printf "%.2f", a-b}')%"
fi
