#!/usr/bin/env bash
# Builds vantorel and runs it.
#
#   scripts/run.sh            on your X11 desktop when DISPLAY names one that answers; else
#                             the demo below
#   scripts/run.sh --demo     the demo even when there is a desktop
#
# The demo starts a private X server (Xvfb) with Openbox, a system tray (trayer) and three
# one-colour xterm windows, runs the real vantorel there, pushes the pointer against the left
# edge in small steps as a hand does, clicks a card of the strip, and writes screenshots of
# the desktop before, during and after into out/ (x11-before.png, x11-strip.png,
# x11-after.png); then it ends everything it started. The simulated desktop's runner is
# scripts/run-sim.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
demo=0
case "${1:-}" in
    --demo) demo=1 ;;
    "") ;;
    *) echo "usage: scripts/run.sh [--demo]  (scenarios: scripts/run-sim.sh)" >&2; exit 2 ;;
esac
"$root/scripts/deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantorel-x11 >/dev/null
program="$build/vantorel"

if [[ $demo == 0 && -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    exec "$program"
fi
[[ $demo == 1 ]] || echo "run: no X11 display answers; showing the demo on a private X server" >&2
"$root/scripts/demo-deps.sh"

me=run
work=$(mktemp -d)
out="$root/out"
mkdir -p "$out"
pids=()
source "$root/scripts/x11-desktop.sh"
trap end_started EXIT
screenshot() { xwd -root -silent | convert xwd:- "png:$out/$1"; echo "run: wrote out/$1"; }

start_desktop
trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
start_client RedTerm Red red 80x24+100+100
red=$!
start_client GreenTerm Green green 70x20+600+300
green=$!
start_client YellowTerm Yellow yellow 90x30+900+200
yellow=$!
start_program "$program"

# Each client used in turn, so that the program has a picture of each.
use_client $red ") RedTerm "
use_client $green ") GreenTerm "
use_client $yellow ") YellowTerm "
use_client $red ") RedTerm "
screenshot x11-before.png

push_until_strip_out
screenshot x11-strip.png

# A click on the lowest card (the green client, half hidden under the yellow one) brings it
# to the front.
xdotool mousemove 180 700 click 1
wait_until 10 grep -q "clicked on app!" "$work/output"
xdotool mousemove 960 540
sleep 2
screenshot x11-after.png
echo "run: the program said:"
grep -v 'frameSize changed\|capturing rect' "$work/output" | sed 's/^/    /' | head -40
