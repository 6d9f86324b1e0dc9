#!/usr/bin/env bash
# VQMD5_WERROR: a warning fails a build with it, and only with it. The
# warning is an unused variable in a header that each source of the library
# functions includes first; only that part is compiled.
#   werror.sh SOURCE_DIR LUA_INCLUDE_DIR
set -euo pipefail
source=$1 lua_include=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
echo 'static int vqmd5_unused_for_the_test;' >"$work/warning.h"
while read -r werror outcome; do
  dir=$work/werror-$werror
  cmake -S "$source" -B "$dir" -DVQMD5_LUA_INCDIR="$lua_include" -DVQMD5_WERROR="$werror" \
    -DCMAKE_CXX_FLAGS="-include $work/warning.h" >/dev/null
  cmake --build "$dir" --target vqmd5_functions >"$dir/build.log" 2>&1 && got=built || got=failed
  grep -qE "vqmd5_unused_for_the_test.*-W(error=)?unused-variable" "$dir/build.log" ||
    fail "VQMD5_WERROR=$werror: the compiler gave no warning: $(tail -n 5 "$dir/build.log")"
  [ "$got" = "$outcome" ] || fail "VQMD5_WERROR=$werror: with a warning, the build $got"
done <<'TABLE'
ON failed
OFF built
TABLE
echo "ok: a warning fails a build with VQMD5_WERROR, and only that build"
