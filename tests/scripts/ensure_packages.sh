#!/usr/bin/env bash
# scripts/packages.sh's ensure_packages, without installing anything: run as
# a user it prints the one apt-get line to run as root and stops; as root
# (apt-get stood in for by a function) it says "Installing: ..." and keeps
# apt's lines in a log that it shows only when apt fails.
#   ensure_packages.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
fail() { echo "FAILED: $*"; exit 1; }
# A name no archive has: dpkg-query never finds it installed.
missing=vqmd5-test-no-such-package
expected="  apt-get install --no-remove --no-install-recommends $missing"

# Calls ensure_packages with the package missing, in a shell of its own;
# PRELUDE (bash) runs after packages.sh is sourced. Prints what it printed
# (both streams), then its status.
run() {
  local prelude=$1 out status
  out=$(bash -c 'source "$1/scripts/packages.sh"; eval "$2"; ensure_packages bash "$3"' run \
    "$source_dir" "$prelude" "$missing" 2>&1) && status=0 || status=$?
  printf '%s\n%s\n' "$out" "$status"
}

# As a user: with id -u made to answer 1000, and, as root, for real as nobody.
check_user() {
  local how=$1 result out status
  result=$2
  status=$(tail -n 1 <<<"$result") out=$(sed '$d' <<<"$result")
  [ "$status" -ne 0 ] || fail "$how: ensure_packages returned 0 with $missing missing"
  grep -qxF -- "$expected" <<<"$out" || fail "$how: no line '$expected' in: $out"
  grep -q "as root" <<<"$out" || fail "$how: the message does not say 'as root': $out"
  ! grep -qi sudo <<<"$out" || fail "$how: the message names sudo: $out"
  echo "ok: as a user ($how), ensure_packages prints: ${expected#  }"
}
check_user "id -u faked" "$(run 'id() { [ "$1" = -u ] && echo 1000 || command id "$@"; }')"
if [ "$(id -u)" -eq 0 ]; then
  # A copy that nobody can read, wherever the checkout lies.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work" && cp "$source_dir/scripts/packages.sh" "$work/" && chmod 644 "$work/packages.sh"
  nobody_out=$(cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
    bash -c 'source "$1/packages.sh"; ensure_packages bash "$2"' run "$work" "$missing" 2>&1) &&
    nobody_status=0 || nobody_status=$?
  check_user "setpriv to nobody" "$(printf '%s\n%s\n' "$nobody_out" "$nobody_status")"
fi

# As root, with apt-get a function that prints a screenful and succeeds, or
# fails at the install.
as_root='id() { [ "$1" = -u ] && echo 0 || command id "$@"; }
apt_get() {
  local i
  for i in $(seq 200); do echo "apt line $i for $*"; done
  case " $* " in *" -s "*) return 0 ;; *" install "*) [ -z "${APT_FAILS:-}" ] ;; esac
}'
result=$(run "$as_root")
status=$(tail -n 1 <<<"$result") out=$(sed '$d' <<<"$result")
[ "$status" -eq 0 ] || fail "as root, with apt-get succeeding, ensure_packages failed: $out"
[ "$out" = "Installing: $missing" ] || fail "as root, ensure_packages printed more than 'Installing: $missing': $out"
echo "ok: as root, ensure_packages prints only 'Installing: $missing'"
result=$(run "APT_FAILS=1; $as_root")
status=$(tail -n 1 <<<"$result") out=$(sed '$d' <<<"$result")
[ "$status" -ne 0 ] || fail "as root, with apt-get install failing, ensure_packages returned 0"
grep -qx "apt line 200 for install -y -q --no-remove --no-install-recommends $missing" <<<"$out" ||
  fail "as root, the failed install's log was not shown: $(tail -n 5 <<<"$out")"
grep -qx "apt-get install $missing failed" <<<"$out" || fail "no failure line: $(tail -n 5 <<<"$out")"
echo "ok: as root, a failing apt-get install shows its log and fails"
