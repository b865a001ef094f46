# SPDX-License-Identifier: MIT
# tools/demos.sh, sourced with $root set to the project's folder: the names of the demos
# of demos.txt, the project's one list of them.

# demo_names: the names, a line each, in the list's order
demo_names() {
  sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*|.*/\1/p' "$root/demos.txt"
}

# is_demo NAME: whether NAME is a demo of the list
is_demo() {
  demo_names | grep -qx -- "$1"
}

# demo_choices: the names as a usage line gives them, "a | b | c"
demo_choices() {
  demo_names | paste -sd'|' | sed 's/|/ | /g'
}
