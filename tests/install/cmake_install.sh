#!/usr/bin/env bash
# `cmake --install` into a scratch prefix puts vqmd5.so in lib/lua/<version>,
# where the interpreter finds it on that prefix's C path.
#   cmake_install.sh BUILD_DIR LUA_VERSION INTERPRETER
set -euo pipefail
build=$1 version=$2 interpreter=$3
actual=$("$interpreter" -e 'io.write((_VERSION:gsub("^Lua ", "")))')
[ "$version" = "$actual" ] || { echo "built for Lua $version, but $interpreter is Lua $actual"; exit 1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/lib/lua/$version/vqmd5.so"
LUA_CPATH="$prefix/lib/lua/$version/?.so" "$interpreter" -e 'assert(#require("vqmd5").sum("") == 16)'
echo "ok: installed to lib/lua/$version and loaded by $interpreter"
