#!/usr/bin/env bash
# examples/md5crypt.lua round-trips 3 GiB through a pipe, more than LuaJIT can
# hold in one string, in under 100 MiB of memory for each process. Nothing
# touches the disk.
#   md5crypt_stream.sh INTERPRETER EXAMPLES_DIR MODULE_CPATH
set -euo pipefail
interpreter=$1 examples=$2 cpath=$3
size=3G
limit_kib=$((100 * 1024))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 32 /dev/urandom > "$work/key"
export LUA_CPATH="$cpath;;"

expected=$(head -c "$size" /dev/zero | md5sum)
actual=$(head -c "$size" /dev/zero |
  /usr/bin/time -f %M -o "$work/encrypt.kib" "$interpreter" "$examples/md5crypt.lua" encrypt \
    --key-file "$work/key" - - |
  /usr/bin/time -f %M -o "$work/decrypt.kib" "$interpreter" "$examples/md5crypt.lua" decrypt \
    --key-file "$work/key" - - |
  md5sum)
if [ "$actual" != "$expected" ]; then
  echo "the round trip changed the text: $actual, not $expected"
  exit 1
fi
for step in encrypt decrypt; do
  peak=$(tail -n 1 "$work/$step.kib")
  echo "$step: peak $((peak / 1024)) MiB"
  if [ "$peak" -gt "$limit_kib" ]; then
    echo "$step took more than $((limit_kib / 1024)) MiB"
    exit 1
  fi
done
echo "ok: $size round-tripped by $interpreter"
