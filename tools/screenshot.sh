#!/usr/bin/env bash
# Takes the README's screenshot from the real program under Xvfb: the main window with an
# effect open. Needs xvfb, xdotool and imagemagick; run after a build.
#   tools/screenshot.sh [build-dir] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/screenshot.png}
display=:${ZARNIVO_SCREENSHOT_DISPLAY:-97}

Xvfb "$display" -screen 0 900x640x24 -nolisten tcp &
xvfb=$!
trap 'kill $program $xvfb 2>/dev/null || true' EXIT
sleep 1

DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/zarnivo" &
program=$!
window=
for _ in $(seq 50); do
    window=$(DISPLAY=$display xdotool search --name 'Zarnivo--Kelvadri' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; exit 1; }
DISPLAY=$display xdotool windowmove "$window" 20 20 windowfocus --sync "$window"
sleep 0.5

# The catalogue has the focus: walk to 鼠标类 > 鼠标点击效果 and open it with Enter.
DISPLAY=$display xdotool key --delay 60 Down Down Down Right Down Down Down Down Down Return
sleep 0.8
DISPLAY=$display import -window root -crop 627x430+20+20 +repage "$out"
echo "wrote $out"
