#!/usr/bin/env bash
# sheet-write of a 2000 x 50 grid (numbers, texts, formulas) to xlsx, timed
# against libxlsxwriter called directly from C with the same cells (the
# floor) and against Python's XlsxWriter on the same grid, the three run in
# turn RUNS times (interleaved, so that the load of a shared machine falls on
# all of them alike). Prints the medians and the ratios (targets: at most
# 1.3 x the floor, at least 3 x faster than Python).
#
# Then the steps of one save timed apart in-process (sheet_write_phases):
# writing the package, reading it back (every member's CRC, every cell
# compared), and the flush and rename that put it in place, against a bare
# rename of the same file: the difference is what flushing costs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/..
build=${TAVOK_BUILD:-$root/build}
bin=${TAVOK_BIN:-$build/tavok-kit}
cache=$here/.cache/sheet_write
mkdir -p "$cache"
runs=${RUNS:-20}

[ -f "$cache/grid.json" ] || /usr/bin/python3 "$here/sheet_write_grid.py" "$cache/grid.json"
cc -O2 -o "$cache/floor" "$here/sheet_write_floor.c" -lxlsxwriter

/usr/bin/python3 - "$runs" "$bin" "$cache" "$here" <<'PY'
import statistics, subprocess, sys, time
runs, binary, cache, here = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
grid = cache + "/grid.json"
commands = {
    "tavok-kit": ([binary, "sheet-write", cache + "/tavok.xlsx"], grid),
    "floor": ([cache + "/floor", cache + "/floor.xlsx"], None),
    "python-xlsxwriter": (["/usr/bin/python3", here + "/sheet_write_python.py", grid,
                           cache + "/py.xlsx"], None),
}
times = {name: [] for name in commands}
for round in range(runs + 3):
    for name, (argv, stdin_path) in commands.items():
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        start = time.perf_counter()
        subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, check=True)
        elapsed = time.perf_counter() - start
        if round >= 3:  # the first rounds warm the caches
            times[name].append(elapsed)
med = {name: statistics.median(t) for name, t in times.items()}
t, f, p = med["tavok-kit"], med["floor"], med["python-xlsxwriter"]
print("sheet-write 2000 x 50 to xlsx, medians of %d interleaved runs:" % runs)
print("  tavok-kit          %8.1f ms" % (t * 1e3))
print("  libxlsxwriter (C)  %8.1f ms" % (f * 1e3))
print("  Python XlsxWriter  %8.1f ms" % (p * 1e3))
print("  tavok-kit / floor   %.2f  (target <= 1.3)" % (t / f))
print("  python / tavok-kit  %.2f  (target >= 3)" % (p / t))
PY

c++ -std=c++20 -O2 -I"$root/src" "$here/sheet_write_phases.cpp" "$build/libtavok.a" \
  /usr/lib/x86_64-linux-gnu/libminizip.a /usr/lib/x86_64-linux-gnu/libutf8proc.a \
  /usr/lib/x86_64-linux-gnu/libz.a -ldl -o "$cache/phases"
echo "steps of one save, medians of $runs in-process saves (ms):"
"$cache/phases" "$cache/grid.json" "$cache/phases.xlsx" "$runs" | sed 's/^/  /'
rm -f "$cache/phases.xlsx.renamed"
