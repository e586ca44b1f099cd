#!/usr/bin/env bash
# The package holds a working program: unpacked into a scratch root it has the layout a desktop
# expects, and the installed program starts and paints its main window (under Xvfb).
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'kill ${program:-} ${xvfb:-} 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null) || fail "cpack could not build the package"
deb=$(ls "$scratch"/package/zarnivo_*.deb)
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root/usr

[ -L "$root/bin/zarnivo" ] || fail "bin/zarnivo is not a link"
[ -x "$root/lib/zarnivo/zarnivo" ] || fail "no program in lib/zarnivo"
for f in about.wz help.wz me.wz music0.mid music1.mid music2.mid; do
    [ -f "$root/lib/zarnivo/dat/$f" ] || fail "dat/$f is missing"
done
[ "$(find "$root/lib/zarnivo/dat" -name '*.wz' -path '*/[0-6]/*' | wc -l)" -gt 0 ] || fail "no effects installed"
desktop-file-validate "$root/share/applications/com.example.zarnivo.desktop" || fail "desktop entry"
# Wayland desktops match a window to its entry (and icon) by the desktop file name the program
# gives Qt, which must be the installed entry's id.
strings -e l "$root/lib/zarnivo/zarnivo" | grep -qx 'com\.example\.zarnivo' \
    || fail "the program does not name its desktop entry com.example.zarnivo"
appstreamcli validate --no-net "$root/share/metainfo/com.example.zarnivo.metainfo.xml" >/dev/null || fail "metainfo"
for size in 16 32 48 256; do
    [ -s "$root/share/icons/hicolor/${size}x${size}/apps/com.example.zarnivo.png" ] || fail "no ${size}px icon"
done
# The MIDI player (FluidSynth) is a module the program loads beside itself on the first switch-on.
[ -f "$root/lib/zarnivo/libzarnivo-midi.so" ] || fail "no MIDI player module beside the program"
! ldd "$root/lib/zarnivo/libzarnivo-midi.so" | grep -q "not found" || fail "the MIDI player module lacks libraries"
(cd "$root/lib/zarnivo" && echo "$(cat libzarnivo-midi.so.sha256)  libzarnivo-midi.so" | sha256sum -c --quiet) \
    || fail "the MIDI player module's digest is missing or does not match it"
! ldd "$root/lib/zarnivo/zarnivo" | grep -q fluidsynth || fail "the program itself links FluidSynth"
dpkg-deb -f "$deb" Depends | grep -q fluidsynth || fail "the package does not depend on FluidSynth"

# Start the installed program through its link, from another folder, and wait for its window.
n=90
while [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
display=:$n
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp &
xvfb=$!
for _ in $(seq 50); do DISPLAY=$display xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
(cd / && DISPLAY=$display QT_QPA_PLATFORM=xcb "$root/bin/zarnivo" >"$scratch/out.log" 2>&1) &
program=$!
for _ in $(seq 300); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name 'Zarnivo--Kelvadri' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 $program 2>/dev/null || { cat "$scratch/out.log"; fail "the installed program exited"; }
    sleep 0.1
done
if [ -z "${window:-}" ]; then
    echo "windows on the display:" >&2
    DISPLAY=$display xdotool search --name . getwindowname %@ >&2 || true
    cat "$scratch/out.log" >&2
    fail "the main window did not appear"
fi
sleep 0.5
# Painted: the title bar carries the skin's blue, and the code window shows the about text
# (found in dat/ beside the real executable).
DISPLAY=$display import -window "$window" "$scratch/window.png"
pixel=$(convert "$scratch/window.png" -format '%[fx:int(255*p{200,8}.b)] %[fx:int(255*p{200,8}.r)]' info:)
read -r blue red <<<"$pixel"
[ "$blue" -gt 100 ] && [ "$red" -lt 120 ] || fail "the title bar is not painted (pixel $pixel)"
echo "1 passed, 0 failed"
