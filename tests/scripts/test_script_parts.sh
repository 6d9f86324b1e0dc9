#!/usr/bin/env bash
# The four scripts that run parts (scripts/test.sh's groups,
# scripts/portability.sh's targets, scripts/release.sh's parts and .ci/run's
# steps), each with fake parts (VQMD5_FAKE_PARTS, scripts/parts.sh) in a copy
# of the scripts: when one part fails in any way scripts/parts.sh catches,
# the script's summary names it as failed with the reason and the script
# exits non-zero; when all pass, it exits 0. awk is mawk, as on a fresh
# Debian.
#   test_script_parts.sh SOURCE_DIR
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if command -v mawk >/dev/null; then
  mkdir "$work/bin" && ln -s "$(command -v mawk)" "$work/bin/awk"
  export PATH=$work/bin:$PATH
fi

# how a part fails: its command|made before the run (a directory beside the
# part's log, named by the part)|the reason its summary gives (a grep -E
# pattern)
faults=$(cat <<'FAULTS'
exit|echo broken; exit 3|-|exit status 3
term|echo going; kill -TERM $$|-|exit status 143
killed|echo going; kill -KILL $PART_PID|-|killed by SIGKILL before it wrote its status
nostatus|echo fine|status.new|ended without a status
nolog|echo fine|log|its log [^ ]+ cannot be read
silent|exit 1|-|exit status 1
FAULTS
)

# script|its command|its parts' folder|the part that fails|the other parts'
# command|what the summary says of the failed part (before the reason)|
# what it says when all pass
scripts=$(cat <<'SCRIPTS'
test.sh|bash scripts/test.sh|build/test-logs|lua5.3|echo '100% tests passed, 0 tests failed out of 1'|^  lua5\.3: stopped before its tests ended: .*|^8 passed, 0 failed, 0 skipped$
portability.sh|bash scripts/portability.sh|build/portability|aarch64-linux|echo built|^  aarch64-linux: FAILED in its start, after [0-9]+ s: .*|^portability: [0-9]+ s
release.sh|bash scripts/release.sh|build/release|windows|echo made|^  windows [0-9]+ s, FAILED \(.*|^release, [0-9]+ cores
.ci/run|bash .ci/run|build/ci|portability|echo ran|^ +[0-9]+ s  bash scripts/portability\.sh \(failed: .*|^steps: 4 passed, 0 failed$
SCRIPTS
)
# Every part of each script, for the fake commands.
declare -A parts=(
  [test.sh]="lua5.1 asan tsan luajit lua5.2 lua5.3 lua5.4 lua5.5"
  [portability.sh]="i686-linux windows-i686 armhf-linux riscv64-linux ppc64el-linux windows-x86_64 aarch64-linux
    s390x-linux"
  [release.sh]="tarball rock windows deb-native deb-arm64 sha256sums rock-again dlls-again reproducible checksums
    rock-install windows-zips debian-root debian-arm64 sha256sums-check"
  [.ci/run]="tests portability release docs"
)

# Runs SCRIPT in a fresh copy of the scripts, FAILING's command first in the
# fake commands; its output in $work/output, its status returned.
#   run SCRIPT COMMAND DIR FAILING FAILING_COMMAND MADE OTHERS
run() {
  local script=$1 command=$2 dir=$3 failing=$4 failing_command=$5 made=$6 others=$7 part
  local tree=$work/tree
  rm -rf "$tree" && mkdir -p "$tree/$dir"
  cp -a "$source/scripts" "$source/.ci" "$source/CMakeLists.txt" "$tree/"
  [ "$made" = - ] || mkdir "$tree/$dir/$failing.$made"
  {
    [ -z "$failing" ] || echo "$failing $failing_command"
    for part in ${parts[$script]}; do echo "$part $others"; done
  } >"$work/fake"
  # shellcheck disable=SC2086
  (cd "$tree" && VQMD5_FAKE_PARTS=$work/fake CI=true $command) >"$work/output" 2>&1 </dev/null
}

while IFS='|' read -r script command dir failing others says passes; do
  run "$script" "$command" "$dir" "" "" - "$others" && status=0 || status=$?
  if [ "$status" -ne 0 ] || ! grep -qE -- "$passes" "$work/output" || grep -q FAILED "$work/output"; then
    cat "$work/output"
    fail "$script with every part passing: exit status $status"
  fi
  while IFS='|' read -r fault fault_command made reason; do
    run "$script" "$command" "$dir" "$failing" "$fault_command" "$made" "$others" && status=0 || status=$?
    if [ "$status" -eq 0 ] || ! grep -qE -- "$says$reason" "$work/output"; then
      cat "$work/output"
      fail "$script, $failing failing ($fault): exit status $status, and the summary should match '$says$reason'"
    fi
  done <<<"$faults"
done <<<"$scripts"
# test.sh: a group that passes but runs no tests and prints nothing fails.
while IFS='|' read -r script command dir failing others _; do
  [ "$script" = test.sh ] || continue
  run "$script" "$command" "$dir" "$failing" true - "$others" && status=0 || status=$?
  [ "$status" -ne 0 ] && grep -qx '  lua5.3: ran no tests and printed nothing' "$work/output" ||
    { cat "$work/output"; fail "test.sh: a silent group that ran no tests: exit status $status"; }
done <<<"$scripts"

[ "$failures" -eq 0 ] && echo "ok: the four scripts' summaries name every part that failed, and fail"
exit $((failures > 0))
