#!/usr/bin/env bash
# Builds the module into build/demo and runs the example script under Lua 5.1.
#   bash scripts/demo.sh [FILE]    (FILE to hash; the README by default)
set -euo pipefail
# FILE is taken relative to where the script was run.
file=$(realpath -- "${1:-$(dirname "$0")/../README.md}")
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build/demo >/dev/null
cmake --build build/demo -j"$(nproc)" >/dev/null
LUA_CPATH="$PWD/build/demo/?.so;;" lua5.1 examples/demo.lua "$file"
