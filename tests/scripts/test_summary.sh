#!/usr/bin/env bash
# scripts/test.sh's summary, from its own functions: groups of a small CTest
# project (a pass, a failure, a skip with its reason, one without, a skip
# inside a passing test, a failure whose output holds CTest's lines), a
# group with nothing to run, one that stops before its tests, and one after
# it, which still runs.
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
CMAKE
cmake -S "$work/project" -B "$work/b" >/dev/null || exit 1

# shellcheck source=../../scripts/test.sh
source "$source/scripts/test.sh"
logs=$work/logs
mkdir "$logs"
unset VQMD5_QUICK
{
  run_group mock "$work/b" ctest --test-dir "$work/b" -j3 --output-on-failure
  run_group none "$work/none" bash -c 'echo "Lua 5.5 not tested: it needs its sources"'
  run_group broken "$work/broken" bash -c 'echo building; exit 2'
  run_group after "$work/b" ctest --test-dir "$work/b" -R '^(ok|inner)$'
} >"$work/groups.log" 2>&1
summary_text=$(print_summary) && status=0 || status=$?
expected=$(cat <<TEXT

== Summary
$(printf '%-8s %-22s %4d passed, %d failed, %d skipped' mock "$work/b" 2 2 2)
$(printf '%-8s %-22s %4d passed, %d failed, %d skipped (not run)' none "$work/none" 0 0 1)
$(printf '%-8s %-22s %4d passed, %d failed, %d skipped (stopped, exit 2: see %s)' broken "$work/broken" 0 1 0 "$logs/broken.log")
$(printf '%-8s %-22s %4d passed, %d failed, %d skipped' after "$work/b" 2 0 0)
Skipped:
  mock: skip: SKIPPED: no thing here
  mock: silent: skipped, without a reason in its output
  none: Lua 5.5 not tested: it needs its sources
Skipped within tests that passed (not counted):
  inner: skipped: one part, for a reason (mock, after)
Failed:
  mock: bad (Failed)
  mock: nested (Failed)
  broken: stopped with exit status 2 before its tests ended
4 passed, 3 failed, 3 skipped
TEXT
)
if [ "$summary_text" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$summary_text")
  echo "FAILED: the summary differs (above: - wanted, + printed)"
  exit 1
fi
[ "$status" -eq 1 ] || { echo "FAILED: the summary's status is $status, not 1, after failures"; exit 1; }
[ "$(tail -n 1 <<<"$summary_text")" = "4 passed, 3 failed, 3 skipped" ] || exit 1
echo "ok: scripts/test.sh's summary"
