#!/usr/bin/env bash
# Library benchmarks beside their peers, in one run on the same files:
#  1. first scan: for each size in SIZES, a generated collection of short songs (MP3, WAV
#     and WMA in turn, 3 s each, real tags; make-collection.py) is scanned into a fresh
#     library by the first-scan routine, beside MPD's database update of the same folder
#     (mpd in the foreground, null audio output, 127.0.0.1, fresh database; `mpc update
#     --wait` timed), and beside a reference build (REF, optional: bench_library of an
#     earlier commit with the same tag readers), whose Song, Artist, Album and Media rows
#     must equal ours;
#  2. the play-list query over a library of ROWS generated rows, read back row by row,
#     beside the sqlite3 shell running the same SELECT (output to /dev/null).
# Usage: bench/library/run-library-bench.sh [path/to/bench_library]
# Settings: SIZES ("2000 100000"), DISTINCT (2000 distinct files, the rest hard links),
#           REF (reference bench_library), ROWS (100000, 0 skips), RUNS (3).
set -euo pipefail

BIN=${1:-build-library-bench/bench/library/bench_library}
SIZES=${SIZES:-2000 100000}
DISTINCT=${DISTINCT:-2000}
REF=${REF:-}
ROWS=${ROWS:-100000}
RUNS=${RUNS:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in mpd mpc sqlite3 python3 ffmpeg; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps)" >&2; exit 1; }
done
[ -x "$BIN" ] || { echo "no benchmark program at $BIN" >&2; exit 1; }

tmp=$(mktemp -d)
mpd_pid=""
cleanup() {
  if [ -n "$mpd_pid" ] && kill -0 "$mpd_pid" 2>/dev/null; then kill "$mpd_pid"; wait "$mpd_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
field() { sed -n "s/.*\b$1 \([0-9.]*\).*/\1/p"; } # value after a key in the program's output
# Every row of the four tables but the time each song was added.
dump_rows() {
  sqlite3 -batch "$1" "SELECT ID,IDArtist,IDAlbum,IDMedia,Title,Path,Author,Year,Genre,FileSize,SongLen,Rating,
    Bitrate,SampleRate,Channel,CopyRight,Original,Track,VBR,MaxSample,BPM,PlayCount,LastPlayTime,LastModifyTime,
    Exist FROM Song ORDER BY ID; SELECT * FROM Artist ORDER BY ID; SELECT * FROM Album ORDER BY ID;
    SELECT * FROM Media ORDER BY ID;"
}
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$tmp/mpdroot" "$tmp/mpd"
cat > "$tmp/mpd/mpd.conf" <<CONF
music_directory "$tmp/mpdroot"
db_file "$tmp/mpd/db"
log_file "$tmp/mpd/log"
bind_to_address "127.0.0.1"
port "$port"
auto_update "no"
zeroconf_enabled "no"
audio_output {
  type "null"
  name "null"
}
CONF

mpd_rate() {
  rm -f "$tmp/mpd/db"
  mpd --no-daemon --stderr "$tmp/mpd/mpd.conf" >"$tmp/mpd/out" 2>&1 &
  mpd_pid=$!
  for _ in $(seq 100); do mpc -q -h 127.0.0.1 -p "$port" status >/dev/null 2>&1 && break; sleep 0.1; done
  # The empty database exists now; the music appears and one update adds it all.
  mv "$tmp/music" "$tmp/mpdroot/music"
  local t0 t1 songs
  t0=$(now)
  mpc -q -h 127.0.0.1 -p "$port" update --wait
  t1=$(now)
  songs=$(mpc -h 127.0.0.1 -p "$port" stats | awk '/^Songs:/ {print $2}')
  kill "$mpd_pid"; wait "$mpd_pid" 2>/dev/null || true; mpd_pid=""
  mv "$tmp/mpdroot/music" "$tmp/music"
  [ "$songs" = "$FILES" ] || { echo "mpd added $songs of $FILES songs" >&2; exit 1; }
  awk -v n="$FILES" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f\n", n / (b - a)}'
}

for FILES in $SIZES; do
  rm -rf "$tmp/music"
  echo "generating $FILES files ..."
  python3 "$HERE/make-collection.py" "$tmp/music" "$FILES" "$DISTINCT"
  echo "  $(du -sh "$tmp/music" | cut -f1) on disk in $(find "$tmp/music" -type d | wc -l) folders"
  : >"$tmp/mpd.rates"; : >"$tmp/ours.rates"; : >"$tmp/ref.rates"; : >"$tmp/scan.out"
  load0=$(cut -d' ' -f1-3 /proc/loadavg)
  for run in $(seq "$RUNS"); do
    mpd_rate >>"$tmp/mpd.rates"
    if [ -n "$REF" ]; then
      "$REF" scan "$tmp/music" "$tmp/app-ref" batch | sed 's/^/reference: /' | tee -a "$tmp/scan.out" |
        field files_per_s >>"$tmp/ref.rates"
    fi
    "$BIN" scan "$tmp/music" "$tmp/app" | tee -a "$tmp/scan.out" | field files_per_s >>"$tmp/ours.rates"
  done
  mpd_r=$(median <"$tmp/mpd.rates")
  ours_r=$(median <"$tmp/ours.rates")
  echo
  echo "first scan of $FILES files (median of $RUNS runs, files per second;" \
    "load average $load0 before, $(cut -d' ' -f1-3 /proc/loadavg) after):"
  sed 's/^/  /' "$tmp/scan.out"
  echo "  MPD runs: $(tr '\n' ' ' <"$tmp/mpd.rates")"
  awk -v m="$mpd_r" -v o="$ours_r" 'BEGIN {
    printf "  MPD update                 %8.1f\n", m
    printf "  Quelora first scan         %8.1f   ratio %.2fx\n", o, o / m }'
  if [ -n "$REF" ]; then
    ref_r=$(median <"$tmp/ref.rates")
    awk -v m="$mpd_r" -v r="$ref_r" -v o="$ours_r" 'BEGIN {
      printf "  reference build            %8.1f   ratio %.2fx (ours / reference %.2fx)\n", r, r / m, o / r }'
    if cmp -s <(dump_rows "$tmp/app-ref/Quelora.mdb") <(dump_rows "$tmp/app/Quelora.mdb"); then
      echo "  rows of Song, Artist, Album, Media: identical to the reference build's"
    else
      echo "  rows differ from the reference build's:" >&2
      diff <(dump_rows "$tmp/app-ref/Quelora.mdb") <(dump_rows "$tmp/app/Quelora.mdb") | head -20 >&2
      exit 1
    fi
  fi
done
[ "$ROWS" -gt 0 ] || exit 0
echo
echo "play-list query over $ROWS rows (load average $(cut -d' ' -f1-3 /proc/loadavg)) ..."
"$BIN" fill "$tmp/pl" "$ROWS"
"$BIN" sql >"$tmp/pl.sql"
: >"$tmp/pl.ours"; : >"$tmp/pl.shell"
for run in $(seq "$RUNS"); do
  "$BIN" playlist "$tmp/pl" | tee -a "$tmp/pl.out" | field rows_per_s >>"$tmp/pl.ours"
  t0=$(now)
  sqlite3 -batch "$tmp/pl/Quelora.mdb" <"$tmp/pl.sql" >"$tmp/pl.rows"
  t1=$(now)
  n=$(wc -l <"$tmp/pl.rows")
  [ "$n" = "$ROWS" ] || { echo "sqlite3 returned $n rows" >&2; exit 1; }
  awk -v n="$n" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f\n", n / (b - a)}' >>"$tmp/pl.shell"
done
ours=$(median <"$tmp/pl.ours")
shell=$(median <"$tmp/pl.shell")
sed 's/^/  /' "$tmp/pl.out"
awk -v o="$ours" -v s="$shell" 'BEGIN {
  printf "  sqlite3 shell              %8.0f rows/s\n", s
  printf "  Quelora play-list read     %8.0f rows/s   ratio %.2fx\n", o, o / s }'
