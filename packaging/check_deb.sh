#!/usr/bin/env bash
# Builds the Debian package, has lintian check it (no errors), unpacks it
# into a throw-away root and runs every job from the unpacked binary.
#   packaging/check_deb.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_deb: $*" >&2; exit 1; }

deb=$("$here/make_deb.sh" "$1" "$work")
depends=$(dpkg-deb -f "$deb" Depends)
for pkg in libc6 $(sed 's/#.*//' "$here/runtime-packages"); do
  grep -qE "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg: $depends"
done

lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi

dpkg -x "$deb" "$work/root"
"$here/run_jobs.sh" "$work/root/usr/bin/tavok-kit"
[ -f "$work/root/usr/share/man/man1/tavok-kit.1.gz" ] || fail "no manual page in the package"
echo "check_deb: $(basename "$deb") installs and runs every job"
