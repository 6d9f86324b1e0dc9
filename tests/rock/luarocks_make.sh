#!/usr/bin/env bash
# Installs the module from a copy of the sources with `luarocks make` into a
# fresh tree, then runs the table of the module's behaviour and the example
# tools' suites under lua5.1 against that tree alone.
#   luarocks_make.sh SOURCE_DIR BUSTED
set -euo pipefail
source_dir=$1
busted=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# luarocks builds inside the folder it is given, so it gets a copy.
mkdir "$work/src"
(cd "$source_dir" && tar cf - CMakeLists.txt LICENSE cmake include src bench docs examples tests ./*.rockspec) |
  (cd "$work/src" && tar xf -)
cd "$work/src"
rockspec=$(ls vqmd5-*.rockspec | head -n 1)

luarocks lint "$rockspec"
luarocks --lua-version=5.1 make --tree="$work/tree" "$rockspec"

module_dir="$work/tree/lib/lua/5.1"
test -f "$module_dir/vqmd5.so"
# With only the tree on the C path, require finds the installed module.
LUA_CPATH="$module_dir/?.so" lua5.1 -e 'assert(#require("vqmd5").sum("") == 16)'

LUA_CPATH="$module_dir/?.so" lua5.1 "$work/src/tests/conformance/conformance.lua"
VQMD5_LUA_HOST=$(command -v lua5.1) VQMD5_MODULE_CPATH="$module_dir/?.so" \
VQMD5_EXAMPLES="$work/src/examples" \
  lua5.1 "$busted" --pattern=_test --lpath="$work/src/tests/tools/?.lua" \
    --cpath="$module_dir/?.so" "$work/src/tests/tools"

# The rock carries the module alone, not the files for linking it in.
extra=$(find "$work/tree" \( -name 'libvqmd5.a' -o -name 'vqmd5.h' -o -name 'vqmd5.pc' \) -print)
if [ -n "$extra" ]; then
  echo "the rock installed more than the module: $extra"
  exit 1
fi
