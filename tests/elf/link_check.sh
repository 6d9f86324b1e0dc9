#!/usr/bin/env bash
# A path file left out of the engine's source list stops the build, the
# linker naming the function it defines (cmake/link_check.cmake), and the
# module linked all the same is refused by check_library.sh, which names the
# symbol. The portable path's file is left out, of a copy of the top-level
# CMakeLists.txt beside links to the rest of the sources: every target calls
# that path.
#   link_check.sh SOURCE_DIR LUA_INCLUDE_DIR
set -euo pipefail
source=$1 lua_include=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
left_out=src/md5/md5_lanes_portable.cpp
symbol='vqmd5::md5_lanes_portable('

tree=$work/source
mkdir "$tree"
for entry in "$source"/*; do
  [ "$(basename "$entry")" = CMakeLists.txt ] || ln -s "$entry" "$tree/"
done
# The file's name, taken out of the one list that names it (the paths'
# sources, which vqmd5_md5 compiles).
awk -v name="$left_out" '
  { n = split($0, words, /[ \t]+/); line = ""
    for (i = 1; i <= n; i++) {
      word = words[i]
      if (word == name || word == name ")") { found++; word = substr(word, length(name) + 1) }
      line = line (i > 1 ? " " : "") word }
    print line }
  END { exit found == 1 ? 0 : 1 }' "$source/CMakeLists.txt" >"$tree/CMakeLists.txt" ||
  fail "CMakeLists.txt names $left_out not once"

build=$work/build
# Makefiles, for their target that links the module without its dependencies.
cmake -S "$tree" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug -DVQMD5_LUA_INCDIR="$lua_include" \
  >/dev/null
if cmake --build "$build" --target vqmd5 >"$work/build.log" 2>&1; then
  fail "without $left_out, the module built"
fi
grep -q "undefined reference to \`$symbol" "$work/build.log" ||
  fail "without $left_out, the build did not stop on $symbol...): $(tail -n 5 "$work/build.log")"
grep -q "vqmd5_link_check" "$work/build.log" || fail "the build stopped elsewhere than in the link check"

make -C "$build" vqmd5/fast >/dev/null 2>&1 || fail "the module without $left_out did not link"
if bash "$source/tests/elf/check_library.sh" "$build/vqmd5.so" >"$work/check.log"; then
  fail "check_library.sh passed the module without $left_out"
fi
grep -qF "undefined symbol _ZN5vqmd518md5_lanes_portable" "$work/check.log" ||
  fail "check_library.sh did not name the symbol: $(cat "$work/check.log")"
echo "ok: without $left_out the build stops on $symbol...), and check_library.sh names it"
