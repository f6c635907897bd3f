#!/usr/bin/env bash
# Sets up what a fresh Debian 12 machine lacks, builds, and then either starts the tool (run)
# or runs every test under a virtual display (test), or makes a Debian package (package).
set -euo pipefail

cd "$(dirname "$0")/.."
mode=${1:-run}
build_dir=${PELMOR_BUILD_DIR:-build}

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
    libgl-dev libbenchmark-dev
    fonts-noto-cjk libjs-leaflet
    xvfb xauth locales python3
    qt6-translations-l10n
    desktop-file-utils appstream lintian dpkg-dev file gzip
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${PELMOR_CMAKE_ARGS:-}
    cmake --build "$build_dir"
}

install_missing
build

case "$mode" in
run)
    exec "$build_dir/Pelmor" "${@:2}"
    ;;
test)
    # Quiet, predictable browser processes: a private runtime folder, no favicon or DNS noise.
    export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
    chmod 0700 "$XDG_RUNTIME_DIR"
    cd "$build_dir"
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 900
    ;;
package)
    # A Debian package of the built tree: install it with apt-get install ./build/pelmor_*.deb
    cd "$build_dir"
    cpack -G DEB
    ;;
*)
    echo "usage: $0 [run|test|package]" >&2
    exit 2
    ;;
esac
