#!/usr/bin/env bash
# The manual page is clean to mandoc above style level and renders with man.
#   packaging/check_man.sh MANPAGE
set -euo pipefail
page=$1
lint=$(mandoc -T lint -W warning "$page" 2>&1) || { echo "$lint" >&2; exit 1; }
[ -z "$lint" ] || { echo "$lint" >&2; exit 1; }
text=$(MANWIDTH=80 MAN_DISABLE_SECCOMP=1 man -l "$page" 2>&1)
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES LIMITS "SEE ALSO"; do
  grep -q "^$section\$" <<<"$text" || { echo "check_man: no $section section" >&2; exit 1; }
done
echo "check_man: $page is clean"
