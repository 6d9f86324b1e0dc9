#!/usr/bin/env bash
# Builds with warnings as errors and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" luajit libluajit-5.1-dev lua-busted \
  libgtest-dev libssl-dev coreutils

jobs=$(nproc)
cmake -S . -B build/test -DVQMD5_WERROR=ON
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

# Built against LuaJIT's headers, the module must serve both hosts as well.
cmake -S . -B build/test-luajit -DVQMD5_WERROR=ON -DVQMD5_LUA=luajit
cmake --build build/test-luajit -j"$jobs"
ctest --test-dir build/test-luajit --output-on-failure -j"$jobs" -LE large
