#!/usr/bin/env bash
# The .src.rock as a LuaRocks user installs it, with the README's commands:
# `luarocks --local install` into ~/.luarocks (here a scratch home), with
# nothing fetched (the rock carries its sources); the module then loads from
# that tree and passes the conformance script. The rock carries the rockspec
# as published (its source the release's URL, not the tarball's local path
# that packing it used).
#   rock_install.sh DIST_PARENT SOURCE_DIR   (DIST_PARENT holds dist/)
set -euo pipefail
parent=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rockspec=$(cd "$source" && ls vqmd5-*.rockspec)
rock=$parent/dist/${rockspec%.rockspec}.src.rock
unzip -p "$rock" "$rockspec" | cmp -s - "$source/$rockspec" ||
  { echo "FAIL: the rock's $rockspec is not the published one:"; unzip -p "$rock" "$rockspec" | grep url; exit 1; }
commands=$(bash "$(dirname "$0")/readme_block.sh" "$source/README.md" "**LuaRocks.**")
output=$(cd "$parent" && HOME=$work/home bash -euo pipefail -c "$commands" 2>&1) ||
  { echo "$output"; exit 1; }
[ "$(tail -n 1 <<<"$output")" = 16 ] || { echo "$output"; echo "the README's LuaRocks commands did not print 16"; exit 1; }
test -f "$work/home/.luarocks/lib/lua/5.1/vqmd5.so"
(cd "$work" && HOME=$work/home && eval "$(luarocks --local path)" &&
  lua5.1 "$source/tests/conformance/conformance.lua")
echo "ok: the rock installed with luarocks --local install, as the README shows"
