#!/usr/bin/env bash
# scripts/test.sh's options reach the tests it runs: after its own option
# handling, a large test (tests/large/heavy.sh) skips itself under --quick
# or VQMD5_QUICK=1 and runs otherwise; any other option stops with the usage.
#   test_options.sh SOURCE_DIR
set -uo pipefail
source=$1
# shellcheck source=../../scripts/test.sh
source "$source/scripts/test.sh"
failures=0
# the options; VQMD5_QUICK in the environment (- for none, "empty" for set
# and empty); the large test's exit status, or test.sh's own (2: usage)
while IFS='|' read -r options quick wanted; do
  got=$( (
    case $quick in
      -) unset VQMD5_QUICK ;;
      empty) export VQMD5_QUICK= ;;
      *) export VQMD5_QUICK=$quick ;;
    esac
    # shellcheck disable=SC2086
    parse_options $options 2>/dev/null
    bash "$source/tests/large/heavy.sh" 0 "a while" true >/dev/null
  ) ) && status=0 || status=$?
  if [ "$status" != "$wanted" ]; then
    echo "FAIL: options '$options', VQMD5_QUICK '$quick': the large test's status is $status, not $wanted"
    failures=$((failures + 1))
  fi
done <<'CASES'
--quick|-|77
|1|77
|-|0
|empty|0
--fast|-|2
--quick --full|-|2
CASES
usage=$( (parse_options --fast) 2>&1 >/dev/null) && status=0 || status=$?
[ "$status" -eq 2 ] && [ "$usage" = "usage: bash scripts/test.sh [--quick]" ] ||
  { echo "FAIL: an unknown option gave status $status and '$usage'"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "ok: scripts/test.sh's options reach its tests"
exit $((failures > 0))
