#!/usr/bin/env bash
# An application that links the static library in, three ways: through the
# installed CMake package, through the installed pkg-config file, and through
# add_subdirectory of the checkout. Each builds tests/embed/preload_host.c as
# C, with the C compiler driver, and runs the conformance script through it.
# The CMake ways use the snippets of docs/embedding.md as they stand there.
#   consumer.sh find_package|pkg-config|subdirectory BUILD_DIR SOURCE_DIR LUA_INCLUDE_DIR LUA_LIBRARIES
# LUA_LIBRARIES: the Lua library the application embeds and what it needs,
# with ":" between them.
set -euo pipefail
mode=$1 build=$2 source=$3 lua_include=$4 lua_libraries=${5//:/;}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host_source=$source/tests/embed/preload_host.c
conformance=$source/tests/conformance/conformance.lua
doc=$source/docs/embedding.md

install_prefix() {
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
}

# The installed package names the Lua headers unless they are in the checkout.
own_headers=()
case $lua_include in "$source"/*) own_headers=(-DLUA_INCLUDE_DIR="$lua_include") ;; esac

case $mode in
  find_package)
    install_prefix
    cmake -S "$source/tests/consumers/find_package" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DVQMD5_DOC="$doc" -DHOST_SOURCE="$host_source" -DLUA_LIBRARIES="$lua_libraries" \
      "${own_headers[@]}" >/dev/null
    cmake --build "$work/build" >"$work/build.log" || { tail -5 "$work/build.log"; exit 1; }
    ;;
  pkg-config)
    install_prefix
    # Moved after installing: the .pc file finds its prefix from its own place.
    mv "$work/prefix" "$work/moved"
    mkdir -p "$work/build"
    # vqmd5.pc, or lua5.X-vqmd5.pc when the files are named per Lua version.
    pc=$(cd "$work/moved/lib/pkgconfig" && ls -- *vqmd5.pc)
    flags=$(PKG_CONFIG_PATH="$work/moved/lib/pkgconfig" pkg-config --cflags --libs "${pc%.pc}")
    # shellcheck disable=SC2086
    cc -o "$work/build/app" "$host_source" $flags -lm
    ;;
  subdirectory)
    # The application's tree, with the checkout at third_party/vqmd5.
    cp -r "$source/tests/consumers" "$work/consumers"
    app=$work/consumers/subdirectory
    mkdir "$app/third_party"
    ln -s "$source" "$app/third_party/vqmd5"
    # No build type here; what each build type gives is flags.sh's to check.
    cmake -S "$app" -B "$work/build" -DVQMD5_DOC="$doc" -DHOST_SOURCE="$host_source" \
      -DLUA_INCLUDE_DIR="$lua_include" -DLUA_LIBRARIES="$lua_libraries" >/dev/null
    cmake --build "$work/build" >"$work/build.log" || { tail -5 "$work/build.log"; exit 1; }
    # Only what the parent links: no shared module, no test programs.
    built=$(find "$work/build/third_party" -type f \( -name '*.so' -o -perm -u+x \) ! -name '*.sh' | sort)
    if [ -n "$built" ]; then
      echo "built what the parent does not link: $built"; exit 1
    fi
    ;;
  *)
    echo "unknown mode $mode" >&2; exit 2 ;;
esac

"$work/build/app" "$conformance"
echo "ok: $mode"
