#!/usr/bin/env bash
# The built module needs only libc, exports only its entry point, and takes
# nothing from the C++ runtime.
set -eu
so=$1
status=0
# For a library built for another target, READELF and NM name its tools.
readelf=${READELF:-readelf}
nm=${NM:-nm}

needed=$("$readelf" -d "$so" | awk '/\(NEEDED\)/ { print $NF }' | tr -d '[]')
if [ "$needed" != "libc.so.6" ]; then
  echo "NEEDED should be libc.so.6 only, is: $needed"
  status=1
fi

defined=$("$nm" -D --defined-only "$so" | awk '{ print $NF }')
if [ "$defined" != "luaopen_vqmd5" ]; then
  echo "exported symbols should be luaopen_vqmd5 only, are: $defined"
  status=1
fi

# Undefined symbols: the Lua API, which the host provides, and the C library.
# Weak ones need nothing at load time: on ARM the unwinder that libgcc links
# in names the C++ runtime's cleanup hooks weakly, for C++ callers only.
foreign=$("$nm" -D --undefined-only "$so" | awk '$1 == "U" { print $NF }' |
  grep -v '@GLIBC' | grep -E '^(_Z|__cxa|__gxx|_Unwind)' || true)
if [ -n "$foreign" ]; then
  echo "symbols of the C++ runtime are used: $foreign"
  status=1
fi

[ $status -eq 0 ] && echo "ok: needs libc.so.6, exports luaopen_vqmd5"
exit $status
