#!/bin/sh
# SPDX-License-Identifier: MIT
# test.sh: installs what is missing, builds, and runs every test: on the normal build
# (with the static analysis and the Windows build's programs under Wine), again on a
# build with AddressSanitizer and UBSan, and the fuzzer of the picture reader, built
# with clang on a FreeImage built alike, for a fixed run from a fixed seed (it prints
# what it reached, the same on every machine); then the browser build, in headless
# Chromium.
set -eu
cd "$(dirname "$0")"
./setup.sh --tests
./setup.sh --windows
cmake -S . -B build -DDEMO_WINDOWS_BIN="$PWD/build-windows/bin"
cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DSANITIZE=ON
cmake --build build-sanitize -j "$(nproc)"
# the fuzzer's FreeImage: Debian's source built with the fuzzer's instrumentation
freeimage=$(deps/build.sh freeimage fuzz)
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_PREFIX_PATH="$freeimage"
cmake --build build-fuzz -j "$(nproc)"
# half the cores: tests start X servers and parallel workers of their own
jobs=$(($(nproc) / 2 + 1))
ctest --test-dir build --output-on-failure -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure --verbose
# the browser build, and its tests in headless Chromium
./setup.sh --web
ctest --test-dir build-web --output-on-failure
