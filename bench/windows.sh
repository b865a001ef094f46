#!/bin/sh
# SPDX-License-Identifier: MIT
# bench/windows.sh [--runs N]: builds what is missing (the desktop's tests and the
# Windows build), then measures the Windows build's sizes and each demo's time to its
# first frame under Wine beside the desktop's, into docs/benchmarks.md.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/setup.sh" --tests
"$root/setup.sh" --windows
DEMO_BIN=$root/build/bin DEMO_WINDOWS_BIN=$root/build-windows/bin \
  exec /usr/bin/python3 "$root/bench/windows.py" "$@"
