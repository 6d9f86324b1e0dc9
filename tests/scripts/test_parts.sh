#!/usr/bin/env bash
# scripts/parts.sh, the scripts' runner: parts that pass, and parts that fail
# in each way it must catch (a non-zero exit, a signal to the command, the
# part's shell killed before it wrote its status, a status that cannot be
# written, a log that cannot be opened or is gone, a part that prints
# nothing), side by side in two slots and one at a time; each is judged,
# named with its reason, shown, and makes parts_wait false.
#   test_parts.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/parts.sh
source "$source/scripts/parts.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# name|its command|made before it starts (a directory in the parts' folder)|
# its status (0 or failed)|what its line says after "NAME: " or "NAME: FAILED ("
cases=$(cat <<'CASES'
ok|echo fine|-|0|passed in
quiet|true|-|0|passed in
exit|echo broken; exit 3|-|failed|(exit status 3)
term|echo going; kill -TERM $$|-|failed|(exit status 143)
killed|echo going; kill -KILL $PART_PID; sleep 1|-|failed|(killed by SIGKILL before it wrote its status)
nostatus|echo fine|nostatus.status.new|failed|(ended without a status (exit status 0))
nolog|echo fine|nolog.log|failed|its log DIR/nolog.log cannot be read)
gone|rm "$0"; echo fine|-|failed|its log DIR/gone.log cannot be read)
silent|exit 1|-|failed|(exit status 1)
CASES
)
# The "gone" part removes its own log: bash -c's $0 is set to it below.
fake_commands() {
  while IFS='|' read -r name command _; do
    [ "$name" = gone ] && command="bash -c '$command' $dir/gone.log"
    echo "$name $command"
  done <<<"$cases"
}

check() {
  local how=$1 output=$2 status=$3 name command made wanted line
  while IFS='|' read -r name command made wanted line; do
    line=${line//DIR/$dir}
    if [ "$wanted" = 0 ]; then
      [ "${part_status[$name]:-}" = 0 ] || fail "$how: $name's status is '${part_status[$name]:-}', not 0"
      [[ " ${parts_failed[*]} " != *" $name "* ]] || fail "$how: $name is listed as failed"
    else
      [ "${part_status[$name]:-0}" != 0 ] || fail "$how: $name's status is '${part_status[$name]:-}', not a failure"
      [[ " ${parts_failed[*]} " == *" $name "* ]] || fail "$how: $name is not listed as failed"
    fi
    grep "^-- $name: $([ "$wanted" = 0 ] || echo 'FAILED (')" <<<"$output" | grep -qF -- "$line" ||
      fail "$how: $name's line does not say '$line': $output"
  done <<<"$cases"
  [ "$status" -ne 0 ] || fail "$how: parts_wait is true after failures"
}

prepare() {
  dir=$work/$1
  mkdir -p "$dir"
  while IFS='|' read -r name command made _; do
    [ "$made" = - ] || mkdir -p "$dir/$made"
  done <<<"$cases"
  fake_commands >"$work/fake"
}
export VQMD5_FAKE_PARTS=$work/fake

prepare side
parts_init "$dir" 2
output=$(
  while IFS='|' read -r name _; do part_start "$name" false; done <<<"$cases"
  parts_wait && waited=0 || waited=$?
  declare -p part_status parts_failed waited >"$work/state"
)
source "$work/state"
check "side by side" "$output" "$waited"
# A passing part's log is shown whole when it ends.
grep -qx fine <<<"$output" || fail "side by side: ok's output is not shown"

prepare one
parts_init "$dir" 1
output=$(
  while IFS='|' read -r name _; do part_run "$name" false; done <<<"$cases"
  parts_wait && waited=0 || waited=$?
  declare -p part_status parts_failed waited >"$work/state"
)
source "$work/state"
check "one at a time" "$output" "$waited"

# All passing: parts_wait is true, and the command is the part's own.
unset VQMD5_FAKE_PARTS
parts_init "$work/pass" 2
output=$(part_start a echo one && part_start b echo two && part_start c true && parts_wait && echo "all passed")
grep -qx "all passed" <<<"$output" && grep -qx one <<<"$output" && grep -qx two <<<"$output" ||
  fail "parts that pass: $output"
# The command runs under the caller's set -e: a part stops at its first failure.
stops() { false; echo "went on"; }
parts_init "$work/errexit" 1
output=$(set -e; part_start e stops; parts_wait && echo "all passed"; true)
grep -q "e: FAILED (exit status 1)" <<<"$output" && ! grep -q "went on" <<<"$output" ||
  fail "a part under set -e went on after a failure: $output"

[ "$failures" -eq 0 ] && echo "ok: scripts/parts.sh judges every way a part can fail"
exit $((failures > 0))
