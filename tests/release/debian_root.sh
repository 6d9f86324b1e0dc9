#!/usr/bin/env bash
# The Debian packages as a Debian 12 user installs them: apt installs both
# .debs into a fresh minimal root (debootstrap --variant=minbase), with the
# README's commands. There the module loads in lua5.1, luajit, lua5.2, lua5.3
# and lua5.4 from Debian's module folders and passes the conformance script;
# C programs link the static library for Lua 5.1 and for Lua 5.4 through
# pkg-config and through find_package, with the Lua headers and libraries
# that lua-vqmd5-dev's dependencies bring (nothing else installs them); the
# documents are in place. Then the package's autopkgtest runs in another
# fresh root. The root as debootstrap made it, with a compiler, CMake and
# pkg-config added, is kept in WORK and copied afresh for each run;
# VQMD5_DEBIAN_BASE names a minimal root to start from instead of running
# debootstrap (as .ci/run does, which has made one).
#   debian_root.sh DIST VERSION SOURCE_DIR WORK
set -euo pipefail
dist=$1 version=$2 source=$3 work=$4
source "$(dirname "$0")/../../scripts/packages.sh"
base=$work/debian-root-base
root=$work/debian-root
interpreters="lua5.1 luajit lua5.2 lua5.3 lua5.4"
arch=$(dpkg --print-architecture)

in_root() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    chroot "$1" "${@:2}"
}

if [ ! -f "$base/.complete" ]; then
  rm -rf --one-file-system "$base"
  if [ -n "${VQMD5_DEBIAN_BASE:-}" ]; then
    echo "A minimal Debian 12 root in $base, from $VQMD5_DEBIAN_BASE (once)"
    mkdir -p "$base"
    cp -a "$VQMD5_DEBIAN_BASE/." "$base/"
    rm -f "$base/.complete"
  else
    echo "Making a minimal Debian 12 root in $base (once)"
    mkdir -p "$work/debootstrap-cache"
    debootstrap --variant=minbase --cache-dir="$work/debootstrap-cache" bookworm "$base" "$(debian_mirror)" \
      >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; exit 1; }
    # No terminal in the root: dpkg runs its scripts without a pty.
    echo 'Dpkg::Use-Pty "0";' > "$base/etc/apt/apt.conf.d/90vqmd5-no-pty"
  fi
  in_root "$base" apt-get update -q >/dev/null
  in_root "$base" apt-get install -y -q --no-install-recommends gcc libc6-dev cmake make pkg-config >/dev/null
  touch "$base/.complete"
fi

new_root() {
  rm -rf --one-file-system "$root"
  cp -a "$base" "$root"
  mkdir -p "$root/root/dist" "$root/tmp/vqmd5"
  cp "$dist"/lua-vqmd5_"$version"_"$arch".deb "$dist"/lua-vqmd5-dev_"$version"_"$arch".deb "$root/root/dist/"
}

new_root
cp -r "$source/tests" "$root/tmp/vqmd5/"
# The README's commands, as root types them in the folder that holds dist/
# (apt's questions answered yes, as root would).
commands=$(bash "$(dirname "$0")/readme_block.sh" "$source/README.md" "**Debian packages.**")
echo 'APT::Get::Assume-Yes "true";' > "$root/etc/apt/apt.conf.d/90vqmd5-yes"
output=$(in_root "$root" bash -euo pipefail -c "cd /root && $commands" 2>&1) ||
  { echo "$output" | tail -n 30; exit 1; }
grep -qx 16 <<<"$output" || { echo "$output" | tail -n 30; echo "the README's apt commands did not print 16"; exit 1; }
# The interpreters only: the Lua development files must come with lua-vqmd5-dev.
# shellcheck disable=SC2086
in_root "$root" apt-get install -q --no-install-recommends $interpreters >"$work/debian-root-install.log" 2>&1 ||
  { tail -n 30 "$work/debian-root-install.log"; exit 1; }

# The module where Debian's Lua policy puts it, found by each interpreter
# on its default path.
triplet=$(in_root "$root" gcc -print-multiarch)
for abi in 5.1 5.2 5.3 5.4; do
  in_root "$root" test -f "/usr/lib/$triplet/lua/$abi/vqmd5.so"
done
for interpreter in $interpreters; do
  echo "-- $interpreter"
  in_root "$root" sh -c "cd /tmp && $interpreter /tmp/vqmd5/tests/conformance/conformance.lua"
done
# The documents, CHANGELOG.md among them (compressed or not), and the example
# tools (debian/tests/examples runs them).
for doc in README.md CHANGELOG.md README.Debian examples/hmac.lua; do
  in_root "$root" sh -c "test -f /usr/share/doc/lua-vqmd5/$doc || test -f /usr/share/doc/lua-vqmd5/$doc.gz" ||
    { echo "FAIL: lua-vqmd5 has no /usr/share/doc/lua-vqmd5/$doc"; exit 1; }
done

# C programs linking the library in, for two Lua versions, through .pc files
# that name plain paths.
for abi in 5.1 5.4; do
  cflags=$(in_root "$root" pkg-config --cflags "lua$abi-vqmd5")
  [[ $cflags != *..* ]] || { echo "FAIL: lua$abi-vqmd5.pc's flags are not normalised: $cflags"; exit 1; }
  in_root "$root" bash /tmp/vqmd5/tests/consumers/per_lua.sh "$abi" /tmp/vqmd5
done
echo "ok: the Debian packages installed with apt into a fresh Debian 12 root"

# The autopkgtest, against the .debs, in a fresh root of its own: autopkgtest
# installs what each test depends on, and nothing more.
new_root
cp -a "$source" "$root/tmp/vqmd5/source"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
in_root "$root" apt-get install -q -y --no-install-recommends autopkgtest >"$work/autopkgtest-install.log" 2>&1 ||
  { tail -n 30 "$work/autopkgtest-install.log"; exit 1; }
in_root "$root" autopkgtest --output-dir=/tmp/autopkgtest-out /tmp/vqmd5/source \
  /root/dist/lua-vqmd5_"$version"_"$arch".deb /root/dist/lua-vqmd5-dev_"$version"_"$arch".deb -- null \
  >"$work/autopkgtest.log" 2>&1 || { tail -n 40 "$work/autopkgtest.log"; echo "autopkgtest failed"; exit 1; }
sed -n '/@@@@ summary/,$p' "$work/autopkgtest.log" | sed -n 's/^\([a-z]\+ \+[A-Z]\+\)$/  autopkgtest: \1/p'
umount "$root/proc"
trap - EXIT
rm -rf --one-file-system "$root"
echo "ok: the autopkgtest passed against the .debs in a fresh Debian 12 root"
