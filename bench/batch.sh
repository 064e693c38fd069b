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
times=()
for run in 1 2 3; do
  start=$(date +%s.%N)
  find "$set_dir" -type f \( -name '*.xlsx' -o -name '*.csv' \) -print0 |
    xargs -0 -n 1 -P "$jobs" "$tool" sheet-read >/dev/null
  end=$(date +%s.%N)
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
done
median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 2p)
printf 'batch sheet-read: %d files (half xlsx, half csv, 50 rows each), xargs -P %d\n' "$files" "$jobs"
awk -v n="$files" -v t="$median" 'BEGIN { printf "  median %.2f s, %.0f files/s\n", t, n / t }'
