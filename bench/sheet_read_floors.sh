#!/usr/bin/env bash
# sheet-read against the zlib floor of the members it reads (`unzip -p`),
# in one run with the runs of the two interleaved (the machine is shared and
# noisy): 200k x 12 and 1M x 12 xlsx, a 2000 x 1000 xlsx, a 100k-row sheet
# of unique shared strings (floor: sheet plus shared strings), and the
# 200k x 12 xlsb and ods of xlsb_ods_read.sh. Prints the medians, the ratio
# tool / floor and the tool's peak memory.
# Goals: 1M x 12 at most 0.5x its floor; the wide and unique-strings sheets
# at most 1.0x; peak memory under 64 MiB except where the output itself is
# larger (the wide sheet's document is about 20 MB).
# Inputs are generated once into bench/.cache. RUNS sets the runs per command.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/..
bin=${TAVOK_BIN:-$root/build/tavok-kit}
cache=$here/.cache
runs=${RUNS:-7}
py=/usr/bin/python3
mkdir -p "$cache"
[ -f "$cache/scan_200k.xlsx" ] || "$py" "$here/make_big_xlsx.py" "$cache/scan_200k.xlsx" 200000
[ -f "$cache/scan_1m.xlsx" ] || "$py" "$here/make_big_xlsx.py" "$cache/scan_1m.xlsx" 1000000
[ -f "$cache/wide_2000x1000.xlsx" ] || "$py" "$here/make_wide_xlsx.py" wide "$cache/wide_2000x1000.xlsx"
[ -f "$cache/unique_100k.xlsx" ] || "$py" "$here/make_wide_xlsx.py" unique "$cache/unique_100k.xlsx"
if [ ! -f "$cache/wide.xlsb" ] || [ ! -f "$cache/wide.ods" ]; then
  bash "$root/scripts/node-deps.sh" >/dev/null
  node --max-old-space-size=8192 "$here/gen_xlsb_ods.js" "$cache" 200000
  echo 200000 > "$cache/wide.rows"
fi

"$py" - "$bin" "$cache" "$runs" <<'PYEOF'
import os, statistics, subprocess, sys, time

binary, cache, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
sheet = "xl/worksheets/sheet1.xml"
cases = [
    ("xlsx 200000 x 12", "scan_200k.xlsx", [sheet]),
    ("xlsx 1000000 x 12", "scan_1m.xlsx", [sheet]),
    ("xlsx 2000 x 1000", "wide_2000x1000.xlsx", [sheet]),
    ("xlsx 100000 unique strings", "unique_100k.xlsx", [sheet, "xl/sharedStrings.xml"]),
    ("xlsb 200000 x 12", "wide.xlsb", ["xl/worksheets/sheet1.bin", "xl/sharedStrings.bin"]),
    ("ods 200000 x 12", "wide.ods", ["content.xml"]),
]


def once(cmd):
    t = time.perf_counter()
    r = subprocess.run(cmd, shell=isinstance(cmd, str), stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (cmd, r.stderr.decode(errors="replace")[:500]))
    return time.perf_counter() - t


def peak_mib(cmd):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, check=True)
    return int(r.stderr.decode().strip().splitlines()[-1]) / 1024.0


print("sheet-read against the zlib floor (unzip -p of the members read), %d interleaved runs"
      % runs)
for label, name, members in cases:
    path = os.path.join(cache, name)
    tool = [binary, "sheet-read", path]
    floor = " && ".join("unzip -p '%s' '%s' > /dev/null" % (path, m) for m in members)
    once(tool), once(floor)  # warm the page cache
    t, f = [], []
    for _ in range(runs):
        t.append(once(tool))
        f.append(once(floor))
    tm, fm = statistics.median(t), statistics.median(f)
    print("  %-28s tool %7.3f s  floor %7.3f s  ratio %5.2f  peak %6.1f MiB"
          % (label, tm, fm, tm / fm, peak_mib(tool)))
PYEOF
