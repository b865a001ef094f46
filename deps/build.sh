#!/bin/sh
# SPDX-License-Identifier: MIT
# deps/build.sh LIB TARGET: builds LIB from Debian 12's own source package, with
# Debian's patches applied, for TARGET, and prints the folder it is in:
#   ${XDG_CACHE_HOME:-~/.cache}/opengl-demos/LIB-VERSION-TARGET-HASH/
# with include/ and lib/ (put it on CMAKE_PREFIX_PATH). VERSION is that of LIB's
# installed Debian binary package; HASH is that of this recipe with LIB's and TARGET's
# rows below (and, for a cross target, its toolchain file and the folders of the
# libraries LIB was built with), so that other flags or another recipe build elsewhere.
# A folder that is there is complete and is used as it is: a build goes on in a scratch
# folder beside it and is moved into place only at its end. Needs root or sudo for
# apt-get.
#
#   LIB        source package   fuzz, cov       mingw, wasm
#   freeimage  freeimage        Debian's libs   zlib, libpng, libjpeg built first;
#                                               readers without a library left out
#   zlib       zlib             -               static
#   libpng     libpng1.6        -               static, on zlib
#   libjpeg    libjpeg-turbo    -               static
#   sdl        libsdl1.2        -               mingw only: SDL.dll, its import
#                                               library and SDLmain
set -eu

# What differs per target, one row each: compilers, archiver, flags, the packages that
# bring them, and where the libraries that LIB uses come from: "system" (Debian's -dev
# packages named in the source package's Build-Depends) or "source" (built by this
# recipe for the target, first). The rows that build from source go on with the CMake
# toolchain file (relative to the repository), the host for configure, variables the
# toolchain needs, FreeImage's readers left out, as their libraries are not built
# (their formats keep their numbers and read nothing), and what a program linked with
# FreeImage must add (emscripten: the catching of the exceptions FreeImage's readers
# throw on a broken file).
# target | cc | cxx | ar | flags | packages | libraries | toolchain | host | env | left out
# | link options for programs that use FreeImage
targets='
fuzz|clang|clang++|ar|-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-coverage=stack-depth -fno-omit-frame-pointer -g -O1|clang libclang-rt-14-dev|system
cov|clang|clang++|ar|-fprofile-instr-generate -fcoverage-mapping -g -O1|clang llvm-14|system
mingw|x86_64-w64-mingw32-gcc|x86_64-w64-mingw32-g++|x86_64-w64-mingw32-ar|-O2|g++-mingw-w64-x86-64 cmake make|source|platform/windows/mingw-w64.cmake|x86_64-w64-mingw32||TIFF G3 EXR J2K JP2 RAW WEBP JXR
wasm|emcc|em++|emar|-O2|emscripten node-acorn cmake make|source|/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake|wasm32-unknown-emscripten|NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch|TIFF G3 EXR J2K JP2 RAW WEBP JXR|-fexceptions
'

# What differs per library: its Debian source package, the binary package whose
# installed version picks the source's version (the same as the system's library), and
# the libraries it is built with where the target builds them from source, and its
# upstream licence files, which are kept with debian/copyright in share/licenses/LIB/.
# lib | source | binary | needs | licence files
libs='
zlib|zlib|zlib1g-dev||LICENSE
libpng|libpng1.6|libpng-dev|zlib|LICENSE
libjpeg|libjpeg-turbo|libjpeg62-turbo-dev||LICENSE.md README.ijg
freeimage|freeimage|libfreeimage-dev|zlib libpng libjpeg|license-fi.txt license-gplv2.txt license-gplv3.txt
sdl|libsdl1.2|libsdl1.2-dev||COPYING
'

usage() {
  echo "usage: $0 LIB TARGET (LIB: $(echo "$libs" | cut -d'|' -f1 | xargs); TARGET:" \
    "$(echo "$targets" | cut -d'|' -f1 | xargs))" >&2
  exit 2
}
[ $# -eq 2 ] || usage
lib=$1 target=$2
row=$(echo "$targets" | grep "^$target|") || usage
librow=$(echo "$libs" | grep "^$lib|") || usage
IFS='|' read -r _ cc cxx ar flags packages libraries toolchain host env leftout \
  linkoptions <<EOF
$row
EOF
IFS='|' read -r _ source binary needs licences <<EOF
$librow
EOF

# shellcheck source=deps/apt.sh
. "$(dirname "$0")/apt.sh"

install "$binary" dpkg-dev
version=$(dpkg-query -W -f='${Version}' "$binary")
deps=""
if [ "$libraries" = source ]; then
  root=$(cd "$(dirname "$0")/.." && pwd)
  case $toolchain in /*) ;; *) toolchain=$root/$toolchain ;; esac
  for variable in $env; do
    export "${variable?}"
  done
  # the libraries LIB is built with, each in its own folder
  for need in $needs; do
    deps="$deps${deps:+;}$("$0" "$need" "$target")"
  done
fi
hash=$({
  printf '%s\n' "$librow" "$row"
  cat "$0"
  if [ "$libraries" = source ]; then
    cat "$toolchain"
    printf '%s\n' "$deps"
  fi
} | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/opengl-demos
prefix=$cache/$lib-${version#*:}-$target-$hash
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
# fetch VERSION: unpacks that version of the source package into $scratch/source
fetch() {
  rm -rf "$scratch/source"
  mkdir "$scratch/source"
  (cd "$scratch/source" && apt source "$source=$1") 2>&1 |
    grep -v 'unsandboxed as root' >&2 || true
  src=$(find "$scratch/source" -mindepth 1 -maxdepth 1 -type d -name "$source-*")
  [ -d "$src" ] && built=$1
}
# The archive may have moved on from the installed version: then the newest source
# of the same upstream version that it has.
if ! fetch "$version"; then
  for other in $(apt-cache showsrc "$source" |
    sed -n "s/^Version: \(${version%-*}-.*\)/\1/p" | sort -urV); do
    if [ "$other" != "$version" ] && fetch "$other"; then
      echo "the source of $version is not to be had: built $other" >&2
      break
    fi
  done
fi
[ -d "$src" ] || {
  echo "apt-get source $source=$version gave no source folder" >&2
  exit 1
}
if [ "$libraries" = system ]; then
  # the -dev packages among the Build-Depends (debhelper and the like are not needed)
  # shellcheck disable=SC2046
  install pkg-config $(sed -n '/^Build-Depends:/,/^[^ ]/p' "$src/debian/control" |
    tr ',' '\n' | sed -n 's/^[^a-z0-9]*\([a-z0-9.+-]*-dev\).*/\1/p')
fi
out=$scratch/out
mkdir -p "$out/include" "$out/lib/cmake"

# run COMMAND...: runs it into the build log, which ends in the error output if it fails
run() {
  "$@" >>"$scratch/build.log" 2>&1 || {
    tail -n 40 "$scratch/build.log" >&2
    exit 1
  }
}

# cmake_build SOURCE OUT ARGS...: configures SOURCE's CMake build for the target with
# ARGS, builds it and installs it into OUT
cmake_build() {
  source_dir=$1 into=$2
  shift 2
  run cmake -S "$source_dir" -B "$scratch/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$flags" \
    -DCMAKE_CXX_FLAGS_RELEASE="$flags" -DCMAKE_PREFIX_PATH="$deps" \
    -DCMAKE_FIND_ROOT_PATH="$deps" -DCMAKE_INSTALL_PREFIX="$into" \
    -DCMAKE_INSTALL_LIBDIR="$into/lib" -DBUILD_SHARED_LIBS=OFF "$@"
  run cmake --build "$scratch/build" -j "$(nproc)"
  run cmake --install "$scratch/build"
  rm -rf "${into:?}/bin" "$into/share"
}

# build_LIB SOURCE OUT: builds the static library into OUT/lib, its headers into
# OUT/include and, where CMake's own module does not find it, a CMake package for it
# into OUT/lib/cmake.
build_zlib() {
  # its CMake build always makes the shared library too: only the static one is
  # built and kept, as libz.a for CMake's FindZLIB. The shared one lists Windows'
  # resource file, which Debian's source leaves out.
  [ -e "$1/win32/zlib1.rc" ] || { mkdir -p "$1/win32" && : >"$1/win32/zlib1.rc"; }
  run cmake -S "$1" -B "$scratch/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$flags"
  run cmake --build "$scratch/build" -j "$(nproc)" --target zlibstatic
  cp "$1/zlib.h" "$scratch/build/zconf.h" "$2/include/"
  cp "$(find "$scratch/build" -maxdepth 1 -name 'lib*.a')" "$2/lib/libz.a"
}

build_libpng() {
  cmake_build "$1" "$2" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF
}

build_libjpeg() {
  cmake_build "$1" "$2" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
}

# SDL.dll, its import library and SDLmain; CMake's FindSDL finds them on
# CMAKE_PREFIX_PATH and links -lmingw32 -lSDLmain -lSDL -mwindows. SDL.dll's version
# resource gets the source's version (1.2.15's says 1.2.14), and its link map, which
# tells what went into it, is kept as lib/SDL.dll.map.
build_sdl() {
  case $target in
  wasm)
    echo "sdl: emscripten brings its own SDL 1.2" >&2
    exit 1
    ;;
  esac
  sdlversion=$(sed -n 's/^SDL_\(MAJOR\|MINOR\|MICRO\)_VERSION=//p' "$1/configure.in" |
    paste -sd,)
  sed -i -e "s/^\( *\(FILE\|PRODUCT\)VERSION \).*/\1$sdlversion,0/" \
    -e "s/\"\(File\|Product\)Version\", \"[^\\]*/\"\1Version\", \"$sdlversion,0/" \
    "$1/src/main/win32/version.rc"
  (cd "$1" && run ./configure --host="$host" --prefix="$2")
  run make -C "$1" -j"$(nproc)" LDFLAGS="-Wl,-Map,$2/lib/SDL.dll.map"
  run make -C "$1" install
  rm -rf "$2/share"
}

# FreeImage's readers whose libraries a target may leave unbuilt, and their sources
# reader | sources
readers='
TIFF|PluginTIFF.cpp TIFFLogLuv.cpp XTIFF.cpp
G3|PluginG3.cpp
EXR|PluginEXR.cpp
J2K|PluginJ2K.cpp J2KHelper.cpp
JP2|PluginJP2.cpp J2KHelper.cpp
RAW|PluginRAW.cpp
WEBP|PluginWebP.cpp
JXR|PluginJXR.cpp
'

# static_parts SOURCE: what the static library adds, written into the unpacked source.
# FreeImage starts with the program and stops at its exit, as its shared library does
# when it is loaded (with FREEIMAGE_LIB it does not): in Plugin.cpp, which whatever
# loads or saves a picture links. Each reader left out is registered under its
# format's name and number, with no signature check and no loader, in
# Source/FreeImage/LeftOut.cpp: FreeImage_GetFileType finds such a file unknown and
# FreeImage_Load of that format returns NULL.
static_parts() {
  cat >>"$1/Source/FreeImage/Plugin.cpp" <<'EOF'

// deps/build.sh: the static library starts and stops with the program.
namespace {
struct Started {
  Started() { FreeImage_Initialise(FALSE); }
  ~Started() { FreeImage_DeInitialise(); }
} started;
} // namespace
EOF
  {
    echo '// The readers left out of this build keep their formats and read nothing.'
    echo '#include "FreeImage.h"'
    echo '#include "Utilities.h"'
    echo '#include "../Plugin.h"'
    for reader in $leftout; do
      plugin=$(echo "$readers" | sed -n "s/^$reader|\([^ ]*\).*/\1/p")
      format=$(sed -n '/^Format()/,/^}/s/.*return "\(.*\)";.*/\1/p' \
        "$1/Source/FreeImage/$plugin")
      extension=$(sed -n '/^Extension()/,/^}/s/^[[:space:]]*return "\(.*\)";.*/\1/p' \
        "$1/Source/FreeImage/$plugin")
      cat <<EOF
static const char *DLL_CALLCONV format$reader() { return "$format"; }
static const char *DLL_CALLCONV extension$reader() { return "$extension"; }
void DLL_CALLCONV Init$reader(Plugin *plugin, int) {
  plugin->format_proc = format$reader;
  plugin->extension_proc = extension$reader;
}
EOF
    done
  } >"$1/Source/FreeImage/LeftOut.cpp"
}

build_freeimage() {
  # as Debian's rules do: the list of sources again, now that the bundled copies of
  # the libraries are gone
  (cd "$1" && sh gensrclist.sh)
  sources=" $(sed -n 's/^SRCS = //p' "$1/Makefile.srcs") "
  pkgconfig=pkg-config
  cflags=$flags
  if [ "$libraries" = source ]; then
    for reader in $leftout; do
      for file in $(echo "$readers" | sed -n "s/^$reader|//p"); do
        sources=$(echo "$sources" | sed "s# [^ ]*/$file # #g")
      done
    done
    static_parts "$1"
    sources="$sources ./Source/FreeImage/LeftOut.cpp"
    # no pkg-config and no host headers: the libraries are the ones built here
    pkgconfig=true
    sed -i 's# -I/usr/include/jxrlib##' "$1/Makefile.gnu"
    cflags="$flags -DFREEIMAGE_LIB"
    links=""
    for dep in $(echo "$deps" | tr ';' ' '); do
      cflags="$cflags -I$dep/include"
      links="$(find "$dep/lib" -maxdepth 1 -name 'lib*.a' | sort | tr '\n' ';')$links"
    done
    definitions=FREEIMAGE_LIB
  else
    # the libraries Makefile.gnu links the shared library with; libraw's -fopenmp is
    # for its static form
    links="-ljxrglue;$(pkg-config --libs libjpeg libopenjp2 libpng libraw libtiff-4 \
      libwebpmux OpenEXR zlib | tr ' ' '\n' | grep -v -e '^-fopenmp$' -e '^$' |
      tr '\n' ';')"
    definitions=""
  fi
  run make -C "$1" -f Makefile.gnu -j"$(nproc)" CC="$cc" CXX="$cxx" AR="$ar" \
    SRCS="$sources" PKG_CONFIG="$pkgconfig" CFLAGS="$cflags" \
    CXXFLAGS="$cflags" libfreeimage.a
  cp "$1/libfreeimage.a" "$2/lib/"
  cp "$1/Source/FreeImage.h" "$2/include/"
  mkdir -p "$2/lib/cmake/FreeImage"
  cat >"$2/lib/cmake/FreeImage/FreeImageConfig.cmake" <<EOF
# FreeImage $built built by deps/build.sh for $target: $flags${leftout:+
# readers left out (their formats are unknown, their loads return NULL): $leftout}
set(FreeImage_VERSION $version)
if(NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage STATIC IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION "\${CMAKE_CURRENT_LIST_DIR}/../../libfreeimage.a"
    INTERFACE_INCLUDE_DIRECTORIES "\${CMAKE_CURRENT_LIST_DIR}/../../../include"${definitions:+
    INTERFACE_COMPILE_DEFINITIONS "$definitions"}${linkoptions:+
    INTERFACE_LINK_OPTIONS "$linkoptions"}
    INTERFACE_LINK_LIBRARIES "${links}-lm")
endif()
EOF
}

"build_$lib" "$src" "$out"
# the licences, from the source package that was built, in UTF-8 (FreeImage's text of
# the GPL 3 is in Windows-1252)
mkdir -p "$out/share/licenses/$lib"
for file in debian/copyright $licences; do
  kept=$out/share/licenses/$lib/$(basename "$file")
  iconv -f UTF-8 -t UTF-8 "$src/$file" >"$kept" 2>/dev/null ||
    iconv -f CP1252 -t UTF-8 "$src/$file" >"$kept"
done
echo "$source $built" >"$out/share/licenses/$lib/source"
# the finished folder appears at once; a build that finished first is kept
mv -T "$out" "$prefix" 2>/dev/null || [ -d "$prefix" ]
echo "$prefix"
