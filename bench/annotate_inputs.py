#!/usr/bin/python3
"""Generates the inputs of bench/annotate.sh into a cache directory:
a docx of 20000 paragraphs and an xlsx of 200000 cells, each with a request
of 2000 notes (half quoting the file, half quoting nothing in it, quotes of
10 to 200 characters), and the same requests with every location given, so
that the run reads the file but matches nothing; and a docx of 2000000
paragraphs with a request of 1000000 notes, for the memory bound."""
import json
import os
import random
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)
rng = random.Random(20241230)
# Words of the files use the letters a-p; words of the quotes that must not
# match use q-z, so they cannot occur by chance.
VOCAB = ["".join(rng.choice("abcdefghijklmnop") for _ in range(rng.randint(2, 10)))
         for _ in range(3000)]


def words(rng, n, letters=None):
    if letters:
        return " ".join("".join(rng.choice(letters) for _ in range(rng.randint(2, 9)))
                        for _ in range(n))
    return " ".join(rng.choice(VOCAB) for _ in range(n))


def clip(text, lo=10, hi=200):
    """A piece of `text` of lo to hi characters, starting at a word."""
    starts = [0] + [i + 1 for i, c in enumerate(text) if c == " "]
    start = rng.choice(starts[: max(1, len(starts) // 2)])
    length = rng.randint(lo, hi)
    return text[start:start + length]


def request(path, quotes, located):
    notes = []
    for i, q in enumerate(quotes):
        n = {"page": 1 + i % 30, "quote": q, "comment": "Rework this part."}
        if located:
            n["location"] = "Given"
        notes.append(n)
    with open(path, "w") as f:
        json.dump({"out": os.path.join(out, "notes.md"), "notes": notes}, f)


def docx():
    paragraphs = []
    body = []
    for i in range(20000):
        if i % 50 == 0:
            text = words(rng, rng.randint(2, 5)).title()
            body.append('<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>'
                        f"<w:r><w:t>{text}</w:t></w:r></w:p>")
        else:
            text = words(rng, rng.randint(8, 45))
            half = len(text) // 2
            body.append(f'<w:p><w:r><w:t xml:space="preserve">{text[:half]}</w:t></w:r>'
                        f'<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">{text[half:]}</w:t></w:r></w:p>')
        paragraphs.append(text)
    doc = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document '
           'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
           + "".join(body) + "</w:body></w:document>")
    with zipfile.ZipFile(os.path.join(out, "big.docx"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("word/document.xml", doc)
    quotes = []
    for i in range(2000):
        if i % 2 == 0:
            quotes.append(clip(rng.choice(paragraphs)).upper() if i % 4 == 0 else
                          clip(rng.choice(paragraphs)))
        else:
            quotes.append(words(rng, 30, "qrstuvwxyz")[: rng.randint(10, 200)])
    request(os.path.join(out, "docx.json"), quotes, False)
    request(os.path.join(out, "docx-located.json"), quotes, True)


def xlsx():
    import xlsxwriter  # Debian's python3-xlsxwriter
    wb = xlsxwriter.Workbook(os.path.join(out, "big.xlsx"), {"constant_memory": True})
    ws = wb.add_worksheet("Data")
    rows = []
    for r in range(10000):
        row = []
        for c in range(20):
            if c % 5 == 4:
                v = rng.randint(0, 10**6) / 8
                ws.write_number(r, c, v)
                row.append(repr(v).rstrip("0").rstrip(".") if v != int(v) else str(int(v)))
            else:
                v = words(rng, rng.randint(1, 4))
                ws.write_string(r, c, v)
                row.append(v)
        rows.append(row)
    wb.close()
    quotes = []
    for i in range(2000):
        if i % 2 == 0:
            row = rng.choice(rows)
            c = rng.randrange(20)
            if i % 4 == 0:
                quotes.append(row[c])  # one cell
            else:
                quotes.append("\t".join(row[c:c + rng.randint(2, 6)])[:200])  # across cells
        else:
            quotes.append(words(rng, 30, "qrstuvwxyz")[: rng.randint(10, 200)])
    request(os.path.join(out, "xlsx.json"), quotes, False)
    request(os.path.join(out, "xlsx-located.json"), quotes, True)
    long_quotes(rows)


def long_quotes(rows):
    """2000 notes each quoting a block of ten rows (about 3 KB), so the
    quotes together outweigh the cells; every other block is made up."""
    quotes = []
    for i in range(2000):
        if i % 2 == 0:
            r = rng.randrange(len(rows) - 10)
            quotes.append("\n".join("\t".join(row) for row in rows[r:r + 10]))
        else:
            quotes.append(words(rng, 400, "qrstuvwxyz"))
    request(os.path.join(out, "xlsx-long.json"), quotes, False)


def large_docx(name, paragraph_count, note_count):
    """`paragraph_count` paragraphs of 3 to 12 words (every 50th a heading)
    and `note_count` notes of 10 to 80 characters, half quoting a paragraph
    (every other one in capitals), half quoting nothing. Its own random
    stream, so that the other inputs stay as they were."""
    lrng = random.Random(20261230)
    paragraphs = []
    with zipfile.ZipFile(os.path.join(out, name + ".docx"), "w", zipfile.ZIP_DEFLATED,
                         compresslevel=1) as z:
        with z.open("word/document.xml", "w", force_zip64=True) as f:
            f.write(b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document '
                    b'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
                    b"<w:body>")
            chunk = []
            for i in range(paragraph_count):
                if i % 50 == 0:
                    text = " ".join(lrng.choices(VOCAB, k=lrng.randint(2, 5))).title()
                    chunk.append('<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>'
                                 f"<w:r><w:t>{text}</w:t></w:r></w:p>")
                else:
                    text = " ".join(lrng.choices(VOCAB, k=lrng.randint(3, 12)))
                    half = len(text) // 2
                    chunk.append(f'<w:p><w:r><w:t xml:space="preserve">{text[:half]}</w:t></w:r>'
                                 '<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">'
                                 f"{text[half:]}</w:t></w:r></w:p>")
                paragraphs.append(text)
                if len(chunk) == 10000:
                    f.write("".join(chunk).encode())
                    chunk = []
            f.write(("".join(chunk) + "</w:body></w:document>").encode())
    nomatch = "qrstuvwxyz"
    with open(os.path.join(out, name + ".json"), "w") as f:
        f.write('{"out": ' + json.dumps(os.path.join(out, name + "-notes.md")) + ', "notes": [')
        for i in range(note_count):
            if i % 2 == 0:
                text = paragraphs[lrng.randrange(len(paragraphs))]
                start = lrng.randrange(max(1, len(text) // 2))
                q = text[start:start + lrng.randint(10, 80)]
                if i % 4 == 0:
                    q = q.upper()
            else:
                q = " ".join("".join(lrng.choices(nomatch, k=lrng.randint(2, 9)))
                             for _ in range(12))[: lrng.randint(10, 80)]
            note = {"page": 1 + i % 30, "quote": q, "comment": "Rework this part."}
            f.write((", " if i else "") + json.dumps(note))
        f.write("]}")


if not os.path.exists(os.path.join(out, "xlsx-long.json")):
    # A cache from before the long-quote request: generate everything anew,
    # in the same order, so that the inputs stay the same as from scratch.
    for name in ("big.docx", "big.xlsx"):
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
if not os.path.exists(os.path.join(out, "big.docx")):
    docx()
if not os.path.exists(os.path.join(out, "big.xlsx")):
    xlsx()
if not os.path.exists(os.path.join(out, "large.json")):
    large_docx("large", 2000000, 1000000)
