#!/bin/sh
# SPDX-License-Identifier: MIT
# seeded.sh FUZZER RUNS CORPUS FINDINGS SEEDS...: fuzzes in one process from a fixed
# seed for RUNS inputs, from the files of the seed folders into CORPUS (emptied first),
# with the formats' dictionary, and fails when an input has crashed, leaked or run out
# of time (it is then in FINDINGS, emptied first, beside libFuzzer's log). The same
# inputs run on every machine, on two cores or fifteen, however loaded: one process,
# the seeds in the order of their names, no time limit but one an input that no machine
# comes near, no watch of the resident memory (sanitized.sh fails a request past 2 GB
# as malloc would), no feature that depends on where the stack lies (the build leaves
# the stack's depth out), edges alone as features, not how often each was taken (some
# of FreeImage's counts differ from run to run over the same inputs), and the operands
# of comparisons, which hold addresses and other values of the process's own, not fed
# back into the mutations. It prints
# libFuzzer's last line and a hash of the names of CORPUS's files, which are hashes of
# their contents: the same commit prints the same.
set -eu
fuzzer=$1 runs=$2 corpus=$3 findings=$4
shift 4
here=$(dirname "$0")
"$here/sanitized.sh" true # the symbolizer's check, before anything is fuzzed
rm -rf "$corpus" "$findings"
mkdir -p "$corpus" "$findings"
seeds=$findings/seeds
find "$@" -type f | LC_ALL=C sort | paste -s -d , >"$seeds"
log=$findings/libfuzzer.log
status=0
"$here/sanitized.sh" "$fuzzer" -seed=1 -runs="$runs" -seed_inputs=@"$seeds" \
  -dict="$here/formats.dict" -use_counters=0 -use_cmp=0 -timeout=120 -rss_limit_mb=0 -reload=0 \
  -close_fd_mask=3 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  echo "libFuzzer failed with status $status; its log and the input are in $findings" >&2
  exit 1
fi
grep -a 'DONE ' "$log" | sed 's/ *exec\/s:.*//'
echo "corpus: $(ls "$corpus" | wc -l) files, names' hash $(ls "$corpus" | LC_ALL=C sort |
  sha256sum | cut -c 1-16)"
