#!/usr/bin/env bash
# An application that links the static library in, three ways: through the
# installed CMake package, through the installed pkg-config file, and through
# add_subdirectory of the checkout. Each builds tests/embed/preload_host.c as
# C, with the C compiler driver, and runs the conformance script through it.
#   consumer.sh find_package|pkg-config|subdirectory BUILD_DIR SOURCE_DIR LUA_STATIC_LIBRARY
set -euo pipefail
mode=$1 build=$2 source=$3 lua_static=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_source=$source/tests/embed/preload_host.c
conformance=$source/tests/conformance/conformance.lua

install_prefix() {
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
}

case $mode in
  find_package)
    install_prefix
    cmake -S "$source/tests/consumers/find_package" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DHOST_SOURCE="$host_source" -DLUA_STATIC_LIBRARY="$lua_static" >/dev/null
    cmake --build "$work/build" >/dev/null
    ;;
  pkg-config)
    install_prefix
    # Moved after installing: the .pc file finds its prefix from its own place.
    mv "$work/prefix" "$work/moved"
    mkdir -p "$work/build"
    # shellcheck disable=SC2046
    cc -o "$work/build/preload_host" "$host_source" \
      $(PKG_CONFIG_PATH="$work/moved/lib/pkgconfig" pkg-config --cflags --libs vqmd5) -lm
    ;;
  subdirectory)
    cmake -S "$source/tests/consumers/subdirectory" -B "$work/build" -DCMAKE_BUILD_TYPE=Debug \
      -DVQMD5_LUA="${VQMD5_LUA:-lua5.1}" -DVQMD5_SOURCE_DIR="$source" -DHOST_SOURCE="$host_source" -DLUA_STATIC_LIBRARY="$lua_static" \
      >/dev/null
    cmake --build "$work/build" -- VERBOSE=1 >"$work/build.log"
    grep -qx 'CMAKE_BUILD_TYPE:STRING=Debug' "$work/build/CMakeCache.txt" ||
      { echo "the parent's build type was changed"; exit 1; }
    # The module's sources compile with the parent's Debug flags.
    if ! grep -E 'md5_engine\.cpp' "$work/build.log" | grep -q -- ' -g '; then
      echo "vqmd5 was not compiled with the parent's Debug flags"; exit 1
    fi
    if grep -E 'md5_engine\.cpp' "$work/build.log" | grep -q -- '-O2'; then
      echo "vqmd5 imposed its own optimisation"; exit 1
    fi
    # Only what the parent links: no shared module, no test programs.
    built=$(find "$work/build/vqmd5" -type f \( -name '*.so' -o -perm -u+x \) ! -name '*.sh' | sort)
    if [ -n "$built" ]; then
      echo "built what the parent does not link: $built"; exit 1
    fi
    ;;
  *)
    echo "unknown mode $mode" >&2; exit 2 ;;
esac

"$work/build/preload_host" "$conformance"
echo "ok: $mode"
