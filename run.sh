#!/bin/sh
# SPDX-License-Identifier: MIT
# run.sh [--web [--serve] | --windows] [PROGRAM] | --probe ... DEMO [FRAME]: installs
# what is missing, builds, and runs one demo (blank_window unless named). Without a
# display it runs the demo on a virtual X server for a moment and saves a screenshot of
# its window instead. With --web it builds the browser build and serves the pages on
# 127.0.0.1 with their sources editable, built and checked in the page, printing their
# address with the launch's token, and opens the browser there; without a display it
# saves what headless Chromium shows of the demo's page instead, unless --serve asks for
# the server. With --windows it builds the demos for Windows and their zip,
# dist/opengl-demos-VERSION-windows.zip, and runs the demo's .exe under Wine. With
# --probe it runs the desktop demo on a virtual X server with the frame recorder
# beneath it and prints one frame's calls, matrices and vertices (./run.sh --probe
# --help says how).
set -eu
cd "$(dirname "$0")"
if [ "${1:-}" = "--probe" ]; then
  shift
  case " $* " in
  *" -h "* | *" --help "*) ;;
  *) ./setup.sh >&2 ;; # the build's messages stay off the report
  esac
  PYTHONPATH=tools exec /usr/bin/python3 -m probe "$@"
fi
target=""
serve=""
case "${1:-}" in
--web | --windows)
  target=$1
  shift
  ;;
esac
if [ "$target" = "--web" ] && [ "${1:-}" = "--serve" ]; then
  serve=yes
  shift
fi
name=${1:-blank_window}
root=$PWD
. tools/demos.sh
if ! is_demo "$name"; then
  echo "usage: $0 [--web [--serve] | --windows] [$(demo_choices)]" >&2
  echo "       $0 --probe [--json] [--key KEY@FRAMES]... DEMO [FRAME]" >&2
  exit 2
fi
./setup.sh $target
display=""
[ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 && display=yes
case "$target" in
--web)
  if [ -n "$display" ]; then
    exec platform/web/serve.py --edit --open "$name.html"
  fi
  if [ -n "$serve" ]; then
    exec platform/web/serve.py --edit
  fi
  ./screenshot.sh --web "$name"
  echo "No display here: $name's page in headless Chromium is in screenshots/web-$name.png"
  echo "./run.sh --web --serve serves the pages on 127.0.0.1, editable, for a browser"
  ;;
--windows)
  echo "The zip for Windows: dist/opengl-demos-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
    build-windows/CMakeCache.txt)-windows.zip"
  if [ -n "$display" ]; then
    WINEPREFIX=$(platform/windows/wine.sh --prefix)
    export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}"
    cd build-windows/bin
    exec wine "./$name.exe"
  fi
  ./screenshot.sh --windows "$name"
  echo "No display here: $name.exe ran under Wine on a virtual X server; its window is" \
    "in screenshots/windows-$name.png"
  ;;
*)
  if [ -n "$display" ]; then
    cd build/bin
    exec "./$name"
  fi
  ./screenshot.sh "$name"
  echo "No display here: $name ran on a virtual X server; its window is in" \
    "screenshots/$name.png"
  ;;
esac
