#!/usr/bin/env bash
# Prints the first ```sh block that follows the first line of README.md
# beginning with MARKER, so that a test runs the commands as the README
# shows them.
#   readme_block.sh README MARKER
set -euo pipefail
block=$(awk -v marker="$2" 'index($0, marker) == 1 { found = 1 }
  found && /^```sh/ { inside = 1; next } inside && /^```/ { exit } inside' "$1")
[ -n "$block" ] || { echo "no sh block after '$2' in $1" >&2; exit 1; }
echo "$block"
