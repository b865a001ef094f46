#!/bin/sh
# SPDX-License-Identifier: MIT
# bounded.sh FUZZER SECONDS CORPUS FINDINGS SEEDS...: fuzzes for SECONDS in forked jobs,
# one a core up to 8, from the seed folders into CORPUS, with the formats' dictionary,
# and fails when an input has crashed or leaked (it is then in FINDINGS, emptied
# first). Inputs that run out of memory or time are written there too but let the run
# go on: FreeImage allocates whatever size a header declares, and some of its decoders
# are slow on hostile input. Options among the SEEDS go to libFuzzer (a campaign that
# should go on past a crash passes -ignore_crashes=1). A campaign is random (the fork
# mode is, whatever -seed), and its findings become replay cases in fuzz/crashes/; the
# tests' own run is seeded.sh's.
set -eu
fuzzer=$1 seconds=$2 corpus=$3 findings=$4
shift 4
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
rm -rf "$findings"
mkdir -p "$corpus" "$findings"
status=0
here=$(dirname "$0")
"$here/sanitized.sh" "$fuzzer" -fork="$jobs" -dict="$here/formats.dict" \
  -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -close_fd_mask=3 \
  -artifact_prefix="$findings/" "$corpus" "$@" || status=$?
found=$(ls "$findings" | grep -E '^(crash|leak)-' || true)
if [ -n "$found" ]; then
  echo "fuzzing found crashes or leaks in $findings; reproduce with: $fuzzer FILE" >&2
  echo "$found" >&2
  exit 1
fi
# the fork mode ends with the status of its last job: 70 and 71 are a skipped input's
case $status in
0 | 70 | 71) echo "no crash or leak in $seconds s of fuzzing" ;;
*)
  echo "libFuzzer failed with status $status" >&2
  exit 1
  ;;
esac
