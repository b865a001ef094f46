#!/bin/sh
# SPDX-License-Identifier: MIT
# tools/fresh-debian.sh [COMMIT]: runs CI's command, `bash .ci/run`, as root on a clean
# clone of COMMIT (HEAD unless named) of this repository, in a Debian 12 root made
# afresh with debootstrap (minbase: nothing installed beyond apt and the essential
# packages), with no DISPLAY and no standard input, and ends with its status; it prints
# the status and the time taken. The root's apt sources and local certificate
# authorities are this machine's; it is a mount of its own, with /proc, /sys, /dev,
# /dev/pts and a /dev/shm of its own mounted into it, in a mount and process namespace
# of its own, so that they are gone and every process started in it is ended when the
# run ends, however it ends. Needs root and debootstrap. The root lies in
# FRESH_DEBIAN_DIR (a new folder in /var/tmp unless set) and is removed afterwards
# unless FRESH_DEBIAN_KEEP=1.
set -eu
[ "$(id -u)" -eq 0 ] || {
  echo "fresh-debian.sh: needs root" >&2
  exit 1
}
command -v debootstrap >/dev/null || {
  echo "fresh-debian.sh: needs debootstrap (apt-get install debootstrap)" >&2
  exit 1
}
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")
work=${FRESH_DEBIAN_DIR:-$(mktemp -d /var/tmp/fresh-debian.XXXXXX)}
root=$work/root
mkdir -p "$root"

clean_up() {
  # the mounts live in the run's namespace; a root still mounted on is never removed
  if [ "${FRESH_DEBIAN_KEEP:-0}" != 1 ] && ! grep -q " $root/" /proc/self/mounts; then
    rm -rf --one-file-system "$work"
  fi
}
trap clean_up EXIT
trap 'exit 130' INT TERM HUP

# Debian's archive as this machine's apt sources name it
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(TARGET_OF)' |
  awk '$2 == "bookworm" && $3 == "deb" { print $1; exit }')
[ -n "$mirror" ] || {
  echo "fresh-debian.sh: no bookworm source among this machine's apt sources" >&2
  exit 1
}
started=$(date +%s)
echo "debootstrap of bookworm (minbase) into $root" >&2
# in a mount namespace of its own, as debootstrap mounts /proc and /sys into the root
unshare --mount --propagation private debootstrap --variant=minbase bookworm "$root" \
  "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 20 "$work/debootstrap.log" >&2
  exit 1
}
# the machine's own sources, as a new machine of its kind has them (deb-src entries
# that deps/build.sh added are its own doing, not the machine's)
rm -f "$root/etc/apt/sources.list"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources; do
  case $list in */opengl-demos-*) continue ;; esac
  [ -f "$list" ] && cp "$list" "$root$list"
done
cp /etc/resolv.conf /etc/hosts "$root/etc/"
# the machine's own certificate authorities, which its network may need to reach the
# registries (ca-certificates takes them in when apt installs it), and node's setting
# that trusts them, where the machine has one
if [ -d /usr/local/share/ca-certificates ]; then
  mkdir -p "$root/usr/local/share"
  cp -r /usr/local/share/ca-certificates "$root/usr/local/share/"
fi
git clone -q --no-local "$repo" "$root/root/opengl-demos"
git -C "$root/root/opengl-demos" checkout -q --detach "$commit"
bootstrapped=$(date +%s)
echo "root made in $((bootstrapped - started)) s; bash .ci/run on $commit" >&2

status=0
unshare --mount --pid --fork --kill-child --propagation private sh -c '
  set -eu
  root=$1
  # the root a mount of its own, as a machine'"'"'s root is: a mount namespace made in it
  # (a test'"'"'s read-only folder) changes the propagation of "/"
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  status=0
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb CI=true LANG=C.UTF-8 \
    ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS=$NODE_EXTRA_CA_CERTS} \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/opengl-demos && bash .ci/run" </dev/null || status=$?
  umount -R -l "$root" || true
  exit "$status"
' fresh-debian "$root" || status=$?
ended=$(date +%s)
echo "bash .ci/run ended with status $status after $((ended - bootstrapped)) s" \
  "($((ended - started)) s with the root's making)" >&2
exit "$status"
