#!/usr/bin/env bash
# Builds the Debian package from a built tree, has lintian check it (no error, no warning but
# the one about an upload to Debian's archive closing no bug report) and unpacks it into a clean
# folder to check its files. Usage: tools/check-package.sh <build folder>
set -euo pipefail

build=$(cd "${1:?usage: $0 <build folder>}" && pwd)
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/pelmor_*.deb | head -1)
echo "package: $deb"
dpkg-deb --field "$deb" Depends
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for f in usr/bin/Pelmor usr/share/applications/org.pelmor.Pelmor.desktop \
         usr/share/metainfo/org.pelmor.Pelmor.metainfo.xml usr/share/doc/pelmor/copyright \
         usr/share/doc/pelmor/NOTICES.md usr/share/icons/hicolor/scalable/apps/org.pelmor.Pelmor.svg; do
    [ -e "$unpacked/$f" ] || { echo "FAIL: the package lacks /$f" >&2; exit 1; }
done
# The libraries it links all resolve on this system (what shlibdeps turned into Depends).
if LD_LIBRARY_PATH= ldd "$unpacked/usr/bin/Pelmor" | grep -q "not found"; then
    echo "FAIL: unresolved libraries" >&2
    exit 1
fi
echo "package check passed"
