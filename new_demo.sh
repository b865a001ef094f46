#!/bin/sh
# SPDX-License-Identifier: MIT
# new_demo.sh NAME [FROM]: makes a demo of your own, NAME/NAME.cpp, as a copy of the demo
# FROM (white_shapes unless named) with its header comment rewritten for NAME, and adds
# it to demos.txt, the list every build reads: from then on ./run.sh NAME builds and runs
# it, on the desktop, in the browser and for Windows, and the tests run their checks of
# every demo on it. A NAME that is not a C identifier, or is taken (a demo, a folder or
# file of the project, a build target or a file of the built pages), or a FROM that is
# not a demo, is refused with status 2, and nothing is made.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
. "$root/tools/demos.sh"

refuse() {
  echo "$0: $1" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || refuse "usage: $0 NAME [FROM] (FROM: $(demo_choices))"
name=$1 from=${2:-white_shapes}
is_demo "$from" || refuse "$from is not a demo; FROM is one of: $(demo_choices)"

# what NAME may not be: a keyword, a demo, a name the project uses, or one that Windows
# keeps for its devices
keywords="alignas alignof and and_eq asm auto bitand bitor bool break case catch char
  char8_t char16_t char32_t class compl concept const consteval constexpr constinit
  const_cast continue co_await co_return co_yield decltype default delete do double
  dynamic_cast else enum explicit export extern false float for friend goto if inline
  int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
  protected public register reinterpret_cast requires restrict return short signed
  sizeof static static_assert static_cast struct switch template this thread_local
  throw true try typedef typeid typename union unsigned using virtual void volatile
  wchar_t while xor xor_eq"
taken() {
  demo_names
  ls -A "$root"
  # the build's targets, CMake's own among them, and the built pages' files
  grep -rhoE 'add_(executable|library|custom_target)\([A-Za-z0-9_]+' \
    --include=CMakeLists.txt --include='*.cmake' "$root" | sed 's/.*(//'
  echo all clean help install test package package_source edit_cache rebuild_cache \
    list_install_components | tr ' ' '\n'
  ls "$root/platform/web/pages" | sed 's/\..*//'
  sed -n 's/^[^#][^|]*|[^|]*|\([^|]*\)|.*/\1/p' "$root/demos.txt" | tr ' ' '\n' |
    sed -n 's/\..*//p'
  echo con prn aux nul com1 com2 com3 com4 com5 com6 com7 com8 com9 lpt1 lpt2 lpt3 \
    lpt4 lpt5 lpt6 lpt7 lpt8 lpt9 | tr ' ' '\n'
}
echo "$name" | grep -qxE '[A-Za-z_][A-Za-z0-9_]*' ||
  refuse "$name is not a C identifier: letters, digits and _, not starting with a digit"
for keyword in $keywords; do
  [ "$name" != "$keyword" ] || refuse "$name is a keyword of C++"
done
! is_demo "$name" || refuse "$name is a demo already"
lower=$(echo "$name" | tr 'A-Z' 'a-z')
if taken | tr 'A-Z' 'a-z' | grep -qx -- "$lower" ||
  echo "$lower" | grep -qE '^(bare_|experimental|nightly|continuous)'; then
  refuse "$name is taken: by a file or folder of the project, or by its build"
fi

# the copy, its header comment made NAME's: the line naming FROM names it, and in place of
# what FROM adds to the demo before it, where it comes from
mkdir "$root/$name"
trap 'rm -rf "$root/$name"' EXIT
awk -v name="$name" -v from="$from" '
  header && !/^\/\// { header = 0 }
  NR == 1 { header = 1 }
  header { sub("^// " from ":", "// " name ":") }
  header && /^\/\/ Adds to / { skipping = 1; next }
  header && /^\/\/ Keys: / { print "// Made from " from ", to be changed as you like."; skipping = 0 }
  skipping { next }
  { print }
' "$root/$from/$from.cpp" >"$root/$name/$name.cpp"
line=$(grep -E "^$from[[:space:]]*\|" "$root/demos.txt")
about=$(echo "$line" | cut -d'|' -f5 | sed 's/^[[:space:]]*//')
echo "$line" | awk -F'|' -v OFS='|' -v name="$name" -v about="made from $from: $about" \
  '{ $1 = sprintf("%-" (length($1) - 1) "s ", name); $5 = " " about; print }' \
  >>"$root/demos.txt"
trap - EXIT
echo "made $name/$name.cpp from $from's source and added $name to demos.txt"
echo "./run.sh $name builds and runs it; docs/your-own-demo.md says what comes next"
