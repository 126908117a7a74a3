#!/usr/bin/env bash
# The media-control interfaces of a running player, driven over the session bus as a desktop
# applet would: every method and property, the state it changes, and the change signals.
#   mpris.sh BUILD_DIR SOURCE_DIR   (under dbus-run-session)
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
. "$SRC/tests/desktop/player-folder.sh"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus: run under dbus-run-session"

dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'" \
  "type='signal',interface='$P',member='Seeked'" >"$T/signals.log" 2>&1 &
start_player
wait_for 100 has_name || fail "the player did not take its bus name"
# The refresh at start fills the play list.
can_play() { get $P CanPlay | grep -q true; }
wait_for 100 can_play || fail "no songs reached the play list"

expect() { # property expected-pattern what
  local v
  v=$(get "$1" "$2")
  grep -qE "$3" <<<"$v" || fail "$1.$2 is $v, expected $3 ($4)"
}
expect_soon() { # like expect, waiting up to 3 s
  for _ in $(seq 30); do
    grep -qE "$3" <<<"$(get "$1" "$2")" && return 0
    sleep 0.1
  done
  expect "$@"
}
position_s() { get $P Position | grep -oE '[0-9]+' | tail -1 | awk '{print int($1 / 1000000)}'; }

# The root interface.
R=org.mpris.MediaPlayer2
expect $R Identity "'Quelora'" identity
expect $R DesktopEntry "'quelora'" "desktop entry"
expect $R SupportedUriSchemes "\['file'\]" schemes
for m in audio/mpeg audio/x-wav audio/x-ms-wma audio/x-ape; do expect $R SupportedMimeTypes "'$m'" "$m"; done
expect $R CanQuit true "can quit"
expect $R CanRaise true "can raise"
expect $R HasTrackList false "no track list"
call $R.Raise >/dev/null || fail "Raise"

# Nothing open yet.
expect $P PlaybackStatus "'Stopped'" "before playing"
expect $P Metadata "NoTrack" "no song open"

call $P.Play >/dev/null
expect_soon $P PlaybackStatus "'Playing'" "Play"
md=$(get $P Metadata)
for k in "mpris:trackid.*objectpath '/org/quelora/track/[0-9]+'" "xesam:title" "xesam:artist" "xesam:album" \
         "'xesam:url': <'file://$MUSIC/" "'mpris:artUrl': <'file://$MUSIC/cover.jpg'>" \
         "'mpris:length': <int64 (19|20)[0-9]{6}>"; do
  grep -qE "$k" <<<"$md" || fail "Metadata lacks $k: $md"
done
first_title=$(grep -oE "xesam:title': <'[^']*'" <<<"$md")

call $P.Pause >/dev/null
expect_soon $P PlaybackStatus "'Paused'" Pause
call $P.PlayPause >/dev/null
expect_soon $P PlaybackStatus "'Playing'" "PlayPause from pause"
call $P.PlayPause >/dev/null
expect_soon $P PlaybackStatus "'Paused'" "PlayPause while playing"
call $P.Play >/dev/null
expect_soon $P PlaybackStatus "'Playing'" "Play from pause"
call $P.Stop >/dev/null
expect_soon $P PlaybackStatus "'Stopped'" Stop
call $P.Play >/dev/null
expect_soon $P PlaybackStatus "'Playing'" "Play after stop"

call $P.Next >/dev/null
expect_soon $P Metadata "xesam:title" Next
next_title=$(grep -oE "xesam:title': <'[^']*'" <<<"$(get $P Metadata)")
[ "$next_title" != "$first_title" ] || fail "Next kept $first_title"
call $P.Previous >/dev/null
prev_title=$(grep -oE "xesam:title': <'[^']*'" <<<"$(get $P Metadata)")
[ "$prev_title" = "$first_title" ] || fail "Previous gave $prev_title, expected $first_title"

# Seeking: relative, absolute, a stale track id, and past the end.
call $P.Seek 8000000 >/dev/null
s=$(position_s)
[ "$s" -ge 8 ] && [ "$s" -le 10 ] || fail "Seek +8 s left the position at $s s"
call $P.Seek -- -3000000 >/dev/null
s=$(position_s)
[ "$s" -ge 5 ] && [ "$s" -le 7 ] || fail "Seek -3 s left the position at $s s"
tid=$(get $P Metadata | grep -oE "/org/quelora/track/[0-9]+" | head -1)
call $P.SetPosition "$tid" 15000000 >/dev/null
s=$(position_s)
[ "$s" -ge 15 ] && [ "$s" -le 16 ] || fail "SetPosition 15 s left the position at $s s"
call $P.SetPosition /org/quelora/track/999999 2000000 >/dev/null
s=$(position_s)
[ "$s" -ge 15 ] || fail "SetPosition with another song's id moved the position to $s s"
call $P.Seek 60000000 >/dev/null
expect_soon $P Metadata "$next_title" "Seek past the end starts the next song"

# Settable properties.
set_prop $P Volume "<0.5>"
expect $P Volume "<0.50[0-9]*>" "Volume set"
set_prop $P Volume "<7.0>"
expect $P Volume "<1.0>" "Volume above 1 is clamped"
set_prop $P Volume "<0.25>"
set_prop $P LoopStatus "<'Track'>"
expect $P LoopStatus "'Track'" "repeat one"
set_prop $P Shuffle "<true>"
expect $P Shuffle true "shuffle on"
expect $P Rate "<1.0>" rate
expect $P CanSeek true "can seek"
expect $P CanControl true "can control"
expect $P CanGoNext true "can go next"

# A file given by address is added to the library and played.
mkdir -p "$MUSIC/new"
song "$MUSIC/new/late arrival.mp3" "Late Arrival" "Cy Newcomer" "Later" 770
call $P.OpenUri "file://$MUSIC/new/late%20arrival.mp3" >/dev/null
expect_soon $P Metadata "Late Arrival" "OpenUri"
expect $P PlaybackStatus "'Playing'" "after OpenUri"

# The change signals reached the bus.
sleep 0.5
for p in PlaybackStatus Metadata Volume LoopStatus Shuffle; do
  grep -q "\"$p\"" "$T/signals.log" || fail "no PropertiesChanged for $p"
done
grep -q "member=Seeked" "$T/signals.log" || fail "no Seeked signal"

# Quit closes the player as its close button does: the settings are written.
call $R.Quit >/dev/null
for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PID" 2>/dev/null && fail "Quit did not end the player"
wait "$PID" || fail "the player ended with an error"
PID=
grep -q "^Volume=64" "$PROG/Quelora.ini" || fail "Volume not saved: $(grep Volume "$PROG/Quelora.ini")"
grep -q "^RepeatOne=1" "$PROG/Quelora.ini" || fail "RepeatOne not saved"
grep -q "^Shuffle=1" "$PROG/Quelora.ini" || fail "Shuffle not saved"
echo "media controls: all methods and properties answered"
