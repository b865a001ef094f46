#!/bin/sh
# SPDX-License-Identifier: MIT
# with-xvfb.sh COMMAND...: runs COMMAND with DISPLAY set to an Xvfb server of its own,
# started here (in a session of its own, out of reach of a Ctrl-C meant for COMMAND) and
# stopped when COMMAND ends.
set -eu
fifo=$(mktemp -u)
mkfifo "$fifo"
log=$(mktemp)
setsid Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$fifo" >/dev/null 2>"$log" &
server=$!
trap 'kill -9 $server 2>/dev/null || true; rm -f "$fifo" "$log"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# Xvfb writes its display number once it takes clients; the read ends at EOF if it dies
# first, and the timeout covers one that hangs
number=$(timeout 30 head -n 1 "$fifo") || true
if [ -z "$number" ]; then
  echo "Xvfb did not start" >&2
  cat "$log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
