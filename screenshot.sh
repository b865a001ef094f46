#!/bin/sh
# screenshot.sh PROGRAM [FILE]: runs a built demo on a virtual X server of its own until
# it has drawn a frame, saves its window as a PNG (screenshots/PROGRAM.png unless FILE is
# given) and ends it.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
name=$1
out=$(realpath -m "${2:-$root/screenshots/$name.png}")
if [ -z "${SCREENSHOT_DISPLAY:-}" ]; then
  SCREENSHOT_DISPLAY=1 exec "$root/tests/with-xvfb.sh" "$0" "$name" "$out"
fi

mkdir -p "$(dirname "$out")"
cd "$root/build/bin"
timeout -s KILL 60 "./$name" &
program=$!
window=$(timeout -s KILL 30 xdotool search --sync --onlyvisible --class "$name" | head -n 1)
# a new window is black until the first frame arrives; every demo draws something else
tries=0
until import -window "$window" "$out" && [ "$(convert "$out" -format '%[fx:maxima]' info:)" != 0 ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 500 ] || { echo "$name drew nothing" >&2; exit 1; }
  sleep 0.02
done
kill -TERM "$program" # SDL turns SIGTERM into a close request
wait "$program"
echo "saved $out"
