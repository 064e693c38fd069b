#!/usr/bin/env python3
"""Writes packaging/pgo/training.md: the Markdown text whose rendering the
profile-guided build measures. A document shaped like the notes, READMEs
and manuals a preview shows: mostly prose with inline markup, then lists,
tables, code, quotes, headings and a few footnotes and raw HTML blocks, in
proportions like real documentation. Deterministic, so the profile is too.

  python3 packaging/pgo/make_training.py
"""
import os
import random

random.seed(20261230)
WORDS = ("a an and as at be by can each file for from has in into is it its of on once one or "
         "read reads saved sheet shows table text that the then this to user value when with "
         "document preview window column row cell number date heading list item note link "
         "image page block quote code line paragraph reference footnote option setting build "
         "install release version package library function returns error message").split()


def word():
    w = random.choice(WORDS)
    r = random.random()
    if r < 0.03:
        return "*" + w + "*"
    if r < 0.05:
        return "**" + w + "**"
    if r < 0.07:
        return "`" + w + "_" + random.choice(WORDS) + "()`"
    if r < 0.08:
        return "[" + w + "](https://example.org/docs/" + w + ".html)"
    if r < 0.085:
        return "[" + w + "][" + random.choice(("spec", "guide", "home")) + "]"
    if r < 0.09:
        return "<https://example.org/" + w + ">"
    if r < 0.093:
        return "~~" + w + "~~"
    if r < 0.096:
        return w + "&nbsp;&amp;"
    if r < 0.098:
        return "_" + w + "_"
    return w


def sentence(lo=6, hi=22):
    text = " ".join(word() for _ in range(random.randint(lo, hi)))
    return text[0].upper() + text[1:] + random.choice((".", ".", ".", ",", ":", "?", "!"))


def paragraph():
    lines = []
    for _ in range(random.randint(1, 5)):
        lines.append(" ".join(sentence() for _ in range(random.randint(1, 2))))
    if random.random() < 0.1:
        lines[0] += "  "  # a hard line break
    return "\n".join(lines)


def bullet_list(depth=0):
    out = []
    marker = random.choice("-*+")
    for i in range(random.randint(2, 6)):
        pad = "  " * depth
        box = random.choice(("", "", "[ ] ", "[x] ")) if depth == 0 else ""
        out.append(pad + marker + " " + box + sentence(3, 12))
        if depth < 2 and random.random() < 0.2:
            out.append(bullet_list(depth + 1))
    return "\n".join(out)


def ordered_list():
    return "\n".join("%d. %s" % (i + 1, sentence(4, 14)) for i in range(random.randint(2, 7)))


def table():
    cols = random.randint(2, 5)
    head = "| " + " | ".join(random.choice(WORDS).title() for _ in range(cols)) + " |"
    delim = "|" + "|".join(random.choice((" --- ", ":--- ", " :---: ", " ---: ")) for _ in range(cols)) + "|"
    rows = []
    for _ in range(random.randint(2, 10)):
        cells = [random.choice((str(random.randint(0, 9999)), word(), "`%s`" % random.choice(WORDS),
                                sentence(1, 4))) for _ in range(cols)]
        rows.append("| " + " | ".join(cells) + " |")
    return "\n".join([head, delim] + rows)


def code_block():
    lang = random.choice(("c", "python", "sh", "json", ""))
    body = []
    for i in range(random.randint(2, 12)):
        body.append("    " * (i % 3) + "%s = %s(%d) # <%s> & more" %
                    (random.choice(WORDS), random.choice(WORDS), i, random.choice(WORDS)))
    if random.random() < 0.3:
        return "\n".join("    " + line for line in body)
    fence = random.choice(("```", "~~~"))
    return "\n".join([fence + lang] + body + [fence])


def block_quote():
    return "\n".join("> " + sentence() for _ in range(random.randint(1, 4)))


def heading(k):
    if random.random() < 0.15:
        return "%s\n%s" % (sentence(2, 5).rstrip(".,:?!"), random.choice(("===", "---")))
    attrs = " {#h%d .note}" % k if random.random() < 0.1 else ""
    return "#" * random.randint(1, 4) + " " + sentence(2, 6).rstrip(".,:?!") + attrs


def html_block():
    return random.choice(("<div class=\"note\">\n%s\n</div>", "<!-- %s -->",
                          "<details>\n<summary>More</summary>\n\n%s\n\n</details>")) % sentence()


def main():
    blocks = []
    footnotes = 0
    for k in range(500):
        r = random.random()
        if r < 0.08:
            blocks.append(heading(k))
        elif r < 0.55:
            p = paragraph()
            if random.random() < 0.05:
                footnotes += 1
                p += "[^n%d]" % footnotes
                blocks.append(p)
                blocks.append("[^n%d]: %s" % (footnotes, sentence()))
                continue
            blocks.append(p)
        elif r < 0.67:
            blocks.append(bullet_list())
        elif r < 0.73:
            blocks.append(ordered_list())
        elif r < 0.80:
            blocks.append(table())
        elif r < 0.88:
            blocks.append(code_block())
        elif r < 0.94:
            blocks.append(block_quote())
        elif r < 0.97:
            blocks.append(html_block())
        else:
            blocks.append(random.choice(("***", "---", "___")))
    blocks.append("[spec]: https://example.org/spec \"The specification\"\n"
                  "[guide]: https://example.org/guide\n[home]: <https://example.org/>")
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "training.md")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n\n".join(blocks) + "\n")


main()
