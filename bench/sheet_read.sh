#!/usr/bin/env bash
# sheet-read speed and memory against its peers, in one run:
#   xlsx, 200000 rows x 12 columns: tavok-kit, the npm `xlsx` package (node,
#     all rows), openpyxl in read-only mode, and the inflate floor
#     (`unzip -p FILE xl/worksheets/sheet1.xml > /dev/null`);
#   a 50 MB CSV and a CSV of 2000 very wide records: tavok-kit against the
#     npm `xlsx` package and Python's csv module reading the same 2001 records.
# Prints medians, ratios and peak memory. Targets: at least 10x faster than
# the JavaScript reader, at most 1.5x the inflate floor, and under 64 MiB
# peak memory for the 200000-row file.
# Then the same kind of workbook as .xls (65535 rows, as many as the format
# holds), .xlsb and .ods, each against the npm `xlsx` reader (xls_read.sh,
# xlsb_ods_read.sh), and every case against the zlib floor of the members it
# reads (sheet_read_floors.sh: 1M x 12, 2000 x 1000, unique strings too).
# Inputs are generated once into bench/.cache. RUNS sets the runs per command.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/..
bin=${TAVOK_BIN:-$root/build/tavok-kit}
cache=$here/.cache
runs=${RUNS:-7}
py=/usr/bin/python3  # Debian's Python, for python3-openpyxl

bash "$root/scripts/node-deps.sh" >/dev/null
"$py" "$here/make_sheet_inputs.py" "$cache"

"$py" - "$bin" "$cache" "$runs" "$here" <<'PYEOF'
import os, statistics, subprocess, sys, time

binary, cache, runs, here = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
xlsx = os.path.join(cache, "sheet200k.xlsx")
big = os.path.join(cache, "big.csv")
wide = os.path.join(cache, "wide.csv")
node_peer = ["node", os.path.join(here, "xlsx_peer.js")]
py_peer = ["/usr/bin/python3", os.path.join(here, "openpyxl_peer.py")]
csv_peer = ["/usr/bin/python3", "-c",
            "import csv,itertools,sys\n"
            "f=open(sys.argv[1],newline='',encoding='utf-8-sig')\n"
            "print(sum(1 for _ in itertools.islice(csv.reader(f),2001)))"]


def run_once(cmd, shell=False):
    t = time.perf_counter()
    r = subprocess.run(cmd, shell=shell, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    dt = time.perf_counter() - t
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (cmd, r.stderr.decode(errors="replace")[:500]))
    return dt


def median(cmd, n, shell=False):
    run_once(cmd, shell)  # warm the page cache
    return statistics.median(run_once(cmd, shell) for _ in range(n))


def peak_mib(cmd):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, check=True)
    return int(r.stderr.decode().strip().splitlines()[-1]) / 1024.0


def line(label, t, mem=None):
    print("  %-34s %9.3f s%s" % (label, t, "" if mem is None else "   peak %7.1f MiB" % mem))


print("sheet-read benchmark (%d runs each, medians)" % runs)
print("xlsx 200000 rows x 12 columns (%.1f MB file):" % (os.path.getsize(xlsx) / 1e6))
probe = subprocess.run([binary, "sheet-read", xlsx], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
if probe.returncode != 0:
    print("  skipped: %s" % probe.stderr.decode(errors="replace").strip())
else:
  tk = median([binary, "sheet-read", xlsx], runs)
  tk_mem = peak_mib([binary, "sheet-read", xlsx])
  floor = median("unzip -p '%s' xl/worksheets/sheet1.xml > /dev/null" % xlsx, runs, shell=True)
  js = median(node_peer + [xlsx], max(3, runs // 2))
  js_mem = peak_mib(node_peer + [xlsx])
  op = median(py_peer + [xlsx], max(1, runs // 4))
  line("tavok-kit sheet-read", tk, tk_mem)
  line("inflate floor (unzip -p sheet1.xml)", floor)
  line("node xlsx (all rows)", js, js_mem)
  line("openpyxl read-only (all rows)", op)
  print("  ratios: node xlsx / tavok %.1fx (target >= 10), tavok / floor %.2f (target <= 1.5), "
        "openpyxl / tavok %.1fx, peak %.1f MiB (target < 64)" % (js / tk, tk / floor, op / tk, tk_mem))

for label, path in (("CSV 50 MB", big), ("CSV 2000 wide records", wide)):
    print("%s (%.1f MB file):" % (label, os.path.getsize(path) / 1e6))
    t = median([binary, "sheet-read", path], runs)
    m = peak_mib([binary, "sheet-read", path])
    j = median(node_peer + [path], max(3, runs // 2))
    c = median(csv_peer + [path], runs)
    line("tavok-kit sheet-read", t, m)
    line("node xlsx (whole file)", j)
    line("python csv module (2001 records)", c)
    print("  ratios: node xlsx / tavok %.1fx, python csv / tavok %.1fx" % (j / t, c / t))
PYEOF

bash "$here/xls_read.sh"
bash "$here/xlsb_ods_read.sh"
bash "$here/sheet_read_floors.sh"
