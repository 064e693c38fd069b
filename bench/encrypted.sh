#!/usr/bin/env bash
# sheet-read of workbooks encrypted with the default password, in one run:
# a 60000-row book plain, with Agile encryption (SHA-512, 100000 rounds, as
# Excel writes it) and with Standard encryption, against msoffcrypto-tool
# only decrypting the Agile file (no reading at all). Prints medians and the
# ratios; the cost of decryption is what the encrypted runs add to the plain
# one (the password hashing and the loading of libcrypto).
# Inputs are generated once into bench/.cache. RUNS sets the runs per command.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/..
bin=${TAVOK_BIN:-$root/build/tavok-kit}
cache=$here/.cache
runs=${RUNS:-15}
py=/usr/bin/python3  # Debian's Python: openpyxl, cryptography, msoffcrypto
mkdir -p "$cache"

"$py" - "$cache" "$root/tests/fixtures/make_encrypted.py" <<'PYEOF'
import importlib.util, os, sys
cache, maker = sys.argv[1], sys.argv[2]
plain = os.path.join(cache, "enc60k.xlsx")
if not os.path.exists(os.path.join(cache, "enc60k_standard.xlsx")):
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    for r in range(60000):
        ws.append([r, r * 0.5, "text %d" % (r % 977), "row %d" % r, r % 7 == 0])
    wb.save(plain)
    spec = importlib.util.spec_from_file_location("maker", maker)
    m = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(m)
    data = open(plain, "rb").read()
    open(os.path.join(cache, "enc60k_agile.xlsx"), "wb").write(
        m.agile_package(data, m.DEFAULT, "SHA512"))
    open(os.path.join(cache, "enc60k_standard.xlsx"), "wb").write(
        m.standard_package(data, m.DEFAULT))
PYEOF

"$py" - "$bin" "$cache" "$runs" <<'PYEOF'
import os, statistics, subprocess, sys, time
binary, cache, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
f = lambda n: os.path.join(cache, n)
commands = {
    "tavok-kit plain": [binary, "sheet-read", f("enc60k.xlsx")],
    "tavok-kit agile": [binary, "sheet-read", f("enc60k_agile.xlsx")],
    "tavok-kit standard": [binary, "sheet-read", f("enc60k_standard.xlsx")],
    "msoffcrypto-tool decrypt (agile)": ["msoffcrypto-tool", "-p", "VelvetSweatshop",
                                         f("enc60k_agile.xlsx"), "/dev/null"],
}
times = {k: [] for k in commands}
for _ in range(runs):  # interleaved: the machine is shared and noisy
    for name, cmd in commands.items():
        t = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - t)
med = {k: statistics.median(v) * 1000 for k, v in times.items()}
for k, v in med.items():
    print("%-34s median %8.1f ms" % (k, v))
print("agile / plain            %.2f" % (med["tavok-kit agile"] / med["tavok-kit plain"]))
print("standard / plain         %.2f" % (med["tavok-kit standard"] / med["tavok-kit plain"]))
print("msoffcrypto / tavok-kit agile  %.2f"
      % (med["msoffcrypto-tool decrypt (agile)"] / med["tavok-kit agile"]))
PYEOF
