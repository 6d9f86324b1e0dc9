#!/usr/bin/env bash
# Lua 5.5, which Debian 12 does not package: builds Lua 5.5 from its source
# tarball (a static liblua.a and an interpreter, in build/lua5.5/), then the
# module against its headers with warnings as errors, and runs the tests that
# apply to it through CTest: the table of the module's behaviour
# (tests/conformance/conformance.lua) and the example tools' suites under that
# interpreter (with tests/tools/suite.lua, as busted's C modules exist only for
# Debian's Lua versions), the embedding host and the allocation failures
# against its library, the C applications linking the archive, and the
# installed module and package files.
#   bash scripts/lua55.sh [TARBALL]
# TARBALL: Lua 5.5's sources, lua-5.5.0.tar.gz as https://www.lua.org/ftp/
# has it (headers and C files in lua-5.5.0/src/) or a tarball of Lua's own
# repository (at its top). Unless named here or by VQMD5_LUA55_TARBALL, it is
# ../lua-5.5.0.tar.gz beside the checkout, else CI's ../shared/lua/lua-5.5.0.tar.gz.
# Without one (none named) it says what it needs and passes; when CI is set,
# it fails.
# As root it installs the Debian packages it needs; as another user it
# prints the apt-get line to run first, and stops.
set -euo pipefail
given=${1:-${VQMD5_LUA55_TARBALL:-}}
[ -z "$given" ] || given=$(realpath -m -- "$given")
cd "$(dirname "$0")/.."
if [ -n "$given" ]; then
  tarball=$given
elif [ -f ../lua-5.5.0.tar.gz ]; then
  tarball=../lua-5.5.0.tar.gz
else
  tarball=../shared/lua/lua-5.5.0.tar.gz
fi
if [ ! -f "$tarball" ]; then
  [ -z "$given" ] || { echo "lua55.sh: no such file: $given" >&2; exit 1; }
  if [ -n "${CI:-}" ]; then
    echo "lua55.sh: no $tarball: Lua 5.5's sources (https://www.lua.org/ftp/) are needed in CI" >&2
    exit 1
  fi
  echo "Lua 5.5 not tested: it needs ../lua-5.5.0.tar.gz (Lua's sources: https://www.lua.org/ftp/lua-5.5.0.tar.gz)"
  exit 0
fi
source scripts/packages.sh
# The tests' own needs: the installs into one prefix with Lua 5.1 and 5.4
# (liblua5.4-dev, lua5.4), and the module on CPUs without AVX2 (qemu-user).
ensure_packages "${BUILD_PACKAGES[@]}" gcc libgtest-dev libssl-dev openssl coreutils time \
  lua5.4 liblua5.4-dev qemu-user

jobs=${VQMD5_JOBS:-$(nproc)}
lua_dir=$PWD/build/lua5.5
rm -rf "$lua_dir"
mkdir -p "$lua_dir"
tar -xzf "$tarball" -C "$lua_dir"
# Lua's own tarballs keep the C files in src/; a copy of its repository does not.
lua_h=$(find "$lua_dir" -name lua.h | head -n 1)
[ -n "$lua_h" ] || { echo "lua55.sh: no lua.h in $tarball" >&2; exit 1; }
src=$(dirname "$lua_h")
grep -qE '^#define[[:space:]]+LUA_VERSION_MINOR_N[[:space:]]+5' "$lua_h" ||
  { echo "lua55.sh: $tarball holds no Lua 5.5" >&2; exit 1; }
(
  cd "$src"
  objects=()
  for file in l*.c; do
    case $file in lua.c | luac.c | ltests.c) continue ;; esac
    objects+=("${file%.c}.o")
  done
  printf '%s\n' "${objects[@]%.o}" |
    xargs -P "$jobs" -I{} cc -O2 -fPIC -DLUA_USE_LINUX -c {}.c -o {}.o
  ar rcs liblua.a "${objects[@]}"
  cc -O2 -DLUA_USE_LINUX -Wl,-E -o lua lua.c liblua.a -lm -ldl
)
"$src/lua" -v

build=build/test-lua5.5
# The engine's tests read no Lua header: Lua 5.1's build runs them.
cmake --preset tests -B "$build" -DVQMD5_ENGINE_TESTS=OFF -DVQMD5_LUA_INCDIR="$src" \
  -DVQMD5_TEST_LUA_LIBRARY="$src/liblua.a" -DVQMD5_TEST_LUA_INTERPRETER="$src/lua"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE large
