#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR, checks the installed files, runs
# every job from the installed binary and asks the installed bash completion
# for candidates.
#   packaging/check_install.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

prefix=/opt/tavok
DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >/dev/null
root=$dest$prefix
for f in bin/tavok-kit share/man/man1/tavok-kit.1 share/doc/tavok-kit/README.md \
  share/bash-completion/completions/tavok-kit; do
  [ -f "$root/$f" ] || fail "$f not installed"
done
[ -x "$root/bin/tavok-kit" ] || fail "bin/tavok-kit is not executable"
bad=$(find "$dest" -mindepth 1 -not -path "$dest/opt" -not -path "$root" -not -path "$root/*")
[ -z "$bad" ] || fail "installed outside the prefix: $bad"

"$here/run_jobs.sh" "$root/bin/tavok-kit"

# Completion: job names first, then only the files each job takes.
files=$(mktemp -d)
trap 'rm -rf "$dest" "$files"' EXIT
touch "$files/a.xlsx" "$files/B.CSV" "$files/c.txt" "$files/d.docx" "$files/e.xlsb"
mkdir "$files/sub"
complete_words() { # WORD... : the candidates for the last word
  (cd "$files" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tavok_kit; printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' \
    _ "$root/share/bash-completion/completions/tavok-kit" "$@")
}
check() { # EXPECTED WORD...
  local want=$1 got
  shift
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completion of [$*]: expected [$want], got [$got]"
}
check "md md-blocks" tavok-kit m
check "--version annotate md md-blocks sheet-read sheet-write" tavok-kit ""
check "B.CSV a.xlsx e.xlsb sub" tavok-kit sheet-read ""
check "B.CSV a.xlsx sub" tavok-kit sheet-write ""
check "a.xlsx d.docx e.xlsb sub" tavok-kit annotate ""
check "" tavok-kit md ""
echo "check_install: installed under DESTDIR and ran every job"
