# shellcheck shell=bash
# Sourced by the scripts that run parts: scripts/test.sh's groups,
# scripts/portability.sh's targets and scripts/release.sh's parts side by
# side, .ci/run's steps one at a time. A part is a command with its output
# in DIR/NAME.log and, written last, its exit status and seconds in
# DIR/NAME.status. It passes only when it wrote status 0, its shell ended
# with 0 too, and its log is a file that can be read: one killed before it
# wrote its status (a full disk, the OOM killer), or whose log is gone or
# cannot be opened, fails, named, with the reason (part_judge, the one rule).
#   parts_init DIR SLOTS
#   part_start NAME COMMAND...  in the background once fewer than SLOTS run;
#                               its log is shown whole when it ends
#   part_run NAME COMMAND...    in the foreground, its output shown as it goes
#   parts_wait                  waits for every part; false if any has failed
# COMMAND runs under the caller's set -e, in a process group of its own;
# parts_stop_on_exit stops every running part's group when the script ends.
# A part that prints nothing is judged by its status alone. When a part has
# ended, part_status[NAME] is 0 if it passed, part_seconds[NAME] is its
# time, part_problem[NAME] says why it failed; parts_ended lists the parts in
# the order they ended, parts_failed the failed ones.
#
# The scripts' tests (tests/scripts/test_script_parts.sh): when
# VQMD5_FAKE_PARTS names a file of lines "NAME COMMAND", each part runs
# bash -c COMMAND instead (the first line for its name; a part the file does
# not name prints a line and passes), with PART_PID the process that writes
# its status, and the four scripts skip their setup and installs.
declare -gA part_status=() part_seconds=() part_problem=() _parts_running=()
parts_ended=() parts_failed=()
parts_dir=. parts_slots=1

parts_init() {
  parts_dir=$1 parts_slots=$2
  part_status=() part_seconds=() part_problem=() _parts_running=() parts_ended=() parts_failed=()
  mkdir -p "$parts_dir"
}

# The part itself, in a shell of its own: SHOW is yes to show its output as
# it goes. Its exit status is the command's.
#   _part_body SHOW ERREXIT NAME COMMAND...
_part_body() {
  local show=$1 errexit=$2 name=$3 start=$SECONDS status
  shift 3
  local log=$parts_dir/$name.log
  set +e
  if [ -n "${VQMD5_FAKE_PARTS:-}" ]; then
    local fake
    fake=$(awk -v name="$name" '$1 == name { sub(/^[^ ]+ +/, ""); print; exit }' "$VQMD5_FAKE_PARTS")
    set -- bash -c "${fake:-echo \"$name: a part the fake commands do not name\"}"
    export PART_PID=$BASHPID
  fi
  if [ "$show" = yes ]; then
    ( [ -z "$errexit" ] || set -e; "$@" ) </dev/null 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
  else
    ( [ -z "$errexit" ] || set -e; "$@" ) </dev/null >"$log" 2>&1
    status=$?
  fi
  # Whole or not at all: written beside, then renamed.
  echo "$status $((SECONDS - start))" >"$parts_dir/$name.status.new" &&
    mv -f "$parts_dir/$name.status.new" "$parts_dir/$name.status"
  exit "$status"
}

# The one rule: how a part that has ended went, from the status it wrote,
# the status its shell ended with (WAITED) and its log.
#   part_judge NAME WAITED SECONDS
part_judge() {
  local name=$1 waited=$2 seconds=$3 status recorded=""
  local file=$parts_dir/$name.status log=$parts_dir/$name.log problem=""
  [ -f "$file" ] && read -r recorded <"$file" 2>/dev/null
  if [[ $recorded =~ ^([0-9]+)\ ([0-9]+)$ ]]; then
    status=${BASH_REMATCH[1]} seconds=${BASH_REMATCH[2]}
    [ "$status" -ne 0 ] || status=$waited
    [ "$status" -eq 0 ] || problem="exit status $status"
  elif [ "$waited" -gt 128 ] && [ "$waited" -lt 192 ]; then
    status=$waited problem="killed by SIG$(kill -l $((waited - 128))) before it wrote its status"
  else
    status=$((waited == 0 ? 1 : waited)) problem="ended without a status (exit status $waited)"
  fi
  if [ ! -f "$log" ] || [ ! -r "$log" ]; then
    status=$((status == 0 ? 1 : status)) problem="${problem:+$problem; }its log $log cannot be read"
  fi
  part_status[$name]=$status part_seconds[$name]=$seconds part_problem[$name]=$problem
  parts_ended+=("$name")
  [ "$status" -eq 0 ] || parts_failed+=("$name")
}

# How a part ended, as one line.
part_result() {
  if [ "${part_status[$1]}" -eq 0 ]; then
    echo "$1: passed in ${part_seconds[$1]} s"
  else
    echo "$1: FAILED (${part_problem[$1]}) after ${part_seconds[$1]} s"
  fi
}

part_start() {
  local name=$1 errexit=""
  shift
  [[ $- != *e* ]] || errexit=1
  while [ ${#_parts_running[@]} -ge "$parts_slots" ]; do part_reap; done
  rm -f "$parts_dir/$name.status"
  echo "-- $name started ($(date -u +%T)), its log: $parts_dir/$name.log"
  set -m
  _part_body no "$errexit" "$name" "$@" &
  set +m
  _parts_running[$!]="$name $SECONDS"
}

part_run() {
  local name=$1 errexit="" waited start=$SECONDS
  shift
  [[ $- != *e* ]] || errexit=1
  rm -f "$parts_dir/$name.status"
  set +e
  (_part_body yes "$errexit" "$name" "$@")
  waited=$?
  [ -z "$errexit" ] || set -e
  part_judge "$name" "$waited" $((SECONDS - start))
  echo "-- $(part_result "$name")"
}

# Waits for one running part to end, judges it and shows its log. bash
# reports a background job killed by a signal and drops it from its jobs,
# where wait -n no longer sees it, but wait PID still gives its status: so
# the parts that have ended are looked for first, and again when wait -n
# has no job left.
part_reap() {
  local pid="" waited=0 name started
  for _ in 1 2; do
    for pid in "${!_parts_running[@]}" ""; do
      [ -n "$pid" ] || break
      if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" && waited=0 || waited=$?
        break 2
      fi
    done
    wait -n -p pid && waited=0 || waited=$?
    [ -z "${pid:-}" ] || break
  done
  if [ -z "${pid:-}" ] || [ -z "${_parts_running[$pid]:-}" ]; then
    # No part of ours ended (an interrupted wait, or none left to wait
    # for): the running ones are lost, and fail.
    for pid in "${!_parts_running[@]}"; do
      read -r name started <<<"${_parts_running[$pid]}"
      unset "_parts_running[$pid]"
      kill -TERM -- "-$pid" 2>/dev/null || true
      part_status[$name]=1 part_seconds[$name]=$((SECONDS - started))
      parts_ended+=("$name") parts_failed+=("$name")
      part_problem[$name]="lost: waiting for it gave status $waited"
      echo "-- $(part_result "$name")"
    done
    return 0
  fi
  read -r name started <<<"${_parts_running[$pid]}"
  unset "_parts_running[$pid]"
  part_judge "$name" "$waited" $((SECONDS - started))
  echo "-- $(part_result "$name"); its log, $parts_dir/$name.log:"
  cat -- "$parts_dir/$name.log" 2>/dev/null || echo "(it cannot be read)"
  echo "-- $name: end of its log"
}

parts_wait() {
  while [ ${#_parts_running[@]} -gt 0 ]; do part_reap; done
  [ ${#parts_failed[@]} -eq 0 ]
}

parts_stop() {
  local pid
  for pid in "${!_parts_running[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
}
parts_stop_on_exit() {
  trap parts_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
