#!/bin/sh
# SPDX-License-Identifier: MIT
# bench/run.sh [--smoke] [--build DIR] [--out DIR]: measures every demo against its bare
# loop on a virtual X server and writes docs/benchmarks.md with its plot. It installs
# and builds what is missing first. --smoke: a quick run (a few frames, a small picture)
# into a scratch folder, or --out, that shows the benchmarks still work; it uses the
# build as it is and checks no goal.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
case " $* " in
*" --smoke "*) ;;
*) "$root/setup.sh" --bench ;;
esac
exec "$root/tools/drive/with-xvfb.sh" /usr/bin/python3 "$root/bench/measure.py" "$@"
