#!/bin/sh
# SPDX-License-Identifier: MIT
# setup.sh [--tests | --bench | --web | --windows]: installs the Debian 12 packages that
# are missing (with --bench, also those the benchmarks use; with --tests, those and the
# tests' own, as the tests include a smoke run of the benchmarks and the Windows build
# under Wine) and builds every demo into build/bin/. With --web it builds the browser
# build instead, into build-web/site/ (the pages, each demo's .js and .wasm, and the
# sources' editor, its packages from npm at the versions of
# platform/web/editor/package-lock.json), with what it and the browser tests need. With
# --windows it installs mingw-w64 and Wine, builds SDL 1.2 and FreeImage for Windows
# (deps/build.sh), every demo into build-windows/bin/ and the zip
# dist/opengl-demos-VERSION-windows.zip, through the presets of CMakePresets.json.
set -eu
usage() {
  echo "usage: $0 [--tests | --bench | --web | --windows]" >&2
  exit 2
}
[ $# -le 1 ] || usage
case "${1:-}" in
"" | --tests | --bench | --web | --windows) ;;
*) usage ;;
esac
cd "$(dirname "$0")"

packages="cmake g++ make libsdl1.2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libfreeimage-dev libdw-dev
  xvfb xauth xdotool x11-utils imagemagick python3 python3-pil"
bench_packages="valgrind python3 python3-pil python3-matplotlib"
windows_packages="g++-mingw-w64-x86-64 wine wine64"
case "${1:-}" in
--tests)
  packages="$packages libgtest-dev libgmock-dev openbox wmctrl apitrace libsdl1.2-compat
    python3-pytest python3-pytest-xdist $bench_packages
    clang libclang-rt-14-dev llvm-14 clang-tidy clang-format cppcheck $windows_packages
    python3-pefile"
  ;;
--bench) packages="$packages $bench_packages" ;;
--web)
  packages="cmake make emscripten node-acorn chromium chromium-driver python3
    python3-selenium python3-pil python3-pytest clang-tidy bubblewrap"
  # the editor's packages come through npm: Debian's, where no other is installed
  command -v npm >/dev/null || packages="$packages npm"
  ;;
--windows) packages="$packages $windows_packages" ;;
esac

. deps/apt.sh
# the tests and the editing server's Check run the exercises' checker
case "${1:-}" in --tests | --web) packages="$packages $exercise_packages" ;; esac
# shellcheck disable=SC2086
install $packages

if [ "${1:-}" = "--web" ]; then
  # emscripten's tools run on node; a node not of Debian's own build finds acorn there
  export NODE_PATH=/usr/share/nodejs
  DEMO_PREFIX_PATH=$(deps/build.sh freeimage wasm)
  export DEMO_PREFIX_PATH
  # the pages' editor and its bundler, at the versions of the lock file
  if ! cmp -s platform/web/editor/package-lock.json build-web/npm/installed.json; then
    mkdir -p build-web/npm
    cp platform/web/editor/package.json platform/web/editor/package-lock.json build-web/npm/
    npm ci --prefix build-web/npm --ignore-scripts --no-audit --no-fund >&2
    cp platform/web/editor/package-lock.json build-web/npm/installed.json
  fi
  cmake --preset web
  exec cmake --build --preset web -j "$(nproc)"
fi
if [ "${1:-}" = "--windows" ]; then
  # the libraries from Debian's sources, cross-compiled into the cache
  DEMO_PREFIX_PATH="$(deps/build.sh sdl mingw);$(deps/build.sh freeimage mingw)"
  export DEMO_PREFIX_PATH
  # --fresh: the folders of new builds of the libraries are found anew
  cmake --preset windows --fresh
  cmake --build --preset windows-zip -j "$(nproc)"
  exit 0
fi
if [ "${1:-}" = "--tests" ]; then
  cmake -S . -B build -DBUILD_TESTING=ON
else
  cmake -S . -B build
fi
cmake --build build -j "$(nproc)"
