#!/usr/bin/env bash
# sheet-read (and annotate) speed and memory against the inflate floors and
# the npm `xlsx` reader, in one run. For each input:
#   tool     the median time of `tavok-kit sheet-read FILE` (annotate for the
#            docx) and its peak memory;
#   unzip    the zlib floor: `unzip -p FILE MEMBER... > /dev/null` of the
#            members the job inflates (the sheet, plus its shared strings
#            where they are large);
#   isa-l    the ISA-L floor: bench/isal_floor.c inflating and CRC-checking
#            the same members with isal_inflate;
#   npm xlsx the npm `xlsx` package reading every row (not for the docx).
# Inputs: xlsx 200000 x 12 and 1000000 x 12 (make_big_xlsx.py), xlsx
# 2000 x 1000 and 100000 x 4 unique shared strings (make_wide_xlsx.py),
# xlsb and ods of 200000 x 12, and a docx of 20000 paragraphs with 2000
# notes. Then the CSV cases and the xls reader. (sheet_read_floors.sh is
# the zlib-floor column alone.)
# Goals: 1M x 12 xlsx at most 0.5 times its unzip floor; peak memory under
# 64 MiB for every input. Inputs are generated once into bench/.cache.
# RUNS sets the runs per command (peers run a third as often); CPUS (a
# taskset list such as 0,1) runs every command on those processors only,
# for the figures of a two-core or one-core machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/..
bin=${TAVOK_BIN:-$root/build/tavok-kit}
cache=$here/.cache
runs=${RUNS:-5}
py=/usr/bin/python3  # Debian's Python, for python3-openpyxl
mkdir -p "$cache"

bash "$root/scripts/node-deps.sh" >/dev/null
"$py" "$here/make_sheet_inputs.py" "$cache"
[ -f "$cache/scan_200k.xlsx" ] || "$py" "$here/make_big_xlsx.py" "$cache/scan_200k.xlsx" 200000
[ -f "$cache/scan_1m.xlsx" ] || "$py" "$here/make_big_xlsx.py" "$cache/scan_1m.xlsx" 1000000
[ -f "$cache/wide_2000x1000.xlsx" ] || "$py" "$here/make_wide_xlsx.py" wide "$cache/wide_2000x1000.xlsx"
[ -f "$cache/unique_100k.xlsx" ] || "$py" "$here/make_wide_xlsx.py" unique "$cache/unique_100k.xlsx"
if [ ! -f "$cache/wide.xlsb" ] || [ ! -f "$cache/wide.ods" ] || [ "$(cat "$cache/wide.rows" 2>/dev/null)" != 200000 ]; then
  echo "generating the 200000 x 12 workbook as .xlsb and .ods ..."
  node --max-old-space-size=8192 "$here/gen_xlsb_ods.js" "$cache" 200000
  echo 200000 > "$cache/wide.rows"
fi
[ -f "$cache/annotate/big.docx" ] || "$py" "$here/annotate_inputs.py" "$cache/annotate"
floor_bin=$cache/isal_floor
if [ ! -x "$floor_bin" ] || [ "$here/isal_floor.c" -nt "$floor_bin" ]; then
  cc -O2 "$here/isal_floor.c" -o "$floor_bin" -lisal
fi

"$py" - "$bin" "$cache" "$runs" "$here" "$floor_bin" <<'PYEOF'
import os, statistics, subprocess, sys, time

binary, cache, runs, here, floor_bin = sys.argv[1:6]
runs = int(runs)
node_peer = ["node", "--max-old-space-size=8192", os.path.join(here, "xlsx_peer.js")]
sheet = "xl/worksheets/sheet1.xml"
cases = [
    ("xlsx 200000 x 12", "scan_200k.xlsx", [sheet], None),
    ("xlsx 1000000 x 12", "scan_1m.xlsx", [sheet], None),
    ("xlsx 2000 x 1000", "wide_2000x1000.xlsx", [sheet], None),
    ("xlsx 100000 x 4 unique strings", "unique_100k.xlsx", [sheet, "xl/sharedStrings.xml"], None),
    ("xlsb 200000 x 12", "wide.xlsb", ["xl/worksheets/sheet1.bin", "xl/sharedStrings.bin"], None),
    ("ods 200000 x 12", "wide.ods", ["content.xml"], None),
    ("docx 20000 paragraphs, annotate", "annotate/big.docx", ["word/document.xml"],
     "annotate/docx.json"),
]


pin = ["taskset", "-c", os.environ["CPUS"]] if os.environ.get("CPUS") else []


def run_once(cmd, stdin=None):
    cmd = pin + cmd
    t = time.perf_counter()
    r = subprocess.run(cmd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    dt = time.perf_counter() - t
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (cmd, r.stderr.decode(errors="replace")[:500]))
    return dt


def peak_mib(cmd, stdin=None):
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + pin + cmd, stdin=stdin,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(r.stderr.decode().strip().splitlines()[-1]) / 1024.0


print("sheet-read against its floors (%d runs each, interleaved, medians%s)" %
      (runs, ", on processors " + os.environ["CPUS"] if pin else ""))
print("%-34s %8s %8s %8s %9s %9s %9s %9s %8s" % (
    "input", "tool s", "unzip s", "isa-l s", "npm s", "t/unzip", "t/isa-l", "npm/t", "peak MiB"))
for label, name, members, request in cases:
    path = os.path.join(cache, name)
    if request:
        req = os.path.join(cache, request)
        tool = lambda: run_once([binary, "annotate", path], open(req, "rb"))
        mem = peak_mib([binary, "annotate", path], open(req, "rb"))
        peer = None
    else:
        tool = lambda: run_once([binary, "sheet-read", path])
        mem = peak_mib([binary, "sheet-read", path])
        peer = lambda: run_once(node_peer + [path])
    unzip = lambda: run_once(["sh", "-c", 'unzip -p "$0" "$@" > /dev/null', path] + members)
    isal = lambda: run_once([floor_bin, path] + members)
    times = {"tool": [], "unzip": [], "isal": [], "peer": []}
    for f in (tool, unzip, isal):
        f()  # warm the page cache
    for i in range(runs):
        times["tool"].append(tool())
        times["unzip"].append(unzip())
        times["isal"].append(isal())
        if peer and i % 3 == 0:
            times["peer"].append(peer())
    m = {k: statistics.median(v) if v else float("nan") for k, v in times.items()}
    print("%-34s %8.3f %8.3f %8.3f %9.3f %9.2f %9.2f %9.1f %8.1f" % (
        label, m["tool"], m["unzip"], m["isal"], m["peer"], m["tool"] / m["unzip"],
        m["tool"] / m["isal"], m["peer"] / m["tool"], mem))
print("goals: xlsx 1000000 x 12 t/unzip <= 0.5 (stretch t/isa-l <= 2); 2000 x 1000 and unique "
      "strings t/unzip <= 1.0; peak under 64 MiB everywhere")

big = os.path.join(cache, "big.csv")
wide = os.path.join(cache, "wide.csv")
csv_peer = ["/usr/bin/python3", "-c",
            "import csv,itertools,sys\n"
            "f=open(sys.argv[1],newline='',encoding='utf-8-sig')\n"
            "print(sum(1 for _ in itertools.islice(csv.reader(f),2001)))"]
for label, path in (("CSV 50 MB", big), ("CSV 2000 wide records", wide)):
    run_once([binary, "sheet-read", path])
    t = statistics.median(run_once([binary, "sheet-read", path]) for _ in range(runs))
    mem = peak_mib([binary, "sheet-read", path])
    j = statistics.median(run_once(node_peer + [path]) for _ in range(max(1, runs // 3)))
    c = statistics.median(run_once(csv_peer + [path]) for _ in range(runs))
    print("%s (%.1f MB): tavok-kit %.3f s (peak %.1f MiB), node xlsx %.3f s (%.1fx), "
          "python csv %.3f s (%.1fx)" % (label, os.path.getsize(path) / 1e6, t, mem, j, j / t,
                                         c, c / t))
PYEOF

bash "$here/xls_read.sh"
