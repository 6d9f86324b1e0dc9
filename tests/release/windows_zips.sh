#!/usr/bin/env bash
# The Windows zips as a Windows user takes them: vqmd5.dll from the zip, put
# beside lua.exe and lua51.dll (32- or 64-bit Lua 5.1, as portability.sh
# builds them), loads under Wine and passes the conformance script.
#   windows_zips.sh DIST VERSION SOURCE_DIR
set -euo pipefail
dist=$1 version=$2 source=$3
portability=$(cd "$(dirname "$0")/../.." && pwd)/build/portability
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pair in x86:windows-i686 x64:windows-x86_64; do
  arch=${pair%%:*} target=${pair#*:}
  name=vqmd5-$version-windows-$arch
  unzip -q "$dist/$name.zip" -d "$work/$arch"
  listed=$(cd "$work/$arch/$name" && ls | tr '\n' ' ')
  [ "$listed" = "CHANGELOG.md LICENSE README.md vqmd5.dll " ] || { echo "$name.zip holds: $listed"; exit 1; }
  run=$work/$arch/run
  mkdir "$run"
  cp "$portability/lua-$target/lua.exe" "$portability/lua-$target/lua51.dll" "$work/$arch/$name/vqmd5.dll" \
    "$source/tests/conformance/conformance.lua" "$run/"
  (cd "$run" && WINEPREFIX=$portability/wine-$target WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
    wine lua.exe conformance.lua)
  echo "ok: $name.zip's vqmd5.dll under Wine in $arch Lua 5.1"
done
