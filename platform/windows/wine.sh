#!/bin/sh
# SPDX-License-Identifier: MIT
# platform/windows/wine.sh PROGRAM.exe [ARG...]: runs a Windows program under Wine in
# the project's Wine prefix, bounded by WINE_BOUND seconds (120 unless set): past it the
# program and the prefix's Wine server are killed. Its status is the program's.
# platform/windows/wine.sh --prefix [DIR]: makes a Wine prefix in DIR, or in the cache
#   ${XDG_CACHE_HOME:-~/.cache}/opengl-demos/wine-VERSION-HASH/
# unless it is there, and prints its folder. A prefix is made in a scratch folder beside
# it and moved into place only once it is whole.
set -eu

# the prefix's settings: no Mono or Gecko installer, which would wait for a click
settings="WINEDLLOVERRIDES=mscoree,mshtml="
version=$(dpkg-query -W -f='${Version}' wine64)
hash=$(printf '%s\n' "$version" "$settings" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/opengl-demos

# make_prefix DIR: a new prefix in DIR, made by wineboot within two minutes
make_prefix() {
  mkdir -p "$(dirname "$1")"
  scratch=$(mktemp -d "$1.XXXXXX")
  trap 'WINEPREFIX="$scratch" wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
  trap 'exit 1' HUP INT TERM
  echo "making a Wine prefix in $1" >&2
  # wineserver -w: until the server has written the registry and ended
  if ! env WINEPREFIX="$scratch" WINEDEBUG=-all $settings \
    sh -c 'timeout -k 5 120 wineboot -i && timeout -k 5 60 wineserver -w' >/dev/null 2>&1; then
    echo "wineboot did not make a prefix within its bound" >&2
    exit 1
  fi
  # a prefix made first meanwhile is kept
  mv -T "$scratch" "$1" 2>/dev/null || [ -d "$1" ]
  rm -rf "$scratch"
  trap - EXIT
}

if [ "${1:-}" = --prefix ]; then
  prefix=${2:-$cache/wine-$version-$hash}
  [ -d "$prefix" ] || make_prefix "$prefix"
  echo "$prefix"
  exit 0
fi
[ $# -ge 1 ] || {
  echo "usage: $0 PROGRAM.exe [ARG...] | --prefix [DIR]" >&2
  exit 2
}
prefix=$("$0" --prefix)
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}"
status=0
timeout -k 5 "${WINE_BOUND:-120}" wine "$@" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "$0: $1 did not end within ${WINE_BOUND:-120} s and was killed" >&2
  timeout -k 5 30 wineserver -k || true
fi
exit "$status"
