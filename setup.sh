#!/bin/sh
# setup.sh [--tests]: installs the Debian 12 packages that are missing (with --tests,
# also those the tests use) and builds every demo into build/bin/.
set -eu
cd "$(dirname "$0")"

packages="cmake g++ make libsdl1.2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libfreeimage-dev
  xvfb xauth xdotool x11-utils imagemagick"
if [ "${1:-}" = "--tests" ]; then
  packages="$packages libgtest-dev libgmock-dev openbox wmctrl apitrace
    python3 python3-pytest python3-pytest-xdist python3-pil valgrind
    clang libclang-rt-14-dev clang-tidy clang-format cppcheck"
fi

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi

if [ "${1:-}" = "--tests" ]; then
  cmake -S . -B build -DBUILD_TESTING=ON
else
  cmake -S . -B build
fi
cmake --build build -j "$(nproc)"
