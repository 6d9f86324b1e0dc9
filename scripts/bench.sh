#!/usr/bin/env bash
# Builds the benchmarks with g++ and with clang++ and prints their tables:
# the digest engine beside OpenSSL's MD5 for each compiler, then the Lua
# functions under lua5.1 and luajit (the g++ build), then their speed by
# message size, which it keeps in build/bench-curves and draws as
# docs/images/sum.svg and cipher.svg. Each runs pinned to one core; the CPU
# and compilers are printed first, as every figure needs them.
#   bash scripts/bench.sh           measure, then draw
#   bash scripts/bench.sh --draw    draw again from build/bench-curves
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
images=docs/images curves=build/bench-curves

# The pictures from the curves in $curves (lua5.1.sum, lua5.1.cipher,
# luajit.sum, luajit.cipher, and `machine`: the CPU and compiler line, then
# each host's name), each written beside its place and then renamed into it.
draw() {
  local file machine lua51 luajit picture
  for file in machine lua5.1.sum lua5.1.cipher luajit.sum luajit.cipher; do
    [ -s "$curves/$file" ] || { echo "no $curves/$file: run bash scripts/bench.sh first" >&2; exit 1; }
  done
  { read -r machine && read -r lua51 && read -r luajit; } <"$curves/machine" ||
    { echo "$curves/machine does not hold three lines" >&2; exit 1; }
  mkdir -p "$images"
  trap 'rm -f "$images"/.sum.svg.new "$images"/.cipher.svg.new' EXIT
  gnuplot -e "data='$curves'; machine='${machine//\'/}'; lua51='${lua51//\'/}'; luajit='${luajit//\'/}';
    sum_svg='$images/.sum.svg.new'; cipher_svg='$images/.cipher.svg.new'" bench/plot.gnuplot ||
    { echo "gnuplot failed" >&2; exit 1; }
  for picture in sum cipher; do
    [ -s "$images/.$picture.svg.new" ] || { echo "gnuplot wrote no $images/$picture.svg" >&2; exit 1; }
    mv -f "$images/.$picture.svg.new" "$images/$picture.svg" ||
      { echo "cannot write $images/$picture.svg" >&2; exit 1; }
  done
  echo "== Drawn: $images/sum.svg, $images/cipher.svg"
}

case ${1:-} in
  --draw) ensure_packages gnuplot-nox; draw; exit 0 ;;
  "") ;;
  *) echo "usage: bash scripts/bench.sh [--draw]" >&2; exit 2 ;;
esac
ensure_packages "${BUILD_PACKAGES[@]}" clang luajit libbenchmark-dev libssl-dev lua-luaossl gnuplot-nox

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

rm -rf "$curves" && mkdir -p "$curves"
echo "$cpu, one core; the module built with g++ $(g++ -dumpfullversion)" >"$curves/machine"
for host in lua5.1 luajit; do
  name=$("$host" -v 2>&1 | head -n 1 | sed 's/ *Copyright.*//; s/ *--.*//')
  echo "$name" >>"$curves/machine"
  echo "== The Lua functions under $name, built with $(g++ --version | head -n 1)"
  LUA_CPATH="$PWD/build/bench-g++/?.so;;" taskset -c "$core" "$host" bench/lua_bench.lua
  echo "== By message size, under $name"
  LUA_CPATH="$PWD/build/bench-g++/?.so;;" taskset -c "$core" "$host" bench/lua_bench.lua curves "$curves/$host"
done
draw
