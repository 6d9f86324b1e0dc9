#!/bin/bash
# examples/md5sum_printable.lua is what scripts/printable.sh writes from this
# system's glibc, when that is the glibc the data names (else skipped: the
# data stays that of the glibc md5sum.lua is matched against).
set -euo pipefail
root=$1
committed=$(sed -n 's/^  glibc = "\(.*\)",$/\1/p' "$root/examples/md5sum_printable.lua")
here=$(getconf GNU_LIBC_VERSION | sed 's/^glibc //')
if [ "$committed" != "$here" ]; then
  echo "SKIPPED: the data is glibc $committed's, this system has glibc $here"
  exit 77
fi
diff -u "$root/examples/md5sum_printable.lua" <(bash "$root/scripts/printable.sh" -)
