#!/bin/sh
# test.sh: installs what is missing, builds, and runs every test.
set -eu
cd "$(dirname "$0")"
./setup.sh --tests
ctest --test-dir build --output-on-failure -j "$(nproc)"
