#!/usr/bin/env bash
# Builds the benchmarks and prints their tables: the digest engine beside
# OpenSSL's MD5, then the Lua functions under lua5.1 and luajit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" luajit libbenchmark-dev libssl-dev lua-luaossl

cmake -S . -B build/bench -DVQMD5_BENCH=ON -DVQMD5_TESTS=OFF >/dev/null
cmake --build build/bench -j"$(nproc)" >/dev/null

echo "== md5_compute beside OpenSSL's MD5 (median of 5 runs)"
build/bench/bench/md5_engine_bench --benchmark_min_time=0.2 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=console 2>/dev/null |
  sed -n '/^input/,$p'

for host in lua5.1 luajit; do
  LUA_CPATH="$PWD/build/bench/?.so;;" "$host" bench/lua_bench.lua
done
