#!/usr/bin/env bash
# The development files of a build configured with -DVQMD5_LUA_INCDIR (the
# headers' folder, no pkg-config), installed into a scratch prefix: vqmd5.pc
# passes the folder on as -I<folder>, the CMake package's vqmd5_LUA_VERSION
# is the Lua version as the interpreter reports it, and a C application
# builds and runs through each.
#   package_incdir.sh SOURCE_DIR LUA_INCDIR LUA_LIBRARIES INTERPRETER BUILD_DIR
# LUA_LIBRARIES: the Lua library the application embeds and what it needs,
# with ":" between them. The build takes BUILD_DIR's warnings setting.
set -euo pipefail
source=$1 incdir=$2 lua_libraries=$3 interpreter=$4 build=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_source=$source/tests/embed/preload_host.c
conformance=$source/tests/conformance/conformance.lua
expected=$("$interpreter" -e 'io.write((_VERSION:gsub("^Lua ", "")))')

source "$(dirname "$0")/build_options.sh"
take_build_options "$build" VQMD5_WERROR
cmake -S "$source" -B "$work/build" -DVQMD5_LUA_INCDIR="$incdir" "${build_options[@]}" >/dev/null
cmake --build "$work/build" --target vqmd5_static >/dev/null
cmake --install "$work/build" --component development --prefix "$work/prefix" >/dev/null

# pkg-config: the Lua folder comes as an include option, and a C host builds with it.
pc=$(find "$work/prefix" -name 'vqmd5*.pc' | head -n 1)
[ -n "$pc" ] || { echo "no vqmd5.pc installed"; exit 1; }
cflags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags "$(basename "$pc" .pc)")
libs=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --libs "$(basename "$pc" .pc)")
case " $cflags " in
  *" -I$incdir "*) ;;
  *) echo "$(basename "$pc"): Cflags '$cflags' do not pass -I$incdir"; exit 1 ;;
esac
IFS=: read -r -a lua_link <<<"$lua_libraries"
for i in "${!lua_link[@]}"; do
  case ${lua_link[i]} in /*) ;; ?*) lua_link[i]=-l${lua_link[i]} ;; esac
done
# shellcheck disable=SC2086
cc -o "$work/pc_host" "$host_source" $cflags $libs "${lua_link[@]}"
"$work/pc_host" "$conformance" >/dev/null

# The CMake package: the version it reports, and the documented snippet. It
# names the Lua headers unless they are in the checkout.
own_headers=()
case $incdir in "$source"/*) own_headers=(-DLUA_INCLUDE_DIR="$incdir") ;; esac
cmake -S "$source/tests/consumers/find_package" -B "$work/app" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DVQMD5_DOC="$source/docs/embedding.md" -DHOST_SOURCE="$host_source" \
  -DLUA_LIBRARIES="${lua_libraries//:/;}" -DEXPECTED_LUA_VERSION="$expected" "${own_headers[@]}" >/dev/null
cmake --build "$work/app" >/dev/null
"$work/app/app" "$conformance" >/dev/null
echo "ok: vqmd5.pc passes -I$incdir; vqmd5_LUA_VERSION is $expected"
