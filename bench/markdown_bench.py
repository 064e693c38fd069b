#!/usr/bin/env python3
"""Times `tavok-kit md` and `md-blocks` against md4c and cmark-gfm, called by
bench/markdown.sh. Every measurement interleaves the programs round by round
(the machine is shared and noisy) and takes medians; peak memory comes from
the same runs (wait4's maximum resident set size).

  markdown_bench.py TOOL MD4C_DRIVER CACHE_DIR BENCH_CORPUS REAL_CORPUS
"""
import math
import os
import statistics
import sys
import time

tool, md4c, cache, bench_corpus, real_corpus = sys.argv[1:6]
rounds = int(os.environ.get("RUNS", "11"))

CMARK = ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "tasklist",
         "-e", "footnotes"]
PROGRAMS = {
    "md": [tool, "md"],
    "md-blocks": [tool, "md-blocks"],
    "md4c": [md4c],
    "cmark-gfm": CMARK,
}


def run_once(argv, path):
    """Wall seconds, processor seconds and peak resident bytes of one run."""
    with open(path, "rb") as src, open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            os.dup2(src.fileno(), 0)
            os.dup2(sink.fileno(), 1)
            try:
                os.execvp(argv[0], argv)
            finally:
                os._exit(127)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed on %s" % (" ".join(argv), path))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def measure(names, path, n=rounds):
    """Median wall time, median processor time, peak memory and the fastest
    wall time per program."""
    runs = {name: [] for name in names}
    for name in names:  # warm-up: file cache, page cache of the binaries
        run_once(PROGRAMS[name], path)
    for _ in range(n):
        for name in names:
            runs[name].append(run_once(PROGRAMS[name], path))
    return {name: (statistics.median(r[0] for r in rs), statistics.median(r[1] for r in rs),
                   max(r[2] for r in rs), min(r[0] for r in rs)) for name, rs in runs.items()}


def verdict(value, limit):
    return "ok" if value <= limit else "MISSED"


def report_corpus(title, path):
    size = os.path.getsize(path)
    res = measure(["md", "md4c", "cmark-gfm", "md-blocks"], path)
    print("\n%s: %s, %.1f MB" % (title, path, size / 1e6))
    for name, (wall, cpu, peak, fastest) in res.items():
        print("  %-10s median %7.3f s (cpu %6.3f s, fastest %6.3f s) %7.1f MB/s  peak %6.1f MB = "
              "%4.2f x input" % (name, wall, cpu, fastest, size / 1e6 / wall, peak / 1e6, peak / size))
    md, md4c_t, cmark_t, blocks = (res[k][0] for k in ("md", "md4c", "cmark-gfm", "md-blocks"))
    # This machine's runs fall into a fast and a slow band (other tenants):
    # the ratio of the fastest runs is printed beside that of the medians.
    fast = {k: res[k][3] for k in res}
    print("  md / md4c       = %.3f  (goal <= 0.8) %s; fastest runs %.3f" %
          (md / md4c_t, verdict(md / md4c_t, 0.8), fast["md"] / fast["md4c"]))
    print("  md / cmark-gfm  = %.3f" % (md / cmark_t))
    print("  md-blocks / md  = %.3f  (goal <= 1.5) %s; fastest runs %.3f" %
          (blocks / md, verdict(blocks / md, 1.5), fast["md-blocks"] / fast["md"]))
    peak = res["md"][2] / size
    print("  md peak / input = %.2f   (goal <= 3)   %s" % (peak, verdict(peak, 3.0)))


def write_input(name, text):
    path = os.path.join(cache, "md-" + name + ".md")
    data = text.encode("utf-8")
    if not (os.path.exists(path) and os.path.getsize(path) == len(data)):
        with open(path, "wb") as f:
            f.write(data)
    return path


def small_tables(n):
    table = "| a | b | c |\n| --- | :---: | ---: |\n| 1 | *x* | 3 |\n| 4 | 5 | `6` |\n\n"
    return table * (n // len(table))


def long_rows(n):
    row = "| " + " | ".join("cell %d" % i for i in range(200)) + " |\n"
    head = row + "|" + "---|" * 200 + "\n"
    return head + row * ((n - len(head)) // len(row))


def report_tables():
    print("\ntables (md / md4c, goal: as close to 1 as the rest)")
    for name, make in (("many small tables", small_tables), ("long pipe rows", long_rows)):
        path = write_input(name.replace(" ", "-"), make(8 << 20))
        res = measure(["md", "md4c"], path)
        print("  %-18s md %6.3f s  md4c %6.3f s  ratio %.2f" %
              (name, res["md"][0], res["md4c"][0], res["md"][0] / res["md4c"][0]))


def repeat_to(unit, n):
    return unit * max(1, n // len(unit))


# Each family grows one hostile shape; the text at 4n should cost 4 times
# the text at n.
FAMILIES = {
    "CR line endings": lambda n: repeat_to("a\r", n),
    "CRLF line endings": lambda n: repeat_to("a\r\n", n),
    "CR paragraphs": lambda n: repeat_to("a\rb\r\r", n),
    "nested quotes": lambda n: repeat_to(">", n) + " a\n",
    "nested lists": lambda n: repeat_to("- ", n) + "a\n",
    "indented lists": lambda n: "".join(" " * (2 * (i % 500)) + "- a\n" for i in range(n // 500)),
    "emphasis runs": lambda n: repeat_to("*a_", n),
    "strong openers": lambda n: repeat_to("**a ", n),
    "link references": lambda n: repeat_to("[a]: /u\n", n // 2) + repeat_to("[a] ", n // 2),
    "wide tables": lambda n: ("|a" * 2000 + "|\n" + "|-" * 2000 + "|\n" +
                              repeat_to("|b" * 2000 + "|\n", n)),
    "backtick runs": lambda n: "".join("`" * (i % 1000) + "a" for i in range(n // 500)),
    "[ runs": lambda n: repeat_to("[", n),
    "![ runs": lambda n: repeat_to("![", n),
    "< runs": lambda n: repeat_to("<", n),
    "<a runs": lambda n: repeat_to("<a ", n),
    "entities": lambda n: repeat_to("&amp;&#x41;&nbsp;&bogus;", n),
    "link openers": lambda n: repeat_to("[a](", n),
}


def fastest_cpu(argv, paths, n):
    """The least processor time of n runs on each path, the paths taken in
    turn: noise only ever adds time, and the cost of the text is what is left."""
    best = [math.inf] * len(paths)
    for _ in range(n):
        for i, path in enumerate(paths):
            best[i] = min(best[i], run_once(argv, path)[1])
    return best


def report_growth():
    n = 2 << 20
    print("\nadversarial families: growth exponent between n = 2 MiB and 4n "
          "(least processor time of the runs; goal < 1.2)")
    for name, make in FAMILIES.items():
        small = write_input("adv-%s-1" % name.replace(" ", "_"), make(n))
        large = write_input("adv-%s-4" % name.replace(" ", "_"), make(4 * n))
        for job in ("md", "md-blocks"):
            ts = fastest_cpu(PROGRAMS[job], (small, large), max(3, rounds // 2))
            exponent = math.log(max(ts[1], 1e-4) / max(ts[0], 1e-4)) / math.log(4)
            print("  %-18s %-9s %6.3f s -> %6.3f s  exponent %5.2f %s" %
                  (name, job, ts[0], ts[1], exponent, "ok" if exponent < 1.2 else "MISSED"))


report_corpus("bench corpus", bench_corpus)
report_corpus("real documents", real_corpus)
report_tables()
report_growth()
