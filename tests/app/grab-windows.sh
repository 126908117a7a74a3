#!/usr/bin/env bash
# Grabs every window (main, play list with and without a search, information, the five
# settings pages, scan), in both skins, to PNG files for a look (QT_SCALE_FACTOR=2 grabs them
# as a HiDPI screen shows them):
#   tests/app/grab-windows.sh [BUILD_DIR] [OUT_DIR]
# (offscreen; the test builds a program folder with a library and plays a song first)
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-screenshots}
mkdir -p "$OUT"
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy QUELORA_SHOT_DIR=$(cd "$OUT" && pwd) \
  "$BUILD/tests/app/test_app" --gtest_filter='PlayerTest.ScreenshotsOfTheWindows'
ls -1 "$OUT"/*.png
