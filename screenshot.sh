#!/bin/sh
# SPDX-License-Identifier: MIT
# screenshot.sh [--windows | --web] PROGRAM [FILE]: runs a built demo on a virtual X
# server of its own until it has drawn a frame, saves its window as a PNG
# (screenshots/PROGRAM.png unless FILE is given) and ends it. With --windows it runs the
# Windows build's PROGRAM.exe under Wine instead (into screenshots/windows-PROGRAM.png),
# with --web PROGRAM's page in headless Chromium (into screenshots/web-PROGRAM.png). If
# the demo ends early or shows nothing in time, it says so with the demo's status and
# output, and ends with status 1. The driver in tools/drive/ does the work.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
. "$root/tools/demos.sh"
target="" prefix="" built=$root/build/bin program=${2:-}
case "${1:-}" in
--windows) target=$1 prefix=windows- built=$root/build-windows/bin ;;
--web) target=$1 prefix=web- built=$root/build-web/site ;;
esac
[ -z "$target" ] || shift
name=${1:-}
if ! is_demo "$name"; then
  echo "usage: $0 [--windows | --web] {$(demo_choices)} [FILE]" >&2
  exit 2
fi
case "$target" in
--windows) program=$name.exe ;;
--web) program=$name.wasm ;;
*) program=$name ;;
esac
if [ ! -f "$built/$program" ]; then
  echo "$0: $program is not built; ./setup.sh $target builds it" >&2
  exit 2
fi
out=$(realpath -m "${2:-$root/screenshots/$prefix$name.png}")
mkdir -p "$(dirname "$out")"
PYTHONPATH=$root/tools exec /usr/bin/python3 -m drive.screenshot $target "$name" "$out"
