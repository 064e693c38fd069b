#!/usr/bin/python3
"""Draws the README's performance chart from what the bench scripts printed.

usage: bench/chart.py RESULTS_DIR OUT.png

RESULTS_DIR holds the output of each script as NAME.txt (startup, markdown,
sheet_read, sheet_write, annotate, encrypted, batch), as `make bench` saves
it. One panel per job: tavok-kit's median time beside each peer's, from the same run. A
script whose output is missing or has no numbers leaves its panel out.
Run with Debian's python3, which has python3-matplotlib.
"""
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

NUMBER = r"([0-9]+(?:\.[0-9]+)?)"


def read(results, name):
    path = os.path.join(results, name + ".txt")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def startup(text):
    """--version against the five-byte programs: processor time, which a busy
    machine disturbs far less than the wall time of a 1 ms process."""
    cpu = re.findall(r"cpu ratio [0-9.]+ \(medians " + NUMBER + " us and " + NUMBER + " us\)", text)
    if len(cpu) < 2:
        return "start-up", []
    # tavok-kit's own median from the run beside the dynamic floor, the
    # comparison that matters for a program that uses the shared libc.
    (_, static), (tavok, dynamic) = cpu[:2]
    return "start-up, processor time (us)", [
        ("tavok-kit --version", float(tavok)), ("C, dynamic libc", float(dynamic)),
        ("C, static", float(static))]


def markdown(text):
    """The bench corpus section of bench/markdown.sh: the two jobs and the
    two peers."""
    section = text.split("real documents:", 1)[0]
    names = {"md": "tavok-kit md", "md-blocks": "tavok-kit md-blocks", "md4c": "md4c",
             "cmark-gfm": "cmark-gfm"}
    bars = []
    for key, label in names.items():
        m = re.search(r"^\s+" + re.escape(key) + r"\s+median\s+" + NUMBER + " s", section, re.M)
        if m:
            bars.append((label, float(m.group(1))))
    return "md, 32 MB of Markdown (s)", bars


def sheet_read(text):
    """The xlsx section: the tool, the inflate floor and the two readers."""
    section = text.split("xlsx 200000 rows", 1)[-1].split("CSV 50 MB", 1)[0] if text else ""
    bars = []
    for key, label in (("tavok-kit sheet-read", "tavok-kit"), ("inflate floor", "unzip -p (floor)"),
                       ("node xlsx", "npm xlsx"), ("openpyxl", "openpyxl")):
        m = re.search(re.escape(key) + r"[^\n]*?\s" + NUMBER + r" s\b", section)
        if m:
            bars.append((label, float(m.group(1))))
    return "sheet-read, xlsx 200000 x 12 (s)", bars


def sheet_write(text):
    bars = []
    for key, label in (("tavok-kit", "tavok-kit"), ("libxlsxwriter (C)", "libxlsxwriter (C)"),
                       ("Python XlsxWriter", "Python XlsxWriter")):
        m = re.search(r"^\s+" + re.escape(key) + r"\s+" + NUMBER + " ms", text, re.M)
        if m:
            bars.append((label, float(m.group(1))))
    return "sheet-write, 2000 x 50 xlsx (ms)", bars


def annotate(text):
    """No other tool drafts review notes: the file kinds side by side."""
    bars = []
    for m in re.finditer(r"^\s+(docx|xlsx) \(([^)]*)\):\s+" + NUMBER + " ms", text, re.M):
        bars.append(("tavok-kit, %s" % m.group(1), float(m.group(3))))
    return "annotate, 2000 notes (ms)", bars


def encrypted(text):
    """Workbooks under the default password, beside the decryption alone."""
    bars = []
    for key, label in (("tavok-kit plain", "tavok-kit, not encrypted"),
                       ("tavok-kit agile", "tavok-kit, Agile"),
                       ("tavok-kit standard", "tavok-kit, Standard"),
                       ("msoffcrypto-tool decrypt (agile)", "msoffcrypto-tool, Agile")):
        m = re.search(r"^" + re.escape(key) + r"\s+median\s+" + NUMBER + " ms", text, re.M)
        if m:
            bars.append((label, float(m.group(1))))
    return "sheet-read, encrypted 60000-row xlsx (ms)", bars


def batch(text):
    """Files per second through xargs, in parallel and one at a time."""
    bars = []
    for m in re.finditer(r"xargs -P ([0-9]+):[^\n]*?" + NUMBER + r" files/s", text):
        label = "one at a time" if m.group(1) == "1" else "xargs -P %s" % m.group(1)
        bars.append(("tavok-kit, " + label, float(m.group(2))))
    return "batch sheet-read, small files (files/s)", bars


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    results, out = sys.argv[1], sys.argv[2]
    panels = []
    for name, parse in (("startup", startup), ("markdown", markdown),
                        ("sheet_read", sheet_read), ("sheet_write", sheet_write),
                        ("annotate", annotate), ("encrypted", encrypted), ("batch", batch)):
        title, bars = parse(read(results, name))
        if bars:
            panels.append((title, bars))
        else:
            print("chart.py: no numbers in %s/%s.txt; its panel is left out" % (results, name),
                  file=sys.stderr)
    if not panels:
        sys.exit("chart.py: no bench results in " + results)
    cols = 2
    rows = (len(panels) + cols - 1) // cols
    fig, axes = plt.subplots(rows, cols, figsize=(11, 2.4 * rows + 0.6), squeeze=False)
    for ax in axes.flat[len(panels):]:
        ax.set_visible(False)
    for ax, (title, bars) in zip(axes.flat, panels):
        labels = [label for label, _ in bars][::-1]
        values = [value for _, value in bars][::-1]
        colours = ["#1f77b4" if label.startswith("tavok-kit") else "#b0b0b0" for label in labels]
        ax.barh(labels, values, color=colours)
        ax.set_title(title, fontsize=10, loc="left")
        ax.tick_params(labelsize=8)
        top = max(values)
        for y, value in enumerate(values):
            text = "%.0f" % value if value >= 100 else "%.3g" % value
            ax.text(value + top * 0.01, y, text, va="center", fontsize=8)
        ax.set_xlim(0, top * 1.18)
        ax.spines[["top", "right"]].set_visible(False)
    fig.suptitle("tavok-kit (blue) against its peers: medians from make bench;\n"
                 "for times shorter is faster, for files/s longer is faster", fontsize=10)
    fig.tight_layout()
    fig.savefig(out, dpi=90)
    print("chart.py: wrote " + out)


if __name__ == "__main__":
    main()
