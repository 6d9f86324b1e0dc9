#!/usr/bin/env bash
# The one version, set in the CMake project, everywhere a user or a program
# reads it: vqmd5.h's macros, the rockspec's name and version, the README, the CHANGELOG,
# the Debian changelog, and, once installed, the pkg-config file and the
# CMake package's version file. `dll` checks a Windows DLL's version resource.
#   versions.sh VERSION SOURCE_DIR BUILD_DIR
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

version=$1 source=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The header, as a C program sees it.
cat > "$work/version.c" <<'C'
#include <stdio.h>
#include <vqmd5.h>
int main(void) {
    printf("%d.%d.%d %s %d\n", VQMD5_VERSION_MAJOR, VQMD5_VERSION_MINOR, VQMD5_VERSION_PATCH,
           VQMD5_VERSION, VQMD5_VERSION_NUM);
    return 0;
}
C
IFS=. read -r major minor patch <<<"$version"
cc -o "$work/version" "$work/version.c" -I"$source/include" $(pkg-config --cflags "${VQMD5_LUA:-lua5.1}")
expected="$version $version $((major * 10000 + minor * 100 + patch))"
[ "$("$work/version")" = "$expected" ] || fail "vqmd5.h says $("$work/version"), not $expected"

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
lua5.1 - "$rockspec" "$version" "$revision" <<'LUA' || fail "$rockspec does not agree"
local file, version, revision = ...
local rock = {}
assert(setfenv(assert(loadfile(file)), rock))()
local function same(what, got, want)
  if got ~= want then error(("%s is %s, not %s"):format(what, tostring(got), want), 0) end
end
same("package", rock.package, "vqmd5")
same("version", rock.version, version .. "-" .. revision)
same("source.dir", rock.source.dir, "vqmd5-" .. version)
same("the source tarball", rock.source.url:match("[^/]*$"), "vqmd5-" .. version .. ".tar.gz")
LUA

# The CHANGELOG's newest released entry (past the changes not yet released,
# if any), and the Debian package's.
first_entry=$(grep '^## ' "$source/CHANGELOG.md" | grep -vx '## Unreleased' | head -n 1)
[[ $first_entry == "## $version "* || $first_entry == "## $version" ]] ||
  fail "CHANGELOG.md's newest entry is '$first_entry', not $version"
first_line=$(head -n 1 "$source/debian/changelog")
[[ $first_line == "vqmd5 ($version)"* ]] || fail "debian/changelog begins '$first_line'"

# The README's, which names the release's files.
grep -q "^- Version: $version " "$source/README.md" || fail "README.md does not say '- Version: $version'"

# What is installed: the pkg-config file and the CMake package.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
pc_version=$(PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name '*vqmd5.pc' | head -n 1)") \
  pkg-config --modversion "$(basename "$(find "$work/prefix" -name '*vqmd5.pc' | head -n 1)" .pc)")
[ "$pc_version" = "$version" ] || fail "the pkg-config file says $pc_version"
config_version=$(find "$work/prefix" -name vqmd5ConfigVersion.cmake)
[ -n "$config_version" ] || fail "no vqmd5ConfigVersion.cmake installed"
cat > "$work/check.cmake" <<CMAKE
set(PACKAGE_FIND_VERSION $version)
set(PACKAGE_FIND_VERSION_MAJOR $major)
include("$config_version")
if(NOT PACKAGE_VERSION STREQUAL "$version" OR NOT PACKAGE_VERSION_EXACT)
  message(FATAL_ERROR "vqmd5ConfigVersion.cmake says \${PACKAGE_VERSION}")
endif()
CMAKE
cmake -P "$work/check.cmake" || fail "the CMake package's version"
echo "ok: version $version in vqmd5.h, the rockspec, the changelogs, the .pc file and the CMake package"
