#!/bin/sh
# deps/build.sh LIB TARGET: builds LIB from Debian 12's own source package, with
# Debian's patches applied, for TARGET, and prints the folder it is in:
#   ${XDG_CACHE_HOME:-~/.cache}/opengl-demos/LIB-VERSION-TARGET-HASH/
# with include/, lib/ and lib/cmake/ (put it on CMAKE_PREFIX_PATH). HASH is that of
# TARGET's row below, so other flags build elsewhere. A folder that is there is
# complete and is used as it is: a build goes on in a scratch folder beside it and is
# moved into place only at its end. Needs root or sudo for apt-get.
set -eu

# What differs per target, one row each: compilers, archiver, flags, the packages that
# bring them, and where the libraries that LIB uses come from ("system": Debian's
# -dev packages named in the source package's Build-Depends).
# target | cc | cxx | ar | flags | packages | libraries
targets='
fuzz|clang|clang++|ar|-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1|clang libclang-rt-14-dev|system
cov|clang|clang++|ar|-fprofile-instr-generate -fcoverage-mapping -g -O1|clang llvm-14|system
'

# What differs per library: its Debian source package, and the binary package whose
# installed version picks the source's version (the same as the system's library).
# lib | source | binary
libs='
freeimage|freeimage|libfreeimage-dev
'

usage() {
  echo "usage: $0 LIB TARGET (LIB: freeimage; TARGET: $(echo "$targets" | cut -d'|' -f1 |
    xargs))" >&2
  exit 2
}
[ $# -eq 2 ] || usage
lib=$1 target=$2
row=$(echo "$targets" | grep "^$target|") || usage
librow=$(echo "$libs" | grep "^$lib|") || usage
IFS='|' read -r _ cc cxx ar flags packages libraries <<EOF
$row
EOF
IFS='|' read -r _ source binary <<EOF
$librow
EOF

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# another apt-get may hold dpkg's lock a while
apt() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -qq -o DPkg::Lock::Timeout=600 "$@" >&2
}
# install PACKAGE...: installs those that are missing
install() {
  missing=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing="$missing $package"
  done
  [ -z "$missing" ] && return
  apt update
  # shellcheck disable=SC2086
  apt install -y --no-install-recommends $missing
}

install "$binary" dpkg-dev
version=$(dpkg-query -W -f='${Version}' "$binary")
hash=$(printf '%s\n' "$lib" "$row" | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/opengl-demos
prefix=$cache/$lib-$version-$target-$hash
if [ -d "$prefix" ]; then
  echo "$prefix"
  exit 0
fi

# Source entries for the archives the machine installs from, where there are none:
# each deb entry again as deb-src, one-line or deb822 as they are written.
add_sources() {
  lists=$(ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  # shellcheck disable=SC2086
  [ -n "$lists" ] && grep -qsE '^[[:space:]]*(deb-src|Types:.*deb-src)' $lists && return
  echo "adding deb-src entries for the machine's apt sources" >&2
  extra=/etc/apt/sources.list.d/opengl-demos-src
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
  done | $sudo tee "$extra.list.new" >/dev/null
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] && awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Types:[^\n]*deb-src/ {
        sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$list"
  done | $sudo tee "$extra.sources.new" >/dev/null
  for kind in list sources; do
    if [ -s "$extra.$kind.new" ]; then
      $sudo mv "$extra.$kind.new" "$extra.$kind"
    else
      $sudo rm -f "$extra.$kind.new"
    fi
  done
}

echo "building $lib $version for $target into $prefix" >&2
# shellcheck disable=SC2086
install $packages
mkdir -p "$cache"
scratch=$(mktemp -d "$cache/.build-$lib-$target.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM
add_sources
apt update
(cd "$scratch" && apt source "$source=$version") 2>&1 |
  grep -v 'unsandboxed as root' >&2 || true
src=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name "$source-*")
[ -d "$src" ] || {
  echo "apt-get source $source=$version gave no source folder" >&2
  exit 1
}
if [ "$libraries" = system ]; then
  # the -dev packages among the Build-Depends (debhelper and the like are not needed)
  # shellcheck disable=SC2046
  install pkg-config $(sed -n '/^Build-Depends:/,/^[^ ]/p' "$src/debian/control" |
    tr ',' '\n' | sed -n 's/^[^a-z0-9]*\([a-z0-9.+-]*-dev\).*/\1/p')
else
  echo "libraries '$libraries' for $target: not made by this recipe yet" >&2
  exit 1
fi
out=$scratch/out
mkdir -p "$out/include" "$out/lib/cmake"

# build_LIB SOURCE OUT: builds the static library into OUT/lib, its headers into
# OUT/include and a CMake package for it into OUT/lib/cmake.
build_freeimage() {
  # as Debian's rules do: the list of sources again, now that the bundled copies of
  # the libraries are gone
  (cd "$1" && sh gensrclist.sh)
  make -C "$1" -f Makefile.gnu -j"$(nproc)" CC="$cc" CXX="$cxx" AR="$ar" \
    CFLAGS="$flags" CXXFLAGS="$flags" libfreeimage.a >"$scratch/build.log" 2>&1 || {
    tail -n 40 "$scratch/build.log" >&2
    exit 1
  }
  cp "$1/libfreeimage.a" "$2/lib/"
  cp "$1/Source/FreeImage.h" "$2/include/"
  # the libraries Makefile.gnu links the shared library with; libraw's -fopenmp is
  # for its static form
  links=$(pkg-config --libs libjpeg libopenjp2 libpng libraw libtiff-4 libwebpmux \
    OpenEXR zlib | tr ' ' '\n' | grep -v -e '^-fopenmp$' -e '^$' | tr '\n' ';')
  mkdir -p "$2/lib/cmake/FreeImage"
  cat >"$2/lib/cmake/FreeImage/FreeImageConfig.cmake" <<EOF
# FreeImage $version built by deps/build.sh for $target: $flags
set(FreeImage_VERSION $version)
if(NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage STATIC IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION "\${CMAKE_CURRENT_LIST_DIR}/../../libfreeimage.a"
    INTERFACE_INCLUDE_DIRECTORIES "\${CMAKE_CURRENT_LIST_DIR}/../../../include"
    INTERFACE_LINK_LIBRARIES "-ljxrglue;${links}-lm")
endif()
EOF
}

"build_$lib" "$src" "$out"
# the finished folder appears at once; a build that finished first is kept
mv -T "$out" "$prefix" 2>/dev/null || [ -d "$prefix" ]
echo "$prefix"
