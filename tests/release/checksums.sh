#!/usr/bin/env bash
# SHA256SUMS lists every other file in dist/, each with its right sum.
#   checksums.sh DIST
set -euo pipefail
dist=$1
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS" | sort)
present=$(cd "$dist" && ls | grep -vx SHA256SUMS | sort)
if [ "$listed" != "$present" ]; then
  echo "FAIL: SHA256SUMS does not list exactly the files in dist/:"
  diff <(echo "$listed") <(echo "$present") || true
  exit 1
fi
(cd "$dist" && sha256sum --quiet -c SHA256SUMS)
echo "ok: SHA256SUMS lists the $(wc -l <<<"$present") other files in dist/, with their sums"
