#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP close a running player as its close button does: within a
# second, with the settings written (the start's RunCount reaches the file).
#   signals.sh BUILD_DIR SOURCE_DIR
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
. "$SRC/tests/desktop/player-folder.sh"

for sig in TERM INT HUP; do
  sed -i 's/^RunCount=.*/RunCount=0/' "$PROG/Quelora.ini"
  : >"$T/out.log"
  start_player
  # Up once the library refresh has reported its songs (the windows exist by then).
  up() { grep -q "RunCount" "$PROG/Quelora.ini" && [ -f "$PROG/Quelora.mdb" ] && [ "$(sqlite3 "$PROG/Quelora.mdb" 'select count(*) from Song' 2>/dev/null)" = 3 ]; }
  wait_for 150 up || fail "the player did not come up"
  sleep 0.5
  kill -s "$sig" "$PID"
  start=$(date +%s%N)
  for _ in $(seq 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.02; done
  ms=$((($(date +%s%N) - start) / 1000000))
  kill -0 "$PID" 2>/dev/null && fail "SIG$sig: still running after $ms ms"
  rc=0
  wait "$PID" || rc=$?
  PID=
  [ "$ms" -le 1000 ] || fail "SIG$sig: took $ms ms to close"
  [ "$rc" -eq 0 ] || fail "SIG$sig: exit status $rc (killed instead of closed)"
  grep -q "^RunCount=1" "$PROG/Quelora.ini" || fail "SIG$sig: settings not written: $(grep RunCount "$PROG/Quelora.ini")"
  echo "SIG$sig: closed in $ms ms, settings written"
done
