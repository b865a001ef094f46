#!/bin/sh
# test.sh: installs what is missing, builds, and runs every test: once on the normal
# build, then again on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")"
./setup.sh --tests
cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DSANITIZE=ON
cmake --build build-sanitize -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
