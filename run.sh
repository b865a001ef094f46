#!/bin/sh
# run.sh [--windows] [PROGRAM]: installs what is missing, builds, and runs one demo
# (blank_window unless named). Without a display it runs the demo on a virtual X server
# for a moment and saves a screenshot of its window instead. With --windows it builds
# the demos for Windows and their zip, dist/opengl-demos-windows.zip, and runs the
# demo's .exe under Wine.
set -eu
cd "$(dirname "$0")"
windows=""
if [ "${1:-}" = --windows ]; then
  windows=--windows
  shift
fi
name=${1:-blank_window}
case "$name" in
blank_window | white_shapes | tinted_shapes | picture_quad) ;;
*)
  echo "usage: $0 [--windows] [blank_window | white_shapes | tinted_shapes |" \
    "picture_quad]" >&2
  exit 2
  ;;
esac
./setup.sh $windows
if [ -n "$windows" ]; then
  echo "The zip for Windows: dist/opengl-demos-windows.zip"
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    WINEPREFIX=$(platform/windows/wine.sh --prefix)
    export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}"
    cd build-windows/bin
    exec wine "./$name.exe"
  fi
  ./screenshot.sh --windows "$name"
  echo "No display here: $name.exe ran under Wine on a virtual X server; its window is" \
    "in screenshots/windows-$name.png"
  exit 0
fi
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd build/bin
  exec "./$name"
fi
./screenshot.sh "$name"
echo "No display here: $name ran on a virtual X server; its window is in screenshots/$name.png"
