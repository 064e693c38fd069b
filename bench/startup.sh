#!/usr/bin/env bash
# Start-up cost: `tavok-kit --version` against two C programs that write the
# same five bytes: one linked statically (the floor of any process) and one
# linked dynamically against the system's libc (the floor of any program that
# uses the shared libc, as tavok-kit does). 300 runs each, interleaved;
# prints the medians and both ratios (goal: at most 1.1 against the dynamic
# floor).
#   bench/startup.sh [BUILD_DIR]   (default: build; TAVOK_BIN overrides)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${TAVOK_BIN:-$here/../${1:-build}/tavok-kit}
[ -x "$bin" ] || { echo "build $bin first" >&2; exit 1; }
cache=$here/.cache
mkdir -p "$cache"
cc -O2 -o "$cache/spawn_timer" "$here/spawn_timer.c"
printf '#include <unistd.h>\nint main(void){return write(1,"0.1.0",5)!=5;}\n' > "$cache/five.c"
cc -O2 -static -o "$cache/five-bytes-static" "$cache/five.c"
cc -O2 -o "$cache/five-bytes-dynamic" "$cache/five.c"
runs=${RUNS:-300}
echo "tavok-kit --version vs a static C program writing five bytes ($runs runs each):"
"$cache/spawn_timer" "$runs" "$bin" --version -- "$cache/five-bytes-static" | sed 's/^ratio/ratio static/'
echo "tavok-kit --version vs a dynamically linked C program writing five bytes ($runs runs each):"
"$cache/spawn_timer" "$runs" "$bin" --version -- "$cache/five-bytes-dynamic" | sed 's/^ratio/ratio dynamic/'
