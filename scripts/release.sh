#!/usr/bin/env bash
# Makes every artefact of a release in dist/, from the committed tree (HEAD),
# then tests each as a user installs it. Uploads nothing.
#   dist/vqmd5-VERSION.tar.gz                 the sources (git archive)
#   dist/vqmd5-VERSION-1.src.rock             the rock (luarocks pack)
#   dist/vqmd5-VERSION-windows-x86.zip, -x64.zip
#                                             vqmd5.dll for 32- and 64-bit Lua 5.1
#   dist/lua-vqmd5_VERSION_ARCH.deb, lua-vqmd5-dev_VERSION_ARCH.deb
#                                             for this machine's architecture and,
#                                             cross-built, for arm64
#   dist/SHA256SUMS
# Every date in them is the commit's (SOURCE_DATE_EPOCH), so two runs from
# the same commit give the same bytes; the parts that could differ are made
# a second time in another folder and compared. The Debian packages are
# installed with apt into a fresh Debian 12 root (made with debootstrap,
# kept in build/release) and pass their autopkgtest there; the arm64 module
# runs under qemu with Debian's arm64 Lua; the rock is installed with
# luarocks into a scratch tree, and the DLLs are loaded under Wine. Runs as
# root, which debootstrap and chroot need. Every step after the installs
# is a part (scripts/parts.sh), with its output in build/release/PART.log,
# shown whole when it ends; the parts that share nothing run side by side.
# The time of every part is given at the end, and every failure's reason.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/parts.sh
# The scripts' tests run fake parts (scripts/parts.sh), as anyone, with
# nothing to install, in a copy of the scripts that is not a checkout.
if [ -n "${VQMD5_FAKE_PARTS:-}" ]; then
  not_faked() { :; }
else
  not_faked() { "$@"; }
fi
if [ "$(id -u)" -ne 0 ] && [ -z "${VQMD5_FAKE_PARTS:-}" ]; then
  echo "Run this as root: the Debian packages are tested in a Debian root made with debootstrap." >&2
  exit 1
fi
# The Debian build dependencies come from debian/control alone (with
# build-essential); these are the release's own tools.
not_faked ensure_packages git dpkg-dev zip unzip luarocks lintian debootstrap binutils-aarch64-linux-gnu \
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 qemu-user
not_faked ensure_build_deps .
not_faked ensure_architecture arm64 "The arm64 Debian packages' cross build"
not_faked ensure_packages crossbuild-essential-arm64
not_faked ensure_build_deps . -a arm64 -P cross,nocheck
# Every package is in before the parts start side by side: none of them
# runs apt or dpkg while another builds.
not_faked bash scripts/portability.sh --packages windows-i686 windows-x86_64

root=$PWD
version=$(project_version)
dist=$root/dist
work=$root/build/release
# The tarball is HEAD and the DLLs are built from the checkout: they agree
# only when nothing tracked is changed.
if [ -z "${VQMD5_FAKE_PARTS:-}" ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "The checkout has changes that are not committed; commit or stash them, then run this again." >&2
  exit 1
fi
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(not_faked git log -1 --format=%ct HEAD)
export TZ=UTC LC_ALL=C.UTF-8
rm -rf "$dist" "$work/source" "$work/rock" "$work/deb" "$work/zip" "$work/again"
mkdir -p "$dist" "$work"

# Each section says when it starts, so that a log shows where the time goes.
section() { echo "== $* ($(date -u +%T))"; }

# The parts of a section run side by side, each in a process group of its
# own, so that stopping this script stops them all; a part that fails fails
# the release once the others in its section have ended.
release_start=$SECONDS
parts_init "$work" 99
parts_stop_on_exit
wait_parts() {
  parts_wait || { release_summary; echo "release: a part failed (above)"; exit 1; }
}
release_summary() {
  local name
  echo
  echo "release, $(nproc) cores, $((SECONDS - release_start)) s; its parts:"
  for name in "${parts_ended[@]}"; do
    if [ "${part_status[$name]}" -eq 0 ]; then
      echo "  $name ${part_seconds[$name]} s"
    else
      echo "  $name ${part_seconds[$name]} s, FAILED (${part_problem[$name]})"
    fi
  done
}

# A zip whose bytes depend only on the files' contents: entries in sorted
# order, each dated SOURCE_DATE_EPOCH and with fixed permissions, without
# extra fields (-X: no Unix times or owners) or folder entries (-D).
#   stable_zip ZIP DIR   (the entries are DIR's files, relative to DIR)
stable_zip() {
  local zipfile=$1 dir=$2
  find "$dir" -type f -exec chmod 0644 {} + -o -type d -exec chmod 0755 {} +
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  rm -f "$zipfile"
  (cd "$dir" && find . -type f | sed 's|^\./||' | sort | zip -q -X -D "$zipfile" -@)
}

# The source tarball (git archive dates its entries by the commit).
make_tarball() {
  git archive --format=tar.gz --prefix="vqmd5-$version/" -o "$1/vqmd5-$version.tar.gz" HEAD
}

# The rock: luarocks pack fetches the source the rockspec names, here the
# tarball in OUT; the rock then gets the rockspec as published back, and
# its entries are laid out again as stable_zip lays them.
#   make_rock OUT SCRATCH
make_rock() {
  local out=$1 scratch=$2 rockspec rock
  rockspec=$(cd "$source_dir" && ls vqmd5-"$version"-*.rockspec)
  rock=${rockspec%.rockspec}.src.rock
  mkdir -p "$scratch/rockspecs" "$scratch/entries"
  sed "s|^  url = \".*/vqmd5-$version.tar.gz\",|  url = \"file://$out/vqmd5-$version.tar.gz\",|" \
    "$source_dir/$rockspec" > "$scratch/rockspecs/$rockspec"
  grep -q "file://$out/" "$scratch/rockspecs/$rockspec" || { echo "the rockspec names no source tarball"; exit 1; }
  (cd "$scratch" && luarocks pack "rockspecs/$rockspec" >/dev/null)
  unzip -q "$scratch/$rock" -d "$scratch/entries"
  cp "$source_dir/$rockspec" "$scratch/entries/$rockspec"
  stable_zip "$out/$rock" "$scratch/entries"
}

# A Windows zip: the DLL, a plain-text README for Windows users, the licence
# and the changes, in the folder vqmd5-VERSION-windows-ARCH.
#   make_zip OUT SCRATCH ARCH DLL
make_zip() {
  local out=$1 scratch=$2 arch=$3 dll=$4 name
  name=vqmd5-$version-windows-$arch
  mkdir -p "$scratch/$name/$name"
  cp "$dll" "$source_dir/LICENSE" "$source_dir/CHANGELOG.md" "$scratch/$name/$name/"
  windows_readme "$arch" | sed 's/$/\r/' > "$scratch/$name/$name/README.txt"
  stable_zip "$out/$name.zip" "$scratch/$name"
}

windows_readme() {
  local arch=$1 bits=32 other=x64 other_bits=64
  [ "$arch" = x64 ] && bits=64 other=x86 other_bits=32
  local title="vqmd5 $version for Windows, $bits-bit ($arch)"
  echo "$title"
  echo "${title//?/=}"
  cat <<TEXT

vqmd5.dll is a Lua 5.1 module: require "vqmd5" gives the table md5 with
sum (the MD5 digest of a string, 16 raw bytes), exor (byte-wise XOR of two
strings of equal length), and crypt and decrypt (a seeded MD5 stream
cipher whose ciphertext carries its seed).

Which Lua it fits
-----------------
It is built for a $bits-bit Lua 5.1 whose DLL is named lua51.dll, and it
loads only there:
- LuaJIT ($bits-bit), whose DLL is lua51.dll;
- Lua 5.1 builds that ship lua51.dll, or a proxy DLL of that name that
  forwards to the real one (as Lua for Windows and LuaBinaries do beside
  lua5.1.dll).
What counts is the Lua DLL, not Windows: a 32-bit lua.exe on 64-bit
Windows needs the x86 zip. This is the $arch zip; the $other zip is for a
$other_bits-bit Lua. Lua 5.2, 5.3 and 5.4 need their own builds (see
"Building it" below).

Where to put it
---------------
Put vqmd5.dll beside lua.exe (Lua looks for C modules in the folder of
lua.exe and in the current folder), or in a folder on LUA_CPATH.

Check
-----
In the folder of lua.exe:
    lua -e "print(#require('vqmd5').sum('x'))"
prints 16.

"Module not found"
------------------
If require "vqmd5" fails with "error loading module 'vqmd5' from file
'.\\vqmd5.dll'" and "The specified module could not be found" (Wine
says "Module not found"), Windows found vqmd5.dll but not the DLL it
needs: a file named lua51.dll in the folder of lua.exe or on PATH.
Your Lua's DLL has another name (lua5.1.dll, lua.dll), or is of the other
bitness. Use a Lua that has lua51.dll (or a lua51.dll proxy for your Lua),
take the zip whose bitness matches your Lua, or build vqmd5.dll against
your Lua's own DLL.

Building it
-----------
The sources, with the steps for building this DLL against another Lua
DLL, are in vqmd5-$version.tar.gz: docs/platforms.md, "Windows".

Files: vqmd5.dll, README.txt, LICENSE (MIT), CHANGELOG.md.
TEXT
}

section "source tarball"
source_tarball() {
  make_tarball "$dist"
  mkdir -p "$work/source"
  tar xzf "$dist/vqmd5-$version.tar.gz" -C "$work/source"
}
part_start tarball source_tarball
wait_parts
source_dir=$work/source/vqmd5-$version

# The DLLs, built and tested by portability.sh against Lua 5.1 for Windows,
# and zipped.
windows_dlls() {
  bash scripts/portability.sh windows-i686 windows-x86_64
  for arch in x86:windows-i686 x64:windows-x86_64; do
    make_zip "$dist" "$work/zip" "${arch%%:*}" "build/portability/${arch#*:}/vqmd5.dll"
  done
}

# Debian packages, lintian clean, for this machine and cross-built for
# arm64 with Debian's cross toolchain (its tests run under qemu further on),
# each in a folder of its own.
#   build_debs NAME DEB_BUILD_OPTIONS [dpkg-buildpackage options]
build_debs() {
  local dir=$work/deb/$1 options=$2 changes
  shift 2
  mkdir -p "$dir"
  cp -a "$source_dir" "$dir/"
  (cd "$dir/vqmd5-$version" && DEB_BUILD_OPTIONS="parallel=$(nproc) $options" \
    dpkg-buildpackage -us -uc -b "$@" >"$dir/build.log" 2>&1) ||
    { tail -n 40 "$dir/build.log"; echo "dpkg-buildpackage failed: $dir/build.log"; exit 1; }
  changes=$(ls "$dir"/vqmd5_"$version"_*.changes)
  lintian --pedantic -I --fail-on error,warning,info,pedantic "$changes"
  cp "$dir"/lua-vqmd5_"$version"_*.deb "$dir"/lua-vqmd5-dev_"$version"_*.deb "$dist/"
}

# The rock and the DLLs made a second time, from another folder at another
# time: the rock from the tarball again, the DLLs from the tarball's tree,
# not the checkout (against the Lua for Windows that portability.sh built).
rock_again() {
  make_tarball "$again/dist"
  make_rock "$again/dist" "$again/rock"
}
dlls_again() {
  local arch target
  for arch in x86:windows-i686 x64:windows-x86_64; do
    target=${arch#*:}
    cmake -S "$source_dir" -B "$again/builds/$target" \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/${target#windows-}-w64-mingw32.cmake" \
      -DVQMD5_LUA_INCDIR="$root/$(ls -d build/portability/lua-source/lua5.1-*/src | head -n 1)" \
      -DVQMD5_LUA_LIBRARY="$root/build/portability/lua-$target/liblua51.dll.a" >/dev/null
    cmake --build "$again/builds/$target" -j"$(nproc)" >/dev/null
    make_zip "$again/dist" "$again/zip" "${arch%%:*}" "$again/builds/$target/vqmd5.dll"
  done
}
again=$work/again
mkdir -p "$again/dist" "$again/builds"

section "the rock, the Windows DLLs and the Debian packages"
part_start rock make_rock "$dist" "$work/rock"
part_start windows windows_dlls
part_start deb-native build_debs native ""
part_start deb-arm64 build_debs arm64 nocheck -a arm64 -Pcross,nocheck
wait_parts

section "the same bytes again, from another folder at another time"
part_start sha256sums sh -c 'cd "$1" && sha256sum -- * > SHA256SUMS' sh "$dist"
part_start rock-again rock_again
part_start dlls-again dlls_again
wait_parts
part_start reproducible bash tests/release/reproducible.sh "$dist" "$again/dist"
wait_parts

section "tests of the artefacts, installed as a user installs them"
part_start checksums bash tests/release/checksums.sh "$dist"
part_start rock-install bash tests/release/rock_install.sh "$root" "$source_dir"
part_start windows-zips bash tests/release/windows_zips.sh "$dist" "$version" "$source_dir"
part_start debian-root bash tests/release/debian_root.sh "$dist" "$version" "$source_dir" "$work"
part_start debian-arm64 bash tests/release/debian_arm64.sh "$dist" "$version" "$source_dir" "$work"
wait_parts
part_start sha256sums-check sh -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' sh "$dist"
wait_parts

echo
echo "dist/:"
ls -l "$dist"
release_summary
