#!/usr/bin/env bash
# Batch use: sheet-read over a generated set of small workbooks and
# delimited files, one process per file through xargs -P, as a script that
# indexes a folder would run it. Prints files per second (median of 3 runs).
#   bench/batch.sh [BUILD_DIR]   (default: build; FILES sets the set's size)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(pwd)/${1:-build}/tavok-kit
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 1; }
files=${FILES:-2000}
set_dir=bench/.cache/batch-$files
if [ ! -f "$set_dir/.done" ]; then
  rm -rf "$set_dir"
  mkdir -p "$set_dir"
  # Half workbooks of 50 rows, half CSV files of 50 rows, made by the tool.
  rows=$(python3 -c 'import json; print(json.dumps({"sheets":[{"name":"S","rows":[[i,"item %d" % i,i*0.5,"2024-01-%02d" % (i % 28 + 1)] for i in range(50)]}]}))')
  for ((i = 0; i < files; i++)); do
    if ((i % 2)); then ext=csv; else ext=xlsx; fi
    "$tool" sheet-write "$set_dir/book-$i.$ext" <<<"$rows" >/dev/null
  done
  touch "$set_dir/.done"
fi
jobs=$(nproc)
# Wall time and the processor time of all the processes of one pass: on a
# busy machine the second says more about the tool than the first.
pass() { # PARALLEL
  find "$set_dir" -type f \( -name '*.xlsx' -o -name '*.csv' \) -print0 |
    /usr/bin/time -f '%e %U %S' -o "$set_dir/.time" \
      xargs -0 -n 1 -P "$1" "$tool" sheet-read >/dev/null
  cat "$set_dir/.time"
}
median() { sort -g | sed -n "$((($1 + 1) / 2))p"; }
results=$(for run in 1 2 3; do pass "$jobs"; done)
wall=$(awk '{ print $1 }' <<<"$results" | median 3)
cpu=$(awk '{ print $2 + $3 }' <<<"$results" | median 3)
serial=$(pass 1 | awk '{ print $1 }')
printf 'batch sheet-read: %d files (half xlsx, half csv, 50 rows each)\n' "$files"
awk -v n="$files" -v t="$wall" -v c="$cpu" -v s="$serial" -v j="$jobs" 'BEGIN {
  printf "  xargs -P %d: median %.2f s, %.0f files/s\n", j, t, n / t
  printf "  xargs -P 1: %.2f s, %.0f files/s\n", s, n / s
  printf "  processor time %.2f ms per file\n", c * 1000 / n
}'
