#!/usr/bin/env bash
# The commands the README and the docs show, run as they stand there (each
# block taken from the page by tests/release/readme_block.sh), or, where a
# command installs packages or takes root and minutes, checked in a cheaper
# way that is still the command itself: apt-get lines simulated (-s), and
# the commands CI's own scripts run found in those scripts. Pages are read
# from the checkout; what the commands build goes to a scratch copy of it (a
# folder of links to its files), so the checkout is left as it was.
#   doc_commands.sh PART SOURCE_DIR BUILD_DIR [ARGS...]
# Exit 77 (skipped) with a line saying why, when what a part needs is absent.
set -euo pipefail
part=$1 source=$2 build=$3
shift 3
block() { bash "$source/tests/release/readme_block.sh" "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }

# .ci/run runs COMMAND as it stands, with no further arguments.
ci_runs() {
  grep -v '^ *#' "$source/.ci/run" | grep -qE "(^|[ \"'(])${1//./\\.}[[:space:]]*(\$|[\"');&|#])"
}
# A copy of the checkout to build in: links to its files, no build/.
copy() {
  mkdir -p "$work/checkout"
  local entry
  for entry in "$source"/* "$source"/.ci; do
    case ${entry##*/} in build | dist) continue ;; esac
    ln -s "$entry" "$work/checkout/"
  done
}
# A host that links the archive, with an empty package.cpath: only the
# lines under test (SNIPPET, included where they stand) can make
# require "vqmd5" succeed.
host_source() {
  cat <<'C'
#include <vqmd5.h>
#include <lauxlib.h>
#include <lualib.h>
#include <stdio.h>
int main(int argc, char **argv) {
    lua_State *L = luaL_newstate();
    int status;
    (void)argc;
    luaL_openlibs(L);
    luaL_dostring(L, "package.cpath = ''");
#ifdef SNIPPET
#include SNIPPET
#endif
    status = luaL_dofile(L, argv[1]);
    if (status != 0)
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_close(L);
    return status;
}
C
}

case $part in
  first-screen)
    # The first 24 lines of 80 columns: what vqmd5 is, a use example, the
    # caution, that no release is published and the command that makes the
    # packages, and each route's commands as the sections below show them.
    screen=$(head -n 24 "$source/README.md")
    long=$(awk 'length($0) > 80 { print NR ": " $0 }' <<<"$screen")
    [ -z "$long" ] || fail "README lines past 80 columns on the first screen: $long"
    for text in 'MD5 for Lua' 'require "vqmd5"' '```lua' '**Caution:**' 'not a vetted' \
      'No release is published yet' '`bash scripts/release.sh`' 'Debian 12' 'LuaRocks' 'Windows' 'CMake' \
      'Lua 5.5'; do
      grep -qF -- "$text" <<<"$screen" || fail "the README's first screen does not say '$text'"
    done
    # Every command in a route line, found in a block of the page.
    blocks=$(awk '/^```sh/ { inside = 1; next } inside && /^```/ { inside = 0 } inside' "$source/README.md" |
      sed 's/ *#.*//')
    routes=$(grep '^[- ] ' <<<"$screen" | grep -o '`[a-z][^`]*`' | tr -d '`' |
      grep -E '^(apt-get|luarocks|cmake) ' | sed 's/ && /\n/g')
    [ "$(wc -l <<<"$routes")" -ge 5 ] || fail "the first screen's routes show these commands only: $routes"
    while read -r command; do
      grep -qF -- "$command" <<<"$blocks" || fail "the first screen's '$command' is in no block of the README"
    done <<<"$routes"
    # The quick start: the demo and the test command, which is what CI runs
    # (in whatever root CI makes).
    commands=$(block "$source/README.md" "## Quick start")
    [ "$(sed 's/ *#.*//' <<<"$commands")" = "$(printf '%s\n' 'bash scripts/demo.sh' 'bash scripts/test.sh')" ] ||
      fail "the quick start's commands are now: $commands"
    ci_runs "$(sed -n 2p <<<"$commands" | sed 's/ *#.*//')" || fail ".ci/run does not run the README's test command"
    echo "ok: the README's first screen"
    ;;
  demo)
    copy
    out=$(cd "$work/checkout" && bash scripts/demo.sh) || fail "$out"
    sum=$(md5sum <"$source/README.md" | cut -d' ' -f1)
    grep -q "^md5.sum *$sum " <<<"$out" || fail "the demo printed: $out; md5sum says $sum"
    grep -qx "round trip *ok" <<<"$out" || fail "no round trip: $out"
    echo "ok: bash scripts/demo.sh"
    ;;
  cmake)
    # The README's CMake section: the package line simulated, then the
    # build, an install into a scratch DESTDIR, and the interpreter loading it.
    commands=$(block "$source/README.md" "**CMake**")
    apt_line=$(head -n 1 <<<"$commands")
    [[ $apt_line == "apt-get install "* ]] || fail "the CMake block does not begin with its apt-get line"
    ${apt_line/apt-get install/apt-get install -s -q} >/dev/null || fail "$apt_line: apt-get cannot install it"
    copy
    dest=$work/dest
    out=$(cd "$work/checkout" && DESTDIR=$dest LUA_CPATH="$dest/usr/local/lib/lua/5.1/?.so" \
      bash -euo pipefail -c "$(tail -n +2 <<<"$commands")" 2>&1) || fail "$out"
    [ -f "$dest/usr/local/lib/lua/5.1/vqmd5.so" ] || fail "no /usr/local/lib/lua/5.1/vqmd5.so installed"
    [ "$(tail -n 1 <<<"$out")" = 16 ] || fail "the CMake block ended: $out"
    # Which file require loads: that one, as the LuaRocks section shows it.
    which=$(block "$source/README.md" "To see which file")
    out=$(LUA_CPATH="$dest/usr/local/lib/lua/5.1/?.so;;" bash -euo pipefail -c "$which" 2>&1) || fail "$out"
    [ "$out" = "$dest/usr/local/lib/lua/5.1/vqmd5.so" ] || fail "$which printed: $out"
    # The install undone, as the page shows it: nothing of it left. The
    # manifest names the files without DESTDIR, so the command reads a copy
    # of it with DESTDIR put in front.
    undo=$(block "$source/README.md" "To undo the install")
    manifest=$work/checkout/build/install_manifest.txt
    [[ $undo == *" build/install_manifest.txt" ]] || fail "the undo command changed: $undo"
    sed "s|^|$dest|" "$manifest" >"$work/manifest-in-destdir.txt"
    out=$(cd "$work/checkout" &&
      bash -euo pipefail -c "${undo/build\/install_manifest.txt/$work/manifest-in-destdir.txt}" 2>&1) ||
      fail "$undo: $out"
    left=$(find "$dest" -type f)
    [ -z "$left" ] || fail "$undo left: $left"
    echo "ok: the README's CMake commands, which file loads, and the install undone"
    ;;
  api)
    # The README's Lua examples, in order, against what their --> comments say.
    lua=$1 cpath=$2
    awk '/^## API/ { api = 1 } /^## Caution/ { api = 0 }
      api && /^```lua/ { inside = 1; next } inside && /^```/ { inside = 0; next } inside' \
      "$source/README.md" >"$work/api.lua"
    # And the example on the first screen, the page's first Lua block, by itself.
    awk '/^```lua/ { inside = 1; next } inside && /^```/ { exit } inside' "$source/README.md" >"$work/first.lua"
    for example in first api; do
      expected=$(sed -n 's/.*--> *//p' "$work/$example.lua")
      [ -n "$expected" ] || fail "the README's $example example shows no --> output"
      out=$(cd "$source" && LUA_CPATH="$cpath" "$lua" "$work/$example.lua" 2>&1) || fail "$out"
      [ "$out" = "$expected" ] || fail "the README's $example example printed '$out', not '$expected'"
    done
    echo "ok: the README's API examples, and the first screen's"
    ;;
  preload)
    # The registration in package.preload, as the README and docs/embedding.md
    # show it, in a host that links the archive; and, without it, require
    # does not find the module.
    lua_include=$1 archive=$2 version=$4 lua_libraries=()
    for library in ${3//:/ }; do
      case $library in /*) lua_libraries+=("$library") ;; *) lua_libraries+=("-l$library") ;; esac
    done
    host_source >"$work/host.c"
    awk '/^```c$/ { inside = 1; next } inside && /^```/ { exit } inside' \
      <(sed -n '/^### Linking it in/,$p' "$source/README.md") >"$work/readme.c"
    embedding=$(awk '/^Register the entry point/ { found = 1 } found && /^```c$/ { inside = 1; next }
      inside && /^```/ { exit } inside' "$source/docs/embedding.md")
    if [ "$version" = 5.1 ]; then
      sed -n '1,/^\/\* Lua 5.2/p' <<<"$embedding" | sed '$d' >"$work/embedding.c"
      snippets="readme embedding"
    else
      { echo '#include <vqmd5.h>'; sed -n '/^\/\* Lua 5.2/,$p' <<<"$embedding"; } >"$work/embedding.c"
      snippets=embedding
    fi
    cat >"$work/script.lua" <<'LUA'
local md5 = require "vqmd5"
assert(#md5.sum("x") == 16)
-- A module loaded from a file is in package.loaded under its name, with no preload entry.
print(package.preload.vqmd5 and "loaded" or "loaded from vqmd5.so")
LUA
    # Without the registration, but with the build's folder on the C path:
    # a static Lua exported to the modules (-Wl,-E), and not; and Debian's
    # shared Lua, where these headers are its.
    echo 'luaL_dostring(L, "package.cpath = os.getenv(\"VQMD5_DOC_CPATH\")");' >"$work/cpath.c"
    cp "$work/cpath.c" "$work/cpath-unexported.c"
    shared=""
    if [ "$(pkg-config --cflags "lua$version" 2>/dev/null)" = "-I$lua_include " ] ||
      [ "$(pkg-config --cflags "lua$version" 2>/dev/null)" = "-I$lua_include" ]; then
      cp "$work/cpath.c" "$work/cpath-shared.c"
      shared=cpath-shared
    fi
    for snippet in $snippets none cpath cpath-unexported $shared; do
      define=() libraries=("$archive" "${lua_libraries[@]}")
      [ "$snippet" = none ] || define=(-DSNIPPET="\"$work/$snippet.c\"")
      # A module loaded from a file needs the Lua API exported to it.
      [ "$snippet" = cpath ] && define+=(-Wl,-E)
      # shellcheck disable=SC2207
      [ "$snippet" = cpath-shared ] && libraries=("$archive" $(pkg-config --libs "lua$version"))
      # vqmd5.h: made in the build tree, or in the checkout.
      cc -o "$work/host-$snippet" "${define[@]}" -I"$build/include" -I"$source/include" -I"$lua_include" "$work/host.c" \
        "${libraries[@]}" 2>&1 || fail "the $snippet snippet does not build"
      out=$(VQMD5_DOC_CPATH="$build/?.so" "$work/host-$snippet" "$work/script.lua" 2>&1) && status=0 || status=$?
      if [ "$snippet" = cpath ] || [ "$snippet" = cpath-shared ]; then
        [ "$status" -eq 0 ] && [ "$out" = "loaded from vqmd5.so" ] ||
          fail "without the registration, with vqmd5.so on the C path ($snippet): $out"
      elif [ "$snippet" = cpath-unexported ]; then
        [ "$status" -ne 0 ] && [[ $out == *"undefined symbol"* ]] ||
          fail "a static Lua not exported to the modules loaded vqmd5.so: $out"
      elif [ "$snippet" = none ]; then
        [ "$status" -ne 0 ] && [[ $out == *"module 'vqmd5' not found"* ]] ||
          fail "without the registration: $out"
      else
        [ "$status" -eq 0 ] && [ "$out" = loaded ] || fail "with the $snippet snippet: $out"
      fi
    done
    echo "ok: the package.preload registration ($snippets); without it vqmd5.so from the C path" \
      "(${shared:+a shared Lua, }a static one with -Wl,-E, \"undefined symbol\" without), or \"module 'vqmd5' not found\""
    ;;
  pkg-config)
    # docs/embedding.md's pkg-config line, as it stands, against an install.
    commands=$(block "$source/docs/embedding.md" "Through pkg-config")
    cmake --install "$build" --prefix "$work/prefix" >/dev/null
    mkdir "$work/app"
    cp "$source/tests/embed/preload_host.c" "$work/app/app.c"
    (cd "$work/app" && PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" bash -euo pipefail -c "$commands") ||
      fail "$commands"
    "$work/app/app" "$source/tests/conformance/conformance.lua" >/dev/null || fail "the application failed"
    echo "ok: $commands"
    ;;
  per-lua)
    # The README's lines for one Lua of several in a prefix, for Lua 5.4.
    # Built where the README's CMake lines build, so that the compiler cache
    # has the engine's objects from docs_cmake's build.
    copy
    cmake -S "$work/checkout" -B "$work/checkout/build" -DVQMD5_LUA=lua5.4 -DVQMD5_INSTALL_PER_LUA=ON >/dev/null
    cmake --build "$work/checkout/build" >/dev/null
    cmake --install "$work/checkout/build" --prefix "$work/prefix" >/dev/null
    [ -f "$work/prefix/lib/pkgconfig/lua5.4-vqmd5.pc" ] || fail "no lua5.4-vqmd5.pc installed"
    commands=$(block "$source/README.md" "### Linking it in" | grep '^cc ')
    mkdir "$work/app"
    cp "$source/tests/embed/preload_host.c" "$work/app/app.c"
    (cd "$work/app" && PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" bash -euo pipefail -c "$commands") ||
      fail "$commands"
    "$work/app/app" "$source/tests/conformance/conformance.lua" >/dev/null || fail "the application failed"
    snippet=$(awk '/^```cmake$/ { inside = 1; next } inside && /^```/ { exit } inside' \
      <(sed -n '/^### Linking it in/,$p' "$source/README.md"))
    mkdir "$work/cmake-app"
    printf 'cmake_minimum_required(VERSION 3.21)\nproject(app C)\n%s\n' "$snippet" >"$work/cmake-app/CMakeLists.txt"
    echo 'message(STATUS "vqmd5 for Lua ${vqmd5_LUA_VERSION}")' >>"$work/cmake-app/CMakeLists.txt"
    out=$(cmake -S "$work/cmake-app" -B "$work/cmake-app/build" -DCMAKE_PREFIX_PATH="$work/prefix" 2>&1) ||
      fail "$out"
    grep -q "vqmd5 for Lua 5.4" <<<"$out" || fail "$out"
    echo "ok: the README's lines for Lua 5.4 among several"
    ;;
  debian)
    # Only the Debian packages: apt-get build-dep simulated (as root it
    # installs), then dpkg-buildpackage in a copy of the checkout.
    commands=$(block "$source/README.md" "**Only the Debian packages**")
    build_dep=$(head -n 1 <<<"$commands" | sed 's/ *#.*//')
    [[ $build_dep == "apt-get build-dep "* ]] || fail "the block does not begin with apt-get build-dep"
    (cd "$source" && ${build_dep/apt-get build-dep/apt-get build-dep -s -q} >/dev/null) ||
      fail "$build_dep: apt-get cannot install the build dependencies"
    (cd "$source" && dpkg-checkbuilddeps >/dev/null 2>&1) ||
      skip "dpkg-buildpackage: the build dependencies are not installed ($build_dep installs them)"
    mkdir "$work/parent"
    (cd "$source" && git ls-files -z 2>/dev/null | tar -c --null -T - 2>/dev/null) >"$work/tree.tar" ||
      (cd "$source" && tar -c --exclude=./build --exclude=./dist --exclude=./.git . >"$work/tree.tar")
    mkdir "$work/parent/vqmd5" && tar -xf "$work/tree.tar" -C "$work/parent/vqmd5"
    # The copy as a checkout of its own, to see what the build leaves in it.
    (cd "$work/parent/vqmd5" && git init -q && git add -A &&
      git -c user.name=test -c user.email=test@example.org commit -q -m tree) || fail "git cannot make the copy"
    out=$(cd "$work/parent/vqmd5" && bash -euo pipefail -c "$(sed -n 2p <<<"$commands")" 2>&1) ||
      { tail -n 30 <<<"$out"; fail "dpkg-buildpackage failed"; }
    for package in $(sed -n 2p <<<"$commands" | grep -o '\.\./[^ ]*\.deb'); do
      [ -f "$work/parent/vqmd5/$package" ] || fail "no $package"
      listing=$(dpkg-deb -c "$work/parent/vqmd5/$package")
      grep -q vqmd5 <<<"$listing" || fail "$package holds no vqmd5"
    done
    # The example tools, where README.Debian says they are.
    listing=$(dpkg-deb -c "$work/parent"/lua-vqmd5_*.deb)
    for file in README.Debian examples/md5sum.lua examples/md5sum_printable.lua examples/md5crypt.lua \
      examples/hmac.lua examples/key_input.lua; do
      grep -q " \./usr/share/doc/lua-vqmd5/$file\$" <<<"$listing" || fail "lua-vqmd5 has no /usr/share/doc/lua-vqmd5/$file"
    done
    left=$(cd "$work/parent/vqmd5" && git status --porcelain)
    [ -z "$left" ] || fail "dpkg-buildpackage left in the checkout: $left"
    ! ls "$work/parent"/*dbgsym* >/dev/null 2>&1 || fail "dpkg-buildpackage wrote $(ls "$work/parent"/*dbgsym*)"
    echo "ok: the Debian packages alone, with dpkg-buildpackage, the example tools in lua-vqmd5, the checkout clean"
    ;;
  apt)
    # Every apt-get install line the README and the docs show, in a block or
    # in the text, simulated: each names packages Debian 12 has.
    for page in README.md $(cd "$source" && ls docs/*.md); do
      grep -o 'apt-get install --no-remove [^`#]*\|apt-get install [a-z][^`#]*' "$source/$page" |
        grep -v '\./dist' | sed 's/[ .:;,)]*$//' | grep -v -- '--no-remove$' || true
    done | sort -u | while read -r line; do
      if [[ $line == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "SKIPPED: $line: this machine has no i386 architecture"
        continue
      fi
      # shellcheck disable=SC2086
      ${line/apt-get install/apt-get install -s -q} >/dev/null 2>&1 || { echo "FAILED: $line"; exit 1; }
      echo "ok: $line"
    done
    ;;
  ci)
    # Commands that take root and many minutes, shown as CI's scripts run them.
    ci_runs "bash scripts/portability.sh" || fail ".ci/run does not run portability.sh"
    [ "$(block "$source/docs/platforms.md" "# Other targets" | sed 's/ *#.*//')" = "bash scripts/portability.sh" ] ||
      fail "docs/platforms.md's first command is not bash scripts/portability.sh"
    ci_runs "bash scripts/release.sh" || fail ".ci/run does not run release.sh"
    # The README: CI runs docs_debian and docs_windows after those, and neither may skip there.
    grep -v '^ *#' "$source/.ci/run" | grep -qF "ctest --test-dir build/test -R '^docs_(debian|windows)\\\$'" &&
      grep -v '^ *#' "$source/.ci/run" | grep -qF '! grep -q Skipped' ||
      fail ".ci/run does not run docs_debian and docs_windows, refusing a skip"
    for page in README.md docs/development.md; do
      grep -qF '`bash scripts/release.sh`' "$source/$page" || fail "$page does not show bash scripts/release.sh"
    done
    # The README's check of dist/, from the folder that holds it, on a dist/
    # summed as release.sh sums it; and a changed file fails it.
    grep -qF "sh -c 'cd \"\$1\" && sha256sum -- * > SHA256SUMS' sh \"\$dist\"" "$source/scripts/release.sh" ||
      fail "release.sh no longer writes SHA256SUMS inside dist/"
    check=$(block "$source/README.md" "To check the files")
    mkdir -p "$work/release/dist"
    echo one >"$work/release/dist/a.deb" && echo two >"$work/release/dist/b.zip"
    (cd "$work/release/dist" && sha256sum -- * >SHA256SUMS)
    (cd "$work/release" && bash -euo pipefail -c "$check" >/dev/null) || fail "$check failed on a good dist/"
    echo changed >"$work/release/dist/b.zip"
    (cd "$work/release" && bash -euo pipefail -c "$check" >/dev/null 2>&1) && fail "$check passed a changed file"
    # docs/reliability.md's preset line, as scripts/test.sh runs it (with -j).
    line=$(block "$source/docs/reliability.md" "- Sanitizers")
    [ "$line" = 'cmake --preset asan && cmake --build --preset asan && ctest --preset asan' ] ||
      fail "docs/reliability.md's preset line is now: $line"
    grep -qF 'cmake --preset "$1" && cmake --build --preset "$1" -j"$jobs" && ctest --preset "$1" -j"$jobs"' \
      "$source/scripts/test.sh" || fail "scripts/test.sh no longer runs the presets as docs/reliability.md shows"
    # The sanitizer presets' tests leave out the large ones: CTest's list,
    # by each test preset, of a build folder that has one of each.
    mkdir -p "$work/presets"
    cp "$source/CMakePresets.json" "$work/presets/"
    for preset in asan tsan; do
      mkdir -p "$work/presets/build/$preset"
      printf '%s\n' 'add_test(small true)' 'add_test(big true)' 'set_tests_properties(big PROPERTIES LABELS large)' \
        >"$work/presets/build/$preset/CTestTestfile.cmake"
      listed=$(cd "$work/presets" && ctest --preset "$preset" -N | sed -n 's/^ *Test *#[0-9]*: //p' | tr '\n' ' ')
      [ "$listed" = "small " ] || fail "ctest --preset $preset runs: $listed(not only the tests that are not large)"
    done
    echo "ok: the commands CI's scripts run"
    ;;
  large)
    # docs/reliability.md's lines on the large tests, against this build's
    # tests (a copy of its CTest files, so that CTest's own log stays its own).
    [ "$build" = "$source/build/test" ] || skip "the lines read build/test; this build is $build"
    commands=$(block "$source/docs/reliability.md" "- Huge inputs")
    # Not in coreutils/, which coreutils_md5sum's tests empty and fill as they run.
    (cd "$build" && find . -path ./coreutils -prune -o -name CTestTestfile.cmake -print) | while read -r file; do
      mkdir -p "$work/build/test/$(dirname "$file")" && cp "$build/$file" "$work/build/test/$file"
    done
    first=$(sed -n 1p <<<"$commands") second=$(sed -n 2p <<<"$commands")
    # The first line is of a run without --quick.
    out=$(cd "$work" && env -u VQMD5_QUICK bash -c "$first" 2>&1) && fail "under ulimit -v, engine_large passed: $out"
    grep -q "FAILED: this test needs about 4.1 GiB of memory" <<<"$out" || fail "$out"
    out=$(cd "$work" && bash -c "$second" 2>&1) || fail "$out"
    grep -q "Passed" <<<"$out" && fail "VQMD5_QUICK ran a large test: $out"
    [ "$(grep -c '\*\*\*Skipped' <<<"$out")" -ge 3 ] || fail "$out"
    echo "ok: docs/reliability.md's lines on the large tests"
    ;;
  fuzz)
    # docs/reliability.md's longer fuzzer run, from the checkout with the
    # asan build in build/asan, for 3 seconds instead of 3600.
    [ "$build" = "$source/build/asan" ] || skip "the fuzz command reads build/asan; this build is $build"
    commands=$(block "$source/docs/reliability.md" "- Fuzzing")
    grep -q -- '-max_total_time=3600 ' <<<"$commands" || fail "the fuzz command changed: $commands"
    out=$(cd "$source" && bash -euo pipefail -c "${commands/-max_total_time=3600 /-max_total_time=3 }" 2>&1) ||
      fail "$out"
    grep -q "Done [0-9]* runs" <<<"$out" || fail "$out"
    echo "ok: the fuzzer run docs/reliability.md shows"
    ;;
  lua55)
    # Lua 5.5: README's and docs/embedding.md's lines with the interpreter
    # scripts/lua55.sh built (this test runs inside it), then the build
    # against lua.org's layout, headers in lua-5.5.0/src.
    lua_include=$1
    [ "$build" = "$source/build/test-lua5.5" ] || skip "the Lua 5.5 lines read build/test-lua5.5; this build is $build"
    for page_marker in "README.md|**Lua 5.5**" "docs/embedding.md|An interpreter to load it"; do
      page=${page_marker%%|*}
      out=$(cd "$source" && bash -euo pipefail -c "$(block "$source/$page" "${page_marker#*|}")" 2>&1) ||
        fail "$page: $out"
      [ "$out" = "$(printf 'Lua 5.5\t16')" ] || fail "$page's Lua 5.5 lines printed: $out"
    done
    copy
    # lua.org's tarball where the page puts it, beside the checkout, in its layout.
    mkdir -p "$work/lua-5.5.0/src"
    cp "$lua_include"/*.h "$work/lua-5.5.0/src/"
    tar -czf "$work/lua-5.5.0.tar.gz" -C "$work" lua-5.5.0 && rm -r "$work/lua-5.5.0"
    commands=$(block "$source/docs/embedding.md" "## Lua 5.5")
    out=$(cd "$work/checkout" && DESTDIR=$work/dest bash -euo pipefail -c "$commands" 2>&1) || fail "$out"
    [ -f "$work/dest/usr/local/lib/lua/5.5/vqmd5.so" ] || fail "no /usr/local/lib/lua/5.5/vqmd5.so"
    interpreter=$(dirname "$(find "$source/build/lua5.5" -name lua.h | head -n 1)")/lua
    out=$(LUA_CPATH="$work/dest/usr/local/lib/lua/5.5/?.so" "$interpreter" -e 'print(#require("vqmd5").sum("x"))')
    [ "$out" = 16 ] || fail "the installed 5.5 module: $out"
    echo "ok: the Lua 5.5 lines"
    ;;
  windows)
    # docs/platforms.md's steps 2 to 4 for 64-bit Windows, as they stand.
    # Run only where step 1's packages are in (and portability.sh's googletest): a test installs nothing.
    step1=$(block "$source/docs/platforms.md" "1. Install the compilers")
    for package in ${step1#apt-get install --no-remove } googletest; do
      dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        skip "docs/platforms.md's Windows steps need $package (step 1 installs it)"
    done
    copy
    steps=$(for marker in "2. Get Lua 5.1" "3. Build the module" "4. Put"; do
      block "$source/docs/platforms.md" "$marker"; done)
    export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
    out=$(cd "$work/checkout" && bash -euo pipefail -c "$steps" 2>&1) || { tail -n 30 <<<"$out"; fail "the steps failed"; }
    [ "$(tail -n 1 <<<"$out" | tr -d '\r')" = 16 ] || { tail -n 30 <<<"$out"; fail "the Windows steps did not print 16"; }
    echo "ok: docs/platforms.md's Windows steps"
    ;;
  bench)
    # Run only where its packages are in: a test installs nothing.
    for package in $(sed -n 's/^ensure_packages "${BUILD_PACKAGES\[@\]}" //p' "$source/scripts/bench.sh"); do
      dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        skip "bash scripts/bench.sh needs $package, which it installs as root"
    done
    copy
    # The pictures go to the copy's docs/images, not the checkout's.
    rm "$work/checkout/docs" && mkdir -p "$work/checkout/docs/images"
    ln -s "$source"/docs/*.md "$work/checkout/docs/"
    out=$(cd "$work/checkout" && bash scripts/bench.sh 2>&1) || { tail -n 30 <<<"$out"; fail "bench.sh failed"; }
    # Its tables: the engine's for each compiler, the Lua functions' for each host.
    for text in "== CPU: " "== The Lua functions under Lua 5.1" "== The Lua functions under LuaJIT" \
      "== By message size, under Lua 5.1" "== By message size, under LuaJIT"; do
      grep -qF "$text" <<<"$out" || { echo "$out"; fail "bench.sh printed no '$text'"; }
    done
    [ "$(grep -c "^== md5_compute beside OpenSSL's MD5, .*clang\|^== md5_compute beside OpenSSL's MD5, g++" \
      <<<"$out")" -eq 2 ] || { echo "$out"; fail "bench.sh printed no engine table for each compiler"; }
    # The two pictures, naming the CPU and both hosts.
    cpu=$(sed -n 's/^== CPU: //p' <<<"$out")
    source "$source/tests/scripts/bench_pictures.sh"
    check_bench_pictures "$work/checkout/docs/images" "$cpu" "Lua 5.1" "LuaJIT" "g++"
    echo "ok: bash scripts/bench.sh, and the pictures it draws"
    ;;
  *)
    echo "unknown part $part" >&2
    exit 2
    ;;
esac
