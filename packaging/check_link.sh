#!/usr/bin/env bash
# The release binary links the system's shared libc and nothing else that is
# shared, and uses no GLIBC_PRIVATE symbol: such a binary survives glibc
# updates, and a package can carry it.
#   packaging/check_link.sh BINARY
set -euo pipefail
bin=$1
fail() { echo "check_link: $*" >&2; exit 1; }

readelf -l "$bin" | grep -q 'Requesting program interpreter' || fail "$bin is not dynamically linked"
needed=$(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
[ "$needed" = "ld-linux-x86-64.so.2 libc.so.6 " ] || fail "unexpected shared libraries: $needed"
if readelf --dyn-syms -W "$bin" | grep -q GLIBC_PRIVATE; then
  fail "uses private glibc symbols: $(readelf --dyn-syms -W "$bin" | grep GLIBC_PRIVATE | awk '{print $8}' | tr '\n' ' ')"
fi
# libstdc++ and libgcc are linked in, not loaded.
if readelf --dyn-syms -W "$bin" | grep -qE 'GLIBCXX_|CXXABI_|GCC_[0-9]'; then
  fail "refers to symbols of the shared libstdc++ or libgcc"
fi
echo "check_link: $bin needs only $needed"
