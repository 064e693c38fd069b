"""The package around the benchmarks' generated sheets, laid out as desktop
spreadsheet applications write it: one sheet "Data", a shared-string table
and two cell styles (general, and a date), every part deflated at level 6.
Used by make_big_xlsx.py and make_wide_xlsx.py."""
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def col_name(c):
    """The column letters of the zero-based column c: 0 is A, 26 is AA."""
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def rels(items):
    return (DECL + '<Relationships xmlns="%s">%s</Relationships>'
            % (PKG, "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, REL, t, g)
                            for i, t, g in items)))


CONTENT_TYPES = (
    DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    "</Types>")


def write_workbook(out, strings, sheet_chunks, count=None):
    """Writes the package to `out`: `strings` (any iterable) become the
    shared-string table, with count and uniqueCount when `count` is given;
    `sheet_chunks` (text pieces) are the sheet's XML, streamed."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "xl/workbook.xml")]))
        z.writestr("xl/workbook.xml",
                   DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
                   '<sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, REL))
        z.writestr("xl/_rels/workbook.xml.rels",
                   rels([("rId1", "worksheet", "worksheets/sheet1.xml"),
                         ("rId2", "sharedStrings", "sharedStrings.xml"), ("rId3", "styles", "styles.xml")]))
        z.writestr("xl/styles.xml",
                   DECL + '<styleSheet xmlns="%s"><cellXfs count="2"><xf numFmtId="0"/>'
                   '<xf numFmtId="14" applyNumberFormat="1"/></cellXfs></styleSheet>' % MAIN)
        counts = ' count="%d" uniqueCount="%d"' % (count, count) if count is not None else ""
        with z.open("xl/sharedStrings.xml", "w") as f:
            f.write((DECL + '<sst xmlns="%s"%s>' % (MAIN, counts)).encode())
            for s in strings:
                f.write(("<si><t>%s</t></si>" % s).encode())
            f.write(b"</sst>")
        with z.open("xl/worksheets/sheet1.xml", "w") as f:
            for chunk in sheet_chunks:
                f.write(chunk.encode())
