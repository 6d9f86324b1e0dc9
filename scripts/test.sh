#!/usr/bin/env bash
# Builds with warnings as errors and runs every test through CTest: the
# module built for Lua 5.1 (tested under lua5.1 and luajit, under valgrind,
# as a rock, and on strings past 2^31 bytes), then built against LuaJIT's
# headers and for Lua 5.2, 5.3 and 5.4, and for Lua 5.5 built from its
# sources (scripts/lua55.sh), then under AddressSanitizer with
# UndefinedBehaviorSanitizer (with the fuzzers) and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" luajit libluajit-5.1-dev \
  lua5.2 liblua5.2-dev lua5.3 liblua5.3-dev lua5.4 liblua5.4-dev \
  lua-busted lua-posix dpkg-dev perl luarocks libgtest-dev libsimde-dev libssl-dev openssl coreutils time valgrind qemu-user \
  clang libclang-rt-14-dev

jobs=$(nproc)
build_and_test() {
  local name=$1 lua=$2
  shift 2
  cmake -S . -B "build/$name" -DVQMD5_WERROR=ON -DVQMD5_LUA="$lua" -DVQMD5_TESTS=ON
  cmake --build "build/$name" -j"$jobs"
  ctest --test-dir "build/$name" --output-on-failure -j"$jobs" "$@"
}

build_and_test test lua5.1
# The other builds leave out the one test that hashes more than 4 GiB: it
# checks the engine alone, which is the same in every build.
build_and_test test-luajit luajit -LE large
for version in 5.2 5.3 5.4; do
  build_and_test "test-lua$version" "lua$version" -LE large
done
# Lua 5.5, built from its source tarball (../shared/lua beside the checkout).
bash scripts/lua55.sh

for preset in asan tsan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs" -LE large
done
