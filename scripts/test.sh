#!/usr/bin/env bash
# Builds with warnings as errors and runs every test through CTest: the
# module built for Lua 5.1 (tested under lua5.1 and luajit, under valgrind,
# as a rock, and on strings past 2^31 bytes), then built against LuaJIT's
# headers and for Lua 5.2, 5.3 and 5.4, and for Lua 5.5 built from its
# sources (scripts/lua55.sh), then under AddressSanitizer with
# UndefinedBehaviorSanitizer (with the fuzzers) and under ThreadSanitizer.
#   bash scripts/test.sh [--quick]
# --quick (or VQMD5_QUICK=1) skips the tests that need gigabytes of memory
# or minutes of time (CTest label large), so that a smaller machine passes.
# The groups run side by side, and a group that fails does not stop the
# others. The run ends with a summary: each group's time and counts, every
# skip with its reason, every failure, and last the line "N passed, N
# failed, N skipped"; the exit status is 1 if anything failed.
set -euo pipefail
logs=build/test-logs
summary=() skips=() inner_skips=() failures=()
total_passed=0 total_failed=0 total_skipped=0

# Groups run through scripts/parts.sh, their logs in build/test-logs; this
# is each group's command, after its last CTest log is removed.
#   in_group DIR COMMAND...
in_group() {
  rm -f "$1/Testing/Temporary/LastTest.log"
  shift
  "$@"
}

# Runs one group and counts it, its output shown as it goes.
#   run_group NAME DIR COMMAND...
run_group() {
  echo "== $1 ($2)"
  part_run "$1" in_group "${@:2}"
  count_group "$1" "$2"
}

# Counts a group that has run: its tests from CTest's lines in its log, and
# the reasons of its skips from the tests' output (lines beginning "SKIPPED"
# or "skipped:"); how it ended from scripts/parts.sh's judgement.
count_group() {
  local name=$1 dir=$2
  local log=$logs/$name.log status=${part_status[$1]} seconds=${part_seconds[$1]} problem=${part_problem[$1]}
  # CTest's closing lines: "N% tests passed, N tests failed out of N", then
  # the lists of the tests that did not run and that failed. The last such
  # lines are this group's own (a test's output may hold a CTest run too).
  # CTest leaves a disabled test out of its total, and lists it as not run.
  local results passed failed skipped
  results=$(awk '
    /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ {
      total = $NF; failed = $4; count = 0; skipped = 0; disabled = 0; section = ""; next
    }
    /^The following tests did not run:$/ { section = "skip"; next }
    /^The following tests FAILED:$/ { section = "fail"; next }
    section != "" && /^\t/ {
      line = $0; sub(/^\t *[0-9]+ - /, "", line)
      if (section == "skip") {
        if (line !~ / \((Skipped|Disabled)\)$/) next
        if (line ~ / \(Disabled\)$/) { disabled++; section = "disabled" }
        sub(/ \([A-Za-z ]+\)$/, "", line)
      }
      lines[++count] = section " " line; if (section != "fail") skipped++
      if (section == "disabled") section = "skip"
      next
    }
    { section = "" }
    END {
      print "counts", total - failed - (skipped - disabled), failed + 0, skipped + 0
      for (i = 1; i <= count; i++) print lines[i]
    }' "$log" 2>/dev/null) || results=""
  local counts
  counts=$(sed -n 's/^counts //p' <<<"$results")
  read -r passed failed skipped <<<"$counts" || true
  # No counts (no CTest run, or a log that cannot be read): none.
  passed=${passed:-0} failed=${failed:-0} skipped=${skipped:-0}
  local tests=$((passed + failed + skipped)) note=""
  if [ "$tests" -eq 0 ] && [ "$status" -eq 0 ] && [ -s "$log" ]; then
    # Nothing to run here (Lua 5.5 without its sources): one skip.
    skipped=1 note=" (not run)"
    skips+=("$name: $(tail -n 1 "$log")")
  elif [ "$tests" -eq 0 ] && [ "$status" -eq 0 ]; then
    failed=1 note=" (no tests, and no reason: see $log)"
    failures+=("$name: ran no tests and printed nothing")
  elif [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    # Stopped before or beside its tests: configure, build or CTest itself,
    # or killed.
    failed=1 note=" (stopped, $problem: see $log)"
    failures+=("$name: stopped before its tests ended: $problem")
  fi
  local test line
  while read -r test; do
    [ -n "$test" ] && failures+=("$name: $test")
  done < <(sed -n 's/^fail //p' <<<"$results")
  local test_log=$dir/Testing/Temporary/LastTest.log reasons=""
  if [ -f "$test_log" ]; then
    # Skips inside tests, passing or skipped, as each test's output says.
    reasons=$(awk '
      /^[0-9]+\/[0-9]+ Testing: / { test = $3; next }
      /^<end of output>$/ { test = ""; next }
      test != "" && /^(SKIPPED|skipped:)/ { print test ": " $0 }' "$test_log" | sort -u)
  fi
  local skipped_tests
  skipped_tests=$(sed -n 's/^skip //p' <<<"$results")
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    if grep -qxF "${line%%: *}" <<<"$skipped_tests"; then
      skips+=("$name: $line")
    else
      inner_skips+=("$name: $line")
    fi
  done <<<"$reasons"
  while read -r test; do
    [ -n "$test" ] && skips+=("$name: $test: disabled")
  done < <(sed -n 's/^disabled //p' <<<"$results")
  # A test CTest skipped whose output gave no reason.
  while read -r test; do
    [ -n "$test" ] || continue
    grep -q "^$test: " <<<"$reasons" || skips+=("$name: $test: skipped, without a reason in its output")
  done <<<"$skipped_tests"
  summary+=("$(printf '%-8s %-22s %5d s %5d passed, %d failed, %d skipped%s' "$name" "$dir" \
    "$seconds" "$passed" "$failed" "$skipped" "$note")")
  total_passed=$((total_passed + passed)) total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
}

# The summary of the whole run; its status is 1 if anything failed.
print_summary() {
  echo
  echo "== Summary${VQMD5_QUICK:+ (--quick: the tests labelled large are skipped)}"
  printf '%s\n' "${summary[@]}"
  if [ ${#skips[@]} -gt 0 ]; then
    echo "Skipped:"
    printf '  %s\n' "${skips[@]}"
  fi
  if [ ${#inner_skips[@]} -gt 0 ]; then
    # One line for each reason, with the groups that gave it.
    echo "Skipped within tests that passed (not counted):"
    printf '%s\n' "${inner_skips[@]}" | awk '{
        group = $1; sub(/:$/, "", group); $1 = ""; sub(/^ /, "")
        if (!($0 in groups)) order[++count] = $0
        groups[$0] = groups[$0] (groups[$0] == "" ? "" : ", ") group
      }
      END { for (i = 1; i <= count; i++) print "  " order[i] " (" groups[order[i]] ")" }'
  fi
  if [ ${#failures[@]} -gt 0 ]; then
    echo "Failed:"
    printf '  %s\n' "${failures[@]}"
  fi
  echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
  [ "$total_failed" -eq 0 ] && [ ${#parts_failed[@]} -eq 0 ]
}

# A build for one Lua through pkg-config, and its tests; ARGS go to ctest.
#   build_and_test DIR LUA [-DOPTION...] [-- ARGS...]
build_and_test() {
  local dir=$1 lua=$2 options=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -eq 0 ] || shift
  cmake --preset tests -B "$dir" -DVQMD5_LUA="$lua" "${options[@]}" &&
    cmake --build "$dir" -j"$jobs" &&
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
}

preset_test() {
  cmake --preset "$1" && cmake --build --preset "$1" -j"$jobs" && ctest --preset "$1" -j"$jobs"
}

# test.sh's options, exported for the tests that read them.
parse_options() {
  local quick=${VQMD5_QUICK:-} argument
  for argument in "$@"; do
    case $argument in
      --quick) quick=1 ;;
      *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
    esac
  done
  if [ -n "$quick" ]; then
    # The large tests read it and skip themselves (tests/large/heavy.sh).
    export VQMD5_QUICK=1
  else
    unset VQMD5_QUICK
  fi
}

# Groups side by side, at most SLOTS at once (scripts/parts.sh): each
# group's output is shown whole when it ends. finish_groups waits for the
# rest and counts every group, in the order they were started.
started=()
start_group() {
  started+=("$1 $2")
  echo "== $1 ($2)"
  part_start "$1" in_group "${@:2}"
}
finish_groups() {
  parts_wait || true
  local entry
  for entry in "${started[@]}"; do count_group $entry; done
}
source "$(dirname "${BASH_SOURCE[0]}")/parts.sh"
# Sourced (by its test), it only defines the above.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

cd "$(dirname "$0")/.."
parse_options "$@"
source scripts/packages.sh
# The scripts' tests run fake groups (scripts/parts.sh): nothing to install.
[ -z "${VQMD5_FAKE_PARTS:-}" ] || ensure_packages() { :; }
ensure_packages "${BUILD_PACKAGES[@]}" luajit libluajit-5.1-dev \
  lua5.2 liblua5.2-dev lua5.3 liblua5.3-dev lua5.4 liblua5.4-dev \
  lua-busted lua-posix dpkg-dev perl e2fsprogs luarocks libgtest-dev libsimde-dev libssl-dev openssl coreutils time valgrind qemu-user \
  clang libclang-rt-14-dev ccache libbenchmark-dev lua-luaossl gnuplot-nox libxml2-utils

jobs=$(nproc)
# Two groups at a time on a small machine, one more for every four cores.
slots=$((jobs / 4 + 2))
parts_init "$logs" "$slots"
parts_stop_on_exit
# Every build, the tests' own nested ones too, compiles through ccache, its
# cache in build/: what several builds compile alike is compiled once. The
# checkout's paths stay whole, so that a build anywhere of its sources finds
# what another compiled; paths in the temporary folder count relative to the
# folder each compiler runs in, so that the nested builds there, each in a
# folder of mktemp's with copies or links of the sources, share theirs.
export CCACHE_DIR=$PWD/build/ccache CCACHE_BASEDIR=${TMPDIR:-/tmp} CMAKE_C_COMPILER_LAUNCHER=ccache \
  CMAKE_CXX_COMPILER_LAUNCHER=ccache
start=$SECONDS

# The longest groups first. Lua 5.1's build has the engine's tests and the
# tests on huge inputs; the builds for the other Lua versions leave those
# out, as they compile the same engine and run the same example tools.
start_group lua5.1 build/test build_and_test build/test lua5.1
start_group asan build/asan preset_test asan
start_group tsan build/tsan preset_test tsan
start_group luajit build/test-luajit build_and_test build/test-luajit luajit -DVQMD5_ENGINE_TESTS=OFF -- -LE large
for version in 5.2 5.3 5.4; do
  start_group "lua$version" "build/test-lua$version" build_and_test "build/test-lua$version" "lua$version" \
    -DVQMD5_ENGINE_TESTS=OFF -- -LE large
done
# Lua 5.5, built from its source tarball (../shared/lua beside the checkout).
start_group lua5.5 build/test-lua5.5 bash scripts/lua55.sh
finish_groups
echo "== all groups took $((SECONDS - start)) s"

print_summary
