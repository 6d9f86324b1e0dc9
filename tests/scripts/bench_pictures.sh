# What scripts/bench.sh's pictures must be, checked alike after a real run
# (tests/docs/doc_commands.sh) and after --draw from made-up curves
# (tests/scripts/bench_draw.sh), which source this file and define fail.
#   check_bench_pictures IMAGES TEXT...
# IMAGES holds sum.svg and cipher.svg and nothing else, each a well-formed
# SVG file (checked by xmllint where it is installed, otherwise by its first
# and last lines) that draws a curve and names every TEXT, with a curve for
# each line of their legends.
check_bench_pictures() {
  local images=$1 picture svg text
  shift
  for picture in sum cipher; do
    svg=$images/$picture.svg
    [ -s "$svg" ] || fail "bench.sh wrote no docs/images/$picture.svg"
    if command -v xmllint >/dev/null; then
      xmllint --noout "$svg" || fail "docs/images/$picture.svg is not well-formed"
    else
      head -c 200 "$svg" | grep -q '^<?xml' && tail -n 3 "$svg" | grep -q '</svg>' ||
        fail "docs/images/$picture.svg is not a whole SVG file"
    fi
    grep -q '<path' "$svg" || fail "docs/images/$picture.svg draws no curve"
    for text in "$@"; do
      grep -qF -- "$text" "$svg" || fail "docs/images/$picture.svg does not name '$text'"
    done
  done
  for text in md5.sum "OpenSSL MD5"; do
    grep -qF "$text" "$images/sum.svg" || fail "docs/images/sum.svg has no curve '$text'"
  done
  for text in md5.exor md5.decrypt md5.crypt "a new string"; do
    grep -qF "$text" "$images/cipher.svg" || fail "docs/images/cipher.svg has no curve '$text'"
  done
  [ "$(ls -A "$images")" = "$(printf 'cipher.svg\nsum.svg')" ] || fail "bench.sh left in docs/images: $(ls -A "$images")"
}
