#!/usr/bin/env bash
# Prints the first ```sh block that follows the first line of a page
# (README.md, or any of docs/) beginning with MARKER, so that a test runs the
# commands as the page shows them. A block indented under a list item is
# printed without its indentation.
#   readme_block.sh PAGE MARKER
set -euo pipefail
block=$(awk -v marker="$2" 'index($0, marker) == 1 { found = 1 }
  found && !inside && /^[[:space:]]*```sh/ { inside = 1; indent = index($0, "`") - 1; next }
  inside && /^[[:space:]]*```/ { exit }
  inside { print substr($0, indent + 1) }' "$1")
[ -n "$block" ] || { echo "no sh block after '$2' in $1" >&2; exit 1; }
echo "$block"
