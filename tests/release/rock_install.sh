#!/usr/bin/env bash
# The .src.rock as a LuaRocks user installs it: `luarocks install` into a
# scratch tree, with nothing fetched (the rock carries its sources); the
# module then loads from that tree and passes the conformance script.
#   rock_install.sh ROCK SOURCE_DIR
set -euo pipefail
rock=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
luarocks --lua-version=5.1 install --tree="$work/tree" "$rock" >"$work/log" 2>&1 ||
  { cat "$work/log"; exit 1; }
(eval "$(luarocks --lua-version=5.1 path --tree="$work/tree")" &&
  cd "$work" && lua5.1 "$source/tests/conformance/conformance.lua")
echo "ok: $(basename "$rock") installed into a scratch tree with luarocks install"
