#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a desktop needs of it: the
# program, a valid desktop entry, valid AppStream data, the icon in every size, the licence and
# the notices. Usage: tools/check-install.sh <build folder> <icon size>... (the build's icon sizes)
set -euo pipefail

build=${1:?usage: $0 <build folder> <icon size>...}
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || { echo "usage: $0 <build folder> <icon size>..." >&2; exit 2; }
id=org.pelmor.Pelmor
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$prefix/bin/pelmor" ] || fail "no executable bin/pelmor"
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry"
grep -q '^Name\[ja\]=SignalNow 設定ツール$' "$share/applications/$id.desktop" || fail "no Japanese name"
grep -q '^Icon=org.pelmor.Pelmor$' "$share/applications/$id.desktop" || fail "icon name"
grep -q '^Exec=pelmor$' "$share/applications/$id.desktop" || fail "the desktop entry does not start pelmor"
appstreamcli validate --no-net --explain "$share/metainfo/$id.metainfo.xml" || fail "metainfo"
metainfo=$share/metainfo/$id.metainfo.xml
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo does not name the desktop entry"
grep -q "<binary>pelmor</binary>" "$metainfo" || fail "metainfo does not name the command"
# What software centres show: a screenshot, the home page, where to report faults.
for tag in '<url type="homepage">https://' '<url type="bugtracker">https://' '<image>https://'; do
    grep -q "$tag" "$metainfo" || fail "metainfo lacks $tag"
done

[ -s "$share/man/man1/pelmor.1.gz" ] || fail "no manual page pelmor.1"
[ -s "$share/man/ja/man1/pelmor.1.gz" ] || fail "no Japanese manual page pelmor.1"
# Both pages render without a warning of groff (lintian reads them so), the Japanese one with
# the same sections as the English one.
for page in "$share/man/man1/pelmor.1.gz" "$share/man/ja/man1/pelmor.1.gz"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
[ "$(zgrep -c '^\.SH ' "$share/man/man1/pelmor.1.gz")" = "$(zgrep -c '^\.SH ' "$share/man/ja/man1/pelmor.1.gz")" ] \
    || fail "the Japanese manual page does not have the English one's sections"
[ -s "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in "${sizes[@]}"; do
    png=$share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    # Width and height from the PNG header (bytes 16-23, big-endian).
    read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print(*struct.unpack(">II", d[16:24]))' "$png")
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$png is ${w}x${h}, not ${size}x${size}"
done

doc=$share/doc/pelmor
for f in LICENSE NOTICES.md; do [ -s "$doc/$f" ] || fail "no $f in $doc"; done
for carried in 気象庁 Geolonia 地理院タイル Leaflet J-SHIS; do
    grep -q "$carried" "$doc/NOTICES.md" || fail "the notices do not name $carried"
done
echo "install check passed: $prefix"
