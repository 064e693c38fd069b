#!/usr/bin/env bash
# Builds the Debian package with dpkg-deb over an install tree of a release
# build: binary stripped, manual page compressed, the copyright and
# changelog that Debian asks for, Depends from dpkg-shlibdeps for the linked
# libraries plus the libraries loaded at run time (packaging/runtime-packages).
#   packaging/make_deb.sh BUILD_DIR OUT_DIR   prints the path of the .deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
umask 022
version=$("$build/tavok-kit" --version)
arch=$(dpkg --print-architecture)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# dpkg-shlibdeps expects the tree at debian/PACKAGE, beside a debian/control.
root=$stage/debian/tavok-kit

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
doc=$root/usr/share/doc/tavok-kit
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/tavok-kit"
gzip -9n "$root/usr/share/man/man1/tavok-kit.1"
install -m 644 "$here/copyright" "$doc/copyright"
sed "s/@VERSION@/$version/" "$here/changelog" | gzip -9n > "$doc/changelog.gz"
mkdir -p "$root/usr/share/lintian/overrides"
install -m 644 "$here/lintian-overrides" "$root/usr/share/lintian/overrides/tavok-kit"

mkdir -p "$root/DEBIAN"
printf 'Source: tavok-kit\n\nPackage: tavok-kit\nArchitecture: any\n' > "$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O debian/tavok-kit/usr/bin/tavok-kit | sed -n 's/^shlibs:Depends=//p')
runtime=$(sed 's/#.*//' "$here/runtime-packages" | xargs | sed 's/ /, /g')
depends=$shlibs${runtime:+, $runtime}

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
cat > "$root/DEBIAN/control" <<CONTROL
Package: tavok-kit
Version: $version
Architecture: $arch
Maintainer: tavok-kit developers <tavok-kit@users.noreply.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: utils
Priority: optional
Description: spreadsheet, Markdown and review-notes jobs for a document preview
 tavok-kit is the helper that a document-preview application starts as a
 short-lived child process, one job per run: it reads spreadsheets (xlsx,
 xlsb, xls, ods) and delimited text into a JSON grid, writes an edited grid
 back through a temporary file and one rename, renders Markdown to HTML,
 cuts Markdown into top-level blocks, and drafts a Markdown review-notes
 document from the comments a user made on a file.
CONTROL
deb=$out/tavok-kit_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
