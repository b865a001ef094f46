#!/bin/sh
# SPDX-License-Identifier: MIT
# coverage.sh BUILD INPUTS...: the line coverage of FreeImage's own code, by source
# file, when the reader reads every file in the INPUTS (files or folders, such as a
# campaign's corpus). Builds FreeImage with clang's coverage (deps/build.sh's cov
# target) and the replay build on it in BUILD, and prints llvm-cov's table for
# FreeImage's plugins and conversions, then the total of those rows.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
prefix=$("$here/../deps/build.sh" freeimage cov)
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_PREFIX_PATH="$prefix" \
  -DFUZZ_COVERAGE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
# a hundred inputs a process, so that one that ends the process loses little
find "$@" -type f -print0 |
  LLVM_PROFILE_FILE="$profiles/%p.profraw" xargs -0 -n 100 -P "$(nproc)" \
    "$build/read_picture_replay" >/dev/null 2>&1 ||
  echo "some inputs ended their replay: their hundreds are not counted" >&2
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$build/replay.profdata"
llvm-cov-14 report "$build/read_picture_replay" -instr-profile="$build/replay.profdata" |
  sed 's|^[^ ]*/\(Source/\)|\1|' |
  awk '/^Filename/ { print "File", "Lines", "Missed", "Cover"; next }
    /^Source\/(FreeImage\/(Plugin|Conversion|PSDParser|J2KHelper|MNGHelper|TIFFLogLuv)|Metadata\/)/ {
      print $1, $8, $9, $10; lines += $8; missed += $9 }
    END { printf "TOTAL %d %d %.2f%%\n", lines, missed, 100 * (lines - missed) / lines }'
