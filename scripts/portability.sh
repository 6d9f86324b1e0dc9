#!/usr/bin/env bash
# Builds the module for other targets with Debian's cross compilers and runs
# the engine tests, the Lua conformance suite and the library checks on each:
# i686 Linux (natively); s390x (big-endian), aarch64, armhf, ppc64el and
# riscv64 Linux under qemu; and Windows i686 and x86_64 under Wine. Lua 5.1
# for each target is built from Debian's source package of lua5.1.
#   bash scripts/portability.sh [TARGET...]       (all targets by default)
#   bash scripts/portability.sh --lua-only TARGET (only Lua 5.1 for TARGET)
# A target whose packages cannot be installed is skipped with a message,
# except when CI is set: then it fails the run, naming them. Any other
# failure fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
root=$PWD
out=$root/build/portability
mkdir -p "$out"
jobs=$(nproc)
results=()

ensure_packages "${BUILD_PACKAGES[@]}" dpkg-dev googletest

# Packages of the i386 architecture (Wine's 32-bit half, i686 programs' C
# library) need it added; only the targets that install them add it.
ensure_architectures() {
  local package
  for package in "$@"; do
    [[ $package == *:i386 ]] || continue
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    if [ "$(id -u)" -ne 0 ]; then
      echo "$package needs the i386 architecture: as root, dpkg --add-architecture i386 && apt-get update" >&2
      return 1
    fi
    dpkg --add-architecture i386
    apt-get update -q
    return 0
  done
}

# Installs a target's packages; false (with a message) when they cannot be
# had. In CI a target may not be skipped.
target_packages() {
  local target=$1
  shift
  if ! (ensure_architectures "$@" && ensure_packages "$@"); then
    if [ -n "${CI:-}" ]; then
      echo "FAILED $target: its packages could not be installed: $*" >&2
      exit 1
    fi
    echo "SKIPPED $target: its packages could not be installed: $*"
    results+=("$target: skipped, packages could not be installed")
    return 1
  fi
}

# Debian's source of Lua 5.1, fetched once (adding deb-src entries that
# mirror the configured archive when there are none).
lua_source() {
  local dir=$out/lua-source
  if ! ls -d "$dir"/lua5.1-*/src >/dev/null 2>&1; then
    fetch_debian_source lua5.1 "$dir" || exit 1
  fi
  local src
  src=$(ls -d "$dir"/lua5.1-*/src | head -n 1)
  # Debian's build generates this header, which names the multiarch folder in
  # the default module paths; the paths are not used here.
  echo '#define DEB_HOST_MULTIARCH "vqmd5-portability"' > "$src/lua5.1-deb-multiarch.h"
  echo "$src"
}

LUA_CORE="lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring
  ltable ltm lundump lvm lzio lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit"

# A Lua 5.1 interpreter for a Linux target, exporting the API to the modules
# it loads.
build_lua_linux() {
  local dir=$1 cc=$2 src=$3 file
  mkdir -p "$dir"
  for file in $LUA_CORE lua; do
    "$cc" -O2 -DLUA_USE_POSIX -DLUA_USE_DLOPEN -c "$src/$file.c" -o "$dir/$file.o"
  done
  "$cc" -o "$dir/lua" "$dir"/*.o -Wl,-E -ldl -lm
}

# lua51.dll with its import library, and lua.exe using it.
build_lua_windows() {
  local dir=$1 triplet=$2 src=$3 file
  mkdir -p "$dir"
  for file in $LUA_CORE; do
    "$triplet-gcc" -O2 -DLUA_BUILD_AS_DLL -c "$src/$file.c" -o "$dir/$file.o"
  done
  "$triplet-gcc" -shared -static-libgcc -o "$dir/lua51.dll" "$dir"/*.o \
    -Wl,--out-implib,"$dir/liblua51.dll.a"
  "$triplet-gcc" -O2 -DLUA_BUILD_AS_DLL -static-libgcc -o "$dir/lua.exe" "$src/lua.c" \
    -L"$dir" -llua51
}

# The module and the engine tests for a target; the tests run through the
# toolchain's emulator, if it has one.
build_module() {
  local dir=$1 toolchain=$2 src=$3
  shift 3
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain.cmake" \
    -DVQMD5_TESTS=OFF -DVQMD5_ENGINE_TESTS=ON -DVQMD5_BUNDLED_GTEST=ON -DVQMD5_WERROR=ON \
    -DVQMD5_LUA_INCDIR="$src" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
  ctest --test-dir "$dir" --output-on-failure
}

# The DLL exports luaopen_vqmd5 alone and imports only the Lua DLL and
# Windows' own libraries.
check_dll() {
  local dll=$1 triplet=$2 exports imports
  exports=$("$triplet-objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
  imports=$("$triplet-objdump" -p "$dll" | awk '/DLL Name:/ { print $3 }' | sort -u | tr '\n' ' ')
  echo "exports: $exports; imports: $imports"
  [ "$exports" = "luaopen_vqmd5" ] || { echo "exports other than luaopen_vqmd5"; return 1; }
  for dll_name in $imports; do
    case "${dll_name,,}" in
      lua51.dll | kernel32.dll | msvcrt.dll) ;;
      *) echo "imports $dll_name"; return 1 ;;
    esac
  done
}

run_linux_target() {
  local target=$1 triplet=$2 emulator=$3
  shift 3
  target_packages "$target" "g++-$triplet" "binutils-$triplet" "$@" || return 0
  local src
  src=$(lua_source)
  echo "== $target"
  build_lua_linux "$out/lua-$target" "$triplet-gcc" "$src"
  build_module "$out/$target" "$triplet" "$src"
  READELF="$triplet-readelf" NM="$triplet-nm" bash tests/elf/check_library.sh "$out/$target/vqmd5.so"
  # shellcheck disable=SC2086
  LUA_CPATH="$out/$target/?.so" $emulator "$out/lua-$target/lua" tests/conformance/conformance.lua
  results+=("$target: passed")
}

# The first Lua block of the README's API section.
readme_api_example() {
  awk '/^## API/ { api = 1 } api && /^```lua/ { inside = 1; next } inside && /^```/ { exit } inside' README.md
}

run_windows_target() {
  local target=$1 triplet=$2
  shift 2
  target_packages "$target" "$@" || return 0
  local src
  src=$(lua_source)
  echo "== $target"
  wine_env "$out/wine-$target"
  build_lua_windows "$out/lua-$target" "$triplet" "$src"
  build_module "$out/$target" "$triplet" "$src" -DVQMD5_LUA_LIBRARY="$out/lua-$target/liblua51.dll.a"
  check_dll "$out/$target/vqmd5.dll" "$triplet"
  bash tests/release/versions.sh dll "$(project_version)" "$out/$target/vqmd5.dll" "$triplet-windres"
  local run=$out/run-$target
  rm -rf "$run" && mkdir -p "$run"
  cp "$out/lua-$target/lua.exe" "$out/lua-$target/lua51.dll" "$out/$target/vqmd5.dll" \
    tests/conformance/conformance.lua "$run/"
  (cd "$run" && LUA_CPATH='.\?.dll' wine lua.exe conformance.lua)
  # The README's API example, as a Windows user would run it: the module
  # beside lua.exe, found on Lua's default path.
  readme_api_example > "$run/api.lua"
  local api_output
  api_output=$(cd "$run" && wine lua.exe api.lua | tr -d '\r')
  echo "$api_output"
  grep -qx 900150983cd24fb0d6963f7d28e17f72 <<<"$api_output" && grep -qx 'secret text' <<<"$api_output" ||
    { echo "the README's API example printed something else"; return 1; }
  results+=("$target: passed")
}

# target name, triplet or toolchain, how to run its programs, extra packages
LINUX_TARGETS=(
  "i686-linux i686-linux-gnu - libc6:i386"
  "s390x-linux s390x-linux-gnu qemu-s390x qemu-user"
  "aarch64-linux aarch64-linux-gnu qemu-aarch64 qemu-user"
  "armhf-linux arm-linux-gnueabihf qemu-arm qemu-user"
  "ppc64el-linux powerpc64le-linux-gnu qemu-ppc64le qemu-user"
  "riscv64-linux riscv64-linux-gnu qemu-riscv64 qemu-user"
)
WINDOWS_TARGETS=(
  "windows-i686 i686-w64-mingw32 g++-mingw-w64-i686 wine wine32:i386"
  "windows-x86_64 x86_64-w64-mingw32 g++-mingw-w64-x86-64 wine wine64"
)

# Lua 5.1 alone for one target: the interpreter, or for Windows lua51.dll,
# its import library liblua51.dll.a and lua.exe.
lua_only() {
  local wanted=$1 entry
  for entry in "${LINUX_TARGETS[@]}"; do
    read -r target triplet emulator packages <<<"$entry"
    if [ "$target" = "$wanted" ]; then
      # shellcheck disable=SC2086
      ensure_architectures ${packages/qemu-user/} || exit 1
      # shellcheck disable=SC2086
      ensure_packages "gcc-$triplet" ${packages/qemu-user/}
      build_lua_linux "$out/lua-$target" "$triplet-gcc" "$(lua_source)"
      echo "Lua 5.1 for $target: $out/lua-$target/lua, headers in $(lua_source)"
      return 0
    fi
  done
  for entry in "${WINDOWS_TARGETS[@]}"; do
    read -r target triplet packages <<<"$entry"
    if [ "$target" = "$wanted" ]; then
      ensure_packages "${packages%% *}"
      local src
      src=$(lua_source)
      build_lua_windows "$out/lua-$target" "$triplet" "$src"
      echo "Lua 5.1 for $target in $out/lua-$target: lua51.dll, liblua51.dll.a, lua.exe"
      echo "Its headers: $src (lua.h, luaconf.h, lualib.h, lauxlib.h)"
      return 0
    fi
  done
  echo "unknown target $wanted; the targets are:" >&2
  for entry in "${LINUX_TARGETS[@]}" "${WINDOWS_TARGETS[@]}"; do echo "  ${entry%% *}" >&2; done
  exit 2
}

if [ "${1:-}" = "--lua-only" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 --lua-only TARGET" >&2; exit 2; }
  lua_only "$2"
  exit 0
fi

selected() {
  [ ${#wanted_targets[@]} -eq 0 ] && return 0
  local target
  for target in "${wanted_targets[@]}"; do [ "$target" = "$1" ] && return 0; done
  return 1
}
wanted_targets=("$@")

for entry in "${LINUX_TARGETS[@]}"; do
  read -r target triplet emulator packages <<<"$entry"
  [ "$emulator" = - ] && emulator=""
  [ -n "$emulator" ] && emulator="$emulator -L /usr/$triplet"
  # shellcheck disable=SC2086
  selected "$target" && run_linux_target "$target" "$triplet" "$emulator" $packages
done
for entry in "${WINDOWS_TARGETS[@]}"; do
  read -r target triplet packages <<<"$entry"
  # shellcheck disable=SC2086
  selected "$target" && run_windows_target "$target" "$triplet" $packages
done

echo
echo "portability:"
printf '  %s\n' "${results[@]}"
