#!/usr/bin/env bash
# Makes every artefact of a release in dist/, from the committed tree (HEAD),
# then tests each as a user installs it. Uploads nothing.
#   dist/vqmd5-VERSION.tar.gz                 the sources (git archive)
#   dist/vqmd5-VERSION-1.src.rock             the rock (luarocks pack)
#   dist/vqmd5-VERSION-windows-x86.zip, -x64.zip
#                                             vqmd5.dll for 32- and 64-bit Lua 5.1
#   dist/lua-vqmd5_VERSION_ARCH.deb, lua-vqmd5-dev_VERSION_ARCH.deb
#   dist/SHA256SUMS
# The Debian packages are installed with apt into a fresh Debian 12 root
# (made once with debootstrap and kept in build/release), the rock with
# luarocks into a scratch tree, and the DLLs are loaded under Wine. Runs as
# root, which debootstrap and chroot need.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "Run this as root: the Debian packages are tested in a Debian root made with debootstrap." >&2
  exit 1
fi
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" git dpkg-dev debhelper fakeroot lintian luarocks zip unzip \
  luajit liblua5.2-dev liblua5.3-dev liblua5.4-dev lua5.2 lua5.3 lua5.4 debootstrap

root=$PWD
version=$(sed -n 's/^project(vqmd5 VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
dist=$root/dist
work=$root/build/release
# The tarball is HEAD and the DLLs are built from the checkout: they agree
# only when nothing tracked is changed.
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "The checkout has changes that are not committed; commit or stash them, then run this again." >&2
  exit 1
fi
rm -rf "$dist" "$work/source" "$work/rock" "$work/deb" "$work/zip"
mkdir -p "$dist" "$work"

echo "== source tarball"
tarball=$dist/vqmd5-$version.tar.gz
git archive --format=tar.gz --prefix="vqmd5-$version/" -o "$tarball" HEAD
mkdir -p "$work/source"
tar xzf "$tarball" -C "$work/source"
source_dir=$work/source/vqmd5-$version

echo "== rock"
# luarocks pack fetches the source the rockspec names; it is given this
# tarball, then the rock gets the rockspec as published back.
rockspec=$(cd "$source_dir" && ls vqmd5-"$version"-*.rockspec)
mkdir -p "$work/rock/rockspecs"
sed "s|^  url = \".*/vqmd5-$version.tar.gz\",|  url = \"file://$tarball\",|" "$source_dir/$rockspec" \
  > "$work/rock/rockspecs/$rockspec"
grep -q "file://$tarball" "$work/rock/rockspecs/$rockspec" || { echo "the rockspec names no source tarball"; exit 1; }
(cd "$work/rock" && luarocks pack "rockspecs/$rockspec" >/dev/null)
rock=${rockspec%.rockspec}.src.rock
(cd "$source_dir" && zip -q "$work/rock/$rock" "$rockspec")
mv "$work/rock/$rock" "$dist/"

echo "== Windows DLLs"
# The DLLs, built and tested by portability.sh against Lua 5.1 for Windows.
bash scripts/portability.sh windows-i686 windows-x86_64
for arch in x86:windows-i686 x64:windows-x86_64; do
  name=vqmd5-$version-windows-${arch%%:*}
  mkdir -p "$work/zip/$name"
  cp "build/portability/${arch#*:}/vqmd5.dll" "$source_dir/README.md" "$source_dir/LICENSE" \
    "$source_dir/CHANGELOG.md" "$work/zip/$name/"
  (cd "$work/zip" && zip -q -r "$dist/$name.zip" "$name")
done

echo "== Debian packages"
mkdir -p "$work/deb"
cp -a "$source_dir" "$work/deb/"
(cd "$work/deb/vqmd5-$version" && dpkg-buildpackage -us -uc -b >"$work/deb/build.log" 2>&1) ||
  { tail -n 40 "$work/deb/build.log"; echo "dpkg-buildpackage failed: $work/deb/build.log"; exit 1; }
changes=$(ls "$work"/deb/vqmd5_"$version"_*.changes)
lintian --fail-on error "$changes"
cp "$work"/deb/lua-vqmd5_"$version"_*.deb "$work"/deb/lua-vqmd5-dev_"$version"_*.deb "$dist/"

(cd "$dist" && sha256sum -- * > SHA256SUMS)

echo "== tests of the artefacts, installed as a user installs them"
bash tests/release/rock_install.sh "$root" "$source_dir"
bash tests/release/windows_zips.sh "$dist" "$version" "$source_dir"
bash tests/release/debian_root.sh "$dist" "$version" "$source_dir" "$work"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)

echo
echo "dist/:"
ls -l "$dist"
