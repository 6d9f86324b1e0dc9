#!/usr/bin/env bash
# scripts/test.sh's summary, from its own functions: groups of a small CTest
# project (a pass, a failure, a skip with its reason, one without, a skip
# inside a passing test, a failure whose output holds CTest's lines, a
# disabled test), a group with nothing to run, one that stops before its
# tests, and one after it, which still runs; the same groups one after
# another and side by side.
#   test_summary.sh SOURCE_DIR
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(summary NONE)
enable_testing()
add_test(NAME ok COMMAND sh -c "echo fine")
add_test(NAME bad COMMAND sh -c "echo broken; exit 1")
add_test(NAME skip COMMAND sh -c "echo 'SKIPPED: no thing here'; exit 77")
add_test(NAME silent COMMAND sh -c "exit 77")
add_test(NAME inner COMMAND sh -c "echo 'skipped: one part, for a reason'; echo done")
# A test whose output holds a CTest run of its own.
add_test(NAME nested COMMAND sh -c "echo '1/1 Test #9: other ....***Skipped   0.01 sec'; echo '100% tests passed, 0 tests failed out of 1'; exit 1")
set_tests_properties(skip silent PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME off COMMAND sh -c "echo never")
set_tests_properties(off PROPERTIES DISABLED ON)
CMAKE
# A build folder for each group that runs it: side by side, each CTest run
# writes its own.
for b in b1 b2 b3; do cmake -S "$work/project" -B "$work/$b" >/dev/null || exit 1; done

# shellcheck source=../../scripts/test.sh
source "$source/scripts/test.sh"
unset VQMD5_QUICK
expected=$(cat <<TEXT

== Summary
$(printf '%-8s %-22s %5s s %5d passed, %d failed, %d skipped' mock "$work/b1" N 2 2 3)
$(printf '%-8s %-22s %5s s %5d passed, %d failed, %d skipped (not run)' none "$work/none" N 0 0 1)
$(printf '%-8s %-22s %5s s %5d passed, %d failed, %d skipped (stopped, exit status 2: see %s)' broken "$work/broken" N 0 1 0 "$work/logs/broken.log")
$(printf '%-8s %-22s %5s s %5d passed, %d failed, %d skipped' after "$work/b2" N 2 0 0)
$(printf '%-8s %-22s %5s s %5d passed, %d failed, %d skipped' disabled "$work/b3" N 1 0 1)
Skipped:
  mock: skip: SKIPPED: no thing here
  mock: off: disabled
  mock: silent: skipped, without a reason in its output
  none: Lua 5.5 not tested: it needs its sources
  disabled: off: disabled
Skipped within tests that passed (not counted):
  inner: skipped: one part, for a reason (mock, after)
Failed:
  mock: bad (Failed)
  mock: nested (Failed)
  broken: stopped before its tests ended: exit status 2
5 passed, 3 failed, 5 skipped
TEXT
)
# Each group's seconds, as N.
seconds_as_n() { sed -E 's/ +([0-9]+|N) s +([0-9]+ passed)/ N s \2/'; }
expected=$(seconds_as_n <<<"$expected")

# The summary, with each group's seconds as N; its status must be 1.
check_summary() {
  local how=$1 text status
  text=$(print_summary) && status=0 || status=$?
  text=$(seconds_as_n <<<"$text")
  if [ "$text" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$text")
    echo "FAILED: the summary of the groups run $how differs (above: - wanted, + printed)"
    exit 1
  fi
  [ "$status" -eq 1 ] || { echo "FAILED: the summary's status is $status, not 1, after failures"; exit 1; }
}
groups() {
  "$@" mock "$work/b1" ctest --test-dir "$work/b1" -j3 --output-on-failure
  "$@" none "$work/none" bash -c 'echo "Lua 5.5 not tested: it needs its sources"'
  "$@" broken "$work/broken" bash -c 'echo building; exit 2'
  "$@" after "$work/b2" ctest --test-dir "$work/b2" -R '^(ok|inner)$'
  "$@" disabled "$work/b3" ctest --test-dir "$work/b3" -R '^(ok|off)$'
}

logs=$work/logs
parts_init "$logs" 1
groups run_group >"$work/groups.log" 2>&1
check_summary "one after another"

# Side by side, two at a time.
summary=() skips=() inner_skips=() failures=()
total_passed=0 total_failed=0 total_skipped=0
rm -rf "$logs"
parts_init "$logs" 2
started=()
{
  groups start_group
  finish_groups
} >"$work/side.log" 2>&1
check_summary "side by side"
grep -q '^-- broken: FAILED (exit status 2) after [0-9]* s; its log, ' "$work/side.log" &&
  grep -qx 'building' "$work/side.log" ||
  { cat "$work/side.log"; echo "FAILED: a group's output is not shown when it ends"; exit 1; }
echo "ok: scripts/test.sh's summary"
