#!/usr/bin/python3
"""Writes a large Office Open XML workbook for the benchmarks: ROWS rows x 12
columns of mixed numbers, shared strings and dates, laid out the way desktop
spreadsheet applications write them (row spans, cell references, styles).
Usage: make_big_xlsx.py OUT.xlsx [ROWS]"""
import random
import sys

import bench_xlsx
from bench_xlsx import MAIN, REL

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
rng = random.Random(7)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]
strings = ["%s %s %d" % (rng.choice(words), rng.choice(words), i) for i in range(5000)]
cols = "ABCDEFGHIJKL"


def sheet_chunks():
    yield ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="A1:L%d"/>'
           '<sheetViews><sheetView workbookViewId="0"/></sheetViews>'
           '<sheetFormatPr defaultRowHeight="15"/><sheetData>' % (MAIN, REL, rows))
    buf = []
    for r in range(1, rows + 1):
        cells = []
        for ci, c in enumerate(cols):
            kind = ci % 4
            if kind == 0:
                cells.append('<c r="%s%d" t="s"><v>%d</v></c>' % (c, r, rng.randrange(len(strings))))
            elif kind == 1:
                cells.append('<c r="%s%d"><v>%d</v></c>' % (c, r, rng.randrange(1000000)))
            elif kind == 2:
                cells.append('<c r="%s%d"><v>%r</v></c>' % (c, r, rng.random() * 1000))
            else:
                cells.append('<c r="%s%d" s="1"><v>%d</v></c>' % (c, r, 40000 + rng.randrange(8000)))
        buf.append('<row r="%d" spans="1:12">%s</row>' % (r, "".join(cells)))
        if len(buf) == 1000:
            yield "".join(buf)
            buf = []
    yield "".join(buf)
    yield '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>'


bench_xlsx.write_workbook(out, strings, sheet_chunks(), count=len(strings))
