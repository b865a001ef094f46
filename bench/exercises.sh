#!/bin/sh
# SPDX-License-Identifier: MIT
# bench/exercises.sh [--runs N]: times ./exercise.sh list and each exercise's check on
# the cores it may run on (taskset -c 0,1 bench/exercises.sh for two), into
# docs/benchmarks.md.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
exec /usr/bin/python3 "$root/bench/exercises.py" "$@"
