#!/usr/bin/python3
"""Writes the two workbooks whose cost lies outside plain row scanning:

  wide     ROWS rows x COLS columns (default 2000 x 1000) of integers,
           decimals, shared strings and dates, in the mix of make_big_xlsx.py;
  unique   ROWS rows (default 100000) x 4 columns, every cell its own shared
           string, so the shared-string table is as large as the sheet.

Usage: make_wide_xlsx.py wide|unique OUT.xlsx [ROWS [COLS]]"""
import random
import sys

from bench_xlsx import MAIN, REL, col_name, write_workbook


def wide_sheet(rows, cols, rng, nstrings):
    names = [col_name(c) for c in range(cols)]
    yield ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="A1:%s%d"/><sheetData>'
           % (MAIN, REL, names[-1], rows))
    for r in range(1, rows + 1):
        cells = []
        for c in range(cols):
            kind = c % 4
            ref = "%s%d" % (names[c], r)
            if kind == 0:
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, rng.randrange(nstrings)))
            elif kind == 1:
                cells.append('<c r="%s"><v>%d</v></c>' % (ref, rng.randrange(1000000)))
            elif kind == 2:
                cells.append('<c r="%s"><v>%r</v></c>' % (ref, rng.random() * 1000))
            else:
                cells.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, 40000 + rng.randrange(8000)))
        yield '<row r="%d" spans="1:%d">%s</row>' % (r, cols, "".join(cells))
    yield "</sheetData></worksheet>"


def unique_sheet(rows, cols):
    names = [col_name(c) for c in range(cols)]
    yield ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<worksheet xmlns="%s"><dimension ref="A1:%s%d"/><sheetData>' % (MAIN, names[-1], rows))
    n = 0
    for r in range(1, rows + 1):
        cells = []
        for c in range(cols):
            cells.append('<c r="%s%d" t="s"><v>%d</v></c>' % (names[c], r, n))
            n += 1
        yield '<row r="%d">%s</row>' % (r, "".join(cells))
    yield "</sheetData></worksheet>"


def main():
    kind, out = sys.argv[1], sys.argv[2]
    rng = random.Random(7)
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]
    if kind == "wide":
        rows = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
        cols = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
        strings = ["%s %s %d" % (rng.choice(words), rng.choice(words), i) for i in range(5000)]
        sheet = wide_sheet(rows, cols, rng, len(strings))
    else:
        rows = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
        cols = int(sys.argv[4]) if len(sys.argv) > 4 else 4
        strings = ("%s %s %s %d" % (rng.choice(words), rng.choice(words), rng.choice(words), i)
                   for i in range(rows * cols))
        sheet = unique_sheet(rows, cols)
    write_workbook(out, strings, sheet)


if __name__ == "__main__":
    main()
