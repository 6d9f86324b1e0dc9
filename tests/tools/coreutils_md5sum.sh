#!/usr/bin/env bash
# Runs coreutils' own md5sum tests (tests/misc/md5sum.pl, md5sum-bsd.sh,
# md5sum-newline.pl and md5sum-parallel.sh from Debian's coreutils source
# package) against examples/md5sum.lua under one Lua interpreter. An md5sum
# first in PATH runs the tool and puts md5sum's name back into what it writes
# to standard error: nothing else is changed.
#   coreutils_md5sum.sh INTERPRETER EXAMPLES_DIR MODULE_CPATH WORK_DIR
# The source is fetched once into WORK_DIR (adding deb-src entries that mirror
# the configured archive when there are none, as root). When it cannot be had
# the test is skipped with one line (exit 77), except when CI is set: then it
# fails.
set -euo pipefail
interpreter=$1 examples=$2 cpath=$3 work=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/packages.sh"
mkdir -p "$work"

unavailable() {
  if [ -n "${CI:-}" ]; then
    echo "FAILED: coreutils' source is needed: $*" >&2
    exit 1
  fi
  echo "SKIPPED: coreutils' md5sum tests: $*"
  exit 77
}

# One fetch for all interpreters: the first run holds the lock.
fetch_source() {
  ls -d "$work"/source/coreutils-*/tests/misc >/dev/null 2>&1 && return 0
  if ! apt-get source --print-uris coreutils >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || unavailable "no deb-src entries, and adding them needs root"
    add_deb_src_entries >/dev/null 2>&1 || unavailable "adding deb-src entries failed"
  fi
  rm -rf "$work/source" && mkdir -p "$work/source"
  (cd "$work/source" && apt-get source -q coreutils >/dev/null 2>&1) ||
    unavailable "apt-get source coreutils failed"
}
exec 9>"$work/source.lock"
flock 9
fetch_source
flock -u 9
source_dir=$(ls -d "$work"/source/coreutils-*/ | head -n 1)
source_dir=${source_dir%/}

name=$(basename "$interpreter")
run=$work/$name
rm -rf "$run" && mkdir -p "$run/src"
# Standard error goes through sed, standard output straight out: each line
# is still one write of the tool's.
cat > "$run/src/md5sum" <<WRAPPER
#!/bin/bash
set -o pipefail
export LUA_CPATH='$cpath;;'
{ '$interpreter' '$examples/md5sum.lua' "\$@" 2>&1 1>&3 3>&- | sed 's/md5sum\.lua/md5sum/g' >&2 3>&-; } 3>&1
WRAPPER
chmod +x "$run/src/md5sum"

status=0
for test in md5sum.pl md5sum-bsd.sh md5sum-newline.pl md5sum-parallel.sh; do
  log=$run/$test.log
  # As coreutils' test harness sets them (tests/local.mk).
  if (cd "$run" && env -u LANGUAGE -u LC_ALL LANG=C LC_ALL=C srcdir="$source_dir" \
      built_programs=md5sum abs_top_builddir="$run" abs_top_srcdir="$source_dir" PATH="$run/src:$PATH" \
      VERSION=9.1 fail=0 \
      bash -c 'case $1 in
          *.pl) exec perl -w -I"$srcdir/tests" -MCuSkip -MCoreutils -M"CuTmpdir qw($1)" "$srcdir/tests/misc/$1" ;;
          *) exec bash "$srcdir/tests/misc/$1" ;;
        esac' _ "$test") > "$log" 2>&1; then
    echo "PASS $test ($name)"
  else
    echo "FAIL $test ($name):"
    sed 's/^/  /' "$log"
    status=1
  fi
done
exit $status
