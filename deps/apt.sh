# SPDX-License-Identifier: MIT
# deps/apt.sh, sourced: install PACKAGE... installs the Debian packages that are missing,
# as root or through sudo; $exercise_packages are those the exercises' checker needs. apt-get waits for another one (a fresh machine's own
# upgrades, say) that holds dpkg's lock; update, which does not wait for the lock of the
# package lists, is tried again for five minutes. apt-get's output goes to stderr.

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# what the exercises' checker needs (./exercise.sh, and Check in the editing server):
# the desktop build, a virtual X server and its keys, pictures, git for the patches
exercise_packages="cmake g++ make libsdl1.2-dev libgl-dev libglu1-mesa-dev
  libgl1-mesa-dri libfreeimage-dev xvfb xauth xdotool x11-utils imagemagick git python3
  python3-pil python3-pyinotify"

# apt ARGS...: apt-get with ARGS
apt() {
  tries=0
  until DEBIAN_FRONTEND=noninteractive $sudo apt-get -qq -o DPkg::Lock::Timeout=300 \
    "$@" >&2; do
    case $1 in update | install) ;; *) return 1 ;; esac
    tries=$((tries + 1))
    [ "$tries" -lt 30 ] || return 1
    sleep 10
  done
}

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
