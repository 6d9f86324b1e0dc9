#!/usr/bin/env bash
# The static library defines no global name but luaopen_vqmd5 outside the
# namespace vqmd5, so it cannot clash with an application's own names, and it
# takes nothing from the C++ runtime, so a C compiler driver can link it.
set -eu
archive=$1
nm=${NM:-nm}
status=0

foreign=$("$nm" -g --defined-only -C "$archive" | awk 'NF >= 3 { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  grep -v -e '^luaopen_vqmd5$' -e '^vqmd5::' || true)
if [ -n "$foreign" ]; then
  echo "global names outside the namespace vqmd5: $foreign"
  status=1
fi
"$nm" -g --defined-only "$archive" | grep -q ' T luaopen_vqmd5$' || {
  echo "luaopen_vqmd5 is not defined"
  status=1
}

runtime=$("$nm" -u "$archive" | awk '{ print $NF }' | grep -E '^(_Z|__cxa|__gxx|_Unwind)' |
  grep -v '^_ZN5vqmd5' || true)
if [ -n "$runtime" ]; then
  echo "symbols of the C++ runtime are used: $runtime"
  status=1
fi

[ $status -eq 0 ] && echo "ok: luaopen_vqmd5 and names inside vqmd5:: only, no C++ runtime"
exit $status
