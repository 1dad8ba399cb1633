#!/bin/sh
# Runs a test command on a new virtual X display managed by a window manager, so that windows get
# a real frame and title bar. Without xvfb-run or openbox it runs the command as is, and tests
# that need the window manager skip.
set -u

if [ "${1:-}" = --on-display ]; then
    shift
    ready=$(mktemp)
    rm -f "$ready"
    openbox --sm-disable --startup "touch $ready" &
    wm=$!
    tries=0
    until [ -e "$ready" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$wm" 2>/dev/null; then
            echo "with_window_manager: openbox did not start" >&2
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

if ! command -v xvfb-run >/dev/null || ! command -v openbox >/dev/null; then
    echo "with_window_manager: xvfb-run or openbox missing, running without a window manager" >&2
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --on-display "$@"
