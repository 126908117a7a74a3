#!/usr/bin/env bash
# One player that takes files: a second start hands its files and folders to the running
# player and ends within a second; the running player adds them to the library and the play
# list and plays the first. Files it cannot take are named in one message and change nothing.
# Without a running player, a start with files plays them once it is up.
#   handover.sh BUILD_DIR SOURCE_DIR   (under dbus-run-session)
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
. "$SRC/tests/desktop/player-folder.sh"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus: run under dbus-run-session"

title() { get $P Metadata | grep -oE "xesam:title': <'[^']*'" | sed "s/.*<'//; s/'$//"; }
songs() { sqlite3 "$PROG/Quelora.mdb" 'select count(*) from Song'; }
second_start() { # runs a second player with the arguments; prints its time in ms, fails on a slow or bad end
  local start ms rc=0
  start=$(date +%s%N)
  QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy timeout 10 "$PROG/quelora" "$@" >>"$T/second.log" 2>&1 || rc=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  [ "$rc" -eq 0 ] || fail "second start ended with $rc"
  [ "$ms" -le 1000 ] || fail "second start took $ms ms to hand over"
  echo "$ms"
}
expect_title() {
  for _ in $(seq 50); do [ "$(title)" = "$1" ] && return 0; sleep 0.1; done
  fail "playing '$(title)', expected '$1' ($2)"
}

start_player
wait_for 100 has_name || fail "the player did not take its bus name"
can_play() { get $P CanPlay | grep -q true; }
wait_for 100 can_play || fail "no songs reached the play list"

# A file inside the library's folders, given by a relative path from another folder.
mkdir -p "$MUSIC/new" "$MUSIC/album2" "$T/outside"
song "$MUSIC/new/late arrival.mp3" "Late Arrival" "Cy Newcomer" "Later" 770
ms=$(cd "$MUSIC" && second_start "new/late arrival.mp3")
expect_title "Late Arrival" "a handed-over file"
get $P PlaybackStatus | grep -q Playing || fail "the handed-over file does not play"
[ "$(songs)" = 4 ] || fail "library holds $(songs) songs after one file was handed over"
echo "file handed over in $ms ms"

# A folder: its songs in name order, the first plays.
song "$MUSIC/album2/b second.mp3" "Album Two B" "Di" "Two" 300
song "$MUSIC/album2/a first.mp3" "Album Two A" "Di" "Two" 350
ms=$(second_start "$MUSIC/album2")
expect_title "Album Two A" "a handed-over folder"
[ "$(songs)" = 6 ] || fail "library holds $(songs) songs after a folder of two was handed over"
echo "folder handed over in $ms ms"

# A start without files while one runs: the running one comes to the front, the new one ends.
second_start >/dev/null
kill -0 "$PID" 2>/dev/null || fail "the running player ended when a second one started"

# What cannot be taken: named in one message; what plays stays.
echo "not a song" >"$T/outside/notes.txt"
song "$T/outside/stray.mp3" "Stray" "Nobody" "None" 500
second_start "$T/outside/notes.txt" "$T/missing.mp3" "$T/outside/stray.mp3" >/dev/null
for _ in $(seq 30); do grep -q "notes.txt" "$PROG/log.txt" 2>/dev/null && break; sleep 0.1; done
msg=$(grep -A6 "cannot be read" "$PROG/log.txt" || true)
for f in "$T/outside/notes.txt" "$T/missing.mp3"; do
  grep -qF "$f" <<<"$msg" || fail "the message does not name $f: $msg"
done
grep -A3 "outside the folders of the library" "$PROG/log.txt" | grep -qF "$T/outside/stray.mp3" \
  || fail "no message for the file outside the library's folders"
[ "$(title)" = "Album Two A" ] || fail "rejected files changed the song to $(title)"
[ "$(songs)" = 6 ] || fail "rejected files changed the library: $(songs) songs"

quit_player() {
  call org.mpris.MediaPlayer2.Quit >/dev/null
  for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$PID" 2>/dev/null || true
  PID=
}
quit_player

# No player running: the new one starts and plays the file once it is up.
song "$MUSIC/new/fresh.mp3" "Fresh Start" "Ed" "New" 880
start_player "$MUSIC/new/fresh.mp3"
wait_for 100 has_name || fail "the player given a file did not come up"
expect_title "Fresh Start" "a file given to the first start"

# Two starts at the same moment: one becomes the player, the other hands its file over and
# ends (before, both passed the hand-over while neither was up, and two players ran).
quit_player
start_player
first=$PID
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$PROG/quelora" "$MUSIC/new/late arrival.mp3" >>"$T/second.log" 2>&1 &
second=$!
ended=
for _ in $(seq 150); do
  kill -0 "$first" 2>/dev/null || { ended=$first; PID=$second; break; }
  kill -0 "$second" 2>/dev/null || { ended=$second; break; }
  sleep 0.1
done
[ -n "$ended" ] || { kill -9 "$second" 2>/dev/null; fail "two players run after two starts at the same moment"; }
rc=0
wait "$ended" || rc=$?
[ "$rc" -eq 0 ] || fail "the start that found a player ended with $rc"
kill -0 "$PID" 2>/dev/null || fail "no player runs after two starts at the same moment"
expect_title "Late Arrival" "a file given by one of two simultaneous starts"

# A start while the player is still in its first scan (the name held, nothing published yet)
# waits for it; when that one ends without coming up, the waiting start becomes the player.
quit_player
sed -i 's/^FirstScaned=1/FirstScaned=0/' "$PROG/Quelora.ini"
start_player
first=$PID
wait_for 100 has_name org.quelora.Instance || fail "the player in its first scan did not claim the instance name"
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$PROG/quelora" "$MUSIC/new/fresh.mp3" >>"$T/second.log" 2>&1 &
second=$!
sleep 2
kill -0 "$second" 2>/dev/null || fail "a start during another player's first scan did not wait for it"
has_name && fail "a second player came up beside one in its first scan"
sed -i 's/^FirstScaned=0/FirstScaned=1/' "$PROG/Quelora.ini"
kill -TERM "$first"
PID=$second
wait_for 100 has_name || fail "the waiting start did not become the player when the other ended"
expect_title "Fresh Start" "the file of a start that waited for another"
echo "hand-over and start with files: all cases passed"
