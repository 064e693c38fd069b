#!/usr/bin/env bash
# annotate of a docx with 20000 paragraphs and of an xlsx with 200000 cells,
# 2000 notes each (half matching, half not). Prints the median wall time of
# the whole run (target: under 0.5 s each), of the same run with every
# location given (reading the file and writing the notes, no matching), and
# the difference, which is the time spent matching; and the xlsx with 2000
# long quotes (ten rows of cells each), where the quotes outweigh the cells.
# Then the large case: 1000000 notes over a docx of 2000000 paragraphs, its
# wall time and peak resident memory (LARGE_RUNS runs, 1 by default), and the
# bound the peak is held to, with R the request's bytes, q its quotes' bytes,
# S the summary's, n notes, T the paragraph texts' bytes, p paragraphs and h
# headings:
#   R + T + 48 p + 128 h + max(q + 112 n + 160 MiB, S + 160 n)
# (matching: each normalized quote, the note and its bookkeeping, and the
# automaton of one 8 MiB batch of quotes; writing: the summary, which is the
# output, and the room reserved for it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${TAVOK_BIN:-$here/../build/tavok-kit}
cache=$here/.cache/annotate
runs=${RUNS:-11}
/usr/bin/python3 "$here/annotate_inputs.py" "$cache"

/usr/bin/python3 - "$bin" "$cache" "$runs" "${LARGE_RUNS:-1}" <<'PY'
import json, os, re, statistics, subprocess, sys, time, zipfile
bin, cache, runs, large_runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def median_run(path, request):
    with open(request, "rb") as f:
        data = f.read()
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        p = subprocess.run([bin, "annotate", path], input=data, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
        times.append(time.perf_counter() - t0)
        if p.returncode != 0:
            sys.exit("annotate failed: " + p.stderr.decode())
    return statistics.median(times)

print(f"annotate, 2000 notes, median of {runs} runs:")
for kind, desc in (("docx", "20000 paragraphs"), ("xlsx", "200000 cells")):
    path = f"{cache}/big.{kind}"
    full = median_run(path, f"{cache}/{kind}.json")
    read = median_run(path, f"{cache}/{kind}-located.json")
    verdict = "ok" if full < 0.5 else "OVER TARGET"
    print(f"  {kind} ({desc}): {full*1000:7.1f} ms  (reading and writing {read*1000:.1f} ms, "
          f"matching {max(0.0, full-read)*1000:.1f} ms)  target 500 ms: {verdict}")
long = median_run(f"{cache}/big.xlsx", f"{cache}/xlsx-long.json")
print(f"  xlsx, 2000 quotes of ten rows each (about 6 MB of quotes): {long*1000:7.1f} ms")


def large_case():
    path, request = f"{cache}/large.docx", f"{cache}/large.json"
    results = []
    for _ in range(large_runs):
        with open(request, "rb") as f:
            t0 = time.perf_counter()
            p = subprocess.Popen([bin, "annotate", path], stdin=f, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            out = p.stdout.read()
            err = p.stderr.read()
            _, status, usage = os.wait4(p.pid, 0)
            seconds = time.perf_counter() - t0
        if status != 0:
            sys.exit("annotate failed: " + err.decode())
        results.append((seconds, usage.ru_maxrss * 1024, len(out)))
    seconds = statistics.median(r[0] for r in results)
    peak = max(r[1] for r in results)
    summary = results[0][2]
    notes = json.load(open(request))["notes"]
    with zipfile.ZipFile(path) as z:
        xml = z.read("word/document.xml").decode()
    texts = sum(len(t.encode()) for t in re.findall(r"<w:t[^>]*>([^<]*)</w:t>", xml))
    paragraphs = xml.count("</w:p>")
    headings = xml.count('w:val="Heading')
    quotes = sum(len(n["quote"].encode()) for n in notes)
    mib = 1 << 20
    n = len(notes)
    bound = (os.path.getsize(request) + texts + 48 * paragraphs + 128 * headings
             + max(quotes + 112 * n + 160 * mib, summary + 160 * n))
    verdict = "ok" if peak <= bound else "OVER BOUND"
    print(f"annotate, {len(notes)} notes over {paragraphs} paragraphs "
          f"(request {os.path.getsize(request)/mib:.0f} MiB, paragraph texts {texts/mib:.0f} MiB, "
          f"summary {summary/mib:.0f} MiB), median of {large_runs} runs:")
    print(f"  {seconds:7.1f} s, peak {peak/mib:.0f} MiB; bound {bound/mib:.0f} MiB: {verdict}")


large_case()
PY
