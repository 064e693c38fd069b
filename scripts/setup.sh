#!/usr/bin/env bash
# Installs the Debian packages this project needs that are missing: one
# `apt-get update`, then `apt-get install` of only what is not there yet.
#   scripts/setup.sh          build dependencies
#   scripts/setup.sh --test   also what the test suite needs
#   scripts/setup.sh --package  also what building and checking the Debian package needs
#   scripts/setup.sh --bench  also what the benchmarks compare against
set -euo pipefail

build=(cmake ninja-build g++ pkg-config zlib1g-dev libminizip-dev libutf8proc-dev
       libxlsxwriter-dev libssl-dev libisal-dev libisal2 libgtest-dev libgmock-dev
       libbenchmark-dev)
# libcmark-gfm (GitHub's reference Markdown engine) is the oracle of the
# Markdown differential test (fuzz/markdown_diff.h), linked into that test only.
test=(clang-14 libclang-rt-14-dev libfuzzer-14-dev python3 python3-openpyxl
      libreoffice-calc-nogui nodejs npm unzip libcmark-gfm-dev libcmark-gfm-extensions-dev)
package=(mandoc man-db lintian dpkg-dev)
bench=(cmark-gfm libmd4c-dev libmd4c-html0-dev hyperfine python3-xlsxwriter python3-xlwt
       python3-msoffcrypto-tool time python3-matplotlib)

want=("${build[@]}")
for arg in "$@"; do
  case "$arg" in
    --package) want+=("${package[@]}") ;;
    --test) want+=("${test[@]}" "${package[@]}") ;;
    --bench) want+=("${test[@]}" "${package[@]}" "${bench[@]}") ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$pkg")
  fi
done
# Node.js may come from elsewhere than Debian's package; it is enough that it runs.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for pkg in "${missing[@]}"; do
    [[ "$pkg" == nodejs || "$pkg" == npm ]] || filtered+=("$pkg")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
