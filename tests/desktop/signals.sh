#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP close a running player as its close button does: within a
# second, with the settings written (the start's RunCount reaches the file). The last run
# has no session bus: the player runs all the same and says so in one log line.
#   signals.sh BUILD_DIR SOURCE_DIR
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
. "$SRC/tests/desktop/player-folder.sh"

# The close must take under a second; an AddressSanitizer build also runs its leak check on
# the way out, which takes time of its own on a loaded machine.
limit=1000
grep -q "^QUELORA_ASAN:BOOL=ON" "$BUILD/CMakeCache.txt" 2>/dev/null && limit=3000

for sig in TERM INT HUP; do
  sed -i 's/^RunCount=.*/RunCount=0/' "$PROG/Quelora.ini"
  : >"$T/out.log"
  rm -f "$PROG/log.txt"
  NO_BUS=
  [ "$sig" = HUP ] && NO_BUS=1
  start_player
  # Up once the library refresh has reported its songs (the windows exist by then).
  up() { grep -q "RunCount" "$PROG/Quelora.ini" && [ -f "$PROG/Quelora.mdb" ] && [ "$(sqlite3 "$PROG/Quelora.mdb" 'select count(*) from Song' 2>/dev/null)" = 3 ]; }
  wait_for 150 up || fail "the player did not come up"
  sleep 0.5
  kill -s "$sig" "$PID"
  start=$(date +%s%N)
  for _ in $(seq $((limit / 10))); do kill -0 "$PID" 2>/dev/null || break; sleep 0.02; done
  ms=$((($(date +%s%N) - start) / 1000000))
  kill -0 "$PID" 2>/dev/null && fail "SIG$sig: still running after $ms ms"
  rc=0
  wait "$PID" || rc=$?
  PID=
  [ "$ms" -le "$limit" ] || fail "SIG$sig: took $ms ms to close"
  [ "$rc" -eq 0 ] || fail "SIG$sig: exit status $rc (killed instead of closed)"
  grep -q "^RunCount=1" "$PROG/Quelora.ini" || fail "SIG$sig: settings not written: $(grep RunCount "$PROG/Quelora.ini")"
  lines=$(grep -c "No session bus" "$PROG/log.txt" || true)
  if [ -n "$NO_BUS" ]; then
    [ "$lines" = 1 ] || fail "without a session bus: $lines log lines saying so"
  elif [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    [ "$lines" = 0 ] || fail "a session bus was there, yet the log says there is none"
  fi
  echo "SIG$sig: closed in $ms ms, settings written${NO_BUS:+ (no session bus)}"
done
