#!/usr/bin/env bash
# Runs a test that needs much memory or minutes of time (CTest label large).
# Under VQMD5_QUICK (scripts/test.sh --quick) it is skipped (exit 77), saying
# what it needs. Otherwise a machine that cannot give it the memory makes it
# fail at once, saying so, rather than after minutes of allocating.
#   heavy.sh MIB TIME COMMAND...
# MIB: the memory it needs at its peak, in MiB (0: little); TIME: how long
# it takes.
set -euo pipefail
need_mib=$1 time=$2
shift 2

# What this process may have, in KiB: memory and swap, or less under
# ulimit -v or a control group's memory.max.
have_kib=$(awk '/^(MemTotal|SwapTotal):/ { total += $2 } END { print total }' /proc/meminfo)
bound="memory and swap"
limit=$(ulimit -v)
if [ "$limit" != unlimited ] && [ "$limit" -lt "$have_kib" ]; then
  have_kib=$limit bound="ulimit -v"
fi
group=$(sed -n 's/^0:://p' /proc/self/cgroup 2>/dev/null || true)
while [ -n "$group" ]; do
  max=$(cat "/sys/fs/cgroup$group/memory.max" 2>/dev/null || echo max)
  if [ "$max" != max ] && [ $((max / 1024)) -lt "$have_kib" ]; then
    have_kib=$((max / 1024)) bound="the control group's memory.max"
  fi
  [ "$group" = / ] && break
  group=$(dirname "$group")
done
gib() { awk -v kib="$1" 'BEGIN { printf "%.1f GiB", kib / 1048576 }'; }

needs="takes $time"
[ "$need_mib" -gt 0 ] && needs="needs about $(gib $((need_mib * 1024))) of memory and takes $time"
short=""
[ "$have_kib" -lt $((need_mib * 1024)) ] && short=", more than the $(gib "$have_kib") ($bound) this machine gives it"

if [ -n "${VQMD5_QUICK:-}" ]; then
  echo "SKIPPED by --quick: it $needs$short"
  exit 77
fi
if [ -n "$short" ]; then
  echo "FAILED: this test $needs$short (bash scripts/test.sh --quick leaves it out)"
  exit 1
fi
exec "$@"
