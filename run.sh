#!/bin/sh
# run.sh [PROGRAM]: installs what is missing, builds, and runs one demo (blank_window
# unless named). Without a display it runs the demo on a virtual X server for a moment
# and saves a screenshot of its window instead.
set -eu
cd "$(dirname "$0")"
name=${1:-blank_window}
case "$name" in
blank_window | white_shapes | tinted_shapes | picture_quad) ;;
*)
  echo "usage: $0 [blank_window | white_shapes | tinted_shapes | picture_quad]" >&2
  exit 2
  ;;
esac
./setup.sh
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd build/bin
  exec "./$name"
fi
./screenshot.sh "$name"
echo "No display here: $name ran on a virtual X server; its window is in screenshots/$name.png"
