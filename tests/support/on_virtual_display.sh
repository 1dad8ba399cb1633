#!/bin/sh
# Runs a test command on a new virtual X display (xcb, real windows), as users run the program:
#   on_virtual_display.sh [--bare] COMMAND...
# With a window manager (openbox) windows get a real frame, focus and stacking; --bare leaves the
# display without one. Where Xvfb or openbox is missing it runs the command as is, and tests that
# need the display skip.
# The X server picks a free display number itself (-displayfd), so tests that run at the same time
# each get a display of their own.
set -u

manager=openbox
if [ "${1:-}" = --bare ]; then
    shift
    manager=none
fi
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
    echo "on_virtual_display: Xvfb or openbox missing, running without a display" >&2
    exec "$@"
fi

scratch=$(mktemp -d)
xvfb=""
wm=""
finish() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 1' INT TERM

# Waits up to ten seconds for a condition, while the process it comes from lives.
await() {
    condition=$1
    process=$2
    tries=0
    until eval "$condition"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$process" 2>/dev/null; then return 1; fi
        sleep 0.1
    done
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
if ! await 'grep -q "^[0-9][0-9]*$" "$scratch/display" 2>/dev/null' "$xvfb"; then
    echo "on_virtual_display: Xvfb did not start" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi
DISPLAY=:$(cat "$scratch/display")
export DISPLAY
unset WAYLAND_DISPLAY

if [ "$manager" = openbox ]; then
    openbox --sm-disable --startup "touch $scratch/openbox-ready" &
    wm=$!
    if ! await '[ -e "$scratch/openbox-ready" ]' "$wm"; then
        echo "on_virtual_display: openbox did not start" >&2
        exit 1
    fi
fi

LC_TEST_ON_SCREEN=1 LC_WINDOW_MANAGER=$manager QT_QPA_PLATFORM=xcb "$@"
