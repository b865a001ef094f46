#!/bin/sh
# with-xvfb.sh COMMAND...: runs COMMAND with DISPLAY set to an Xvfb server of its own,
# started here and stopped when COMMAND ends.
set -eu
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill -9 $server 2>/dev/null; rm -f "$fifo"' EXIT
read -r number <"$fifo" # Xvfb writes its display number once it takes clients
[ -n "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$number" "$@"
