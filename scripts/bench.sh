#!/usr/bin/env bash
# Builds the benchmarks with g++ and with clang++ and prints their tables:
# the digest engine beside OpenSSL's MD5 for each compiler, then the Lua
# functions under lua5.1 and luajit (the g++ build), then their speed by
# message size, which it draws as docs/images/sum.svg and cipher.svg. Each
# runs pinned to one core; the CPU and compilers are printed first, as every
# figure needs them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang luajit libbenchmark-dev libssl-dev lua-luaossl gnuplot-nox

images=docs/images
data=$(mktemp -d)
trap 'rm -rf "$data"; rm -f "$images"/.sum.svg.* "$images"/.cipher.svg.*' EXIT

# The last core this process may run on, unless VQMD5_BENCH_CORE names one.
core=${VQMD5_BENCH_CORE:-$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')}
# The CPU as lscpu names it, with its family and model where it gives them
# (a virtual machine's model name may be only the vendor's line).
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
family=$(lscpu | sed -n 's/^CPU family: *//p' | head -n 1)
model=$(lscpu | sed -n 's/^Model: *//p' | head -n 1)
[ -n "$family" ] && [ -n "$model" ] && cpu="$cpu, family $family model $model"
echo "== CPU: $cpu"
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

declare -A host_name
for host in lua5.1 luajit; do
  host_name[$host]=$("$host" -v 2>&1 | head -n 1 | sed 's/ *Copyright.*//; s/ *--.*//')
  echo "== The Lua functions under ${host_name[$host]}, built with $(g++ --version | head -n 1)"
  LUA_CPATH="$PWD/build/bench-g++/?.so;;" taskset -c "$core" "$host" bench/lua_bench.lua
  echo "== By message size, under ${host_name[$host]}"
  LUA_CPATH="$PWD/build/bench-g++/?.so;;" taskset -c "$core" "$host" bench/lua_bench.lua curves "$data/$host"
done

# The pictures, each written beside its place and then renamed into it.
mkdir -p "$images"
machine="${cpu//\'/}, one core; the module built with g++ $(g++ -dumpfullversion)"
gnuplot -e "data='$data'; machine='$machine'; lua51='${host_name[lua5.1]}'; luajit='${host_name[luajit]}';
  sum_svg='$images/.sum.svg.new'; cipher_svg='$images/.cipher.svg.new'" bench/plot.gnuplot ||
  { echo "gnuplot failed" >&2; exit 1; }
for picture in sum cipher; do
  [ -s "$images/.$picture.svg.new" ] || { echo "gnuplot wrote no $images/$picture.svg" >&2; exit 1; }
  mv -f "$images/.$picture.svg.new" "$images/$picture.svg"
done
echo "== Drawn: $images/sum.svg, $images/cipher.svg"
