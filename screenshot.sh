#!/bin/sh
# screenshot.sh PROGRAM [FILE]: runs a built demo on a virtual X server of its own until
# it has drawn a frame, saves its window as a PNG (screenshots/PROGRAM.png unless FILE is
# given) and ends it. If the demo ends early or shows nothing in time, it says so with
# the demo's status and output, and ends with status 1.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
name=${1:-}
case "$name" in
blank_window | white_shapes | tinted_shapes | picture_quad) ;;
*)
  echo "usage: $0 {blank_window | white_shapes | tinted_shapes | picture_quad} [FILE]" >&2
  exit 2
  ;;
esac
if [ ! -x "$root/build/bin/$name" ]; then
  echo "$0: $name is not built; ./setup.sh builds it" >&2
  exit 2
fi
out=$(realpath -m "${2:-$root/screenshots/$name.png}")
if [ -z "${SCREENSHOT_DISPLAY:-}" ]; then
  SCREENSHOT_DISPLAY=1 exec "$root/tests/with-xvfb.sh" "$0" "$name" "$out"
fi

mkdir -p "$(dirname "$out")"
cd "$root/build/bin"
log=$(mktemp -d)
# the 120 s bound is a backstop; the demo is ended below
timeout -k 5 120 "./$name" >"$log/stdout" 2>"$log/stderr" &
program=$!
status=""
# SDL turns SIGTERM into a close request; timeout passes it on and kills 5 s later
finish() {
  [ -z "$status" ] || return 0
  kill -TERM "$program" 2>/dev/null || true
  status=0
  wait "$program" || status=$?
}
trap 'finish; rm -rf "$log"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
  echo "$name: $1" >&2
  for stream in stdout stderr; do
    if [ -s "$log/$stream" ]; then
      echo "--- its $stream:"
      cat "$log/$stream"
    fi >&2
  done
  exit 1
}
running() {
  kill -0 "$program" 2>/dev/null && return 0
  finish
  fail "ended with status $status before $1"
}

deadline=$(($(date +%s) + 60))
window=""
while [ -z "$window" ]; do
  running "its window appeared"
  [ "$(date +%s)" -lt "$deadline" ] || fail "its window did not appear within 60 s"
  sleep 0.05
  window=$(timeout 5 xdotool search --onlyvisible --class "$name" | head -n 1) || true
done
# a new window is black until the first frame arrives; every demo draws something else
deadline=$(($(date +%s) + 20))
until timeout 10 import -window "$window" "$out" &&
  [ "$(convert "$out" -format '%[fx:maxima]' info:)" != 0 ]; do
  running "it drew a frame"
  [ "$(date +%s)" -lt "$deadline" ] || fail "drew nothing within 20 s"
  sleep 0.02
done
finish
[ "$status" = 0 ] || fail "saved $out, but ended with status $status when asked to close"
echo "saved $out"
