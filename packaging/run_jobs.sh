#!/usr/bin/env bash
# Runs every job of an installed tavok-kit once and checks what it prints and
# writes, so an install or a package is known to work, not just to exist.
#   packaging/run_jobs.sh BINARY
set -euo pipefail
bin=$1
fixtures=$(cd "$(dirname "$0")/../tests/fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "run_jobs: $*" >&2; exit 1; }
expect() { # NAME EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

expect --version "0.1.0" "$("$bin" --version)"

printf 'item,price\ntea,2.5\n' > prices.csv
expect sheet-read '{"sheets":[{"name":"prices","rows":[["item","price"],["tea",2.5]],"truncated":false}]}' \
  "$("$bin" sheet-read prices.csv)"

# sheet-write through the dlopen'd writer library, then read the workbook back.
expect sheet-write '{"path":"out.xlsx"}' \
  "$(echo '{"sheets":[{"name":"A","rows":[[1,"x"]]}]}' | "$bin" sheet-write out.xlsx)"
expect sheet-read-xlsx '{"sheets":[{"name":"A","rows":[[1.0,"x"]],"truncated":false}]}' \
  "$("$bin" sheet-read out.xlsx)"
expect sheet-write-csv '{"path":"copy.csv"}' \
  "$(echo '{"sheets":[{"name":"A","rows":[["a","b"]]}]}' | "$bin" sheet-write copy.csv)"
expect sheet-write-csv-file 'a,b' "$(cat copy.csv)"

# A workbook under the default password: libcrypto, loaded at run time.
case "$("$bin" sheet-read "$fixtures/encrypted/standard.xlsx")" in
  '{"sheets":[{"name":"Mixed","rows":[["text",'*) ;;
  *) fail "sheet-read of an encrypted workbook did not read it" ;;
esac

expect md '<h1>Hi</h1>' "$(printf '# Hi\n' | "$bin" md)"
expect md-blocks '[{"html":"<h1>Hi</h1>\n","kind":"heading","open":false},{"html":"<p>text</p>\n","kind":"text","open":true}]' \
  "$(printf '# Hi\n\ntext\n' | "$bin" md-blocks)"

summary=$(echo '{"out":"notes/review.md","notes":[{"quote":"tea","comment":"Say which tea."}]}' |
  "$bin" annotate out.xlsx)
case "$summary" in
  '{"notes":[{"comment":"Say which tea.",'*'"path":"notes/review.md"}') ;;
  *) fail "annotate: unexpected summary [$summary]" ;;
esac
grep -q 'Say which tea.' notes/review.md || fail "annotate: review notes not written"

# Failures: one line on standard error, status 1.
status=0
err=$("$bin" 2>&1 >/dev/null) || status=$?
expect usage-status 1 "$status"
expect usage "usage: tavok-kit sheet-read|sheet-write|annotate <path> | md | md-blocks" "$err"
echo "run_jobs: every job ran from $bin"
