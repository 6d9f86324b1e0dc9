#!/usr/bin/env bash
# Builds the module for other targets with Debian's cross compilers and runs
# the engine tests, the Lua conformance suite and the library checks on each:
# i686 Linux (natively); s390x (big-endian), aarch64, armhf, ppc64el and
# riscv64 Linux under qemu; and Windows i686 and x86_64 under Wine. Lua 5.1
# for each target is built from Debian's source package of lua5.1.
#   bash scripts/portability.sh [TARGET...]       (all targets by default)
#   bash scripts/portability.sh --lua-only TARGET (only Lua 5.1 for TARGET)
#   bash scripts/portability.sh --packages [TARGET...]
#                                   (only the targets' packages and Lua's source)
# Every target's packages are installed first, one target after another;
# then the targets run side by side, as many at a time as there are cores,
# each with its output in build/portability/TARGET.log, printed whole when
# it ends (scripts/parts.sh). A target whose packages cannot be installed is skipped with a
# message, except when CI is set: then it fails the run, naming them. Any
# other failure fails the run, once every target has finished.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/parts.sh
# The scripts' tests run fake targets (scripts/parts.sh): nothing to install.
[ -z "${VQMD5_FAKE_PARTS:-}" ] || { ensure_packages() { :; }; ensure_architecture() { :; }; }
root=$PWD
out=$root/build/portability
mkdir -p "$out"
jobs=$(nproc)

# Packages of the i386 architecture (Wine's 32-bit half, i686 programs' C
# library) need it added; only the targets that install them add it.
ensure_architectures() {
  local package
  for package in "$@"; do
    if [[ $package == *:i386 ]]; then
      ensure_architecture i386 "$package"
      return
    fi
  done
}

ensure_packages "${BUILD_PACKAGES[@]}" dpkg-dev googletest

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
    return 1
  fi
}

# Debian's source of Lua 5.1 in lua_src, fetched once (adding deb-src
# entries that mirror the configured archive when there are none) and made
# ready before any target starts, so that the targets only read it.
prepare_lua_source() {
  [ -z "${VQMD5_FAKE_PARTS:-}" ] || return 0
  local dir=$out/lua-source
  if ! ls -d "$dir"/lua5.1-*/src >/dev/null 2>&1; then
    fetch_debian_source lua5.1 "$dir" || exit 1
  fi
  lua_src=$(ls -d "$dir"/lua5.1-*/src | head -n 1)
  # Debian's build generates this header, which names the multiarch folder in
  # the default module paths; the paths are not used here.
  local header='#define DEB_HOST_MULTIARCH "vqmd5-portability"'
  [ "$(cat "$lua_src/lua5.1-deb-multiarch.h" 2>/dev/null)" = "$header" ] ||
    echo "$header" > "$lua_src/lua5.1-deb-multiarch.h"
}

LUA_CORE="lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring
  ltable ltm lundump lvm lzio lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit"

# Lua's FILES (names without .c) compiled side by side into DIR.
#   compile_lua DIR SRC "FILES" COMPILER OPTION...
compile_lua() {
  local dir=$1 src=$2 files=$3
  shift 3
  # shellcheck disable=SC2086
  printf '%s\n' $files | xargs -P "$jobs" -I{} "$@" -c "$src/{}.c" -o "$dir/{}.o"
}

# A Lua 5.1 interpreter for a Linux target, exporting the API to the modules
# it loads.
build_lua_linux() {
  local dir=$1 cc=$2 src=$3
  mkdir -p "$dir"
  compile_lua "$dir" "$src" "$LUA_CORE lua" "$cc" -O2 -DLUA_USE_POSIX -DLUA_USE_DLOPEN
  "$cc" -o "$dir/lua" "$dir"/*.o -Wl,-E -ldl -lm
}

# lua51.dll with its import library, and lua.exe using it.
build_lua_windows() {
  local dir=$1 triplet=$2 src=$3
  mkdir -p "$dir"
  compile_lua "$dir" "$src" "$LUA_CORE" "$triplet-gcc" -O2 -DLUA_BUILD_AS_DLL
  "$triplet-gcc" -shared -static-libgcc -o "$dir/lua51.dll" "$dir"/*.o \
    -Wl,--out-implib,"$dir/liblua51.dll.a"
  "$triplet-gcc" -O2 -DLUA_BUILD_AS_DLL -static-libgcc -o "$dir/lua.exe" "$src/lua.c" \
    -L"$dir" -llua51
}

# Runs one part of a target (a name, then its command), noting its time in
# build/portability/TARGET.times for the summary, and in TARGET.part which
# part it is in, for the line that says where a target failed.
timed() {
  local name=$1 start=$SECONDS
  shift
  echo "-- $target: $name"
  echo "$name" > "$out/$target.part"
  "$@"
  echo "$name $((SECONDS - start)) s" >> "$out/$target.times"
}

# The module and the engine tests for a target.
build_module() {
  local dir=$1 toolchain=$2 src=$3
  shift 3
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain.cmake" \
    -DVQMD5_TESTS=OFF -DVQMD5_ENGINE_TESTS=ON -DVQMD5_BUNDLED_GTEST=ON -DVQMD5_WERROR=ON \
    -DVQMD5_LUA_INCDIR="$src" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
}

# The engine tests, through the toolchain's emulator if it has one.
test_module() {
  ctest --test-dir "$1" --output-on-failure -j"$jobs"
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
  timed "Lua 5.1" build_lua_linux "$out/lua-$target" "$triplet-gcc" "$lua_src"
  timed build build_module "$out/$target" "$triplet" "$lua_src"
  timed "engine tests" test_module "$out/$target"
  READELF="$triplet-readelf" NM="$triplet-nm" timed "library checks" \
    bash tests/elf/check_library.sh "$out/$target/vqmd5.so"
  # shellcheck disable=SC2086
  LUA_CPATH="$out/$target/?.so" timed conformance $emulator "$out/lua-$target/lua" tests/conformance/conformance.lua
}

# The first Lua block of the README's API section.
readme_api_example() {
  awk '/^## API/ { api = 1 } api && /^```lua/ { inside = 1; next } inside && /^```/ { exit } inside' README.md
}

run_windows_target() {
  local target=$1 triplet=$2
  wine_env "$out/wine-$target"
  timed "Lua 5.1" build_lua_windows "$out/lua-$target" "$triplet" "$lua_src"
  timed build build_module "$out/$target" "$triplet" "$lua_src" \
    -DVQMD5_LUA_LIBRARY="$out/lua-$target/liblua51.dll.a"
  timed "engine tests" test_module "$out/$target"
  timed "library checks" check_dll_and_versions "$target" "$triplet"
  timed "conformance and README example" run_under_wine "$target"
}

check_dll_and_versions() {
  local target=$1 triplet=$2
  check_dll "$out/$target/vqmd5.dll" "$triplet"
  bash tests/release/versions.sh dll "$(project_version)" "$out/$target/vqmd5.dll" "$triplet-windres"
}

run_under_wine() {
  local target=$1 run=$out/run-$1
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

# The order the targets start in, longest first, so that the last to
# finish is not a long one started late. A target's time is mostly its
# build of the AVX-512 path's SIMDe copy (none on big-endian s390x), longest
# where SIMDe has no vectors of the target's to use.
START_ORDER=(i686-linux windows-i686 armhf-linux riscv64-linux ppc64el-linux windows-x86_64 aarch64-linux
  s390x-linux)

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
      prepare_lua_source
      build_lua_linux "$out/lua-$target" "$triplet-gcc" "$lua_src"
      echo "Lua 5.1 for $target: $out/lua-$target/lua, headers in $lua_src"
      return 0
    fi
  done
  for entry in "${WINDOWS_TARGETS[@]}"; do
    read -r target triplet packages <<<"$entry"
    if [ "$target" = "$wanted" ]; then
      ensure_packages "${packages%% *}"
      prepare_lua_source
      build_lua_windows "$out/lua-$target" "$triplet" "$lua_src"
      echo "Lua 5.1 for $target in $out/lua-$target: lua51.dll, liblua51.dll.a, lua.exe"
      echo "Its headers: $lua_src (lua.h, luaconf.h, lualib.h, lauxlib.h)"
      return 0
    fi
  done
  unknown_target "$wanted"
}

unknown_target() {
  local entry
  echo "unknown target $1; the targets are:" >&2
  for entry in "${LINUX_TARGETS[@]}" "${WINDOWS_TARGETS[@]}"; do echo "  ${entry%% *}" >&2; done
  exit 2
}

if [ "${1:-}" = "--lua-only" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 --lua-only TARGET" >&2; exit 2; }
  lua_only "$2"
  exit 0
fi

# One target, from its row in the tables; run in the background, with its
# output in its log.
run_target() {
  local wanted=$1 entry target triplet emulator packages
  for entry in "${LINUX_TARGETS[@]}"; do
    read -r target triplet emulator packages <<<"$entry"
    [ "$target" = "$wanted" ] || continue
    if [ "$emulator" = - ]; then emulator=""; else emulator="$emulator -L /usr/$triplet"; fi
    run_linux_target "$target" "$triplet" "$emulator"
    return
  done
  for entry in "${WINDOWS_TARGETS[@]}"; do
    read -r target triplet packages <<<"$entry"
    [ "$target" = "$wanted" ] || continue
    run_windows_target "$target" "$triplet"
    return
  done
}

packages_only=""
if [ "${1:-}" = "--packages" ]; then
  packages_only=1
  shift
fi
all_targets=()
for entry in "${LINUX_TARGETS[@]}" "${WINDOWS_TARGETS[@]}"; do all_targets+=("${entry%% *}"); done
for target in "$@"; do
  [[ " ${all_targets[*]} " == *" $target "* ]] || unknown_target "$target"
done
wanted_targets=("$@")
selected() {
  [ ${#wanted_targets[@]} -eq 0 ] || [[ " ${wanted_targets[*]} " == *" $1 "* ]]
}

# Every target's packages first, one target after another: apt and dpkg
# take one at a time, and the i386 architecture is added once.
declare -A results=()
ready=()
for entry in "${LINUX_TARGETS[@]}"; do
  read -r target triplet emulator packages <<<"$entry"
  selected "$target" || continue
  # shellcheck disable=SC2086
  if target_packages "$target" "g++-$triplet" "binutils-$triplet" $packages; then
    ready+=("$target")
  else
    results[$target]="skipped, packages could not be installed"
  fi
done
for entry in "${WINDOWS_TARGETS[@]}"; do
  read -r target triplet packages <<<"$entry"
  selected "$target" || continue
  # shellcheck disable=SC2086
  if target_packages "$target" $packages; then
    ready+=("$target")
  else
    results[$target]="skipped, packages could not be installed"
  fi
done
prepare_lua_source
[ -z "$packages_only" ] || exit 0

# START_ORDER's targets first, then any it does not name.
order=()
for target in "${START_ORDER[@]}"; do [[ " ${ready[*]} " == *" $target "* ]] && order+=("$target"); done
for target in "${ready[@]}"; do [[ " ${order[*]} " == *" $target "* ]] || order+=("$target"); done

# The targets side by side, at most one a core, in START_ORDER; stopping
# this script stops every target's builds and emulators too.
parts_init "$out" "$jobs"
parts_stop_on_exit
start=$SECONDS
for target in "${order[@]}"; do
  rm -f "$out/$target.times" "$out/$target.part"
  part_start "$target" run_target "$target"
done
parts_wait && failed=0 || failed=1
for target in "${order[@]}"; do
  parts=""
  [ -s "$out/$target.times" ] && parts=" ($(paste -sd, "$out/$target.times" | sed 's/,/, /g'))"
  if [ "${part_status[$target]}" -eq 0 ]; then
    results[$target]="passed in ${part_seconds[$target]} s$parts"
  else
    results[$target]="FAILED in its $(cat "$out/$target.part" 2>/dev/null || echo start), after \
${part_seconds[$target]} s$parts: ${part_problem[$target]}; log: $out/$target.log"
  fi
done

echo
echo "portability: $((SECONDS - start)) s, cores: $jobs"
for target in "${all_targets[@]}"; do
  [ -n "${results[$target]:-}" ] && echo "  $target: ${results[$target]}"
done
exit "$failed"
