#!/bin/sh
# screenshot.sh [--windows] PROGRAM [FILE]: runs a built demo on a virtual X server of
# its own until it has drawn a frame, saves its window as a PNG (screenshots/PROGRAM.png
# unless FILE is given) and ends it. With --windows it runs the Windows build's
# PROGRAM.exe under Wine instead (into screenshots/windows-PROGRAM.png unless FILE is
# given), and ends it with Escape. If the demo ends early or shows nothing in time, it
# says so with the demo's status and output, and ends with status 1.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
windows=""
if [ "${1:-}" = --windows ]; then
  windows=--windows
  shift
fi
name=${1:-}
case "$name" in
blank_window | white_shapes | tinted_shapes | picture_quad) ;;
*)
  echo "usage: $0 [--windows] {blank_window | white_shapes | tinted_shapes |" \
    "picture_quad} [FILE]" >&2
  exit 2
  ;;
esac
if [ -n "$windows" ]; then
  bin=$root/build-windows/bin program=$name.exe shot=windows-$name
else
  bin=$root/build/bin program=$name shot=$name
fi
if [ ! -f "$bin/$program" ]; then
  echo "$0: $program is not built; ./setup.sh $windows builds it" >&2
  exit 2
fi
out=$(realpath -m "${2:-$root/screenshots/$shot.png}")
if [ -z "${SCREENSHOT_DISPLAY:-}" ]; then
  SCREENSHOT_DISPLAY=1 exec "$root/tests/with-xvfb.sh" "$0" $windows "$name" "$out"
fi

mkdir -p "$(dirname "$out")"
cd "$bin"
log=$(mktemp -d)
window=""
# the 120 s bound is a backstop; the demo is ended below
if [ -n "$windows" ]; then
  WINEPREFIX=$("$root/platform/windows/wine.sh" --prefix)
  export WINEPREFIX WINEDEBUG=-all
  # SDL's entry stub writes the program's streams beside it
  rm -f stdout.txt stderr.txt
  timeout -k 5 120 wine "./$program" >"$log/wine" 2>&1 &
else
  timeout -k 5 120 "./$program" >"$log/stdout" 2>"$log/stderr" &
fi
program=$!
status=""
# SDL turns SIGTERM into a close request; timeout passes it on and kills 5 s later.
# Under Wine SIGTERM kills the program: it is sent Escape, and killed 10 s later.
finish() {
  [ -z "$status" ] || return 0
  if [ -n "$windows" ]; then
    if [ -n "$window" ]; then
      timeout 10 xdotool windowfocus --sync "$window" key Escape || true
    fi
    (sleep 10 && kill -TERM "$program" 2>/dev/null) &
    stopper=$!
  else
    kill -TERM "$program" 2>/dev/null || true
  fi
  status=0
  wait "$program" || status=$?
  if [ -n "$windows" ]; then
    kill "$stopper" 2>/dev/null || true
    for stream in stdout stderr; do
      [ ! -f "$stream.txt" ] || mv "$stream.txt" "$log/$stream"
    done
  fi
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
