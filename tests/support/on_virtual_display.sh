#!/bin/sh
# Runs a test command on a new virtual X display (xcb, real windows), as users run the program:
#   on_virtual_display.sh [--bare] COMMAND...
# With a window manager (openbox) windows get a real frame, focus and stacking; --bare leaves the
# display without one. Where xvfb-run or openbox is missing it runs the command as is, and tests
# that need the display skip.
set -u

if [ "${1:-}" = --on-display ]; then
    shift
    manager=$1
    shift
    if [ "$manager" = none ]; then
        LC_TEST_ON_SCREEN=1 LC_WINDOW_MANAGER=none QT_QPA_PLATFORM=xcb exec "$@"
    fi
    ready=$(mktemp)
    rm -f "$ready"
    openbox --sm-disable --startup "touch $ready" &
    wm=$!
    tries=0
    until [ -e "$ready" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$wm" 2>/dev/null; then
            echo "on_virtual_display: openbox did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    rm -f "$ready"
    LC_TEST_ON_SCREEN=1 LC_WINDOW_MANAGER=openbox QT_QPA_PLATFORM=xcb "$@"
    status=$?
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    exit "$status"
fi

manager=openbox
if [ "${1:-}" = --bare ]; then
    shift
    manager=none
fi
if ! command -v xvfb-run >/dev/null || ! command -v openbox >/dev/null; then
    echo "on_virtual_display: xvfb-run or openbox missing, running without a display" >&2
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --on-display "$manager" "$@"
