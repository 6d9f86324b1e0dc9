#!/usr/bin/env bash
# heavy.sh: skipped under --quick (VQMD5_QUICK), failing at once where the
# machine cannot give the memory, and otherwise running the test as it is.
set -uo pipefail
heavy=$(dirname "$0")/heavy.sh
failures=0
# quick  ulimit -v (KiB)  MiB needed  status  output
while IFS='|' read -r quick limit need status output; do
  actual=$( (ulimit -v "$limit"; VQMD5_QUICK=$quick bash "$heavy" "$need" "a while" sh -c 'echo ran; exit 3') 2>&1)
  code=$?
  if [ "$code" != "$status" ] || [[ $actual != *"$output"* ]]; then
    echo "quick='$quick' ulimit -v $limit, needing $need MiB: exit $code, '$actual'; wanted $status, '$output'"
    failures=$((failures + 1))
  fi
done <<'CASES'
|unlimited|1|3|ran
|1048576|512|3|ran
|1048576|2048|1|FAILED: this test needs about 2.0 GiB of memory and takes a while, more than the 1.0 GiB (ulimit -v) this machine gives it
1|1048576|2048|77|SKIPPED by --quick: it needs about 2.0 GiB of memory and takes a while, more than the 1.0 GiB (ulimit -v)
1|unlimited|512|77|SKIPPED by --quick: it needs about 0.5 GiB of memory and takes a while
1|unlimited|0|77|SKIPPED by --quick: it takes a while
|unlimited|0|3|ran
CASES
[ "$failures" -eq 0 ] && echo "ok: heavy.sh"
exit $((failures > 0))
