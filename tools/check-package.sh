#!/usr/bin/env bash
# Builds the Debian package from a built tree, has lintian check it (no error, no warning but
# the one about an upload to Debian's archive closing no bug report), checks its dependencies
# (each named once), its program's hardening (hardening-check, from devscripts) and its AppStream
# release against the package's version, and unpacks it into a clean folder to check its files.
# Usage: tools/check-package.sh <build folder>
set -euo pipefail

build=$(cd "${1:?usage: $0 <build folder>}" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v hardening-check >/dev/null || fail "hardening-check is missing (Debian package devscripts)"

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/pelmor_*.deb | head -1)
echo "package: $deb"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb"

# Each dependency once (an alternative counts as its first package), the browser's helper
# process among them.
names=$(tr ',' '\n' <<<"$depends" | sed -e 's/|.*//' -e 's/(.*)//' -e 's/[[:space:]]//g' | sed '/^$/d')
twice=$(sort <<<"$names" | uniq -d)
[ -z "$twice" ] || fail "Depends names more than once: $twice"
grep -qx libqt6webenginecore6-bin <<<"$names" || fail "Depends lacks libqt6webenginecore6-bin"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for f in usr/bin/pelmor usr/share/applications/org.pelmor.Pelmor.desktop usr/share/man/man1/pelmor.1.gz usr/share/man/ja/man1/pelmor.1.gz \
         usr/share/metainfo/org.pelmor.Pelmor.metainfo.xml usr/share/doc/pelmor/copyright \
         usr/share/doc/pelmor/NOTICES.md usr/share/icons/hicolor/scalable/apps/org.pelmor.Pelmor.svg; do
    [ -e "$unpacked/$f" ] || fail "the package lacks /$f"
done
# The libraries it links all resolve on this system (what shlibdeps turned into Depends).
if LD_LIBRARY_PATH= ldd "$unpacked/usr/bin/pelmor" | grep -q "not found"; then
    fail "unresolved libraries"
fi

# Built with Debian's build flags: PIE, stack protector, full RELRO, BIND_NOW. Two checks are
# left to other means, as hardening-check's manual page allows:
# - Fortify Source: the check passes when the program calls one fortified function; this one's
#   copies are all of sizes known only at run time, which _FORTIFY_SOURCE=2 leaves to the plain
#   functions ("only unprotected functions found", the false alarm the manual page describes).
#   That every unit of the program was compiled with it is read from the build's compile commands.
# - Control-flow protection: Debian 12's own C start files (crt1.o) carry no CET property, so no
#   program linked there can show one, and its dpkg-buildflags does not ask for it.
hardening-check --nofortify --nocfprotection "$unpacked/usr/bin/pelmor" || fail "hardening-check"
python3 - "$build/compile_commands.json" <<'PY' || fail "a unit of the program was built without Debian's flags"
import json, sys
units = [u for u in json.load(open(sys.argv[1]))
         if '/tests/' not in u['file'] and '/bench/' not in u['file']]
flags = ('-D_FORTIFY_SOURCE=2', '-fstack-protector-strong')
bare = [u['file'] for u in units if not all(f in u.get('command', ' '.join(u.get('arguments', []))) for f in flags)]
print(f'{len(units)} units of the program compiled with {" ".join(flags)}; without: {bare or "none"}')
sys.exit(1 if bare or not units else 0)
PY

# The AppStream release is the package's upstream version.
version=$(dpkg-deb --field "$deb" Version)
upstream=${version%-*}
grep -q "<release version=\"$upstream\"" "$unpacked/usr/share/metainfo/org.pelmor.Pelmor.metainfo.xml" \
    || fail "the AppStream data names no release $upstream"
echo "package check passed"
