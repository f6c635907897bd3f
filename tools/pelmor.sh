#!/usr/bin/env bash
# Sets up what a fresh Debian 12 machine lacks (each mode only what it needs), builds, and then
# either starts the tool (run), runs every test (test), only fuzzes (fuzz) or makes a Debian
# package and checks it (package).
#   test: the sources' format (.clang-format); the ordinary build and all its tests (each GUI
#         test on a virtual display of its own); then the libraries without the browser and
#         their tests built with clang, AddressSanitizer and UBSan in a folder of their own and
#         run; then each fuzz target for PELMOR_FUZZ_SECONDS (30). PELMOR_TEST_JOBS tests and
#         PELMOR_FUZZ_JOBS fuzz targets run at once (one per core).
#   fuzz [Target...]: the instrumented build, then each fuzz target (or the named ones, e.g.
#         SettingFile) for PELMOR_FUZZ_SECONDS; PELMOR_FUZZ_JOBS runs that many at once.
set -euo pipefail

cd "$(dirname "$0")/.."
mode=${1:-run}
build_dir=${PELMOR_BUILD_DIR:-build}
sanitize_dir=${PELMOR_SANITIZE_BUILD_DIR:-build-sanitize}
fuzz_seconds=${PELMOR_FUZZ_SECONDS:-30}
# Tests and fuzz targets run side by side, one per core (PELMOR_TEST_JOBS, PELMOR_FUZZ_JOBS).
test_jobs=${PELMOR_TEST_JOBS:-$(nproc)}

# Debian packages, by what needs them. "run" installs only what building and running the tool
# needs; "package" adds the package tools; "test" adds the test tools and the package tools too,
# since the test run also checks the installed tree and the package.
run_packages=(
    cmake ninja-build g++ pkg-config gzip
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-webengine-dev qt6-webengine-dev-tools
    libqt6webenginecore6-bin libgl-dev
    fonts-noto-cjk libjs-leaflet qt6-translations-l10n
)
package_packages=(
    dpkg-dev file desktop-file-utils appstream lintian
    devscripts # hardening-check
)
test_packages=(
    xvfb xauth locales python3 libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    # the screen reader's view: a private session bus, the accessibility bus and its reader
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi
)

# Every C++ source and header of the tree is as the project's .clang-format writes it; the files
# that are not are named and the run stops before building.
check_format() {
    local files
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t files < <(git ls-files '*.cpp' '*.h')
    else
        mapfile -t files < <(find app bench bridge common location map settings tests -name '*.cpp' -o -name '*.h')
    fi
    if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
        echo "Not formatted as .clang-format says (run clang-format -i on them):" >&2
        for f in "${files[@]}"; do
            clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
        done
        exit 1
    fi
}

# Installs those of the given packages that are missing: as root with apt-get, else through sudo.
install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Not root and no sudo: install as root: ${missing[*]}" >&2; exit 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures the build folder with the given settings (after the user's PELMOR_CMAKE_ARGS, which
# they override) and builds the given targets, or everything.
build() {
    local settings=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do settings+=("$1"); shift; done
    [ $# -gt 0 ] && shift && targets=("$@")
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${PELMOR_CMAKE_ARGS:-} "${settings[@]}"
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$build_dir" --target "${targets[@]}"
    else
        cmake --build "$build_dir"
    fi
}

# The libraries without the browser, their tests and the fuzz targets, built by clang with
# AddressSanitizer and UBSan (the browser's own teardown trips AddressSanitizer inside Chromium).
build_sanitized() {
    cmake -S . -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DPELMOR_SANITIZE=ON ${PELMOR_CMAKE_ARGS:-}
    cmake --build "$sanitize_dir"
}

# Fuzzes one target (a line of fuzz-targets.txt: name, executable, seed folder) for fuzz_seconds.
# New inputs go to a scratch corpus; a finding (crash, leak, undefined behaviour, a broken
# property, an input running over 25 s) is kept in <sanitize dir>/fuzz-findings/<name>/.
fuzz_one() {
    local name=$1 exe=$2 seeds=$3
    local scratch findings log
    scratch=$(mktemp -d)
    findings="$PWD/$sanitize_dir/fuzz-findings/$name"
    log="$scratch/log"
    mkdir -p "$findings"
    if LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp" QT_QPA_PLATFORM=offscreen \
        "$exe" -max_total_time="$fuzz_seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$scratch" "$seeds" > "$log" 2>&1; then
        echo "$name: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions in $fuzz_seconds s, no finding"
        rm -rf "$scratch"
        return 0
    fi
    echo "$name: FINDING (input kept in $findings; add it to tests/fuzz/$name/corpus once fixed)"
    grep -v '^ *#[0-9]\+ 0x' "$log" | tail -n 40
    rm -rf "$scratch"
    return 1
}

fuzz_targets() {
    local jobs=${PELMOR_FUZZ_JOBS:-$(nproc)} failed=0 pids=() name exe seeds
    while read -r name exe seeds; do
        if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
            continue
        fi
        fuzz_one "$name" "$exe" "$seeds" &
        pids+=($!)
        if [ ${#pids[@]} -ge "$jobs" ]; then
            wait "${pids[0]}" || failed=1
            pids=("${pids[@]:1}")
        fi
    done < "$sanitize_dir/fuzz-targets.txt"
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    return $failed
}

case "$mode" in
run)
    install_missing "${run_packages[@]}"
    # Only the program: no tests or benchmarks (they need the test packages: Xvfb, the benchmark
    # library).
    build -DPELMOR_BUILD_TESTS=OFF -DPELMOR_BUILD_BENCHMARKS=OFF -- pelmor
    exec "$build_dir/pelmor" "${@:2}"
    ;;
test)
    install_missing "${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}"
    start=$SECONDS
    echo "== Format of the sources"
    check_format
    build -DPELMOR_BUILD_TESTS=ON -DPELMOR_BUILD_BENCHMARKS=ON -DPELMOR_PACKAGE_CHECKS=ON
    # Quiet, predictable browser processes: a private runtime folder, no favicon or DNS noise.
    # Each GUI test starts its own virtual display (tests/run-on-own-display.sh), so the tests
    # run side by side, one per core.
    export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
    chmod 0700 "$XDG_RUNTIME_DIR"
    (cd "$build_dir" && ctest --output-on-failure --timeout 900 -j "$test_jobs")
    ordinary=$((SECONDS - start))
    echo "== Instrumented build (AddressSanitizer, UBSan) of the libraries without the browser"
    build_sanitized
    (cd "$sanitize_dir" && ctest --output-on-failure --timeout 900 -j "$test_jobs")
    instrumented=$((SECONDS - start - ordinary))
    echo "== Fuzzing each target for $fuzz_seconds s"
    fuzzed=0
    fuzz_targets || fuzzed=$?
    echo "== Times: build and tests ${ordinary} s, instrumented build and tests ${instrumented} s," \
        "fuzzing $((SECONDS - start - ordinary - instrumented)) s"
    exit $fuzzed
    ;;
fuzz)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build_sanitized
    fuzz_targets "${@:2}"
    ;;
package)
    install_missing "${run_packages[@]}" "${package_packages[@]}"
    # Built with Debian's build flags (hardening), then packaged and checked: lintian,
    # hardening-check, each dependency once. Install it with apt-get install ./build/pelmor_*.deb
    build -DPELMOR_DEBIAN_BUILDFLAGS=ON -DPELMOR_BUILD_TESTS=OFF -DPELMOR_BUILD_BENCHMARKS=OFF -- pelmor PelmorPackageDocs
    ./tools/check-package.sh "$build_dir"
    ;;
*)
    echo "usage: $0 [run|test|fuzz [Target...]|package]" >&2
    exit 2
    ;;
esac
