#!/usr/bin/env bash
# Runs a test on a virtual display of its own, with a runtime folder of its own, so that tests can
# run side by side: no two share a screen, a keyboard focus, a single-instance lock, a browser
# profile's runtime files or an accessibility bus. Xvfb picks a free display number itself
# (-displayfd), so two starting at once never take the same one.
# Usage: run-on-own-display.sh [--screen WIDTHxHEIGHTxDEPTH] COMMAND [ARGUMENT...]
# The command's exit code is this script's.
set -u
screen=1280x1024x24
if [ "${1:-}" = --screen ]; then
    screen=$2
    shift 2
fi
runtime=$(mktemp -d)
chmod 0700 "$runtime"
mkfifo "$runtime/displayfd"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$runtime/displayfd" 2>"$runtime/xvfb.log" &
xvfb=$!
display=
read -r display <"$runtime/displayfd"
end() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$runtime"
}
trap end EXIT
# Ended from outside (ctest's time-out): the display and the folder go too.
trap 'exit 143' TERM INT
if [ -z "$display" ]; then
    echo "run-on-own-display.sh: Xvfb did not start:" >&2
    cat "$runtime/xvfb.log" >&2
    exit 1
fi
DISPLAY=:$display XDG_RUNTIME_DIR=$runtime "$@"
