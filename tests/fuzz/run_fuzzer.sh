#!/usr/bin/env bash
# Runs a fuzzer for a bounded time from its seed corpus, writing what it finds
# to a scratch folder so that the committed corpus stays as it is; prints its
# execution count and any finding, and exits with its status.
#   run_fuzzer.sh FUZZER SEED_DIR SECONDS [libFuzzer options...]
set -uo pipefail
fuzzer=$1 seeds=$2 seconds=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 "$@" \
  "$work/corpus" "$seeds" >"$work/log" 2>&1
status=$?
grep -E 'number_of_executed_units|new_units_added|ERROR|SUMMARY|property broken|differs' "$work/log"
[ $status -eq 0 ] || tail -n 40 "$work/log"
exit $status
