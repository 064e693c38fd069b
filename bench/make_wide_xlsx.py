#!/usr/bin/python3
"""Writes the two workbooks whose cost lies outside plain row scanning:

  wide     ROWS rows x COLS columns (default 2000 x 1000) of integers,
           decimals, shared strings and dates, in the mix of make_big_xlsx.py;
  unique   ROWS rows (default 100000) x 4 columns, every cell its own shared
           string, so the shared-string table is as large as the sheet.

Usage: make_wide_xlsx.py wide|unique OUT.xlsx [ROWS [COLS]]"""
import random
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def rels(items):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">%s'
            "</Relationships>" % (PKG, "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, REL, t, g)
                                                for i, t, g in items)))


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
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                   '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
                   "</Types>")
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "xl/workbook.xml")]))
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>'
                   "</sheets></workbook>" % (MAIN, REL))
        z.writestr("xl/_rels/workbook.xml.rels",
                   rels([("rId1", "worksheet", "worksheets/sheet1.xml"),
                         ("rId2", "sharedStrings", "sharedStrings.xml"), ("rId3", "styles", "styles.xml")]))
        z.writestr("xl/styles.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="%s"><cellXfs count="2">'
                   '<xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/></cellXfs></styleSheet>' % MAIN)
        with z.open("xl/sharedStrings.xml", "w") as f:
            f.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="%s">' % MAIN).encode())
            for s in strings:
                f.write(("<si><t>%s</t></si>" % s).encode())
            f.write(b"</sst>")
        with z.open("xl/worksheets/sheet1.xml", "w") as f:
            for chunk in sheet:
                f.write(chunk.encode())


if __name__ == "__main__":
    main()
