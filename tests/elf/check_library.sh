#!/usr/bin/env bash
# The built module needs only libc, exports only its entry point, and leaves
# undefined only the Lua API and the C library's functions.
set -eu
so=$1
status=0
# For a library built for another target, READELF, NM and CXXFILT name its tools.
readelf=${READELF:-readelf}
nm=${NM:-nm}
cxxfilt=${CXXFILT:-c++filt}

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

# Undefined symbols: the Lua API, which the host provides, and the C
# library's, which carry its version. Any other is named, the C++ runtime's
# too. Weak ones need nothing at load time: on ARM the unwinder that libgcc
# links in names the C++ runtime's cleanup hooks weakly, for C++ callers only.
undefined=$("$readelf" --dyn-syms -W "$so" | awk '$5 == "GLOBAL" && $7 == "UND" { print $8 }' |
  grep -v '@GLIBC_' | grep -vE '^lua[A-Z]?_[A-Za-z0-9_]+$' || true)
for symbol in $undefined; do
  echo "undefined symbol $symbol ($("$cxxfilt" "$symbol" 2>/dev/null || echo "$symbol"))"
  status=1
done

[ $status -eq 0 ] && echo "ok: needs libc.so.6, exports luaopen_vqmd5"
exit $status
