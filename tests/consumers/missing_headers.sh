#!/usr/bin/env bash
# A configure for a Lua whose headers pkg-config cannot find stops with the
# Debian package that has them, for each kind of Lua the build can be for.
#   missing_headers.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
while read -r lua package; do
  # pkg-config that knows no module at all: as on a machine without the package.
  if out=$(PKG_CONFIG_LIBDIR=$work/none PKG_CONFIG_PATH= cmake -S "$source" -B "$work/$lua" \
    -DVQMD5_LUA="$lua" 2>&1); then
    echo "FAIL: the configure for $lua passed without its headers"; status=1; continue
  fi
  # CMake folds the message's lines.
  grep -qF "apt-get install $package)" <<<"$(tr -s ' \n' '  ' <<<"$out")" ||
    { echo "FAIL: for $lua the configure did not name $package:"; echo "$out" | grep -A3 'vqmd5:'; status=1; }
done <<'TABLE'
lua5.1 liblua5.1-0-dev
luajit libluajit-5.1-dev
lua5.2 liblua5.2-dev
lua5.4 liblua5.4-dev
TABLE
[ "$status" -eq 0 ] && echo "ok: the missing Lua headers' package is named for each Lua"
exit "$status"
