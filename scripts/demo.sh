#!/usr/bin/env bash
# Builds the module and runs the example script under Lua 5.1.
#   bash scripts/demo.sh [FILE]    (FILE to hash; the README by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build/demo -DVQMD5_TESTS=OFF >/dev/null
cmake --build build/demo -j"$(nproc)" >/dev/null
LUA_CPATH="$PWD/build/demo/?.so;;" lua5.1 examples/demo.lua "${1:-README.md}"
