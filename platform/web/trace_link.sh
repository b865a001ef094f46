#!/bin/sh
# SPDX-License-Identifier: MIT
# platform/web/trace_link.sh TRACE COMMAND...: runs the link COMMAND, given -Wl,--trace,
# and keeps in TRACE the files that wasm-ld says it loaded: the objects and the archive
# members that went into the .wasm.
set -eu
trace=$1
shift
"$@" >"$trace.all"
grep -E '\.(o|a\([^)]*\))$' "$trace.all" >"$trace" || true
rm -f "$trace.all"
