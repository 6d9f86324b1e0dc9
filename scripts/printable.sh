#!/bin/bash
# Writes examples/md5sum_printable.lua: the code points above U+007F that
# this system's glibc does not count as printable in its C.UTF-8 locale
# (iswprint), which md5sum.lua needs to quote names as md5sum does with
# that glibc. Run it again after a glibc upgrade changes Unicode's tables.
#   bash scripts/printable.sh [OUTPUT]    (default examples/md5sum_printable.lua; - for standard output)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages gcc libc6-dev
output=${1:-$root/examples/md5sum_printable.lua}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Prints glibc's version, then one range (first-last, or one code point) a
# line. Surrogates are no characters at all: md5sum.lua refuses them before
# it looks here, so they end a range and never start one.
cat > "$work/printable.c" <<'C'
#include <gnu/libc-version.h>
#include <locale.h>
#include <stdio.h>
#include <wctype.h>

int main(void) {
  if (!setlocale(LC_CTYPE, "C.UTF-8")) {
    fputs("printable: no C.UTF-8 locale\n", stderr);
    return 1;
  }
  printf("%s\n", gnu_get_libc_version());
  long first = -1;
  for (long c = 0x80; c <= 0x110000; c++) {
    int out = c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff) && !iswprint((wint_t)c);
    if (out && first < 0) first = c;
    if (!out && first >= 0) {
      if (first == c - 1) printf("%lx\n", first); else printf("%lx-%lx\n", first, c - 1);
      first = -1;
    }
  }
  return ferror(stdout) ? 1 : 0;
}
C
gcc -O2 -Wall -Werror -o "$work/printable" "$work/printable.c"
"$work/printable" > "$work/ranges"
version=$(head -n 1 "$work/ranges")
{
  cat <<LUA
-- The code points above U+007F that glibc $version's C.UTF-8 locale does not
-- count as printable (iswprint): C1 controls, separators, format characters,
-- noncharacters and the code points Unicode leaves unassigned. Surrogates and
-- values above U+10FFFF are not characters at all; md5sum.lua refuses them
-- before it looks here. Written by scripts/printable.sh; do not edit.
return {
  glibc = "$version",
  not_printable = [[
LUA
  tail -n +2 "$work/ranges" | awk '
    { if (length(line) + 1 + length($0) > 104) { print line; line = "" }
      line = line == "" ? "  " $0 : line " " $0 }
    END { print line }'
  echo "]],"
  echo "}"
} > "$work/data"
if [ "$output" = - ]; then cat "$work/data"; else cp "$work/data" "$output"; fi
