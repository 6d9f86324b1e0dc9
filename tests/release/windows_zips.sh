#!/usr/bin/env bash
# The Windows zips as a Windows user takes them: the zip holds vqmd5.dll,
# README.txt (plain text with Windows line ends), LICENSE and CHANGELOG.md.
# The DLL is stripped, carries no link time, exports only luaopen_vqmd5 and
# imports only lua51.dll, KERNEL32 and msvcrt. Put beside lua.exe and
# lua51.dll (32- or 64-bit Lua 5.1, as portability.sh builds them) it loads
# under Wine, passes the conformance script, and the README's one-line check
# prints 16; beside a Lua whose DLL is named lua5.1.dll, require fails with
# the message the README explains.
#   windows_zips.sh DIST VERSION SOURCE_DIR
set -euo pipefail
dist=$1 version=$2 source=$3
checkout=$(cd "$(dirname "$0")/../.." && pwd)
portability=$checkout/build/portability
source "$checkout/scripts/packages.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $name.zip: $*"; exit 1; }

for pair in x86:i686 x64:x86_64; do
  arch=${pair%%:*} cpu=${pair#*:}
  target=windows-$cpu triplet=$cpu-w64-mingw32
  name=vqmd5-$version-windows-$arch
  unzip -q "$dist/$name.zip" -d "$work/$arch"
  listed=$(cd "$work/$arch/$name" && ls | tr '\n' ' ')
  [ "$listed" = "CHANGELOG.md LICENSE README.txt vqmd5.dll " ] || fail "holds $listed"
  dll=$work/$arch/$name/vqmd5.dll readme=$work/$arch/$name/README.txt

  # The DLL: stripped, no build paths, no link time, one export, three imports.
  headers=$("$triplet-objdump" -p "$dll")
  ! "$triplet-objdump" -h "$dll" | grep -q '\.debug_' || fail "vqmd5.dll has debugging sections"
  "$triplet-nm" "$dll" 2>&1 | grep -q 'no symbols' || fail "vqmd5.dll has a symbol table"
  ! grep -a -q -e "$checkout" -e "$source" "$dll" || fail "vqmd5.dll names a build path"
  grep -Eq '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970' <<<"$headers" ||
    fail "vqmd5.dll's PE header is dated: $(grep '^Time/Date' <<<"$headers")"
  grep -Eq '^Time/Date stamp[[:space:]]+0$' <<<"$headers" ||
    fail "vqmd5.dll's export table is dated: $(grep '^Time/Date stamp' <<<"$headers")"
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
  [ "$exports" = luaopen_vqmd5 ] || fail "vqmd5.dll exports: $exports"
  imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers" | sort -u | tr '\n' ' ')
  [ "$imports" = "kernel32.dll lua51.dll msvcrt.dll " ] || fail "vqmd5.dll imports: $imports"

  # The README: plain text for Windows, saying what the DLL fits and why
  # "Module not found" comes.
  grep -q $'\r$' "$readme" && ! grep -q $'[^\r]$' "$readme" || fail "README.txt lines do not all end in CRLF"
  for phrase in "lua51.dll" "LuaJIT" "$([ "$arch" = x86 ] && echo 32 || echo 64)-bit" "beside lua.exe" \
    '"Module not found"' "lua5.1.dll"; do
    grep -qF -- "$phrase" "$readme" || fail "README.txt does not say $phrase"
  done
  ! grep -q 'README.md\|\.md)' "$readme" || fail "README.txt points to a Markdown file it does not hold"
  check=$(tr -d '\r' <"$readme" | sed -n '/^Check$/,/^prints 16/p' | sed -n 's/^    lua //p')
  [ -n "$check" ] || fail "README.txt shows no one-line check"

  run=$work/$arch/run
  mkdir "$run"
  cp "$portability/lua-$target/lua.exe" "$portability/lua-$target/lua51.dll" "$dll" \
    "$source/tests/conformance/conformance.lua" "$run/"
  wine_env "$portability/wine-$target"
  (cd "$run" && wine lua.exe conformance.lua)
  # The README's check, as shown (lua is lua.exe), from the folder of lua.exe.
  output=$(cd "$run" && eval "wine lua.exe $check" | tr -d '\r')
  [ "$output" = 16 ] || fail "the README's check printed: $output"

  # A Lua 5.1 whose DLL is lua5.1.dll: the same Lua, linked under that name.
  other=$work/$arch/lua5.1
  mkdir "$other"
  "$triplet-gcc" -shared -static-libgcc -o "$other/lua5.1.dll" "$portability/lua-$target"/*.o \
    -Wl,--out-implib,"$other/liblua5.1.dll.a"
  src=$(ls -d "$portability"/lua-source/lua5.1-*/src | head -n 1)
  "$triplet-gcc" -O2 -DLUA_BUILD_AS_DLL -static-libgcc -o "$other/lua.exe" "$src/lua.c" -L"$other" -llua5.1
  cp "$dll" "$other/"
  output=$(cd "$other" && wine lua.exe -e 'require "vqmd5"' 2>&1 | tr -d '\r') && fail "loads beside lua5.1.dll"
  grep -q "Module not found\|could not be found" <<<"$output" ||
    fail "beside lua5.1.dll, require says something the README does not explain: $output"
  echo "ok: $name.zip: the DLL as released, README.txt, and under Wine in $arch Lua 5.1 (lua51.dll)"
done
