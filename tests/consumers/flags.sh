#!/usr/bin/env bash
# The optimisation vqmd5's own sources are compiled with, for each build
# type, when vqmd5 is the project being built and when a parent adds it with
# add_subdirectory (the subdirectory consumer): read from the compile
# commands of a configure, nothing is built. Built by itself, vqmd5 takes
# Release by default, and its Release is the documented -O2; a parent keeps
# its build type and its flags, and vqmd5's sources get -O2 only where the
# parent's flags do not optimise at all (no build type) and Debug stays Debug.
#   flags.sh SOURCE_DIR LUA_INCLUDE_DIR
set -euo pipefail
source=$1 lua_include=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The last optimisation option of each compile command in DIR's
# compile_commands.json whose source file matches PATTERN, one line each:
# "file level" ("none" where there is no -O).
levels() {
  local dir=$1 pattern=$2 line file level
  grep -E "\"command\": .*${pattern}\"" "$dir/compile_commands.json" | while read -r line; do
    file=${line%\"*}
    file=${file##*/}
    level=$(grep -oE ' -O[^ ]*' <<<"$line" | tail -n 1 | tr -d ' ') || true
    echo "$file ${level:-none}"
  done
}
# Each of vqmd5's own sources, and the parent's (OWN_LEVEL, or - for none
# to check), compiled with LEVEL, and with -g where DEBUG is yes.
check() {
  local what=$1 dir=$2 level=$3 own_level=$4 debug=$5 found
  found=$(levels "$dir" '/src/(md5|lib|module)/[a-z0-9_]+\.cpp')
  for file in md5_engine.cpp md5_lanes_portable.cpp lib_cipher.cpp lib_digest.cpp module_entry.cpp; do
    grep -qx "$file .*" <<<"$found" || fail "$what: no compile command for $file"
  done
  while read -r file got; do
    [ "$got" = "$level" ] || fail "$what: $file compiled with $got, not $level"
  done <<<"$found"
  if [ "$debug" = yes ]; then
    grep -E '"command": .*md5_engine\.cpp"' "$dir/compile_commands.json" | grep -q -- ' -g ' ||
      fail "$what: vqmd5 compiled without -g"
  fi
  if [ "$own_level" != - ]; then
    got=$(levels "$dir" '/preload_host\.c' | cut -d' ' -f2)
    [ "$got" = "$own_level" ] || fail "$what: the parent's own source compiled with $got, not $own_level"
  fi
}

# vqmd5 built by itself: build type (empty: none given), the level, -g.
top=$work/top
while read -r type level debug; do
  [ "$type" = - ] && type=
  cmake -S "$source" -B "$top" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVQMD5_LUA_INCDIR="$lua_include" \
    -DCMAKE_BUILD_TYPE="$type" >/dev/null
  [ -n "$type" ] || grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$top/CMakeCache.txt" ||
    fail "built by itself with no build type, vqmd5 did not take Release"
  check "built by itself, build type '${type:-none}'" "$top" "$level" - "$debug"
done <<'TABLE'
- -O2 no
Release -O2 no
RelWithDebInfo -O2 yes
MinSizeRel -Os no
Debug none yes
TABLE

# vqmd5 under a parent: the parent's build type, vqmd5's level, the
# parent's own level, -g.
cp -r "$source/tests/consumers" "$work/consumers"
app=$work/consumers/subdirectory
mkdir "$app/third_party"
ln -s "$source" "$app/third_party/vqmd5"
parent=$work/parent
while read -r type level own_level debug; do
  [ "$type" = - ] && type=
  cmake -S "$app" -B "$parent" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVQMD5_DOC="$source/docs/embedding.md" \
    -DHOST_SOURCE="$source/tests/embed/preload_host.c" -DLUA_INCLUDE_DIR="$lua_include" \
    -DCMAKE_BUILD_TYPE="$type" >/dev/null
  grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$parent/CMakeCache.txt" ||
    fail "the parent's build type '$type' was changed"
  check "under a parent, build type '${type:-none}'" "$parent" "$level" "$own_level" "$debug"
done <<'TABLE'
- -O2 none no
Debug none none yes
MinSizeRel -Os -Os no
Release -O3 -O3 no
TABLE
echo "ok: vqmd5's optimisation by build type, by itself and under a parent"
