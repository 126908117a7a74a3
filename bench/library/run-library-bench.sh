#!/usr/bin/env bash
# Library benchmarks beside their peers, in one run on the same files:
#  1. first scan: walk a generated folder of tagged MP3 files and add each file
#     (Create(FileName) + Commit) to a fresh library, beside MPD's database update of
#     the same folder (mpd in the foreground, null audio output, 127.0.0.1, fresh
#     database; `mpc update --wait` timed);
#  2. the play-list query over a library of ROWS generated rows, read back row by row,
#     beside the sqlite3 shell running the same SELECT (output to /dev/null).
# Usage: bench/library/run-library-bench.sh [path/to/bench_library]
# Settings: FILES (2000), SECONDS_PER_FILE (30), ROWS (100000), RUNS (3).
set -euo pipefail

BIN=${1:-build-library-bench/bench/library/bench_library}
FILES=${FILES:-2000}
SECONDS_PER_FILE=${SECONDS_PER_FILE:-30}
ROWS=${ROWS:-100000}
RUNS=${RUNS:-3}
for tool in mpd mpc sqlite3 python3; do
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

echo "generating $FILES files of $SECONDS_PER_FILE s ..."
"$BIN" gen "$tmp/music" "$FILES" "$SECONDS_PER_FILE"
echo "  $(du -sh "$tmp/music" | cut -f1) in $(find "$tmp/music" -type d | wc -l) folders"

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

: >"$tmp/mpd.rates"; : >"$tmp/one.rates"; : >"$tmp/batch.rates"; : >"$tmp/scan.out"
for run in $(seq "$RUNS"); do
  mpd_rate >>"$tmp/mpd.rates"
  "$BIN" scan "$tmp/music" "$tmp/app" | tee -a "$tmp/scan.out" | field files_per_s >>"$tmp/one.rates"
  "$BIN" scan "$tmp/music" "$tmp/app" batch | tee -a "$tmp/scan.out" | field files_per_s >>"$tmp/batch.rates"
done
mpd_r=$(median <"$tmp/mpd.rates")
one_r=$(median <"$tmp/one.rates")
batch_r=$(median <"$tmp/batch.rates")
per_song=$(field per_song <"$tmp/scan.out" | head -1)
# Lines alternate: standalone statements, then one transaction.
us_one=$(awk 'NR % 2 == 1' "$tmp/scan.out" | field us_per_statement | median)
us_batch=$(awk 'NR % 2 == 0' "$tmp/scan.out" | field us_per_statement | median)
echo
echo "first scan of $FILES files (median of $RUNS runs, files per second):"
cat "$tmp/scan.out" | sed 's/^/  /'
awk -v m="$mpd_r" -v o="$one_r" -v b="$batch_r" 'BEGIN {
  printf "  MPD update                 %8.1f\n", m
  printf "  Quelora, standalone        %8.1f   ratio %.2fx\n", o, o / m
  printf "  Quelora, one transaction   %8.1f   ratio %.2fx\n", b, b / m }'
echo "  statements per song: $per_song; time per statement: $us_one us standalone, $us_batch us in one transaction"

echo
echo "play-list query over $ROWS rows ..."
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
