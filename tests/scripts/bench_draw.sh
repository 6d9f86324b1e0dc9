#!/usr/bin/env bash
# scripts/bench.sh's pictures, without measuring anything: `bench.sh --draw`
# in a scratch copy of the checkout, from curves made up here in the form
# bench/lua_bench.lua writes them, must write docs/images/sum.svg and
# cipher.svg as well-formed SVG naming the machine, both hosts and every
# curve, and leave nothing else there; with a curve missing it must fail,
# saying which, and leave the pictures it had alone.
#   bench_draw.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
fail() { echo "FAILED: $*"; exit 1; }
for package in gnuplot-nox libxml2-utils; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    { echo "SKIPPED: bench.sh --draw's test needs $package"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/checkout/docs/images" "$work/checkout/build/bench-curves"
ln -s "$source_dir/scripts" "$source_dir/bench" "$work/checkout/"
curves=$work/checkout/build/bench-curves images=$work/checkout/docs/images
machine="Test CPU 9000, family 1 model 2, one core; the module built with g++ 12.2.0"
printf '%s\n' "$machine" "Lua 5.1.5" "LuaJIT 2.1.0-beta3" >"$curves/machine"
# Made-up figures (nothing is timed): a curve per case, rising with the size.
for host in lua5.1 luajit; do
  awk 'BEGIN { print "# bytes\tmd5.sum MB/s\tfaults\tluaossl md5 MB/s\tfaults"
    for (size = 16; size <= 1048576; size *= 4) printf "%d\t%g\t0\t%g\t0\n", size, size / 10 + 50, size / 20 + 20 }' \
    >"$curves/$host.sum"
  awk 'BEGIN { print "# bytes\tnew string MB/s\tfaults\tmd5.exor MB/s\tfaults\tmd5.decrypt MB/s\tfaults\tmd5.crypt MB/s\tfaults"
    for (size = 64; size <= 1048576; size *= 4) printf "%d\t%g\t1\t%g\t1\t%g\t1\t%g\t1\n", size, size + 100, size / 2 + 100, size / 4 + 80, 150 }' \
    >"$curves/$host.cipher"
done

out=$(cd "$work/checkout" && bash scripts/bench.sh --draw 2>&1) || fail "bench.sh --draw: $out"
source "$source_dir/tests/scripts/bench_pictures.sh"
check_bench_pictures "$images" "Test CPU 9000, family 1 model 2" "g++ 12.2.0" "Lua 5.1.5" "LuaJIT 2.1.0-beta3"
echo "ok: bench.sh --draw writes docs/images/sum.svg and cipher.svg, well-formed, naming the machine and every curve"

# A curve missing: a failure that names it, and the pictures as they were.
before=$(cat "$images/sum.svg" "$images/cipher.svg" | md5sum)
rm "$curves/luajit.cipher"
out=$(cd "$work/checkout" && bash scripts/bench.sh --draw 2>&1) && fail "bench.sh --draw passed without luajit.cipher: $out"
grep -qF "no build/bench-curves/luajit.cipher" <<<"$out" || fail "bench.sh --draw said: $out"
[ "$(cat "$images/sum.svg" "$images/cipher.svg" | md5sum)" = "$before" ] || fail "a failed bench.sh --draw changed the pictures"
[ "$(ls -A "$images")" = "$(printf 'cipher.svg\nsum.svg')" ] || fail "a failed bench.sh --draw left: $(ls -A "$images")"
echo "ok: without a curve, bench.sh --draw fails, naming it, and leaves the pictures as they were"
