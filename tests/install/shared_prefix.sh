#!/usr/bin/env bash
# Builds for Lua 5.1 and 5.4, installed per Lua version into one prefix, keep
# apart: the module of each loads in its interpreter, and an application
# links either one through pkg-config or the CMake package. Without a
# component the CMake package asks which. A plain install (BUILD_DIR, for
# Lua PLAIN_VERSION) takes its own version as a component, and no other.
#   shared_prefix.sh SOURCE_DIR BUILD_DIR PLAIN_VERSION
set -euo pipefail
source=$1 plain_build=$2 plain_version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# BUILD_DIR's warnings setting.
source "$(dirname "$0")/build_options.sh"
take_build_options "$plain_build" VQMD5_WERROR
for version in 5.1 5.4; do
  cmake -S "$source" -B "$work/build-$version" -DVQMD5_LUA="lua$version" -DVQMD5_INSTALL_PER_LUA=ON \
    "${build_options[@]}" >/dev/null
  cmake --build "$work/build-$version" -j4 >/dev/null
  cmake --install "$work/build-$version" --prefix "$prefix" >/dev/null
done
for version in 5.1 5.4; do
  LUA_CPATH="$prefix/lib/lua/$version/?.so" "lua$version" "$source/tests/conformance/conformance.lua"
  bash "$source/tests/consumers/per_lua.sh" "$version" "$source" "$prefix"
done

# One application links one Lua: with two installed, no silent pick.
mkdir "$work/unnamed"
cat > "$work/unnamed/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(unnamed C)
find_package(vqmd5 CONFIG REQUIRED)
CMAKE
if cmake -S "$work/unnamed" -B "$work/unnamed/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1; then
  echo "find_package(vqmd5) without a component picked one of two Lua versions"; exit 1
fi
# One sentence, as CMake wraps it.
tr -s ' \n' '  ' <"$work/log" | grep -qF "vqmd5: built for several Lua versions here (lua5.1 lua5.4); name the one \
your application links, e.g. find_package(vqmd5 CONFIG REQUIRED COMPONENTS lua5.1) " || { cat "$work/log"; exit 1; }

cmake --install "$plain_build" --prefix "$work/plain" >/dev/null
other=5.4
[ "$plain_version" = 5.4 ] && other=5.3
for version in "$plain_version" "$other"; do
  cat > "$work/unnamed/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(named C)
find_package(vqmd5 CONFIG REQUIRED COMPONENTS lua$version)
message(STATUS "vqmd5 for Lua \${vqmd5_LUA_VERSION}")
CMAKE
  rm -rf "$work/unnamed/build"
  if cmake -S "$work/unnamed" -B "$work/unnamed/build" -DCMAKE_PREFIX_PATH="$work/plain" >"$work/log" 2>&1; then
    [ "$version" = "$plain_version" ] && grep -q "vqmd5 for Lua $plain_version" "$work/log" ||
      { cat "$work/log"; echo "the plain install took component lua$version"; exit 1; }
  else
    [ "$version" = "$other" ] && grep -q "built here for lua$plain_version only, not lua$other" "$work/log" ||
      { cat "$work/log"; echo "the plain install refused component lua$version"; exit 1; }
  fi
done
echo "ok: Lua 5.1 and 5.4 share one prefix; a plain install takes only its own version"
