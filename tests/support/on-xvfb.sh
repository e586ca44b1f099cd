#!/usr/bin/env bash
# Runs a command on a private Xvfb display with a small window manager (openbox), the way users'
# desktops deliver mouse, focus and window placement; offscreen runs miss what they do.
#   on-xvfb.sh COMMAND [ARGUMENT...]
# The screen is 1280x1024x24 unless ZARNIVO_XVFB_SCREEN gives another (WIDTHxHEIGHTxDEPTH).
set -euo pipefail
# Without the window manager these tests fail in ways that look like the program's faults (no
# active window, focus never given): say what is missing instead, once, before anything runs.
for tool in xvfb-run openbox xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "on-xvfb.sh: $tool not installed: the *_x11 tests need Xvfb, openbox and xprop" \
            "(apt-get install xvfb xauth openbox x11-utils)" >&2
        exit 1
    fi
done
if [ "${1:-}" != --inside ]; then
    exec xvfb-run -a -s "-screen 0 ${ZARNIVO_XVFB_SCREEN:-1280x1024x24} -nolisten tcp" "$0" --inside "$@"
fi
shift
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
# Wait (at most 10 s) until the window manager has taken the screen.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
export QT_QPA_PLATFORM=xcb
"$@"
