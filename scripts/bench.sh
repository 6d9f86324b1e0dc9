#!/usr/bin/env bash
# Builds the benchmarks with g++ and with clang++ and prints their tables:
# the digest engine beside OpenSSL's MD5 for each compiler, then the Lua
# functions under lua5.1 and luajit (the g++ build). Each runs pinned to one
# core; the CPU and compilers are printed first, as every figure needs them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang luajit libbenchmark-dev libssl-dev lua-luaossl

# The last core this process may run on, unless VQMD5_BENCH_CORE names one.
core=${VQMD5_BENCH_CORE:-$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')}
echo "== CPU: $(lscpu | sed -n 's/^Model name: *//p')"
for compiler in g++ clang++; do
  cmake -S . -B "build/bench-$compiler" -DCMAKE_CXX_COMPILER="$compiler" -DVQMD5_BENCH=ON >/dev/null
  cmake --build "build/bench-$compiler" -j"$(nproc)" >/dev/null
  if [ "$compiler" = g++ ]; then
    # The side-by-side path md5_write_digests picks for this CPU, from its table.
    echo "== Paths that ran: the portable engine for md5_compute and md5.crypt;" \
      "for md5.decrypt $("build/bench-$compiler/bench/md5_engine_bench" --chosen-path)"
  fi
  echo "== md5_compute beside OpenSSL's MD5, $("$compiler" --version | head -n 1) (median of 5 runs)"
  taskset -c "$core" "build/bench-$compiler/bench/md5_engine_bench" --benchmark_min_time=0.2 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=console \
    2>/dev/null | sed -n '/^input/,$p'
done

for host in lua5.1 luajit; do
  echo "== The Lua functions under $("$host" -v 2>&1 | head -n 1 | sed 's/ *Copyright.*//'), built with $(g++ --version | head -n 1)"
  LUA_CPATH="$PWD/build/bench-g++/?.so;;" taskset -c "$core" "$host" bench/lua_bench.lua
done
