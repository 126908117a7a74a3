#!/usr/bin/env bash
# The .deb of the build: its control fields and file list, then the player installed from it
# into a throw-away root, started offscreen with a fresh home: it must find its skins under
# share/quelora, keep its settings and library in the user's data folder and keep running.
#   installed-player.sh BUILD_DIR
set -euo pipefail
B=$(cd "$1" && pwd)
T=$(mktemp -d)
trap 'kill -9 $pid 2>/dev/null || true; rm -rf "$T"' EXIT
pid=

(cd "$B" && cpack -G DEB -B "$T/pkg" >"$T/cpack.log" 2>&1) || { cat "$T/cpack.log"; exit 1; }
deb=$(ls "$T"/pkg/quelora_*.deb)

fail() { echo "FAIL: $*"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quelora ] || fail "package name $(field Package)"
[ "$(field Section)" = sound ] || fail "section $(field Section)"
deps=$(field Depends)
for lib in libqt6widgets6 libsdl2 libavcodec libsqlite3 libcurl qt6-qpa-plugins; do
  grep -q "$lib" <<<"$deps" || fail "Depends lacks $lib: $deps"
done
files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/quelora ./usr/share/applications/quelora.desktop ./usr/share/quelora/Skins/Aurora/skin.ini \
         ./usr/share/quelora/Skins/Ember/main.bmp ./usr/share/quelora/Images/NoAlbum.jpg \
         ./usr/share/icons/hicolor/scalable/apps/quelora.svg ./usr/share/icons/hicolor/48x48/apps/quelora.png; do
  grep -qxF "$f" <<<"$files" || fail "package lacks $f"
done
if grep -q "make-skins.py" <<<"$files"; then fail "package carries the skin generator"; fi
if command -v desktop-file-validate >/dev/null; then
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/quelora.desktop >"$T/q.desktop"
  desktop-file-validate "$T/q.desktop"
fi

root="$T/root"
dpkg-deb -x "$deb" "$root"
home="$T/home"
music="$T/music"
mkdir -p "$home/.local/share/quelora" "$music"
# A settings file that limits the library to an empty folder, so the start does no disk-wide walk.
cat >"$home/.local/share/quelora/Quelora.ini" <<INI
[CONFIG]
FirstScaned=1
SkinPath=Ember\\
[Drives]
C=$music
INI
HOME="$home" XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  "$root/usr/bin/quelora" >"$T/out.log" 2>&1 &
pid=$!
for _ in $(seq 50); do
  [ -f "$home/.local/share/quelora/Quelora.mdb" ] && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
sleep 2
kill -0 $pid 2>/dev/null || { cat "$T/out.log"; fail "installed player exited"; }
[ -f "$home/.local/share/quelora/Quelora.mdb" ] || fail "no library in the user's data folder"
[ ! -e "$root/usr/bin/Quelora.mdb" ] || fail "library written beside the installed binary"
if grep -qi "skin" "$home/.local/share/quelora/log.txt" 2>/dev/null; then
  cat "$home/.local/share/quelora/log.txt"; fail "skin not found from the installed binary"
fi
echo "installed player runs from $(field Version) package"
