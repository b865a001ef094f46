#!/bin/sh
# SPDX-License-Identifier: MIT
# sanitized.sh COMMAND...: runs COMMAND, the fuzz build's target, with the sanitizers'
# options of every fuzzing run: a request for more than 2 GB fails as malloc would
# (FreeImage asks for whatever a header declares), the same on every machine, and the
# leaks of fuzz/lsan.supp are suppressed. LeakSanitizer matches those by source file,
# on a stack that llvm-symbolizer has named: without it (ASAN_SYMBOLIZER_PATH, else on
# PATH or in LLVM 14's folder) this fails at once.
set -eu
symbolizer=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer ||
  echo /usr/lib/llvm-14/bin/llvm-symbolizer)}
if [ ! -x "$symbolizer" ]; then
  echo "llvm-symbolizer not found: the leak suppressions cannot match" >&2
  exit 1
fi
ASAN_SYMBOLIZER_PATH=$symbolizer
ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=2048
LSAN_OPTIONS=suppressions=$(dirname "$0")/lsan.supp
export ASAN_SYMBOLIZER_PATH ASAN_OPTIONS LSAN_OPTIONS
exec "$@"
