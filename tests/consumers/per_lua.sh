#!/usr/bin/env bash
# A C application linking the static library built for one Lua version out of
# several installed side by side: through lua<VERSION>-vqmd5.pc and through
# the CMake package with that version as a component. Each builds
# tests/embed/preload_host.c and runs the conformance script through it.
#   per_lua.sh VERSION SOURCE_DIR [PREFIX]   (no PREFIX: the system's own)
set -euo pipefail
version=$1 source=$2 prefix=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_source=$source/tests/embed/preload_host.c
conformance=$source/tests/conformance/conformance.lua
if [ -n "$prefix" ]; then
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
  prefix_path=(-DCMAKE_PREFIX_PATH="$prefix")
else
  prefix_path=()
fi

# shellcheck disable=SC2046
cc -o "$work/pkg-config-host" "$host_source" $(pkg-config --cflags --libs "lua$version-vqmd5") -lm
"$work/pkg-config-host" "$conformance"

# The CMake package of the same release as the .pc file.
cmake -S "$source/tests/consumers/per_lua" -B "$work/build" "${prefix_path[@]}" \
  -DLUA_VERSION="$version" -DVQMD5_VERSION="$(pkg-config --modversion "lua$version-vqmd5")" \
  -DHOST_SOURCE="$host_source" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/preload_host" "$conformance"
echo "ok: Lua $version through lua$version-vqmd5.pc and find_package(vqmd5 COMPONENTS lua$version)"
