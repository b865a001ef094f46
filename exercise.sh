#!/bin/sh
# SPDX-License-Identifier: MIT
# exercise.sh list | check DEMO/N | watch [DEMO/N] | hint DEMO/N | reset DEMO/N: the
# guide's exercises, checked by what the changed demo draws. check and watch first
# install the Debian packages that are missing; each check builds what it needs in
# build-exercise/. ./exercise.sh --help says more. Status: check 0 done, 1 not yet; 2
# for a name that is not an exercise or another misuse.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
case "${1:-}" in
check | watch)
  . "$root/deps/apt.sh"
  # shellcheck disable=SC2086
  install $exercise_packages
  ;;
esac
PYTHONPATH=$root/tools exec /usr/bin/python3 -m exercise "$@"
