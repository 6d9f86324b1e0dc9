#!/usr/bin/env bash
# The Debian packages as a Debian 12 user installs them: apt installs both
# .debs into a fresh minimal root (debootstrap --variant=minbase), with the
# README's commands. There the module loads in lua5.1, luajit, lua5.2, lua5.3
# and lua5.4 from Debian's module folders and passes the conformance script,
# and C programs link the static library for Lua 5.1 and for Lua 5.4 through
# pkg-config and through find_package. The root as debootstrap made it, with
# a compiler, CMake and pkg-config added and the Lua packages downloaded, is
# kept in WORK and copied afresh for each run.
#   debian_root.sh DIST VERSION SOURCE_DIR WORK
set -euo pipefail
dist=$1 version=$2 source=$3 work=$4
base=$work/debian-root-base
root=$work/debian-root
lua_packages="lua5.1 luajit lua5.2 lua5.3 lua5.4 liblua5.1-0-dev liblua5.2-dev liblua5.3-dev liblua5.4-dev"

in_root() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    chroot "$1" "${@:2}"
}

# The mirror this machine's apt uses, for the root's own apt.
mirror() {
  local uri
  uri=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources \
    2>/dev/null | head -n 1)
  [ -n "$uri" ] || uri=$(sed -n 's/^deb[[:space:]]\+\(http[^[:space:]]*\/debian\)[[:space:]].*/\1/p' \
    /etc/apt/sources.list 2>/dev/null | head -n 1)
  echo "${uri:-http://deb.debian.org/debian}"
}

if [ ! -f "$base/.complete" ]; then
  echo "Making a minimal Debian 12 root in $base (once)"
  rm -rf "$base"
  mkdir -p "$work/debootstrap-cache"
  debootstrap --variant=minbase --cache-dir="$work/debootstrap-cache" bookworm "$base" "$(mirror)" \
    >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; exit 1; }
  # No terminal in the root: dpkg runs its scripts without a pty.
  echo 'Dpkg::Use-Pty "0";' > "$base/etc/apt/apt.conf.d/90vqmd5-no-pty"
  in_root "$base" apt-get update -q >/dev/null
  in_root "$base" apt-get install -y -q --no-install-recommends gcc libc6-dev cmake make pkg-config >/dev/null
  # shellcheck disable=SC2086
  in_root "$base" apt-get install -y -q --no-install-recommends --download-only $lua_packages >/dev/null
  touch "$base/.complete"
fi

rm -rf "$root"
cp -a "$base" "$root"
mkdir -p "$root/root/dist" "$root/tmp/vqmd5"
cp "$dist"/lua-vqmd5_"$version"_*.deb "$dist"/lua-vqmd5-dev_"$version"_*.deb "$root/root/dist/"
cp -r "$source/tests" "$root/tmp/vqmd5/"

# The README's commands, as root types them in the folder that holds dist/
# (apt's questions answered yes, as root would).
commands=$(bash "$(dirname "$0")/readme_block.sh" "$source/README.md" "**Debian packages.**")
echo 'APT::Get::Assume-Yes "true";' > "$root/etc/apt/apt.conf.d/90vqmd5-yes"
output=$(in_root "$root" bash -euo pipefail -c "cd /root && $commands" 2>&1) ||
  { echo "$output" | tail -n 30; exit 1; }
grep -qx 16 <<<"$output" || { echo "$output" | tail -n 30; echo "the README's apt commands did not print 16"; exit 1; }
# shellcheck disable=SC2086
in_root "$root" apt-get install -q --no-install-recommends $lua_packages >"$work/debian-root-install.log" 2>&1 ||
  { tail -n 30 "$work/debian-root-install.log"; exit 1; }

# The module where Debian's Lua policy puts it, found by each interpreter
# on its default path.
triplet=$(in_root "$root" gcc -print-multiarch)
for abi in 5.1 5.2 5.3 5.4; do
  in_root "$root" test -f "/usr/lib/$triplet/lua/$abi/vqmd5.so"
done
for interpreter in lua5.1 luajit lua5.2 lua5.3 lua5.4; do
  echo "-- $interpreter"
  in_root "$root" sh -c "cd /tmp && $interpreter /tmp/vqmd5/tests/conformance/conformance.lua"
done

# C programs linking the library in, for two Lua versions.
for abi in 5.1 5.4; do
  in_root "$root" bash /tmp/vqmd5/tests/consumers/per_lua.sh "$abi" /tmp/vqmd5
done
rm -rf "$root"
echo "ok: the Debian packages installed with apt into a fresh Debian 12 root"
