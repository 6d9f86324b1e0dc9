#!/usr/bin/env bash
# The arm64 Debian packages, cross-built: the module sits under
# /usr/lib/aarch64-linux-gnu/lua/5.X/ and the files for linking it in under
# /usr/lib/aarch64-linux-gnu/, the documents are there, and the module taken
# out of the .deb passes the conformance script under Debian's own arm64
# lua5.1 and lua5.4, run by qemu-aarch64 in a root made of Debian's arm64
# packages (their C library included).
#   debian_arm64.sh DIST VERSION SOURCE_DIR WORK
set -euo pipefail
dist=$1 version=$2 source=$3 work=$4
fail() { echo "FAIL: $*"; exit 1; }
module_deb=$dist/lua-vqmd5_${version}_arm64.deb
dev_deb=$dist/lua-vqmd5-dev_${version}_arm64.deb
[ -f "$module_deb" ] && [ -f "$dev_deb" ] || fail "no arm64 packages in $dist"
[ "$(dpkg-deb -f "$module_deb" Architecture)" = arm64 ] || fail "$module_deb is not for arm64"

module_files=$(dpkg-deb -c "$module_deb" | awk '{ print $6 }')
dev_files=$(dpkg-deb -c "$dev_deb" | awk '{ print $6 }')
for abi in 5.1 5.2 5.3 5.4; do
  grep -qx "./usr/lib/aarch64-linux-gnu/lua/$abi/vqmd5.so" <<<"$module_files" ||
    fail "lua-vqmd5 (arm64) has no /usr/lib/aarch64-linux-gnu/lua/$abi/vqmd5.so"
  grep -qx "./usr/lib/aarch64-linux-gnu/liblua$abi-vqmd5.a" <<<"$dev_files" ||
    fail "lua-vqmd5-dev (arm64) has no /usr/lib/aarch64-linux-gnu/liblua$abi-vqmd5.a"
done
! grep -q x86_64 <<<"$module_files$dev_files" || fail "the arm64 packages hold x86_64 folders"
grep -Eq '^\./usr/share/doc/lua-vqmd5/CHANGELOG\.md(\.gz)?$' <<<"$module_files" ||
  fail "lua-vqmd5 (arm64) has no CHANGELOG.md among its documents"

extracted=$work/arm64-module
rm -rf "$extracted" && dpkg-deb -x "$module_deb" "$extracted"
aarch64-linux-gnu-readelf -h "$extracted/usr/lib/aarch64-linux-gnu/lua/5.1/vqmd5.so" | grep -q AArch64 ||
  fail "the arm64 module is not an AArch64 file"

# Debian's arm64 interpreters with what they load, from the archive.
sysroot=$work/arm64-sysroot
rm -rf "$sysroot" && mkdir -p "$sysroot/debs"
# (As root, into a folder apt's own user cannot write.)
(cd "$sysroot/debs" && apt-get download -q -o APT::Sandbox::User=root libc6:arm64 libgcc-s1:arm64 libreadline8:arm64 libtinfo6:arm64 \
  lua5.1:arm64 liblua5.1-0:arm64 lua5.4:arm64 liblua5.4-0:arm64 >/dev/null)
for deb in "$sysroot"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
for abi in 5.1 5.4; do
  echo "-- lua$abi (arm64, qemu-aarch64)"
  (cd "$work" && LUA_CPATH="$extracted/usr/lib/aarch64-linux-gnu/lua/$abi/?.so" \
    qemu-aarch64 -L "$sysroot" "$sysroot/usr/bin/lua$abi" "$source/tests/conformance/conformance.lua")
done
echo "ok: the arm64 packages: the module in Debian's arm64 folders, passing under arm64 lua5.1 and lua5.4"
