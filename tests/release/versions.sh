#!/usr/bin/env bash
# The one version, set in the CMake project, everywhere a user or a program
# reads it. The build makes vqmd5.h (in the build tree and installed), the
# pkg-config file and the CMake package's version file from it; the files
# that must state it as they stand are checked against it: the rockspec's
# name and version, the README's and docs' release file names, the newest
# entries of CHANGELOG.md and debian/changelog, and md5sum.lua's --version.
# The CMake package takes a request for this release's major version and
# refuses an older or newer one. `dll` checks a Windows DLL's version resource.
#   versions.sh VERSION SOURCE_DIR BUILD_DIR INTERPRETER
#   versions.sh dll VERSION DLL WINDRES
set -euo pipefail
fail() { echo "FAIL: $*"; exit 1; }

if [ "$1" = dll ]; then
  version=$2 dll=$3 windres=$4
  IFS=. read -r major minor patch <<<"$version"
  rc=$("$windres" -i "$dll" -O rc)
  grep -q "FILEVERSION $major, $minor, $patch, 0" <<<"$rc" || fail "$dll: FILEVERSION is not $version"
  grep -q "PRODUCTVERSION $major, $minor, $patch, 0" <<<"$rc" || fail "$dll: PRODUCTVERSION is not $version"
  for field in FileVersion ProductVersion; do
    grep -Eq "VALUE \"$field\", \"$version\"" <<<"$rc" || fail "$dll: $field is not \"$version\""
  done
  echo "ok: $dll carries version $version"
  exit 0
fi

version=$1 source=$2 build=$3 interpreter=$4
IFS=. read -r major minor patch <<<"$version"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
pc=$(find "$work/prefix" -name '*vqmd5.pc' | head -n 1)
[ -n "$pc" ] || fail "no vqmd5.pc installed"
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
pc=$(basename "$pc" .pc)

# The pkg-config file.
pc_version=$(pkg-config --modversion "$pc")
[ "$pc_version" = "$version" ] || fail "the pkg-config file says $pc_version"

# The header, as a C program sees it: the build tree's, then the installed one.
cat > "$work/version.c" <<'C'
#include <stdio.h>
#include <vqmd5.h>
int main(void) {
    printf("%d.%d.%d %s %d\n", VQMD5_VERSION_MAJOR, VQMD5_VERSION_MINOR, VQMD5_VERSION_PATCH,
           VQMD5_VERSION, VQMD5_VERSION_NUM);
    return 0;
}
C
expected="$version $version $((major * 10000 + minor * 100 + patch))"
[ -f "$build/include/vqmd5.h" ] || fail "no vqmd5.h in $build/include"
for tree in build installed; do
  include=()
  [ $tree = build ] && include=(-I"$build/include")
  # shellcheck disable=SC2046
  cc -o "$work/version" "$work/version.c" "${include[@]}" $(pkg-config --cflags "$pc")
  [ "$("$work/version")" = "$expected" ] || fail "the $tree vqmd5.h says $("$work/version"), not $expected"
done

# The CMake package: each request, and whether this release meets it.
requests=("$version EXACT:found" "$major:found" "$major.$((minor + 1)):refused" "$((major + 1)):refused")
[ "$minor" -gt 0 ] && requests+=("$major.$((minor - 1)):found")
[ "$major" -gt 0 ] && requests+=("$((major - 1)).9:refused")
mkdir "$work/app"
for request in "${requests[@]}"; do
  cat > "$work/app/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(app NONE)
find_package(vqmd5 ${request%:*} CONFIG)
message(STATUS "vqmd5: found '\${vqmd5_FOUND}', version '\${vqmd5_VERSION}'")
CMAKE
  rm -rf "$work/app/build"
  cmake -S "$work/app" -B "$work/app/build" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "find_package(vqmd5 ${request%:*}) stopped the configure"; }
  case ${request#*:} in
    found) grep -q "vqmd5: found '1', version '$version'" "$work/log" ||
      { cat "$work/log"; fail "the CMake package refused find_package(vqmd5 ${request%:*})"; } ;;
    refused) grep -q "vqmd5: found '0'" "$work/log" ||
      { cat "$work/log"; fail "the CMake package $version took find_package(vqmd5 ${request%:*})"; } ;;
  esac
done

# The rockspec: one file, named for this version, whose source is this
# version's tarball.
rockspecs=("$source"/vqmd5-*.rockspec)
[ ${#rockspecs[@]} -eq 1 ] || fail "more than one rockspec: ${rockspecs[*]}"
rockspec=${rockspecs[0]}
case $(basename "$rockspec") in
  "vqmd5-$version"-[0-9]*.rockspec) ;;
  *) fail "$(basename "$rockspec") is not named for version $version" ;;
esac
revision=$(basename "$rockspec" .rockspec)
revision=${revision##*-}
"$interpreter" - "$rockspec" "$version" "$revision" <<'LUA' || fail "$rockspec does not agree"
local file, version, revision = ...
local rock = {}
if setfenv then
  assert(setfenv(assert(loadfile(file)), rock))()
else
  assert(loadfile(file, "t", rock))()
end
local function same(what, got, want)
  if got ~= want then error(("%s is %s, not %s"):format(what, tostring(got), want), 0) end
end
same("package", rock.package, "vqmd5")
same("version", rock.version, version .. "-" .. revision)
same("source.dir", rock.source.dir, "vqmd5-" .. version)
same("the source tarball", rock.source.url:match("[^/]*$"), "vqmd5-" .. version .. ".tar.gz")
-- The Lua versions the description names are those the dependency admits.
local low, below = rock.dependencies[1]:match("^lua >= 5%.(%d+), < 5%.(%d+)$")
assert(low, "the first dependency is not of the form lua >= 5.X, < 5.Y")
local range = ("5.%d to 5.%d"):format(tonumber(low) + 1, tonumber(below) - 1)
local said = rock.description.detailed:match("builds for Lua (5%.%d+ to 5%.%d+)")
same("the Lua versions the description names", said, range)
assert(rock.description.detailed:find("for Lua 5." .. low .. " and LuaJIT", 1, true),
  "the description does not name Lua 5." .. low .. " first")
LUA

# The CHANGELOG's newest release (under the changes not released yet, if
# any), and the Debian package's.
first_entry=$(grep -m1 -v '^## Unreleased$' <(grep '^## ' "$source/CHANGELOG.md"))
[[ $first_entry == "## $version "* || $first_entry == "## $version" ]] ||
  fail "CHANGELOG.md's newest release is '$first_entry', not $version"
first_line=$(head -n 1 "$source/debian/changelog")
[[ $first_line == "vqmd5 ($version)"* ]] || fail "debian/changelog begins '$first_line'"

# The README's version, and every release file that it and the docs name.
grep -q "^- Version: $version " "$source/README.md" || fail "README.md does not say '- Version: $version'"
stale=$(grep -noE 'vqmd5(-dev)?[-_][0-9]+\.[0-9]+\.[0-9]+' "$source/README.md" "$source"/docs/*.md |
  grep -vE "[-_]$version\$" || true)
[ -z "$stale" ] || fail "release files named for another version: $stale"

# md5sum.lua's --version, through the installed module.
cmod=$(find "$work/prefix" -name 'vqmd5.so' -printf '%h')
tool=$(LUA_CPATH="$cmod/?.so" "$interpreter" "$source/examples/md5sum.lua" --version | head -n 1)
[[ $tool == *" $version" ]] || fail "md5sum.lua --version says '$tool'"

echo "ok: version $version in vqmd5.h, the .pc file, the CMake package, the rockspec, the changelogs," \
  "the README and md5sum.lua"
