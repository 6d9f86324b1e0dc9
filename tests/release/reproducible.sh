#!/usr/bin/env bash
# The release's artefacts made twice, from the same commit in different
# folders at different times, are the same bytes. For a zip that differs,
# its entries' listings are shown side by side.
#   reproducible.sh DIST AGAIN   (AGAIN holds the second making of some of DIST's files)
set -euo pipefail
dist=$1 again=$2
failed=0 compared=0
for file in "$again"/*; do
  name=$(basename "$file")
  compared=$((compared + 1))
  if ! cmp -s "$file" "$dist/$name"; then
    echo "FAIL: $name differs between two makings"
    case $name in
      *.zip | *.rock) diff <(zipinfo -v "$dist/$name") <(zipinfo -v "$file") | head -n 40 || true ;;
    esac
    failed=1
  fi
done
[ "$compared" -gt 0 ] || { echo "FAIL: nothing made a second time in $again"; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "ok: made twice, the same bytes: $(cd "$again" && ls | tr '\n' ' ')"
