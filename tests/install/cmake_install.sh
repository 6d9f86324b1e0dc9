#!/usr/bin/env bash
# `cmake --install` puts vqmd5.so in lib/lua/<version> under the prefix,
# where the interpreter finds it on that prefix's C path: into a scratch
# prefix from BUILD_DIR and, given SOURCE_DIR, from new builds configured as
# a packager would, with the prefix /usr (installed under DESTDIR) and with
# lib64 as the folder for libraries, which Lua's own paths do not follow.
#   cmake_install.sh BUILD_DIR LUA_VERSION INTERPRETER [SOURCE_DIR]
set -euo pipefail
build=$1 version=$2 interpreter=$3 source=${4:-}
actual=$("$interpreter" -e 'io.write((_VERSION:gsub("^Lua ", "")))')
[ "$version" = "$actual" ] || { echo "built for Lua $version, but $interpreter is Lua $actual"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The new builds take BUILD_DIR's Lua and warnings setting.
source "$(dirname "$0")/build_options.sh"
take_build_options "$build" VQMD5_LUA VQMD5_LUA_INCDIR VQMD5_WERROR
status=0
# how: the build (- for BUILD_DIR) and its configure options; the prefix, - for a scratch one
while read -r how prefix; do
  # Folders named by the option's name alone: its value may hold a slash.
  dir=$build destdir=$work/dest-${how%%=*}
  if [ "$how" != - ]; then
    dir=$work/build-${how%%=*}
    cmake -S "$source" -B "$dir" "${build_options[@]}" "-D${how}" >/dev/null
    cmake --build "$dir" --target vqmd5 >/dev/null
  fi
  install=(cmake --install "$dir" --component module)
  if [ "$prefix" = - ]; then
    prefix=$work/prefix-${how%%=*} destdir=""
    install+=(--prefix "$prefix")
  fi
  DESTDIR=$destdir "${install[@]}" >/dev/null
  module=$destdir$prefix/lib/lua/$version/vqmd5.so
  if [ ! -f "$module" ]; then
    echo "FAIL: ${how/-/the build} installed no $prefix/lib/lua/$version/vqmd5.so:"
    (cd "${destdir:-$prefix}" && find . -name 'vqmd5*')
    status=1
    continue
  fi
  LUA_CPATH="${module%vqmd5.so}?.so" "$interpreter" -e 'assert(#require("vqmd5").sum("") == 16)' || status=1
done < <(echo "- -"; [ -z "$source" ] || cat <<'TABLE'
CMAKE_INSTALL_PREFIX=/usr /usr
CMAKE_INSTALL_LIBDIR=lib64 -
TABLE
)
[ "$status" -eq 0 ] && echo "ok: installed to lib/lua/$version under each prefix and loaded by $interpreter"
exit "$status"
