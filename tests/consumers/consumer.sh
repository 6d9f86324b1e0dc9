#!/usr/bin/env bash
# An application that links the static library in, three ways: through the
# installed CMake package, through the installed pkg-config file, and through
# add_subdirectory of the checkout. Each builds tests/embed/preload_host.c as
# C, with the C compiler driver, and runs the conformance script through it.
# The CMake ways use the snippets of docs/embedding.md as they stand there;
# through the CMake package also with the application's Lua from FindLua.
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

# An application that finds its Lua with FindLua, where the package's Lua is
# a Debian one (the headers of its pkg-config module): the snippet of
# docs/embedding.md links and runs; another Debian Lua found before or after
# the package stops the configure, naming both versions.
find_lua() {
  local version other when out
  # The version a plain package sets, or a per-version package's one file.
  version=$(sed -n 's/^set(vqmd5_LUA_VERSION "\(.*\)")$/\1/p' "$work/prefix/lib/cmake/vqmd5/vqmd5Config.cmake")
  [ -n "$version" ] || version=$(cd "$work/prefix/lib/cmake/vqmd5" && ls -- vqmd5-lua*Targets.cmake 2>/dev/null |
    sed -n 's/^vqmd5-lua\(.*\)Targets\.cmake$/\1/p')
  [ -n "$version" ] || { echo "the installed vqmd5Config.cmake sets no vqmd5_LUA_VERSION"; exit 1; }
  case $(pkg-config --cflags "lua$version" 2>/dev/null) in
    "-I$lua_include" | "-I$lua_include ") ;;
    *) echo "FindLua: not checked, the package's Lua ($lua_include) is not Debian's lua$version"; return ;;
  esac
  other=5.4
  [ "$version" != 5.4 ] || other=5.1
  pkg-config --exists "lua$other" || { echo "FindLua: needs Lua $other's headers beside $version's"; exit 1; }
  cmake -S "$source/tests/consumers/find_lua" -B "$work/find_lua" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DVQMD5_DOC="$doc" -DHOST_SOURCE="$host_source" >"$work/find_lua.log" 2>&1 ||
    { tail -20 "$work/find_lua.log"; exit 1; }
  cmake --build "$work/find_lua" >"$work/build.log" || { tail -5 "$work/build.log"; exit 1; }
  "$work/find_lua/app" "$conformance" >/dev/null
  for when in before after; do
    out=$(cmake -S "$source/tests/consumers/find_lua" -B "$work/find_lua_$when" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DVQMD5_DOC="$doc" -DHOST_SOURCE="$host_source" -DOTHER_LUA="$other" -DOTHER_LUA_WHEN="$when" 2>&1) &&
      { echo "Lua $other found $when vqmd5 (for $version): the configure went through"; exit 1; }
    out=$(tr -s ' \n' '  ' <<<"$out")
    [[ $out == *"vqmd5 was built for Lua $version, but find_package(Lua) found Lua $other."* ]] ||
      { echo "Lua $other found $when vqmd5 (for $version) stopped otherwise: $out"; exit 1; }
  done
  echo "ok: FindLua, for Lua $version as docs/embedding.md shows, and Lua $other refused before and after"
}

case $mode in
  find_package)
    install_prefix
    cmake -S "$source/tests/consumers/find_package" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DVQMD5_DOC="$doc" -DHOST_SOURCE="$host_source" -DLUA_LIBRARIES="$lua_libraries" \
      "${own_headers[@]}" >/dev/null
    cmake --build "$work/build" >"$work/build.log" || { tail -5 "$work/build.log"; exit 1; }
    find_lua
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
