#!/usr/bin/env bash
# Times `tavok-kit md` and `md-blocks` against md4c (GitHub dialect, through
# bench/md4c_driver.c) and Debian's cmark-gfm (tables, strikethrough, task
# lists and footnotes on) in one run: on a large generated corpus, on real
# documents, on table shapes and on families of hostile texts at n and 4n;
# prints the medians, the ratios, peak memory and growth exponents.
#   bench/markdown.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool=$build/tavok-kit
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 1; }
command -v cmark-gfm >/dev/null || { echo "cmark-gfm missing: scripts/setup.sh --bench" >&2; exit 1; }

cache=bench/.cache
corpus=$cache/markdown-corpus.md
mkdir -p "$cache"
if [ ! -s "$corpus" ]; then
  # Real documentation (Node.js API docs, the CommonMark reference text) where it
  # is installed, mixed with generated sections of tables, task lists,
  # nested lists, code, links, footnotes and headings with attributes,
  # repeated to about 32 MB.
  python3 - "$corpus" <<'PY'
import glob, os, random, sys
random.seed(7)
docs = []
for path in sorted(glob.glob("/usr/share/doc/nodejs/api/*.md")) + \
        glob.glob("tests/.node/node_modules/commonmark-spec/spec.txt"):
    with open(path, encoding="utf-8", errors="replace") as f:
        docs.append(f.read())
words = ("the parser reads each line once and keeps a stack of open blocks while "
         "inline content waits for the end of its paragraph before emphasis links "
         "and code spans are resolved in one pass over the text").split()
def sentence(n):
    out = []
    for i in range(n):
        w = random.choice(words)
        r = random.random()
        if r < 0.04: w = "*" + w + "*"
        elif r < 0.06: w = "**" + w + "**"
        elif r < 0.08: w = "`" + w + "()`"
        elif r < 0.09: w = "[" + w + "](https://example.com/" + w + ")"
        elif r < 0.095: w = "~~" + w + "~~"
        elif r < 0.10: w = "[" + w + "][ref" + str(random.randint(0, 20)) + "]"
        out.append(w)
    return " ".join(out).capitalize() + "."
def section(k):
    s = ["## Section %d {#s%d .generated}" % (k, k), ""]
    for _ in range(3):
        s += [sentence(random.randint(12, 40)) + " " + sentence(10) + "\n" + sentence(15), ""]
    s += ["| Name | Kind | Size | Notes |", "| :--- | :---: | ---: | --- |"]
    for i in range(random.randint(3, 12)):
        s.append("| item%d | `k%d` | %d | %s |" % (i, i, random.randint(1, 9999), sentence(5)))
    s += ["", "- [ ] " + sentence(6), "- [x] " + sentence(6), "- " + sentence(8),
          "  1. " + sentence(5), "  2. " + sentence(5), "     > " + sentence(7), ""]
    s += ["```python", "def f%d(x):" % k, "    return x * %d  # <b>&amp;</b>" % k, "```", ""]
    s += ["    indented code %d" % k, "    more code", ""]
    s += ["> " + sentence(20), "> " + sentence(10), "", "Note[^n%d] and <span>raw</span> &copy;." % k, "",
          "[^n%d]: " % k + sentence(9), ""]
    for r in range(21):
        s.append("[ref%d]: https://example.com/ref/%d \"Title %d\"" % (r, r, r))
    s.append("")
    s += ["***", ""]
    return "\n".join(s) + "\n"
parts = []
size = 0
k = 0
target = 32 * 1024 * 1024
while size < target:
    for d in docs:
        parts.append(d + "\n\n")
        size += len(d)
        for _ in range(4):
            sec = section(k); k += 1
            parts.append(sec); size += len(sec)
        if size >= target: break
    if not docs:
        sec = section(k); k += 1
        parts.append(sec); size += len(sec)
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("".join(parts))
PY
fi
# The same programs on real documents: every Markdown file installed on this
# machine (package documentation, npm packages, the test data), this
# repository's own texts, in one file so that start-up does not dominate.
real=$cache/markdown-real.md
if [ ! -s "$real" ]; then
  find /usr/share/doc /usr/lib/node_modules /usr/share/nodejs tests/.node /work/shared/corpus \
       -type f \( -name '*.md' -o -name '*.markdown' \) 2>/dev/null | sort > "$cache/real-list" || true
  git ls-files '*.md' | grep -v '^fuzz/corpus/' >> "$cache/real-list"
  while read -r f; do cat "$f"; printf '\n\n'; done < "$cache/real-list" > "$real"
fi

md4c=$cache/md4c-driver
if [ ! -x "$md4c" ] || [ bench/md4c_driver.c -nt "$md4c" ]; then
  pkg-config --exists md4c-html || { echo "md4c missing: scripts/setup.sh --bench" >&2; exit 1; }
  cc -O2 -o "$md4c" bench/md4c_driver.c $(pkg-config --cflags --libs md4c-html)
fi

python3 bench/markdown_bench.py "$tool" "$md4c" "$cache" "$corpus" "$real"
