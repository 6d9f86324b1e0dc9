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
# A group that fails does not stop the others. The run ends with a summary:
# each group's counts, every skip with its reason, every failure, and last
# the line "N passed, N failed, N skipped"; the exit status is 1 if anything
# failed.
set -euo pipefail
logs=build/test-logs
summary=() skips=() inner_skips=() failures=()
total_passed=0 total_failed=0 total_skipped=0

# Runs one group, COMMAND with its output also kept in a log, then counts
# its tests from CTest's lines and takes the reasons of its skips from the
# tests' output (lines beginning "SKIPPED" or "skipped:").
run_group() {
  local name=$1 dir=$2
  shift 2
  local log=$logs/$name.log status=0
  rm -f "$dir/Testing/Temporary/LastTest.log"
  echo "== $name ($dir)"
  "$@" 2>&1 | tee "$log" || status=$?
  # CTest's closing lines: "N% tests passed, N tests failed out of N", then
  # the lists of the tests that did not run and that failed. The last such
  # lines are this group's own (a test's output may hold a CTest run too).
  local results passed failed skipped
  results=$(awk '
    /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ {
      total = $NF; failed = $4; count = 0; section = ""; next
    }
    /^The following tests did not run:$/ { section = "skip"; next }
    /^The following tests FAILED:$/ { section = "fail"; next }
    section != "" && /^\t/ {
      line = $0; sub(/^\t *[0-9]+ - /, "", line)
      if (section == "skip") {
        if (line !~ / \((Skipped|Disabled)\)$/) next
        sub(/ \([A-Za-z ]+\)$/, "", line)
      }
      lines[++count] = section " " line; if (section == "skip") skipped++
      next
    }
    { section = "" }
    END {
      print "counts", total - failed - skipped, failed + 0, skipped + 0
      for (i = 1; i <= count; i++) print lines[i]
    }' "$log")
  local counts
  counts=$(sed -n 's/^counts //p' <<<"$results")
  read -r passed failed skipped <<<"$counts"
  local tests=$((passed + failed + skipped)) note=""
  if [ "$tests" -eq 0 ] && [ "$status" -eq 0 ]; then
    # Nothing to run here (Lua 5.5 without its sources): one skip.
    skipped=1 note=" (not run)"
    skips+=("$name: $(tail -n 1 "$log")")
  elif [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    # Stopped before or beside its tests: configure, build or CTest itself.
    failed=$((failed + 1)) note=" (stopped, exit $status: see $log)"
    failures+=("$name: stopped with exit status $status before its tests ended")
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
  # A test CTest skipped whose output gave no reason.
  while read -r test; do
    [ -n "$test" ] || continue
    grep -q "^$test: " <<<"$reasons" || skips+=("$name: $test: skipped, without a reason in its output")
  done <<<"$skipped_tests"
  summary+=("$(printf '%-8s %-22s %4d passed, %d failed, %d skipped%s' "$name" "$dir" \
    "$passed" "$failed" "$skipped" "$note")")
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
  [ "$total_failed" -eq 0 ]
}

build_and_test() {
  local dir=$1 lua=$2
  shift 2
  cmake -S . -B "$dir" -DVQMD5_WERROR=ON -DVQMD5_LUA="$lua" -DVQMD5_TESTS=ON &&
    cmake --build "$dir" -j"$jobs" &&
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
}

preset_test() {
  cmake --preset "$1" && cmake --build --preset "$1" -j"$jobs" && ctest --preset "$1" -j"$jobs" -LE large
}
# Sourced (by its test), it only defines the above.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

cd "$(dirname "$0")/.."
quick=${VQMD5_QUICK:-}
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
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" luajit libluajit-5.1-dev \
  lua5.2 liblua5.2-dev lua5.3 liblua5.3-dev lua5.4 liblua5.4-dev \
  lua-busted lua-posix dpkg-dev perl luarocks libgtest-dev libsimde-dev libssl-dev openssl coreutils time valgrind qemu-user \
  clang libclang-rt-14-dev

jobs=$(nproc)
mkdir -p "$logs"

run_group lua5.1 build/test build_and_test build/test lua5.1
# The other builds leave out the tests on huge inputs: they check the engine
# and the example tool, which are the same in every build.
run_group luajit build/test-luajit build_and_test build/test-luajit luajit -LE large
for version in 5.2 5.3 5.4; do
  run_group "lua$version" "build/test-lua$version" build_and_test "build/test-lua$version" "lua$version" -LE large
done
# Lua 5.5, built from its source tarball (../shared/lua beside the checkout).
run_group lua5.5 build/test-lua5.5 bash scripts/lua55.sh

for preset in asan tsan; do
  run_group "$preset" "build/$preset" preset_test "$preset"
done

print_summary
