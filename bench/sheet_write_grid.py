"""The benchmark grid: 2000 rows of 50 cells, numbers, texts and formulas.

Writes the sheet-write request to the path given. sheet_write_floor.c makes
the same cells with the same rule, column by column:
  c % 5 == 0  text  "item-<r>-<c>"        (unique)
  c % 5 == 1  integer r * c
  c % 5 == 2  double  r + c / 8
  c % 5 == 3  formula "=B<r+1>*C<r+1>"    (the two cells before it, same block)
  c % 5 == 4  text  "label <c % 7>"      (repeated)
"""
import json
import sys

from bench_xlsx import col_name

ROWS, COLS = 2000, 50


def cell(r, c):
    k = c % 5
    if k == 0:
        return "item-%d-%d" % (r, c)
    if k == 1:
        return r * c
    if k == 2:
        return r + c / 8
    if k == 3:
        return "=%s%d*%s%d" % (col_name(c - 2), r + 1, col_name(c - 1), r + 1)
    return "label %d" % (c % 7)


rows = [[cell(r, c) for c in range(COLS)] for r in range(ROWS)]
with open(sys.argv[1], "w") as f:
    json.dump({"sheets": [{"name": "Bench", "rows": rows, "truncated": False}]}, f,
              separators=(",", ":"))
