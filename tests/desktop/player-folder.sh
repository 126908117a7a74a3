# Sourced by the desktop tests: a throw-away program folder ($PROG) with the build's player
# and the shipped skins, a music folder ($MUSIC) as its only drive with three tagged songs
# of 20 s and a cover picture, settings that refresh the library at every start, and
# helpers to start the player offscreen and to talk to it on the session bus.
#   needs: $BUILD (build folder), $SRC (source folder)
set -euo pipefail
T=$(mktemp -d)
PROG=$T/prog
MUSIC=$T/music
PID=
cleanup() {
  [ -n "$PID" ] && kill -9 "$PID" 2>/dev/null || true
  jobs -p | xargs -r kill 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$PROG/log.txt" ] && { echo "--- log.txt"; cat "$PROG/log.txt"; }
  [ -f "$T/out.log" ] && { echo "--- output"; tail -30 "$T/out.log"; }
  exit 1
}

mkdir -p "$PROG" "$MUSIC"
cp "$BUILD/app/quelora" "$PROG/"
ln -s "$SRC/data/Skins" "$PROG/Skins"
ln -s "$SRC/data/Images" "$PROG/Images"

song() { # file title artist album hz
  ffmpeg -v error -f lavfi -i "sine=frequency=$5:duration=20" -ac 2 -ar 44100 -b:a 64k -id3v2_version 3 \
    -metadata title="$2" -metadata artist="$3" -metadata album="$4" -y "$1"
}
song "$MUSIC/01 first.mp3" "First Light" "Ann Example" "Morning" 440
song "$MUSIC/02 second.mp3" "Second Wind" "Ann Example" "Morning" 550
song "$MUSIC/03 third.mp3" "Third Time" "Bo Sample" "Evening" 660
ffmpeg -v error -f lavfi -i "color=c=blue:s=64x64" -frames:v 1 -y "$MUSIC/cover.jpg"

cat >"$PROG/Quelora.ini" <<INI
[CONFIG]
FirstScaned=1
SkinPath=Aurora\\
Volume=200
SyncExpect=1
RunCount=0
[FILTER]
AudioLen=10
Ext=MP3,WAV,WMA
[AllList]
vTitle=1
nTitle=200
vArtist=1
nArtist=130
vAlbum=1
nAlbum=130
vLength=1
nLength=56
vFilename=1
nFilename=300
[Drives]
C=$MUSIC
INI

DEST=org.mpris.MediaPlayer2.quelora
OBJ=/org/mpris/MediaPlayer2
P=org.mpris.MediaPlayer2.Player

start_player() { # extra arguments are passed on; NO_BUS=1 hides the session bus
  local unset=()
  [ -n "${NO_BUS:-}" ] && unset=(-u DBUS_SESSION_BUS_ADDRESS)
  env "${unset[@]}" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$PROG/quelora" "$@" >>"$T/out.log" 2>&1 &
  PID=$!
}
call() { gdbus call --session --dest "$DEST" --object-path "$OBJ" --method "$@"; }
get() { call org.freedesktop.DBus.Properties.Get "$1" "$2"; }
set_prop() { call org.freedesktop.DBus.Properties.Set "$1" "$2" "$3" >/dev/null; }
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local n=$1
  shift
  for _ in $(seq "$n"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
has_name() { # [bus name], the player's media-control name by default
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "${1:-$DEST}" | grep -q true; }
